/*
 * Translates between the raw bytes of the ALARM section and the values edited on the page. load
 * turns stored bytes into list indexes and device codes; store compares an edited copy with the
 * baseline and writes back just the differences, so a stored value the page cannot express
 * survives until its field is edited. Both go through durationList, which depends on the device
 * model, so an index has meaning only together with the device it was loaded for.
 */
#include "config/model/AlarmModel.h"

#include "core/SectionLayouts.h"
#include "platform/Bytes.h"

namespace config {

namespace LA = core::alarm_section;
using namespace platform::bytes;

// The order must match durationTexts, because one index picks both the text shown and the seconds
// stored: index 3 is 40 in the first list and 60, shown as 1 MIN, in the second.
std::vector<uint16_t> AlarmModel::durationList(const DeviceIdentity& device)
{
    if (is467Family(device))
        return {5, 10, 20, 40};
    if (is412(device) || is427Family(device) || is650(device))
        return {3, 15, 30, 60, 1800, 65535};
    return {};
}

std::vector<const char*> AlarmModel::durationTexts(const DeviceIdentity& device)
{
    if (is467Family(device))
        return {"5      SEC", "10     SEC", "20     SEC", "40     SEC"};
    if (is412(device) || is427Family(device) || is650(device))
        return {"3      SEC", "15     SEC", "30     SEC", "1      MIN", "30     MIN", "AUTO"};
    return {};
}

AlarmModel::Values AlarmModel::load(const SectionSet& sections, const DeviceIdentity& device)
{
    Values v;
    const auto b = sections.span(core::kSysCfgALARM);
    const uint8_t post = getU8(b, LA::kPostPictures.offset);
    // The section counts pictures from 1 and the page from 0, so a stored 3 becomes index 2. A
    // stored 0 also gives index 0 instead of -1.
    v.postPictures = post == 0 ? 0 : post - 1;
    v.method = getU8(b, LA::kMethod.offset);
    // The resolution is read from the device, so an Apply keeps what it holds.
    v.resolution = getU8(b, LA::kResolution.offset);
    v.videoSource = getU8(b, LA::kVideoSourceMap.offset);
    const uint16_t seconds = getU16(b, LA::kDuration.offset);
    const auto list = durationList(device);
    // Seconds that are not in the list show as index 0. Since store compares indexes, such a value
    // stays in the section until another index is picked.
    v.duration = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == seconds)
            v.duration = int(i);
    return v;
}

std::optional<uint32_t> AlarmModel::validate(const Values&, const Values*) { return std::nullopt; }

StoreResult AlarmModel::store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                              SectionSet& sections)
{
    auto& bytes = sections.bytes[core::kSysCfgALARM];
    bool changed = false;
    // Each write asks for its span here. A short section is first padded with zeros to full size,
    // and the span is taken afterwards because resizing can move the bytes.
    auto section = [&] {
        if (bytes.size() < LA::kSize)
            bytes.resize(LA::kSize, 0);
        changed = true;
        return sections.span(core::kSysCfgALARM);
    };
    if (edited.method != baseline.method)
        putU8(section(), LA::kMethod.offset, edited.method);
    if (edited.resolution != baseline.resolution)
        putU8(section(), LA::kResolution.offset, edited.resolution);
    if (edited.postPictures != baseline.postPictures)
        putU8(section(), LA::kPostPictures.offset, uint8_t(edited.postPictures + 1));
    if (edited.videoSource != baseline.videoSource)
        putU8(section(), LA::kVideoSourceMap.offset, edited.videoSource);
    if (edited.duration != baseline.duration && edited.duration >= 0) {
        const auto list = durationList(device);
        if (!list.empty()) {
            // An index beyond this model's list falls back to the first entry: index 5 with the
            // four-entry list stores 5 seconds.
            const size_t i = size_t(edited.duration) < list.size() ? size_t(edited.duration) : 0;
            putU16(section(), LA::kDuration.offset, list[i]);
        }
    }
    return changed ? StoreResult{{core::kSysCfgALARM}} : StoreResult{};
}

// The method acts as two bits, 1 for e-mail and 2 for FTP. A click flips the e-mail bit, except
// that the last bit set cannot be cleared, so 1 stays 1.
uint8_t AlarmModel::toggleEmail(uint8_t method)
{
    switch (method) {
    case 0: return 1;
    case 1: return 1;
    case 2: return 3;
    case 3: return 2;
    default: return method;
    }
}

uint8_t AlarmModel::toggleFtp(uint8_t method)
{
    switch (method) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    default: return method;
    }
}

bool AlarmModel::showsAlarmRecord(const DeviceIdentity& device) { return is412(device) || is427Family(device); }
bool AlarmModel::showsVideoSource(const DeviceIdentity& device) { return is412(device); }
bool AlarmModel::showsAutoSwitch(const DeviceIdentity& device, bool multiChannel)
{
    return is467Family(device) && multiChannel;
}

} // namespace config
