/*
 * Decodes the binary log entries and the text count reply, and turns entries into the log viewer's
 * rows. Two kinds of device share the entry layout but give the event bits different meanings, so
 * the kind chosen at construction selects the filter table, the starting mask and the event texts.
 * Each row is decided by testing the entry's event id against the mask, which toggle() changes
 * together with the check marks.
 */
#include "config/model/ServerLogFormat.h"

#include <charconv>
#include <cstdio>

#include "platform/Bytes.h"

namespace config {

namespace {
const std::vector<LogViewerModel::Filter> kDvrFilters = {
    {0x1, "POWER ON"},       {0x2, "VIDEO LOSS"},  {0x4, "HDD FULL"},        {0x8, "EMAIL FAILED"},
    {0x10, "FTP FAILED"},    {0x20, "KEY LOCK"},   {0x40, "KEY UNLOCK"},     {0x80, "RESET DEFAULT"},
    {0x100, "REMOTE LOGIN"}, {0x200, "HDD ERROR"}, {0x400, "HDD DMA ERROR"}, {0x4000, "DDNS"},
    {0x8000, "PPPOE"},       {0x10000, "DHCP"},
};
const std::vector<LogViewerModel::Filter> kPlainFilters = {
    {0x1, "POWER ON"},       {0x2, "RESET DEFAULT"},     {0x4, "ALARM"},
    {0x10, "REMOTE LOGIN"},  {0x20, "REMOTE LOGOUT"},    {0x100, "MAIL SUCCESS"},
    {0x200, "FTP_SUCCESS"},  {0x1000, "PPPOE SUCCESS"},  {0x10000, "MAIL FAILED"},
    {0x20000, "FTP FAILED"}, {0x100000, "PPPOE FAILED"},
};
// Covers every bit in kDvrFilters and also 0x800, USB_ERROR, which has no check box and so cannot
// be filtered out.
constexpr uint32_t kDvrInitialMask = 0x1CFFF;
// Likewise wider than kPlainFilters: 0x40000, SNTP FAILED, is shown with no box to hide it.
constexpr uint32_t kPlainInitialMask = 0x7F7F37;

std::string withUser(const char* what, const std::string& user) { return std::string(what) + " ( " + user + " )"; }
} // namespace

LogEntry LogEntry::parse(std::span<const uint8_t> b)
{
    using namespace platform::bytes;
    LogEntry e;
    e.eventId = getU32(b, 0);
    for (size_t i = 0; i < 6; ++i)
        e.time[i] = getU8(b, 4 + i);
    e.channelOrInputs = getU8(b, 10);
    // At most 16 characters: a name that fills its field has no terminator.
    if (fits(b, 11, 16))
        e.user = readFixedText(b.data() + 11, 16);
    e.ddnsOk = getU8(b, 27);
    return e;
}

std::optional<uint32_t> parseLogCount(std::string_view reply)
{
    const size_t at = reply.find("COUNT");
    // Six is the length of "COUNT" plus one separator, which is skipped without being compared. In
    // "COUNT=37;" the digits start at 6 and the semicolon is at 8.
    if (at == std::string_view::npos || reply.size() < at + 6)
        return std::nullopt;
    const size_t start = at + 6;
    const size_t end = reply.find(';', start);
    if (end == std::string_view::npos || end == start)
        return std::nullopt;
    uint32_t n = 0;
    const auto [ptr, ec] = std::from_chars(reply.data() + start, reply.data() + end, n);
    // The number must fill the whole space up to the semicolon. "12x;" stops early and a value
    // beyond 32 bits sets ec; both give nothing rather than a wrong count.
    if (ec != std::errc() || ptr != reply.data() + end)
        return std::nullopt;
    return n;
}

// All boxes start ticked, which agrees with the initial masks. filters() reads kind_, so kind_ has
// to be initialised before checked_.
LogViewerModel::LogViewerModel(Kind kind, std::vector<LogEntry> entries)
    : kind_(kind), entries_(std::move(entries)), mask_(kind == Kind::Dvr ? kDvrInitialMask : kPlainInitialMask),
      checked_(filters().size(), true)
{}

const std::vector<LogViewerModel::Filter>& LogViewerModel::filters() const
{
    return kind_ == Kind::Dvr ? kDvrFilters : kPlainFilters;
}

bool LogViewerModel::isChecked(size_t filter) const { return filter < checked_.size() && checked_[filter]; }

void LogViewerModel::toggle(size_t filter)
{
    if (filter >= checked_.size())
        return;
    // The argument is a position in the filter table, not an event bit. mask_ decides the rows and
    // checked_ the boxes, so both must change together.
    const uint32_t bit = filters()[filter].bit;
    if (checked_[filter])
        mask_ &= ~bit;
    else
        mask_ |= bit;
    checked_[filter] = !checked_[filter];
}

std::string LogViewerModel::timeText(const LogEntry& e)
{
    char text[32];
    // The year is printed as stored, in two digits, without adding a century.
    std::snprintf(text, sizeof text, "%.2d-%.2d-%.2d %.2d:%.2d:%.2d", e.time[0], e.time[1], e.time[2], e.time[3],
                  e.time[4], e.time[5]);
    return text;
}

// The same id reads differently by kind: 0x2 is VIDEO LOSS on one and RESET DEFAULT on the other.
// The whole id is compared, so one with two bits set can pass the mask yet read "NO EVENT".
std::string LogViewerModel::eventText(const LogEntry& e) const
{
    if (kind_ == Kind::Dvr) {
        switch (e.eventId) {
        case 0x1: return "POWER ON";
        case 0x2: return "VIDEO LOSS";
        case 0x4: return "HDD FULL";
        case 0x8: return "EMAIL FAILED";
        case 0x10: return "FTP FAILED";
        case 0x20: return "KEY LOCK";
        case 0x40: return "KEY UNLOCK";
        case 0x80: return "RESET DEFAULT";
        case 0x100: return withUser("REMOTE LOGIN", e.user);
        case 0x200: return "HDD ERROR";
        case 0x400: return "HDD DMA ERROR";
        case 0x800: return "USB_ERROR";
        case 0x4000: return e.ddnsOk ? "DDNS UPDATE SUCCESS" : "DDNS UPDATE FAIL";
        case 0x8000: return "PPPOE SUCCESS";
        case 0x10000: return "DHCP SUCCESS";
        default: return "NO EVENT";
        }
    }
    switch (e.eventId) {
    case 0x1: return "POWER ON";
    case 0x2: return "RESET DEFAULT";
    case 0x4: {
        // Zero must leave here, because the search below ends only on a set bit.
        if (e.channelOrInputs == 0)
            return "ALARM";
        int n = 0;
        // Finds the lowest input that is set and names only that one: 0x0C stops at n = 2 and
        // gives "ALARM (3)".
        while (!(e.channelOrInputs & (1u << n)))
            ++n;
        char text[24];
        std::snprintf(text, sizeof text, "ALARM (%.1d)", n + 1);
        return text;
    }
    case 0x10: return withUser("REMOTE LOGIN", e.user);
    case 0x20: return withUser("REMOTE LOGOUT", e.user);
    case 0x100: return "EMAIL SUCCESS";
    case 0x200: return "FTP SUCCESS";
    case 0x1000: return "PPPOE SUCCESS";
    case 0x10000: return "EMAIL FAILED";
    case 0x20000: return "FTP FAILED";
    case 0x40000: return "SNTP FAILED";
    case 0x100000: return "PPPOE FAILED";
    default: return "NO EVENT";
    }
}

std::vector<LogViewerModel::Row> LogViewerModel::rows() const
{
    std::vector<Row> out;
    for (const LogEntry& e : entries_) {
        // kLogNeverShown is dropped whatever the mask says; an id of 0 matches no bit and is
        // dropped too.
        if (e.eventId == kLogNeverShown || !(e.eventId & mask_))
            continue;
        Row r;
        char number[16];
        std::snprintf(number, sizeof number, "%2d", int(out.size() + 1));
        r.number = number;
        r.event = eventText(e);
        if (kind_ == Kind::Dvr) {
            r.time = timeText(e);
            // Channel 0 means the event belongs to no channel. Rows of the other kind leave this
            // column empty.
            r.channel = e.channelOrInputs ? std::to_string(e.channelOrInputs) : "NO";
        } else if (!(e.eventId & 0x1)) {
            r.time = timeText(e); // power-on entries carry no time worth showing
        }
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace config
