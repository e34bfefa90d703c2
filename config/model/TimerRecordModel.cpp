/*
 * Unpacks seven timer rows from the DVRREC section into page values and packs them back. load and
 * store share one layout, a day byte and two 16-bit times per row. store compares the whole set
 * with the baseline and, on any difference, writes the seven rows together; validate accepts
 * everything.
 */
#include "config/model/TimerRecordModel.h"

#include "core/DeviceModels.h"
#include "core/SectionLayouts.h"
#include "platform/Bytes.h"

namespace config {

namespace LR = core::dvrrec_section;
using namespace platform::bytes;

bool TimerRecordModel::enabled(const DeviceIdentity& device)
{
    return is467Family(device) && !core::FirmwareOlderThan("1058", device.firmware);
}

TimerRecordModel::Values TimerRecordModel::load(const SectionSet& sections, const DeviceIdentity&)
{
    Values v;
    const auto b = sections.span(core::kSysCfgDVRREC);
    for (int n = 0; n < 7; ++n) {
        Row& r = v.rows[static_cast<size_t>(n)];
        const uint8_t day = getU8(b, LR::kTimerDay.at(n));
        // A day of 11 or more becomes -1, which tells store to leave that byte as it is.
        r.day = day > 10 ? -1 : day;
        const uint16_t start = getU16(b, LR::kTimerStart.at(n));
        const uint16_t end = getU16(b, LR::kTimerEnd.at(n));
        // The hour is the high byte and the minute the low one: 0x0817 is 8:23, and store packs it
        // again as 8 * 256 + 23.
        r.startHour = uint8_t(start >> 8);
        r.startMinute = uint8_t(start);
        r.endHour = uint8_t(end >> 8);
        r.endMinute = uint8_t(end);
    }
    return v;
}

std::optional<uint32_t> TimerRecordModel::validate(const Values&, const Values*) { return std::nullopt; }

StoreResult TimerRecordModel::store(const Values& edited, const Values& baseline, const DeviceIdentity&,
                                    SectionSet& sections)
{
    if (edited == baseline)
        return {};
    // The section is grown before the span is taken, since resizing can move the bytes a span
    // points at.
    auto& bytes = sections.bytes[core::kSysCfgDVRREC];
    if (bytes.size() < LR::kSize)
        bytes.resize(LR::kSize, 0);
    const auto b = sections.span(core::kSysCfgDVRREC);
    for (int n = 0; n < 7; ++n) {
        const Row& r = edited.rows[static_cast<size_t>(n)];
        // A row without a day choice keeps the day byte the device holds.
        if (r.day >= 0)
            putU8(b, LR::kTimerDay.at(n), uint8_t(r.day));
        putU16(b, LR::kTimerStart.at(n), uint16_t(r.startHour * 256 + r.startMinute));
        putU16(b, LR::kTimerEnd.at(n), uint16_t(r.endHour * 256 + r.endMinute));
    }
    return {{core::kSysCfgDVRREC}};
}

} // namespace config
