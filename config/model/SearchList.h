#pragma once
// Downloading a recorder's list of recordings: "/GetSearchList.cgi" ("LAST" while
// nothing is held, then "PREV") until a reply of fewer than 10 entries or the
// chosen number of entries is held.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/model/SearchListFormat.h"

namespace config {

struct SearchListDownload {
    bool ok = false; // false: a request failed (string 4065), no list is shown
    std::vector<SearchListEntry> entries;
};

// diskBit: the disk's bit number; listType 0-4; maxNumber 0..2,048.
// sheetProgress(command, value) as the sheet's bar; may be empty. pause(ms) waits
// after the last, short reply (may be empty).
SearchListDownload downloadSearchList(const std::string& cookie, int diskBit, int listType, uint32_t maxNumber,
                                      const std::function<void(int, int)>& sheetProgress,
                                      const std::function<void(uint32_t)>& pause = {});

} // namespace config
