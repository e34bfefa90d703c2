#pragma once
// The Server time page: section SNTP (zone, correction mode, server), the 75 time
// zones, and the "/SyncTime.cgi" request of its Sync Time button.

#include <array>
#include <optional>
#include <string>

#include "config/model/PageModel.h"
#include "core/CgiCommand.h"

namespace config {

struct TimeZoneRow {
    uint32_t nameId; // string id of the zone's name
    int8_t hours;    // offset from GMT; both parts carry its sign
    int8_t minutes;
};
inline constexpr int kTimeZoneCount = 75;
const std::array<TimeZoneRow, kTimeZoneCount>& timeZoneTable();

struct SntpModel {
    struct Values {
        std::string server;
        int zone = -1;         // -1: the device holds a zone outside the table
        uint8_t mode = 0;      // nonzero: from an SNTP server; 0: set by the operator
        uint8_t automatic = 0; // 1: the device picks the server
        bool operator==(const Values&) const = default;
    };

    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);
    // Sync Time: brings SNTP in line with the page's values, compared with the
    // section itself; true when a byte changed (the section is then sent).
    static bool alignSection(const Values& values, SectionSet& sections);

    // The date and time the operator picked (mode 0).
    struct DateTime {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };
    // "/SyncTime.cgi" with Cookie first when there is one. With the automatic flag
    // set the server text is not sent. A zone outside the table sends no zone keys.
    static core::CgiRequest syncTimeRequest(const Values& values, const DateTime& picked, const std::string& cookie);
};

} // namespace config
