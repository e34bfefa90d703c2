#pragma once
// A recorder's list of recordings as "/GetSearchList.cgi" sends it, and the full
// list dialog's rows and filters.
//
// Reply: bytes 0-1 not read; 2-3 u16 size in bytes of the entry area; from byte 4
// that many bytes of 16-byte entries:
//   7  kind: 0x00-0x0F alarm of channel low nibble + 1, 0x10-0x1F motion,
//      0x20 timer, 0x30 manual, 0xF0 system
//   8  year - 2000, 9 month, 10 day, 11 hour, 12 minute, 13 second

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/model/NetworkBackupRecord.h"

namespace config {

inline constexpr size_t kSearchEntrySize = 16;
inline constexpr size_t kSearchReplyHeaderBytes = 4;
inline constexpr size_t kSearchReplyBytes = 2048;
inline constexpr uint32_t kMaxSearchList = 2048;

struct SearchListEntry {
    std::array<uint8_t, kSearchEntrySize> bytes{};
    uint8_t kind() const { return bytes[7]; }
    bool isAlarm() const { return kind() <= 0x0F; }
    bool isMotion() const { return kind() >= 0x10 && kind() <= 0x1F; }
    bool isTimer() const { return kind() == 0x20; }
    bool isManual() const { return kind() == 0x30; }
    bool isSystem() const { return kind() == 0xF0; }
    bool operator==(const SearchListEntry&) const = default;
};

// The entries of one reply of `received` bytes; the announced size is bounded by
// the bytes that actually came.
std::vector<SearchListEntry> parseSearchListReply(std::span<const uint8_t> reply);
// The size of the entry area a reply announces (bytes 2-3); 0 for a reply too short
// to hold it.
size_t searchListAnnouncedBytes(std::span<const uint8_t> reply);

// List types of the page's combo box: ALL, MANUAL, SYSTEM, ALARM, MOTION.
inline constexpr int kSearchListTypeCount = 5;
// The TYPE parameter of a list type (8, 3, 15, 0, 1); nothing outside 0-4.
std::optional<int> searchListTypeParam(int listType);
// "Full Record List", "Manual Record List", ...
std::string searchListTitle(int listType);

class FullListModel {
public:
    enum Filter { Alarm, Manual, Motion, System, FilterCount };
    struct Row {
        std::string number, event, channel, time;
        bool operator==(const Row&) const = default;
    };

    FullListModel(std::vector<SearchListEntry> entries, int listType, uint8_t diskIndex);
    bool isChecked(Filter f) const { return flags_[f]; }
    // A check box the list type leaves disabled.
    bool isEnabled(Filter f) const;
    void toggle(Filter f) { flags_[f] = !flags_[f]; }
    std::vector<Row> rows() const;
    // The entry of row r under the current filters, or nothing.
    std::optional<SearchListEntry> entryOfRow(int row) const;
    // The hand-over record for the backup page of row r (flag 1), or nothing.
    std::optional<PendingBackupRequest> backupRequestOfRow(int row) const;

private:
    bool passes(const SearchListEntry& e) const;

    std::vector<SearchListEntry> entries_;
    int listType_;
    uint8_t diskIndex_;
    std::array<bool, FilterCount> flags_{};
};

} // namespace config
