#pragma once
// The "Peripheral" page (412E): speed, RS-485 ID and model of the two devices on
// the video server's RS-485 line, kept in the PERI section.

#include <array>
#include <cstdint>
#include <optional>

#include "config/model/PageCommon.h"

namespace config {

struct PeripheralModel {
    struct Device {
        int baudRate = 0; // index into kBaudRates
        int id = 0;       // 0..255
        int model = 0;    // index into the model list (core::PeripheralModelTable)
        bool operator==(const Device&) const = default;
    };
    struct Values {
        std::array<Device, 2> devices{};
        bool operator==(const Values&) const = default;
    };
    static constexpr std::array<const char*, 11> kModelTexts = {
        "CAMERA",   "1CH DVR", "4CH DVR(FULL)", "4CH DVR(BASIC)", "4CH DMR", "9CH DMR",
        "16CH DMR", "4CH DQR", "PTZ(NORMAL)",   "4CH MPEG2 DVR",  "PTZ(P-D)"};

    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    // An ID outside 0..255 is refused (the range message "Please enter an integer
    // between 0 and 255.", no string id): 0xFFFFFFFF.
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    // PERI when anything changed; targetsChanged when an ID or a model changed (a
    // change of speed alone does not rebuild the camera target list).
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);
    // True when an ID or a model differs: the camera target list is rebuilt.
    static bool targetsChanged(const Values& edited, const Values& baseline);
};

inline constexpr uint32_t kRangeMessage = 0xFFFFFFFF;

} // namespace config
