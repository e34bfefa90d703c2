#pragma once
// The record that hands a chosen recording from the search list to the backup page.

#include <cstddef>
#include <cstdint>

namespace config {

// Filled by the full list dialog, consumed by the backup page when it is shown.
struct PendingBackupRequest {
    static constexpr size_t kSize = 12;
    uint8_t flag = 0; // 1 = pending
    uint8_t kind = 0; // 0 alarm (and timer), 1 motion, 3 manual, 15 system
    uint8_t year = 0; // since 2000
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint8_t diskIndex = 0;
    uint8_t channel = 0; // 1-based; 0 keeps the page's channel
    bool operator==(const PendingBackupRequest&) const = default;
};

} // namespace config
