#pragma once
// The "Date" page (467E family, firmware "1058" or later): the recorder's clock,
// date format and daylight-saving rule, read with "/GetDvrDate.cgi" and written
// with "/SetDvrDate.cgi".

#include <cstdint>
#include <optional>
#include <string>

#include "config/model/RequestItems.h"

namespace config {

struct DeviceIdentity;

struct DvrDateModel {
    struct Values {
        uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        uint8_t format = 0; // 0 Y-M-D, 1 M-D-Y, 2 D-M-Y
        uint8_t daylightSaving = 0;
        // The rule: week index (0 1ST .. 4 LAST), day of week (0 SUN), month
        // (combo index 0 JAN .. 11 DEC), and the start, end and adjust times.
        uint8_t startWeekIndex = 0, startDayOfWeek = 0, startMonth = 0, startHour = 0, startMinute = 0;
        uint8_t endWeekIndex = 0, endDayOfWeek = 0, endMonth = 0, endHour = 0, endMinute = 0;
        uint8_t adjustHour = 0, adjustMinute = 0;
        bool operator==(const Values&) const = default;
    };

    static bool enabled(const DeviceIdentity& device);
    static core::CgiRequest getRequest(const std::string& cookie);
    // The reply's items over previous: a missing key leaves its value.
    static Values parseReply(const std::string& reply, const Values& previous);
    // "/SetDvrDate.cgi" with every item and the four change flags, or nothing
    // when the edited values equal the baseline.
    static std::optional<core::CgiRequest> setRequest(const Values& edited, const Values& baseline,
                                                      const std::string& cookie);
    // Day of week of a date, 0 Sunday.
    static int dayOfWeek(int year, int month, int day);
    // The date picker's display format for a FORMAT value.
    static const char* dateFormat(int format);
};

// Reads the date page's values; nothing when the request failed or the reply
// lacks one of the items the page reads.
std::optional<DvrDateModel::Values> fetchDvrDate(const RequestSender& send, const std::string& cookie);
// The date page's Apply: "/SetDvrDate.cgi" when anything changed. False when the
// device did not take it; true when it did or nothing changed.
bool sendDvrDate(const DvrDateModel::Values& edited, const DvrDateModel::Values& baseline, const std::string& cookie,
                 const RequestSender& send);

} // namespace config
