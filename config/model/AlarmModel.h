#pragma once
// The "Alarm" page: the ALARM section's alarm reaction (method, post pictures,
// duration, image resolution, the 412E's video source map) and two settings of
// the client: "Alarm Trigger Record" and "Alarm auto switch video".

#include <cstdint>
#include <optional>
#include <vector>

#include "config/model/PageCommon.h"

namespace config {

struct AlarmModel {
    struct Values {
        uint8_t method = 0;      // 0 disabled, 1 e-mail, 2 FTP, 3 both
        int postPictures = 0;    // index: pictures = index + 1
        int duration = 0;        // index into durationList()
        uint8_t resolution = 0;  // as the device holds it
        uint8_t videoSource = 0; // 412E: bit k set = source k + 1 on CH2
        // Client settings, filled by the sheet from "Alarm Trigger Record" and
        // "Alarm auto switch video" and given back to it; store() does not write
        // them into a section.
        bool alarmRecord = false;
        bool autoSwitch = false;
        bool operator==(const Values&) const = default;
    };

    // The client settings stay false; the sheet fills them.
    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    // Writes each field that differs from the baseline; ALARM is to be sent when any did.
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);

    // Durations in seconds by index: 467E family 5, 10, 20, 40; 412E, 427W family
    // and 650C 3, 15, 30, 60, 1800, 65535 (AUTO); other models none.
    static std::vector<uint16_t> durationList(const DeviceIdentity& device);
    static std::vector<const char*> durationTexts(const DeviceIdentity& device);
    // The method after a click on Email or FTP (never 0).
    static uint8_t toggleEmail(uint8_t method);
    static uint8_t toggleFtp(uint8_t method);
    // Which controls the page shows.
    static bool showsAlarmRecord(const DeviceIdentity& device);
    static bool showsVideoSource(const DeviceIdentity& device);
    static bool showsAutoSwitch(const DeviceIdentity& device, bool multiChannel);
};

} // namespace config
