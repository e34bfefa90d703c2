/*
 * Fetches the device's event log over CGI requests, either directly or on a worker thread, and
 * clears it on request. A fetch asks for the count first, then for pages, collecting parsed
 * entries until a page runs short or enough have come. The worker shares a stop event, a cancel
 * object and the result with its owner; no lock guards the result, so joining the thread before
 * touching it is what keeps the two apart.
 */
#include "config/model/ServerLog.h"

#include <algorithm>

#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/StringTable.h"
#include "core/TraceLog.h"

namespace config {

namespace {
constexpr uint32_t kCountReplyBytes = 256;
// A page may not hold more than the whole log; a longer reply fails.
constexpr uint32_t kPageReplyBytes = uint32_t(kMaxLogEntries * kLogEntrySize);
// Entries in a full page; a page with fewer is taken as the last one.
constexpr uint32_t kFullPage = 30;

core::RequestResult sendGetLog(const std::string& cookie, const char* state, std::vector<uint8_t>& reply,
                               uint32_t capacity, uint32_t& length)
{
    core::CgiRequest request(core::kCgiGetLog);
    request.AddCookie(cookie);
    request.AddTextParam("STATE", state);
    // Clearing the whole buffer on each call keeps bytes of an earlier, longer page out of this
    // reply.
    reply.assign(capacity + 1, 0);
    length = 0;
    // The capacity leaves the last byte zero, so a text reply always ends.
    return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0, nullptr,
                                  0, reply.data(), capacity, &length, core::kRequestSeconds, core::kRequestSeconds, 0);
}
} // namespace

ServerLogFetch fetchServerLog(const std::string& cookie, uint32_t maxLog, platform::Event& stop,
                              const std::function<void(int, int)>& sheetProgress)
{
    auto progress = [&](int command, int value) {
        if (sheetProgress)
            sheetProgress(command, value);
    };
    ServerLogFetch out;
    std::vector<uint8_t> reply;
    uint32_t length = 0;
    if (const core::RequestResult result = sendGetLog(cookie, "COUNT", reply, kCountReplyBytes - 1, length);
        !result.taken()) {
        core::TraceSink("read of the server log's count: %s\n", result.describe().c_str());
        out.result = kServerLogFailed;
        return out;
    }
    const auto parsed =
        parseLogCount(std::string_view(reinterpret_cast<const char*>(reply.data()), std::min<size_t>(length, 255)));
    if (!parsed) {
        out.result = kServerLogFailed; // a count reply without "COUNT" or ";"
        return out;
    }
    if (*parsed == 0) {
        out.result = kServerLogEmpty;
        return out;
    }
    // From here count is what the operator's limit allows, while announced keeps the device's own
    // figure for serverLogShortText().
    const uint32_t count = std::min(*parsed, maxLog);
    out.announced = *parsed;
    out.expected = std::min<uint32_t>(count, uint32_t(kMaxLogEntries));
    progress(1, 0);
    progress(2, int(count));
    uint32_t received = 0;
    bool first = true;
    for (;;) {
        // The result still holds its initial kServerLogStopped, so returning here reports a stop.
        if (stop.isSet()) {
            progress(4, 0);
            return out;
        }
        // A count above zero promises entries: a first page without a whole one is
        // a failed read, not an empty log. A later page may end the log short.
        const core::RequestResult result = sendGetLog(cookie, first ? "LAST" : "PRE", reply, kPageReplyBytes, length)
                                               .needLength(length, first ? kLogEntrySize : 0);
        // Cleared only after the request above has used it twice, for the STATE and for the least
        // length accepted.
        first = false;
        if (!result.taken()) {
            core::TraceSink("read of the server log: %s\n", result.describe().c_str());
            progress(4, 0);
            // stop() also cancels the request in flight, which then comes back as failed. The
            // event tells that case from a real failure.
            out.result = stop.isSet() ? kServerLogStopped : kServerLogFailed;
            out.entries.clear();
            return out;
        }
        if (stop.isSet()) {
            progress(4, 0);
            return out;
        }
        const uint32_t n = length / kLogEntrySize;
        if (n == 0)
            break;
        // Only what the array has room for is kept.
        const uint32_t keep = std::min<uint32_t>(n, uint32_t(kMaxLogEntries) - received);
        for (uint32_t i = 0; i < keep; ++i)
            out.entries.push_back(
                LogEntry::parse(std::span<const uint8_t>(reply.data() + size_t(i) * kLogEntrySize, kLogEntrySize)));
        received += keep;
        if (n < kFullPage)
            break;
        progress(3, int(received));
        if (received >= kMaxLogEntries || received >= count)
            break;
    }
    // Pages come whole, so the last one can overshoot. With a limit of 45 and pages of 30, 60
    // entries arrive and 45 stay. The current size is among the bounds, so resize never adds blank
    // entries.
    out.entries.resize(std::min<size_t>({out.entries.size(), kMaxLogEntries, size_t(count)}));
    progress(4, 0);
    out.result = kServerLogReceived;
    return out;
}

