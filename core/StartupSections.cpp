/*
 * Each step reads a whole section into a local vector, mirrors it into the shared copy and patches
 * the vector; only a patch that reports a change leads to a second mirror and a write to the
 * device. The facts passed in choose the steps, and a failure is added to the outcome without
 * stopping the steps after it.
 */
#include "core/StartupSections.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/DeviceModels.h"
#include "core/SectionLayouts.h"
#include "platform/Bytes.h"

namespace core {
namespace {

constexpr uint8_t kDefaultVideoSourceMap = 12;
constexpr std::string_view kSupervisorModelText = "KRV-316";
constexpr uint16_t kSupervisorLevel = 30;

// Holds the lock just for the copy, so no device call waits inside it. The copy is bounded by the
// vector alone, so bytes must not be longer than the option's area.
void storeSection(DeviceConfigSections& sections, int option, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(sections.lock());
    std::copy(bytes.begin(), bytes.end(), sections.area(option));
}

// Reads a section whole; on success the shared copy takes the bytes. A failed read
// is listed as what.
std::optional<std::vector<uint8_t>> readSection(DeviceConfigSections& sections, int option, const char* what,
                                                StartupSectionOutcome& outcome)
{
    std::vector<uint8_t> bytes = sections.read(option);
    // An empty buffer ends the step before the device is asked and adds no failure entry.
    if (bytes.empty())
        return std::nullopt;
    if (GetSystemConfig(option, bytes.data(), uint32_t(bytes.size())) == 0) {
        outcome.failures.emplace_back(std::string("read ") + what);
        return std::nullopt;
    }
    storeSection(sections, option, bytes);
    return bytes;
}

} // namespace

bool PatchAlarmVideoSourceMap(std::span<uint8_t> alarm)
{
    AlarmSection view(alarm);
    // The size test comes first, so a section too short for the field is left alone. A map that is
    // already nonzero is kept, which also stops a second run from sending it again.
    if (!platform::bytes::fits(alarm, alarm_section::kVideoSourceMap.offset, alarm_section::kVideoSourceMap.width)
        || view.videoSourceMap() != 0)
        return false;
    return view.setVideoSourceMap(kDefaultVideoSourceMap);
}

bool PatchInfModelText(std::span<uint8_t> inf)
{
    const std::span<uint8_t> field = InfSection(inf).modelTextBytes();
    // The size test keeps memcmp inside the field. Only the first 7 bytes are compared, so
    // "KRV-316A" matches too.
    if (field.size() < kSupervisorModelText.size()
        || std::memcmp(field.data(), kSupervisorModelText.data(), kSupervisorModelText.size()) != 0)
        return false;
    return InfSection(inf).setModelText(kSupervisorModelText);
}

StartupSectionOutcome RunStartupSectionPatches(DeviceConfigSections& sections, const StartupSectionFacts& facts)
{
    StartupSectionOutcome outcome;
    const std::string& product = facts.productId;

    if (IsModel467Family(product) || IsModel412(product)) {
        if (auto system = readSection(sections, kSysCfgSYSTEM, "SYSTEM (the device name)", outcome))
            outcome.deviceName = SystemSection(*system).title();
    }

    if (IsModel412(product) && !FirmwareOlderThan("1010", facts.firmware)) {
        // The optional is tested before it is dereferenced, so a failed read never reaches the
        // patch.
        if (auto alarm = readSection(sections, kSysCfgALARM, "ALARM (the video sources)", outcome);
            alarm && PatchAlarmVideoSourceMap(*alarm)) {
            storeSection(sections, kSysCfgALARM, *alarm);
            if (SetSystemConfig(kSysCfgALARM, alarm->data(), uint32_t(alarm->size()), 0) == 0)
                outcome.failures.emplace_back("write ALARM (the video sources)");
            // Set after a refused write too; the failure list tells the two cases apart.
            outcome.alarmSent = true;
        }
    }

    if (facts.userLevel == kSupervisorLevel) {
        if (auto inf = readSection(sections, kSysCfgINF, "INF (the model text)", outcome);
            inf && PatchInfModelText(*inf)) {
            storeSection(sections, kSysCfgINF, *inf);
            if (SetSystemConfig(kSysCfgINF, inf->data(), uint32_t(inf->size()), 0) == 0)
                outcome.failures.emplace_back("write INF (the model text)");
            outcome.infSent = true;
        }
    }
    return outcome;
}

} // namespace core
