/*
 * Reads the recorder's clock, date format and daylight-saving rule by CGI request and sends edits
 * back the same way. fetchDvrDate insists on a complete reply before parseReply turns it into
 * values. sendDvrDate lets setRequest compare the edited values with the baseline and sends only
 * when something differs. Nothing is remembered here between the two, so the caller must keep the
 * fetched values to serve as the baseline.
 */
#include "config/model/DvrDateModel.h"

#include "config/model/PageCommon.h"
#include "core/CgiCommand.h"
#include "core/DeviceModels.h"

namespace config {

bool DvrDateModel::enabled(const DeviceIdentity& device)
{
    return is467Family(device) && !core::FirmwareOlderThan("1058", device.firmware);
}

core::CgiRequest DvrDateModel::getRequest(const std::string& cookie)
{
    core::CgiRequest request(core::kCgiGetDvrDate);
    request.AddCookie(cookie);
    return request;
}

DvrDateModel::Values DvrDateModel::parseReply(const std::string& reply, const Values& previous)
{
    // Starts from the previous values, because the two helpers below write a field only when its
    // key is found in the reply.
    Values v = previous;
    auto take16 = [&](const char* key, uint16_t& out) {
        if (const auto n = findReplyItem(reply, key))
            out = uint16_t(*n);
    };
    auto take8 = [&](const char* key, uint8_t& out) {
        if (const auto n = findReplyItem(reply, key))
            out = uint8_t(*n);
    };
    take16("YEAR", v.year);
    take16("MONTH", v.month);
    take16("DAY", v.day);
    take16("HOUR", v.hour);
    take16("MINUTE", v.minute);
    take16("SECOND", v.second);
    take8("FORMAT", v.format);
    take8("DAYLIGHTSAVING", v.daylightSaving);
    take8("STARTWEEKINDEX", v.startWeekIndex);
    take8("STARTDAYOFWEEK", v.startDayOfWeek);
    take8("STARTMONTH", v.startMonth);
    take8("STARTHOUR", v.startHour);
    take8("STARTMINUTE", v.startMinute);
    take8("ENDWEEKINDEX", v.endWeekIndex);
    take8("ENDDAYOFWEEK", v.endDayOfWeek);
    take8("ENDMONTH", v.endMonth);
    take8("ENDHOUR", v.endHour);
    take8("ENDMINUTE", v.endMinute);
    take8("ADJUSTHOUR", v.adjustHour);
    take8("ADJUSTMINUTE", v.adjustMinute);
    return v;
}

int DvrDateModel::dayOfWeek(int year, int month, int day)
{
    // Sakamoto's rule for the Gregorian calendar.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // Guards the table lookup below, which has twelve entries. A month out of range gives 0, the
    // same number as Sunday, so the result alone does not show that the date was bad.
    if (month < 1 || month > 12)
        return 0;
    // January and February count as the end of the year before, which puts the leap day after them
    // at the end of the counted year.
    if (month < 3)
        year -= 1;
    // The year terms add one weekday per year and one more per leap year; t holds the shift of
    // each month. For 1 January 2024 the year is now 2023, and 2023 + 505 - 20 + 5 + 0 + 1 = 2514,
    // which leaves 1 after division by 7: Monday.
    return (year + year / 4 - year / 100 + year / 400 + t[month - 1] + day) % 7;
}

const char* DvrDateModel::dateFormat(int format)
{
    // Values other than 1 and 2, including 0, get the year-first format, so the picker has a valid
    // format for any number the device reports.
    switch (format) {
    case 1: return "MMM - dd - yyyy";
    case 2: return "dd - MMM - yyyy";
    default: return "yyyy - MMM - dd";
    }
}

std::optional<core::CgiRequest> DvrDateModel::setRequest(const Values& e, const Values& b, const std::string& cookie)
{
    // The fields are compared in four groups, one for each change flag of the request. Moving only
    // the minute from 30 to 31 sets CHDATE to 1 and leaves the other three flags at 0. A new field
    // in Values must join one of these groups, or an edit of it alone would not be sent.
    const bool date = e.year != b.year || e.month != b.month || e.day != b.day || e.hour != b.hour
        || e.minute != b.minute || e.second != b.second;
    const bool format = e.format != b.format;
    const bool daylight = e.daylightSaving != b.daylightSaving;
    const bool daylightTime = e.startWeekIndex != b.startWeekIndex || e.startDayOfWeek != b.startDayOfWeek
        || e.startMonth != b.startMonth || e.startHour != b.startHour || e.startMinute != b.startMinute
        || e.endWeekIndex != b.endWeekIndex || e.endDayOfWeek != b.endDayOfWeek || e.endMonth != b.endMonth
        || e.endHour != b.endHour || e.endMinute != b.endMinute || e.adjustHour != b.adjustHour
        || e.adjustMinute != b.adjustMinute;
    if (!date && !format && !daylight && !daylightTime)
        return std::nullopt;
    // From here the request carries every value, changed or not, and the CH flags mark the groups
    // that were edited.
    core::CgiRequest r(core::kCgiSetDvrDate);
    r.AddCookie(cookie);
    r.AddIntParam("YEAR", e.year);
    r.AddIntParam("MONTH", e.month);
    r.AddIntParam("DAY", e.day);
    // The weekday is worked out from the edited date and is not held in Values, so it cannot
    // disagree with the day sent beside it.
    r.AddIntParam("DAYOFWEEK", dayOfWeek(e.year, e.month, e.day));
    r.AddIntParam("HOUR", e.hour);
    r.AddIntParam("MINUTE", e.minute);
    r.AddIntParam("SECOND", e.second);
    r.AddIntParam("FORMAT", e.format);
    r.AddIntParam("DAYLIGHTSAVING", e.daylightSaving);
    r.AddIntParam("CHDATE", date);
    r.AddIntParam("CHFORMAT", format);
    r.AddIntParam("CHDAYLIGHT", daylight);
    r.AddIntParam("CHDAYLIGHTTIME", daylightTime);
    r.AddIntParam("STARTWEEKINDEX", e.startWeekIndex);
    r.AddIntParam("STARTDAYOFWEEK", e.startDayOfWeek);
    r.AddIntParam("STARTMONTH", e.startMonth);
    r.AddIntParam("STARTHOUR", e.startHour);
    r.AddIntParam("STARTMINUTE", e.startMinute);
    r.AddIntParam("ENDWEEKINDEX", e.endWeekIndex);
    r.AddIntParam("ENDDAYOFWEEK", e.endDayOfWeek);
    r.AddIntParam("ENDMONTH", e.endMonth);
    r.AddIntParam("ENDHOUR", e.endHour);
    r.AddIntParam("ENDMINUTE", e.endMinute);
    r.AddIntParam("ADJUSTHOUR", e.adjustHour);
    r.AddIntParam("ADJUSTMINUTE", e.adjustMinute);
    return r;
}

std::optional<DvrDateModel::Values> fetchDvrDate(const RequestSender& send, const std::string& cookie)
{
    // Every value the page shows goes back to the device at APPLY: a reply without
    // one of them is no date the page may show or send.
    std::string reply;
    // The list names the same twenty keys that parseReply takes, and the two must stay in step: a
    // key parsed but not required here would show as 0 when the reply lacks it, and Apply would
    // then send that 0.
    if (!readItems(send, DvrDateModel::getRequest(cookie),
                   {"YEAR",           "MONTH",          "DAY",          "HOUR",
                    "MINUTE",         "SECOND",         "FORMAT",       "DAYLIGHTSAVING",
                    "STARTWEEKINDEX", "STARTDAYOFWEEK", "STARTMONTH",   "STARTHOUR",
                    "STARTMINUTE",    "ENDWEEKINDEX",   "ENDDAYOFWEEK", "ENDMONTH",
                    "ENDHOUR",        "ENDMINUTE",      "ADJUSTHOUR",   "ADJUSTMINUTE"},
                   reply, "date")
             .taken())
        return std::nullopt;
    // Parsing over empty values is enough here, as each key was just required and no default is
    // left standing.
    return DvrDateModel::parseReply(reply, {});
}

bool sendDvrDate(const DvrDateModel::Values& edited, const DvrDateModel::Values& baseline, const std::string& cookie,
                 const RequestSender& send)
{
    const auto request = DvrDateModel::setRequest(edited, baseline, cookie);
    // With no change there is no request to make, and that counts as success.
    if (!request)
        return true;
    std::string reply;
    // The reply text is not looked at; only whether the device took the request decides the
    // result.
    return send(*request, reply).taken();
}

} // namespace config
