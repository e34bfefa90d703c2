#pragma once
// The "Timer Record" page (467E family, firmware "1058" or later): seven timer
// rows of the DVRREC section, each a day choice and a start and end time.

#include <array>
#include <cstdint>
#include <optional>

#include "config/model/PageCommon.h"

namespace config {

struct TimerRecordModel {
    struct Row {
        int day = -1; // 0 OFF, 1 SUN .. 7 SAT, 8 MON-FRI, 9 SAT-SUN, 10 DAILY; -1 none
        uint8_t startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;
        bool operator==(const Row&) const = default;
    };
    struct Values {
        std::array<Row, 7> rows{};
        bool operator==(const Values&) const = default;
    };
    static constexpr std::array<const char*, 11> kDayTexts = {"OFF", "SUN", "MON",     "TUE",     "WED",  "THU",
                                                              "FRI", "SAT", "MON-FRI", "SAT-SUN", "DAILY"};

    static bool enabled(const DeviceIdentity& device);
    // A day byte above 10 leaves the row without a day (-1).
    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    // When any row differs: all seven rows to DVRREC 87-121.
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);
};

} // namespace config
