/*
 * Sends one HTTP GET over a new TCP connection and turns the way it ends into a RequestResult.
 * SendTextRequest goes through VardoSendCommand, which checks for the shared record and a cancel
 * before sendCommand builds the request, resolves the host, connects and reads the reply. A
 * thread-local RequestCancel pointer, installed by RequestCancelScope, lets cancel() on another
 * thread reach that path as well as the pauses and waits here. sendCommand moves pending network
 * settings into the live ones once a reply other than a reboot's has passed its header checks.
 */
#include "core/DeviceRequest.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "core/AppKernel.h"
#include "core/BlockingSocket.h"
#include "core/CgiCommand.h"
#include "core/HttpReply.h"
#include "core/SettingINI.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"

namespace core {

PendingNetworkSettings g_PendingNetworkSettings;

void PendingNetworkSettings::clear()
{
    // Lowers the flags only; webPort() and address() go on returning the last values set.
    std::lock_guard lock(mutex_);
    portPending_ = false;
    addressPending_ = false;
}

bool PendingNetworkSettings::setWebPort(int port)
{
    // The range test keeps the cast below lossless: 70000 would otherwise be stored as 4464. A
    // refused port leaves an earlier pending one as it was.
    if (port < 1 || port > 65535)
        return false;
    std::lock_guard lock(mutex_);
    webPort_ = static_cast<uint16_t>(port);
    portPending_ = true;
    return true;
}

void PendingNetworkSettings::setAddress(const std::string& text)
{
    if (text.empty())
        return;
    std::lock_guard lock(mutex_);
    address_ = text;
    addressPending_ = true;
}

bool PendingNetworkSettings::isPortPending() const
{
    std::lock_guard lock(mutex_);
    return portPending_;
}

uint16_t PendingNetworkSettings::webPort() const
{
    std::lock_guard lock(mutex_);
    return webPort_;
}

bool PendingNetworkSettings::isAddressPending() const
{
    std::lock_guard lock(mutex_);
    return addressPending_;
}

std::string PendingNetworkSettings::address() const
{
    std::lock_guard lock(mutex_);
    return address_;
}

void PendingNetworkSettings::applyTo(CSettingINI& settings)
{
    // Values and flags move under one lock, so a value set by another thread is either applied now
    // or stays pending for a later reply.
    std::lock_guard lock(mutex_);
    if (portPending_) {
        settings.m_wWebPort.store(webPort_);
        portPending_ = false;
    }
    if (addressPending_) {
        settings.m_strServerName.set(address_);
        addressPending_ = false;
    }
}

namespace {

SharedText& hostHeader()
{
    static SharedText text;
    return text;
}

// Not owned: the RequestCancel must outlive its scope on this thread. Null means that requests of
// this thread cannot be cancelled.
thread_local RequestCancel* t_requestCancel = nullptr;

} // namespace

std::string HostHeaderText()
{
    return hostHeader().update([](std::string& text) {
        // The look-up runs only while the text is empty, so a text set earlier wins, and setting
        // an empty text brings the look-up back at the next request.
        if (text.empty()) {
            char local[16];
            CBlockingSocket::GetLocalAddress(local);
            text = local;
        }
        return text;
    });
}

void SetHostHeaderText(std::string text) { hostHeader().set(std::move(text)); }

// Registers the request's socket with the thread's RequestCancel for its lifetime.
class ActiveRequest {
public:
    explicit ActiveRequest(CBlockingSocket& socket) : cancel_(t_requestCancel)
    {
        if (cancel_ == nullptr)
            return;
        std::lock_guard lock(cancel_->mutex_);
        // Catches a cancel that came after the caller's own check but before this registration.
        // Both sides take the mutex, so either cancel() finds the socket in active_ or this line
        // finds the flag set.
        if (cancel_->cancelled_.load())
            socket.Shutdown();
        cancel_->active_ = &socket;
    }
    ~ActiveRequest()
    {
        if (cancel_ == nullptr)
            return;
        // The same mutex keeps cancel() from using the pointer while it is withdrawn; after this
        // the socket may be destroyed.
        std::lock_guard lock(cancel_->mutex_);
        cancel_->active_ = nullptr;
    }
    ActiveRequest(const ActiveRequest&) = delete;
    ActiveRequest& operator=(const ActiveRequest&) = delete;

private:
    RequestCancel* cancel_;
};

void RequestCancel::cancel()
{
    {
        // The flag changes under the mutex that pause() waits with; otherwise the notification
        // could fall between pause()'s test and its sleep and be lost.
        std::lock_guard lock(mutex_);
        cancelled_.store(true);
        if (active_ != nullptr)
            active_->Shutdown();
        cancelledChanged_.notify_all();
        cancelledEvent_.set();
    }
    // Outside the lock: the token's callbacks wake waits that hold locks of their own.
    stopped_.request_stop();
}

bool RequestCancel::pause(uint32_t ms)
{
    std::unique_lock lock(mutex_);
    // The predicate makes the wait return true at once when the cancel came earlier, and sends a
    // spurious wake-up back to waiting for the rest of the time.
    return cancelledChanged_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled_.load(); });
}

