#pragma once
// The device's event log as the client reads it: the count reply, the 32-byte
// entries, and the viewers' rows with their per-event filters.
//
// LogEntry (32 bytes, little-endian):
//   0  u32 event_id: one bit naming the event kind; 0xFFFF is never shown
//   4  6 bytes date and time (shown in this order)
//  10  byte: 467E family: channel (0 none); others: alarm-input bits
//  11  16 bytes user name (NUL-terminated unless it fills the field)
//  27  byte: 467E family dynamic-DNS event: not 0 succeeded
//  28  4 bytes not read

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace config {

inline constexpr size_t kLogEntrySize = 32;
inline constexpr size_t kMaxLogEntries = 2048;
inline constexpr uint32_t kLogNeverShown = 0xFFFF;

struct LogEntry {
    uint32_t eventId = 0;
    std::array<uint8_t, 6> time{};
    uint8_t channelOrInputs = 0;
    std::string user; // at most 16 characters
    uint8_t ddnsOk = 0;

    static LogEntry parse(std::span<const uint8_t> bytes); // short input reads as zeros
};

// The number in "COUNT=<n>;": the digits starting 6 characters after "COUNT" up to
// the next ";". Nothing when either is missing or the number is not decimal.
std::optional<uint32_t> parseLogCount(std::string_view reply);

// Both viewers: a list of entries with a check box per event kind.
class LogViewerModel {
public:
    enum class Kind { Dvr, Plain }; // Dvr: the 467E family's viewer
    struct Filter {
        uint32_t bit;
        const char* text; // the check box's text
    };
    struct Row {
        std::string number, event, time, channel;
        bool operator==(const Row&) const = default;
    };

    LogViewerModel(Kind kind, std::vector<LogEntry> entries);
    Kind kind() const { return kind_; }
    uint32_t mask() const { return mask_; }
    const std::vector<Filter>& filters() const;
    bool isChecked(size_t filter) const;
    // Flips one filter's bit of the mask.
    void toggle(size_t filter);
    std::vector<Row> rows() const;

    std::string eventText(const LogEntry& e) const;
    static std::string timeText(const LogEntry& e);

private:
    Kind kind_;
    std::vector<LogEntry> entries_;
    uint32_t mask_;
    std::vector<bool> checked_;
};

} // namespace config
