#pragma once
// Downloading the device's event log: the count, then pages of entries ("LAST",
// then "PRE") until a short page, the count, the limit or 2,048 entries.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/model/ServerLogFormat.h"
#include "platform/Sync.h"

namespace config {

// What the fetch reports to the General page (WM_SERVERLOG_DONE's wParam).
enum ServerLogResult : int {
    kServerLogStopped = 0,  // stopped by the page: no message
    kServerLogReceived = 1, // entries arrived
    kServerLogEmpty = 2,    // the device has no entries
    kServerLogFailed = 4,   // a request failed
};

struct ServerLogFetch {
    int result = kServerLogStopped;
    std::vector<LogEntry> entries; // at most the limit, the count and 2,048
};

// maxLog: the page's "MAX LOG LIST" (0..2,048). sheetProgress(command, value) drives
// the sheet's bar (1 empty, 2 total, 3 position, 4 reset); may be empty. Stops
// between requests when stop is set.
ServerLogFetch fetchServerLog(const std::string& cookie, uint32_t maxLog, platform::Event& stop,
                              const std::function<void(int, int)>& sheetProgress);

// "/ClearLog.cgi"; true on success.
bool clearServerLog(const std::string& cookie);

} // namespace config