RequestCancel& ProgramQuit()
{
    static RequestCancel quit;
    return quit;
}

// Saving the previous pointer lets scopes nest: the inner RequestCancel takes over and the outer
// one returns when the inner scope ends. A scope must end on the thread that created it, because
// the pointer is thread-local.
RequestCancelScope::RequestCancelScope(RequestCancel& cancel) : previous_(t_requestCancel)
{
    t_requestCancel = &cancel;
}

RequestCancelScope::~RequestCancelScope() { t_requestCancel = previous_; }

bool currentRequestCancelled() { return t_requestCancel != nullptr && t_requestCancel->isCancelled(); }

int WaitAnyUnlessCancelled(std::initializer_list<platform::Waitable*> objects, uint32_t ms)
{
    // The objects first: when one of them and a cancel are both set, the answer counts.
    std::vector<platform::Waitable*> all(objects);
    all.push_back(&ProgramQuit().cancelledEvent_);
    if (t_requestCancel != nullptr)
        all.push_back(&t_requestCancel->cancelledEvent_);
    const int r = platform::waitAnyOf(all, ms);
    // The cancel events stand behind the caller's objects. With two objects the program's quit is
    // index 2 and the thread's cancel index 3, and both become kWaitCancelled; smaller results
    // pass unchanged.
    return r >= static_cast<int>(objects.size()) ? kWaitCancelled : r;
}

// Index 0 is the event itself, so a time-out and a cancel both give false; a caller that must tell
// them apart needs WaitAnyUnlessCancelled.
bool WaitUnlessCancelled(platform::Event& event, uint32_t ms) { return WaitAnyUnlessCancelled({&event}, ms) == 0; }

CancelStopToken::CancelStopToken()
{
    // A stop_callback runs within its constructor when the stop was already requested, which
    // covers a cancel that came first. The callbacks are declared after source_ and so destroyed
    // before it, and their destructors wait for a relay running on another thread, so Relay's
    // pointer stays valid.
    program_.emplace(ProgramQuit().stopped_.get_token(), Relay{&source_});
    if (t_requestCancel != nullptr)
        thread_.emplace(t_requestCancel->stopped_.get_token(), Relay{&source_});
}

