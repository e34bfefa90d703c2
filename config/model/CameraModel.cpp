/*
 * Moves the per-channel title, picture, covert and record fields between the device's section
 * bytes and sixteen rows of values. A page loads the rows, lets the user edit them, validates the
 * titles and stores the result against the values it started from. Storing goes through the same
 * row writer that a single confirmed edit uses, so both share one change test and one byte layout.
 * The section copy is changed in place, and the returned list names the sections that now have to
 * be sent.
 */
#include "config/model/CameraModel.h"

#include "core/SectionLayouts.h"
#include "core/StringTable.h"
#include "platform/Bytes.h"

namespace config {

namespace LV = core::dvrlive_section;
namespace LR = core::dvrrec_section;
using namespace platform::bytes;

CameraModel::Values CameraModel::load(const SectionSet& sections, const DeviceIdentity&)
{
    Values v;
    const auto live = sections.span(core::kSysCfgDVRLIVE);
    const auto rec = sections.span(core::kSysCfgDVRREC);
    // Sixteen rows are filled whatever the device's channel count; store later limits itself to
    // the channels the device has.
    for (int n = 0; n < 16; ++n) {
        Row& r = v.rows[static_cast<size_t>(n)];
        r.title = readFixedText(live, LV::kTitle.at(n), LV::kTitle.width);
        r.brightness = getU8(live, LV::kBrightness.at(n));
        r.contrast = getU8(live, LV::kContrast.at(n));
        r.saturation = getU8(live, LV::kSaturation.at(n));
        r.hue = getU8(live, LV::kHue.at(n));
        r.covert = getU8(live, LV::kCovert.at(n));
        r.record = getU8(rec, LR::kRecord.at(n));
    }
    return v;
}

// The title is the one field with a limit here. The lambda captures n by value, so each part reads
// its own row.
std::optional<uint32_t> CameraModel::validate(const Values& values, const Values* baseline)
{
    FieldChecks checks(values, baseline);
    for (size_t n = 0; n < values.rows.size(); ++n)
        checks.part([n](const Values& v) -> const std::string& { return v.rows[n].title; },
                    [](const std::string& title) { return title.size() <= LV::kTitle.width; },
                    core::IDS_TITLE_TOO_LONG);
    return checks.result();
}

// A change in one title or picture field writes all six DVRLIVE fields of the row, so the edited
// row has to be complete, not just the changed field.
StoreResult CameraModel::writeRow(int n, const Row& e, const Row& b, SectionSet& sections)
{
    StoreResult result;
    if (n < 0 || n >= 16)
        return result;
    if (e.title != b.title || e.brightness != b.brightness || e.contrast != b.contrast || e.saturation != b.saturation
        || e.hue != b.hue || e.covert != b.covert) {
        auto& bytes = sections.bytes[core::kSysCfgDVRLIVE];
        if (bytes.size() < LV::kSize)
            bytes.resize(LV::kSize, 0);
        // The span is taken after the resize because growing the vector can move its bytes.
        const auto live = sections.span(core::kSysCfgDVRLIVE);
        writeFixedText(live, LV::kTitle.at(n), LV::kTitle.width, e.title);
        putU8(live, LV::kBrightness.at(n), e.brightness);
        putU8(live, LV::kContrast.at(n), e.contrast);
        putU8(live, LV::kSaturation.at(n), e.saturation);
        putU8(live, LV::kHue.at(n), e.hue);
        putU8(live, LV::kCovert.at(n), e.covert);
        result.sectionsToSend.push_back(core::kSysCfgDVRLIVE);
    }
    if (e.record != b.record) {
        auto& bytes = sections.bytes[core::kSysCfgDVRREC];
        if (bytes.size() < LR::kSize)
            bytes.resize(LR::kSize, 0);
        putU8(sections.span(core::kSysCfgDVRREC), LR::kRecord.at(n), e.record);
        result.sectionsToSend.push_back(core::kSysCfgDVRREC);
    }
    return result;
}

StoreResult CameraModel::store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                               SectionSet& sections)
{
    // Rows report their sections separately; the flags fold them together. Three changed titles
    // name DVRLIVE three times, yet it is listed once, and before DVRREC.
    bool liveChanged = false, recChanged = false;
    for (int n = 0; n < channelCount(device); ++n)
        for (int option :
             writeRow(n, edited.rows[static_cast<size_t>(n)], baseline.rows[static_cast<size_t>(n)], sections)
                 .sectionsToSend)
            (option == core::kSysCfgDVRLIVE ? liveChanged : recChanged) = true;
    StoreResult result;
    if (liveChanged)
        result.sectionsToSend.push_back(core::kSysCfgDVRLIVE);
    if (recChanged)
        result.sectionsToSend.push_back(core::kSysCfgDVRREC);
    return result;
}

// With a width of 6, "ab-12cde" gives "AB12CD": the dash is dropped, the letters are raised, and
// the loop stops at the sixth kept character without reading the "e".
std::string CameraModel::filterTitle(const std::string& typed)
{
    std::string out;
    for (char ch : typed) {
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
        if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z'))
            out += ch;
        if (out.size() == LV::kTitle.width)
            break;
    }
    return out;
}

} // namespace config
