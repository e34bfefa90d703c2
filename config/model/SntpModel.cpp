/*
 * Translates the clock settings between the bytes of the SNTP section and the values of a page,
 * and builds the request that sets the device's clock. load decodes the section, store writes the
 * fields that differ from a baseline, and alignSection compares with the section's own bytes
 * instead. Both writers check a zone with validZone before writeZone, so index and offsets change
 * together. The automatic flag has no byte of its own here: an empty server text stands for it.
 */
#include "config/model/SntpModel.h"

#include "config/model/ConfigTexts.h"
#include "core/SectionLayouts.h"
#include "core/SysConfig.h"
#include "platform/Bytes.h"

namespace config {

namespace b = platform::bytes;
namespace LSntp = core::sntp_section;

namespace {

// The position in this list is the zone index kept in the section, so the entries must keep their
// order. Both parts carry the sign: index 18 is {-3, -30}, three and a half hours behind GMT.
constexpr std::array<std::pair<int8_t, int8_t>, kTimeZoneCount> kOffsets = {{
    {-12, 0}, {-11, 0}, {-10, 0}, {-9, 0}, {-8, 0}, {-7, 0}, {-7, 0}, {-7, 0},   {-6, 0}, {-6, 0}, {-6, 0},
    {-6, 0},  {-5, 0},  {-5, 0},  {-5, 0}, {-4, 0}, {-4, 0}, {-4, 0}, {-3, -30}, {-3, 0}, {-3, 0}, {-3, 0},
    {-2, 0},  {-1, 0},  {-1, 0},  {0, 0},  {0, 0},  {1, 0},  {1, 0},  {1, 0},    {1, 0},  {1, 0},  {2, 0},
    {2, 0},   {2, 0},   {2, 0},   {2, 0},  {2, 0},  {3, 0},  {3, 0},  {3, 0},    {3, 0},  {3, 30}, {4, 0},
    {4, 0},   {4, 30},  {5, 0},   {5, 0},  {5, 30}, {5, 45}, {6, 0},  {6, 0},    {6, 0},  {6, 30}, {7, 0},
    {7, 0},   {8, 0},   {8, 0},   {8, 0},  {8, 0},  {8, 0},  {9, 0},  {9, 0},    {9, 0},  {9, 30}, {9, 30},
    {10, 0},  {10, 0},  {10, 0},  {10, 0}, {10, 0}, {11, 0}, {12, 0}, {12, 0},   {13, 0},
}};

constexpr std::array<TimeZoneRow, kTimeZoneCount> makeTable()
{
    std::array<TimeZoneRow, kTimeZoneCount> rows{};
    // The name ids run on from 8448 in the same order as the offsets, so zone 18 gets id 8466.
    for (int i = 0; i < kTimeZoneCount; ++i)
        rows[size_t(i)] = {8448u + uint32_t(i), kOffsets[size_t(i)].first, kOffsets[size_t(i)].second};
    return rows;
}
constexpr auto kZones = makeTable();

bool validZone(int zone) { return zone >= 0 && zone < kTimeZoneCount; }

// The caller must have checked zone with validZone, because it indexes the table here. Negative
// offsets are stored as two's complement bytes: -3 becomes 0xFD and -30 becomes 0xE2.
void writeZone(std::span<uint8_t> sntp, int zone)
{
    const TimeZoneRow& row = kZones[size_t(zone)];
    b::putU8(sntp, LSntp::kZoneHours.offset, uint8_t(row.hours));
    b::putU8(sntp, LSntp::kZoneMinutes.offset, uint8_t(row.minutes));
    b::putU8(sntp, LSntp::kZoneIndex.offset, uint8_t(zone));
}

} // namespace

const std::array<TimeZoneRow, kTimeZoneCount>& timeZoneTable() { return kZones; }

SntpModel::Values SntpModel::load(const SectionSet& sections, const DeviceIdentity&)
{
    const auto sntp = sections.span(core::kSysCfgSNTP);
    Values v;
    v.mode = b::getU8(sntp, LSntp::kMode.offset);
    v.server = b::readFixedText(sntp, LSntp::kServer.offset, LSntp::kServer.width - 1u);
    const int zone = b::getU8(sntp, LSntp::kZoneIndex.offset);
    // An index of 75 or more becomes -1, which store and alignSection do not write, so the
    // device's own zone bytes stay.
    v.zone = validZone(zone) ? zone : -1;
    v.automatic = v.server.empty() ? 1 : 0;
    return v;
}

std::optional<uint32_t> SntpModel::validate(const Values& v, const Values* baseline)
{
    // The limit of 27 characters equals the cut in store and alignSection, so a server text within
    // it is written whole.
    return FieldChecks(v, baseline)
        .field(
            &Values::server, [](const std::string& text) { return text.size() <= 27; }, kTextFieldTooLong)
        .result();
}

StoreResult SntpModel::store(const Values& edited, const Values& baseline, const DeviceIdentity&, SectionSet& sections)
{
    auto sntp = sections.span(core::kSysCfgSNTP);
    bool changed = false;
    // Switching the flag rewrites the server even when its text is the same: on clears the field,
    // off puts the text back.
    if (edited.automatic != baseline.automatic) {
        b::writeFixedText(sntp, LSntp::kServer.offset, LSntp::kServer.width,
                          edited.automatic ? std::string() : edited.server.substr(0, 27));
        changed = true;
    } else if (edited.server != baseline.server) {
        b::writeFixedText(sntp, LSntp::kServer.offset, LSntp::kServer.width,
                          edited.automatic ? std::string() : edited.server.substr(0, 27));
        changed = true;
    }
    // A zone outside the table has no offsets: no zone is written.
    if (edited.zone != baseline.zone && validZone(edited.zone)) {
        writeZone(sntp, edited.zone);
        changed = true;
    }
    if (edited.mode != baseline.mode) {
        b::putU8(sntp, LSntp::kMode.offset, edited.mode);
        changed = true;
    }
    StoreResult result;
    if (changed)
        result.sectionsToSend.push_back(core::kSysCfgSNTP);
    return result;
}

bool SntpModel::alignSection(const Values& v, SectionSet& sections)
{
    auto sntp = sections.span(core::kSysCfgSNTP);
    bool changed = false;
    if (b::getU8(sntp, LSntp::kMode.offset) != v.mode) {
        b::putU8(sntp, LSntp::kMode.offset, v.mode);
        changed = true;
    }
    // The flag is first turned into the text it stands for, so a server name left beside a set
    // flag counts as empty in the comparison.
    const std::string stored = b::readFixedText(sntp, LSntp::kServer.offset, LSntp::kServer.width);
    const std::string wanted = v.automatic ? std::string() : v.server.substr(0, 27);
    if (stored != wanted) {
        b::writeFixedText(sntp, LSntp::kServer.offset, LSntp::kServer.width, wanted);
        changed = true;
    }
    // The index alone is compared; the two offset bytes are written along with it when it differs.
    if (validZone(v.zone) && b::getU8(sntp, LSntp::kZoneIndex.offset) != v.zone) {
        writeZone(sntp, v.zone);
        changed = true;
    }
    return changed;
}

core::CgiRequest SntpModel::syncTimeRequest(const Values& v, const DateTime& t, const std::string& cookie)
{
    core::CgiRequest request(core::kCgiSyncTime);
    request.AddCookie(cookie);
    request.AddIntParam("Mode", v.mode);
    // Hour and Minute are the time of day in this branch but the zone's offset in the other one,
    // where zone 18 passes -3 and -30.
    if (v.mode == 0) {
        request.AddIntParam("Year", t.year);
        request.AddIntParam("Month", t.month);
        request.AddIntParam("Day", t.day);
        request.AddIntParam("Hour", t.hour);
        request.AddIntParam("Minute", t.minute);
        request.AddIntParam("Second", t.second);
    } else {
        request.AddIntParam("ServerMode", v.automatic);
        if (v.automatic == 0)
            request.AddTextParam("Server", v.server);
        if (validZone(v.zone)) {
            const TimeZoneRow& row = kZones[size_t(v.zone)];
            request.AddIntParam("NationID", v.zone);
            request.AddIntParam("Hour", row.hours);
            request.AddIntParam("Minute", row.minutes);
        }
    }
    return request;
}

} // namespace config