bool PauseUnlessCancelled(uint32_t ms)
{
    if (t_requestCancel != nullptr)
        return t_requestCancel->pause(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
}

namespace {

constexpr const char* kHeaderWithoutBody =
    "GET %s HTTP/1.1\r\nAccept: */* \r\nAccept-Language: zh-tw\r\nAccept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n";
constexpr const char* kHeaderWithBody =
    "GET %s HTTP/1.1\r\nAccept: */* \r\nAccept-Language: zh-tw\r\nContent-Length: %lu\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n";
constexpr const char* kHeaderTail = "Host: %s\r\nConnection: Keep-Alive\r\n\r\n";

// The whole request, or nothing when it would not fit the request buffer.
std::optional<std::string> buildRequest(std::string_view url, const void* body, uint32_t bodyLength)
{
    const std::string urlText(url);
    const std::string host = HostHeaderText();
    // The extra byte is for the NUL that snprintf writes, so a header of exactly
    // kRequestBufferSize characters still fits.
    std::string request(kRequestBufferSize + 1, '\0');
    int used = body != nullptr ? std::snprintf(request.data(), request.size(), kHeaderWithBody, urlText.c_str(),
                                               static_cast<unsigned long>(bodyLength))
                               : std::snprintf(request.data(), request.size(), kHeaderWithoutBody, urlText.c_str());
    // snprintf returns the length the full text would have had, so a result of 4,097 or more means
    // the text was truncated.
    if (used < 0 || static_cast<size_t>(used) >= request.size())
        return std::nullopt;
    const int tail =
        std::snprintf(request.data() + used, request.size() - static_cast<size_t>(used), kHeaderTail, host.c_str());
    if (tail < 0 || static_cast<size_t>(used + tail) >= request.size())
        return std::nullopt;
    used += tail;
    const size_t bodyBytes = body != nullptr ? bodyLength : 0;
    // Header and body share the limit: after a 300-byte header a body of 3,796 bytes just fits and
    // one of 3,797 is refused.
    if (static_cast<size_t>(used) + bodyBytes > kRequestBufferSize)
        return std::nullopt;
    // Cuts the string back to the header, so the body follows the blank line directly. The append
    // takes a byte count, so a binary body may hold NUL bytes.
    request.resize(static_cast<size_t>(used));
    if (bodyBytes > 0)
        request.append(static_cast<const char*>(body), bodyBytes);
    return request;
}

std::string dottedText(const sockaddr_in& address)
{
    const uint32_t ip = SockAddrIp(address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (ip >> 24) & 0xFFu, (ip >> 16) & 0xFFu, (ip >> 8) & 0xFFu,
                  ip & 0xFFu);
    return text;
}

// Closes the call's socket however the exchange ends.
struct SocketCloser {
    CBlockingSocket& socket;
    ~SocketCloser()
    {
        // The destructor may run while another exception unwinds, where a second one leaving it
        // would end the program; a failed close therefore does not change the request's result.
        try {
            socket.Close();
        } catch (const CBlockingSocketException&) {
        }
        socket.Cleanup();
    }
};

// Works in a fixed order: check the URL, build the request, resolve, connect, send, read the
// header, then the body. Failures up to the send give NoAnswer; after it the reply decides between
// Taken, Refused and Incomplete, with NoAnswer left for a missing header. The socket's exceptions
// from connecting and sending are caught here and turned into results.
RequestResult sendCommand(CSettingINI& settings, uint8_t command, std::string_view url, const void* body,
                          uint32_t bodyLength, ReplyStatus* status, void* reply, uint32_t replyCapacity,
                          uint32_t* replyLength, uint16_t sendSeconds, uint16_t receiveSeconds, uint16_t showStatus)
{
    // The URL is pasted into the request line as text: a line break would end that line early, and
    // a NUL would cut the URL short in snprintf.
    if (url.empty() || url.front() != '/' || IsUnsafeRequestText(url)) {
        TraceSink("request refused: the URL is empty or holds CR, LF or NUL\n");
        return RequestResult::NoAnswer();
    }
    const auto request = buildRequest(url, body, bodyLength);
    if (!request) {
        TraceSink("request refused: it does not fit %u bytes\n", kRequestBufferSize);
        return RequestResult::NoAnswer();
    }

    CBlockingSocket socket;
    // The declaration order matters. On return closer closes the socket first, then active
    // withdraws it from the RequestCancel, and only then is it destroyed, so cancel() cannot reach
    // a destroyed socket.
    ActiveRequest active(socket);
    SocketCloser closer{socket};
    try {
        socket.Create(CBlockingSocket::Stream);

        const std::string server = settings.m_strServerName.get();
        if (server.empty())
            return RequestResult::NoAnswer();
        const uint16_t port = settings.m_wWebPort.load();
        sockaddr_in address;
        InitSockAddr(address);
        if (HostTextKind(server) == kHostTextDotted) {
            if (!MakeSockAddr(address, server.c_str(), port)) {
                viewerHooks().showMessageText("IP Address is wrong.");
                return RequestResult::NoAnswer();
            }
        } else {
            try {
                CBlockingSocket::GetHostByName(address, server.c_str(), port);
            } catch (const CBlockingSocketException&) {
                viewerHooks().showMessageText("IP Address is wrong.");
                return RequestResult::NoAnswer();
            }
            if (command == kCgiLogin) {
                // Later requests of the session connect without a look-up; the typed
                // name stays for a re-login to look it up again.
                settings.m_strTypedHostName.set(server.substr(0, 255));
                // Stored before the connection is tried, so the resolved address stays in the
                // settings even when Connect fails. HostTextKind finds it dotted from then on.
                settings.m_strServerName.set(dottedText(address));
            }
        }

        // A try block of its own separates a failed connection, which may be shown in the status
        // line, from failures of Create or Send, which are only traced.
        try {
            socket.Connect(address);
        } catch (const CBlockingSocketException&) {
            if (showStatus == 1 && command == kCgiLogin)
                viewerHooks().setStatusText("Create connection is time out");
            return RequestResult::NoAnswer();
        }

        socket.Send(request->data(), static_cast<int>(request->size()), sendSeconds);
    } catch (const CBlockingSocketException& e) {
        TraceSink("request failed: %s\n", e.what());
        return RequestResult::NoAnswer();
    }

    if (command == kCgiReboot) {
        // A device that restarts may close before it answers, or never answer: only
        // a status line that comes within a short while is read, and one other than
        // 200 is the device's no.
        const ReplyReceive shortReceive = [&socket](char* into, int room) {
            return socket.Receive(into, room, kRebootReplySeconds);
        };
        const std::optional<ReplyHeader> header = ReceiveReplyHeader(shortReceive);
        // No header at all falls through to Taken, as does status 200; a 403, say, is reported as
        // Refused. This branch returns before applyTo, so pending network settings stay pending
        // across a reboot request.
        if (header && header->status != 200) {
            if (status != nullptr)
                status->httpStatus = header->status;
            TraceSink("reboot refused with status %u\n", header->status);
            return RequestResult::Refused(header->status);
        }
        return RequestResult::Taken();
    }

    // The reply header: at most 30 receives into the 4,096-byte buffer until the blank line.
    // Why a receive broke off tells a device that closed or fell silent after the
    // request from a connection that failed; a header that could not be read without
    // a failed receive counts as the device's silence.
    int receiveError = 0;
    const ReplyReceive receive = [&socket, receiveSeconds, &receiveError](char* into, int room) {
        const int n = socket.Receive(into, room, receiveSeconds);
        // errno is saved right after the failed receive, before another library call can overwrite
        // it; UnansweredAfterReceive needs it below.
        if (n < 0)
            receiveError = errno;
        return n;
    };
    const std::optional<ReplyHeader> header = ReceiveReplyHeader(receive);
    if (!header)
        return RequestResult::NoAnswer(UnansweredAfterReceive(receiveError));
    if (header->status != 200) {
        if (status != nullptr)
            status->httpStatus = header->status;
        return RequestResult::Refused(header->status);
    }
    // Returning here, like the refusal above, leaves pending network settings pending. A failure
    // further down comes after applyTo, so the new port or address is then already in use.
    if (header->lengthLine == ContentLengthLine::Invalid)
        return RequestResult::Incomplete("a readable Content-Length");
    const uint32_t contentLength = header->contentLength;

    // The device answered: a changed web port or address takes effect from the next request on.
    g_PendingNetworkSettings.applyTo(settings);

    if (contentLength == 0) {
        if (replyLength != nullptr)
            *replyLength = 0;
        return RequestResult::Taken();
    }
    if (reply == nullptr)
        return RequestResult::Taken(); // without a reply buffer the body is not read
    // Checked before the body is read, so an oversized reply costs no transfer and leaves the
    // caller's buffer alone: 1,025 announced bytes for a capacity of 1,024 end here.
    if (contentLength > replyCapacity) {
        TraceSink("reply refused: %u body bytes for a buffer of %u\n", contentLength, replyCapacity);
        return RequestResult::Incomplete("a body that fits " + std::to_string(replyCapacity) + " bytes");
    }
    size_t received = 0;
    // Uses the same receive function as the header, so receiveSeconds bounds each receive, not the
    // whole body; a slow reply may take longer in total.
    if (!ReceiveReplyBody(*header, receive, reply, replyLength, &received)) {
        TraceSink("reply body cut short: %zu of %u bytes\n", received, contentLength);
        return RequestResult::CutShort(received, contentLength);
    }
    return RequestResult::Taken();
}

} // namespace

RequestResult VardoSendCommand(uint8_t command, const char* url, uint32_t urlLength, const void* body,
                               uint32_t bodyLength, ReplyStatus* status, uint32_t /*statusSize*/, void* reply,
                               uint32_t replyCapacity, uint32_t* replyLength, uint16_t sendSeconds,
                               uint16_t receiveSeconds, uint16_t showStatus)
{
    AppKernel* app = g_lpApp;
    if (app == nullptr || url == nullptr)
        return RequestResult::NoAnswer();
    // A cancelled RequestCancel stays cancelled, so while it is installed each later request of
    // the thread ends here without a socket being opened.
    if (t_requestCancel != nullptr && t_requestCancel->isCancelled())
        return RequestResult::NoAnswer();
    return sendCommand(app->m_Settings, command, std::string_view(url, urlLength), body, bodyLength, status, reply,
                       replyCapacity, replyLength, sendSeconds, receiveSeconds, showStatus);
}

RequestResult SendTextRequest(const CgiRequest& request, std::string& reply, uint32_t maxChars, ReplyStatus* status,
                              uint16_t sendSeconds, uint16_t receiveSeconds)
{
    // The spare byte is not part of the capacity passed on, so it stays zero and strlen below
    // stops inside the buffer even when the body fills all maxChars bytes.
    std::vector<char> buffer(static_cast<size_t>(maxChars) + 1, '\0');
    uint32_t length = 0;
    RequestResult result =
        VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0, status,
                         sizeof(ReplyStatus), buffer.data(), maxChars, &length, sendSeconds, receiveSeconds, 0);
    if (!result.taken())
        return result;
    // The shorter length wins: a 10-byte body with a NUL at index 6 gives 6 characters. An empty
    // body gives an empty text and still counts as taken.
    reply.assign(buffer.data(), std::min<size_t>(length, std::strlen(buffer.data())));
    return result;
}

int HostTextKind(std::string_view text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.'))
            return kHostTextName;
    return kHostTextDotted;
}

} // namespace core
