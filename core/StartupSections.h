#pragma once
// The configuration sections that the main window's set-up reads and corrects,
// widget-free: the caller hands in the device's facts and shows what comes back.
// In order, through GetSystemConfig / SetSystemConfig (the section transport):
//   1. 467E family and 412E: read SYSTEM; its title (bytes 20-35) is the device
//      name the info box shows.
//   2. 412E with firmware "1010" or newer: read ALARM; a video source map (byte 9)
//      of 0 becomes 12 (sources 1 and 2 on CH1, 3 and 4 on CH2) and the section
//      is written back.
//   3. Supervisor (user level 30): read INF; when its model text (bytes 24-31)
//      begins with "KRV-316", the field is rewritten as "KRV-316" with a zero byte
//      after it and the section is written back.
// Every section read goes into the shared copy (what the device sent over the
// copy's bytes); a patched section goes into the copy before it is sent. A read
// that fails (refused, no answer, a section shorter than its size) leaves the copy
// and skips that step's patch; it and a write that fails are listed in the outcome
// for the caller to tell.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/SysConfig.h"

namespace core {

struct StartupSectionFacts {
    std::string productId;
    std::string firmware;
    uint16_t userLevel = 0;
};

struct StartupSectionOutcome {
    std::optional<std::string> deviceName; // SYSTEM's title, when SYSTEM was read
    bool alarmSent = false;                // ALARM was patched and sent
    bool infSent = false;                  // INF was patched and sent
    // The steps the device refused or did not answer, in order, as the operator is
    // told them ("read SYSTEM (the device name)", "write ALARM (video sources)").
    std::vector<std::string> failures;
};

StartupSectionOutcome RunStartupSectionPatches(DeviceConfigSections& sections, const StartupSectionFacts& facts);

// The two patches over a section's bytes; true when the bytes changed and the
// section must be sent.
bool PatchAlarmVideoSourceMap(std::span<uint8_t> alarm);
bool PatchInfModelText(std::span<uint8_t> inf);

} // namespace core
