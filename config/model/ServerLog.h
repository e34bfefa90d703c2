#pragma once
// Downloading the device's event log: the count, then pages of entries ("LAST",
// then "PRE") until a short page, the count, the limit or 2,048 entries.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/model/ServerLogFormat.h"
#include "platform/Sync.h"

namespace core {
class RequestCancel;
}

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
    uint32_t announced = 0;        // the device's count ("COUNT=")
    uint32_t expected = 0;         // the entries the download asked for: the count, bounded by the limit and 2,048
};

// A log that arrived shorter than the device announced (a page without an entry or
// a short page before the count was reached): the text that tells the operator how
// many entries the device announced and how many came. Empty for a log that came
// whole, and for any other result.
std::string serverLogShortText(const ServerLogFetch& fetched);

// maxLog: the page's "MAX LOG LIST" (0..2,048). sheetProgress(command, value) drives
// the sheet's bar (1 empty, 2 total, 3 position, 4 reset); may be empty. Stops
// between requests when stop is set.
ServerLogFetch fetchServerLog(const std::string& cookie, uint32_t maxLog, platform::Event& stop,
                              const std::function<void(int, int)>& sheetProgress);

// One download at a time on its own thread (the General page's "Server Log"): the
// page starts it, and either the thread reports its end through done (on the
// download's thread; the page posts itself a message from there) or the page stops
// it. A stop signals the stop event, shuts the request in flight down (its socket)
// and joins the thread; no report follows a stop.
class ServerLogDownload {
public:
    ServerLogDownload();
    ~ServerLogDownload();
    ServerLogDownload(const ServerLogDownload&) = delete;
    ServerLogDownload& operator=(const ServerLogDownload&) = delete;

    // Stops an earlier download first. progress and done run on the download's thread.
    void start(std::string cookie, uint32_t maxLog, std::function<void(int, int)> progress,
               std::function<void(int result)> done);
    void stop();
    // After done: joins the (ending) thread and hands over what it fetched.
    ServerLogFetch finish();
    bool running() const { return thread_.joinable(); }

private:
    std::thread thread_;
    platform::Event stop_;
    std::shared_ptr<core::RequestCancel> cancel_;
    ServerLogFetch result_;
};

// "/ClearLog.cgi": 0 when the device took it (status 200), else the message that
// says why not: string 4065 when it answered with another status, 4064 when it never
// answered.
uint32_t clearServerLog(const std::string& cookie);

} // namespace config