std::string serverLogShortText(const ServerLogFetch& fetched)
{
    // Measured against expected, not announced: 50 entries of an announced 100 are complete when
    // the limit was 50.
    if (fetched.result != kServerLogReceived || fetched.entries.size() >= fetched.expected)
        return {};
    return "The device announced " + std::to_string(fetched.announced) + " log entries but sent only "
        + std::to_string(fetched.entries.size()) + ". The list shows the entries that came.";
}

// Manual reset keeps the event set until start() clears it, so each check in the fetch and the
// worker sees the same stop.
ServerLogDownload::ServerLogDownload() : stop_(platform::EventReset::Manual) {}

ServerLogDownload::~ServerLogDownload() { stop(); }

void ServerLogDownload::start(std::string cookie, uint32_t maxLog, std::function<void(int, int)> progress,
                              std::function<void(int result)> done)
{
    // The order matters: the old thread must be joined before the event is reset, or it could miss
    // its stop, and before result_ is emptied, since it writes there.
    stop();
    stop_.reset();
    result_ = {};
    cancel_ = std::make_shared<core::RequestCancel>();
    // The worker holds its own reference to the cancel object, but it uses stop_ and result_
    // through this, so the object must outlive the thread. The destructor's stop() sees to that.
    thread_ = std::thread([this, cookie = std::move(cookie), maxLog, progress = std::move(progress),
                           done = std::move(done), cancel = cancel_] {
        ServerLogFetch fetched;
        {
            core::RequestCancelScope scope(*cancel);
            fetched = fetchServerLog(cookie, maxLog, stop_, progress);
        }
        // Read again after the fetch, so a stop that arrives after the last page still suppresses
        // done.
        const bool stopped = stop_.isSet();
        const int result = stopped ? int(kServerLogStopped) : fetched.result;
        // Stored before done runs, so that finish(), called in answer to it, finds the entries.
        result_ = std::move(fetched);
        // done runs on this thread; calling stop() or finish() from inside it would make the
        // thread join itself.
        if (!stopped && result != kServerLogStopped && done)
            done(result);
    });
}

void ServerLogDownload::stop()
{
    if (!thread_.joinable())
        return;
    // Set before the cancel, so that the fetch sees the event when its request breaks off and
    // reports a stop, not a failure.
    stop_.set();
    if (cancel_)
        cancel_->cancel();
    thread_.join();
}

ServerLogFetch ServerLogDownload::finish()
{
    if (thread_.joinable())
        thread_.join();
    // The entries are moved out, so they can be collected once per download.
    return std::move(result_);
}

// Runs on the caller's thread and blocks it until the device answers or the request times out.
uint32_t clearServerLog(const std::string& cookie)
{
    core::CgiRequest request(core::kCgiClearLog);
    request.AddCookie(cookie);
    core::ReplyStatus status;
    // A device that answered with another status refused the clear; only one that
    // never answered timed out.
    return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0, &status,
                                  sizeof(status), nullptr, 0, nullptr, core::kRequestSeconds, core::kRequestSeconds, 0)
        .commandMessage();
}

} // namespace config
