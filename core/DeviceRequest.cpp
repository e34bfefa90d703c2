#include "core/DeviceRequest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "core/AppKernel.h"
#include "core/BlockingSocket.h"
#include "core/CgiCommand.h"
#include "core/SettingINI.h"
#include "core/TextHelpers.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"

namespace core {

PendingNetworkSettings g_PendingNetworkSettings;

void PendingNetworkSettings::clear()
{
    std::lock_guard lock(mutex_);
    portPending_ = false;
    addressPending_ = false;
}

bool PendingNetworkSettings::setWebPort(int port)
{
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

thread_local RequestCancel* t_requestCancel = nullptr;

} // namespace

std::string HostHeaderText()
{
    return hostHeader().update([](std::string& text) {
        if (text.empty()) {
            char local[16];
            CBlockingSocket::GetLocalAddress(local);
            text = local;
        }
        return text;
    });
}

void SetHostHeaderText(std::string text)
{
    hostHeader().set(std::move(text));
}

// Registers the request's socket with the thread's RequestCancel for its lifetime.
class ActiveRequest {
public:
    explicit ActiveRequest(CBlockingSocket& socket) : cancel_(t_requestCancel)
    {
        if (cancel_ == nullptr)
            return;
        std::lock_guard lock(cancel_->mutex_);
        if (cancel_->cancelled_.load())
            socket.Shutdown();
        cancel_->active_ = &socket;
    }
    ~ActiveRequest()
    {
        if (cancel_ == nullptr)
            return;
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
    std::lock_guard lock(mutex_);
    cancelled_.store(true);
    if (active_ != nullptr)
        active_->Shutdown();
}

RequestCancelScope::RequestCancelScope(RequestCancel& cancel) : previous_(t_requestCancel)
{
    t_requestCancel = &cancel;
}

RequestCancelScope::~RequestCancelScope()
{
    t_requestCancel = previous_;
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
    std::string request(kRequestBufferSize + 1, '\0');
    int used = body != nullptr
                   ? std::snprintf(request.data(), request.size(), kHeaderWithBody, urlText.c_str(),
                                   static_cast<unsigned long>(bodyLength))
                   : std::snprintf(request.data(), request.size(), kHeaderWithoutBody, urlText.c_str());
    if (used < 0 || static_cast<size_t>(used) >= request.size())
        return std::nullopt;
    const int tail = std::snprintf(request.data() + used, request.size() - used, kHeaderTail, host.c_str());
    if (tail < 0 || static_cast<size_t>(used + tail) >= request.size())
        return std::nullopt;
    used += tail;
    const size_t bodyBytes = body != nullptr ? bodyLength : 0;
    if (used + bodyBytes > kRequestBufferSize)
        return std::nullopt;
    request.resize(used);
    if (bodyBytes > 0)
        request.append(static_cast<const char*>(body), bodyBytes);
    return request;
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Position of an upper-case key in the header, compared in upper case.
size_t findUpper(std::string_view header, std::string_view key, size_t from = 0)
{
    if (key.size() > header.size())
        return std::string_view::npos;
    for (size_t i = from; i + key.size() <= header.size(); ++i) {
        size_t k = 0;
        while (k < key.size() && upper(header[i + k]) == key[k])
            ++k;
        if (k == key.size())
            return i;
    }
    return std::string_view::npos;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Decimal digits at text[pos...] up to a limit; nullopt when there is no digit or the
// number does not fit 32 bits. pos moves past the digits.
std::optional<uint32_t> readNumber(std::string_view text, size_t& pos)
{
    uint64_t value = 0;
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The status code of the status line: the digits after its first blank.
std::optional<uint32_t> parseStatus(std::string_view header)
{
    const size_t lineEnd = header.find("\r\n");
    const std::string_view line = header.substr(0, lineEnd);
    size_t pos = line.find(' ');
    if (pos == std::string_view::npos)
        return std::nullopt;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    const auto code = readNumber(line, pos);
    if (!code || (pos < line.size() && !isBlank(line[pos])))
        return std::nullopt;
    return code;
}

enum class LengthResult { Absent, Valid, Invalid };

// The Content-Length header line in any case: blanks around the colon and after the
// digits are allowed; anything else makes the reply unusable.
LengthResult parseContentLength(std::string_view header, uint32_t& length)
{
    const size_t key = findUpper(header, "\r\nCONTENT-LENGTH");
    if (key == std::string_view::npos)
        return LengthResult::Absent;
    size_t pos = key + 16;
    const size_t lineEnd = header.find("\r\n", pos);
    const std::string_view line = header.substr(0, lineEnd);
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    if (pos >= line.size() || line[pos] != ':')
        return LengthResult::Invalid;
    ++pos;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    const auto value = readNumber(line, pos);
    if (!value)
        return LengthResult::Invalid;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    if (pos != line.size())
        return LengthResult::Invalid;
    length = *value;
    return LengthResult::Valid;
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
        try {
            socket.Close();
        } catch (const CBlockingSocketException&) {
        }
        socket.Cleanup();
    }
};

int sendCommand(CSettingINI& settings, uint8_t command, std::string_view url, const void* body,
                uint32_t bodyLength, ReplyStatus* status, void* reply, uint32_t replyCapacity,
                uint32_t* replyLength, uint16_t sendSeconds, uint16_t receiveSeconds, uint16_t showStatus)
{
    if (url.empty() || url.front() != '/' || IsUnsafeRequestText(url)) {
        TraceSink("request refused: the URL is empty or holds CR, LF or NUL\n");
        return 0;
    }
    const auto request = buildRequest(url, body, bodyLength);
    if (!request) {
        TraceSink("request refused: it does not fit %u bytes\n", kRequestBufferSize);
        return 0;
    }

    CBlockingSocket socket;
    ActiveRequest active(socket);
    SocketCloser closer{socket};
    try {
        socket.Create(CBlockingSocket::Stream);

        const std::string server = settings.m_strServerName.get();
        if (server.empty())
            return 0;
        const uint16_t port = settings.m_wWebPort.load();
        sockaddr_in address;
        InitSockAddr(address);
        if (HostTextKind(server) == kHostTextDotted) {
            if (!MakeSockAddr(address, server.c_str(), port)) {
                viewerHooks().showMessageText("IP Address is wrong.");
                return 0;
            }
        } else {
            try {
                CBlockingSocket::GetHostByName(address, server.c_str(), port);
            } catch (const CBlockingSocketException&) {
                viewerHooks().showMessageText("IP Address is wrong.");
                return 0;
            }
            if (command == kCgiLogin) {
                // Later requests of the session connect without a look-up; the typed
                // name stays for a re-login to look it up again.
                settings.m_strTypedHostName.set(server.substr(0, 255));
                settings.m_strServerName.set(dottedText(address));
            }
        }

        try {
            socket.Connect(address);
        } catch (const CBlockingSocketException&) {
            if (showStatus == 1 && command == kCgiLogin)
                viewerHooks().setStatusText("Create connection is time out");
            return 0;
        }

        socket.Send(request->data(), static_cast<int>(request->size()), sendSeconds);
    } catch (const CBlockingSocketException& e) {
        TraceSink("request failed: %s\n", e.what());
        return 0;
    }

    if (command == kCgiReboot)
        return 1; // the device restarts without answering

    // The reply header: at most 30 receives into the 4,096-byte buffer until the blank line.
    std::vector<char> buffer(kRequestBufferSize);
    size_t held = 0;
    size_t headerEnd = std::string_view::npos;
    for (int i = 0; i < kHeaderReceiveLimit && held < buffer.size(); ++i) {
        const int room = static_cast<int>(std::min<size_t>(kHeaderPieceSize, buffer.size() - held));
        const int n = socket.Receive(buffer.data() + held, room, receiveSeconds);
        if (n <= 0)
            return 0;
        const size_t searchFrom = held >= 3 ? held - 3 : 0;
        held += static_cast<size_t>(n);
        const std::string_view received(buffer.data(), held);
        headerEnd = received.find("\r\n\r\n", searchFrom);
        if (headerEnd != std::string_view::npos)
            break;
    }
    if (headerEnd == std::string_view::npos)
        return 0;

    const std::string_view header(buffer.data(), headerEnd + 2); // keeps the last line's CR LF
    const auto code = parseStatus(header);
    if (!code)
        return 0;
    if (*code != 200) {
        if (status != nullptr)
            status->httpStatus = *code;
        return 0;
    }
    uint32_t contentLength = 0;
    if (parseContentLength(header, contentLength) == LengthResult::Invalid)
        return 0;

    // The device answered: a changed web port or address takes effect from the next request on.
    g_PendingNetworkSettings.applyTo(settings);

    if (contentLength == 0) {
        if (replyLength != nullptr)
            *replyLength = 0;
        return 1;
    }
    if (reply == nullptr)
        return 1; // without a reply buffer the body is not read
    if (contentLength > replyCapacity) {
        TraceSink("reply refused: %u body bytes for a buffer of %u\n", contentLength, replyCapacity);
        return 0;
    }

    // The body: what came with the header, then receives until it is whole. It is kept
    // aside so that a body cut short never reaches the caller.
    std::vector<char> bodyBytes;
    bodyBytes.reserve(contentLength);
    const size_t bodyStart = headerEnd + 4;
    const size_t early = std::min<size_t>(held - bodyStart, contentLength);
    bodyBytes.insert(bodyBytes.end(), buffer.begin() + bodyStart, buffer.begin() + bodyStart + early);
    while (bodyBytes.size() < contentLength) {
        const size_t missing = contentLength - bodyBytes.size();
        const size_t start = bodyBytes.size();
        bodyBytes.resize(contentLength);
        const int n = socket.Receive(bodyBytes.data() + start, static_cast<int>(std::min<size_t>(missing, 1 << 20)),
                                     receiveSeconds);
        if (n <= 0) {
            TraceSink("reply body cut short: %zu of %u bytes\n", start, contentLength);
            return 0;
        }
        bodyBytes.resize(start + static_cast<size_t>(n));
    }
    std::memcpy(reply, bodyBytes.data(), contentLength);
    if (replyLength != nullptr)
        *replyLength = contentLength;
    return 1;
}

} // namespace

int VardoSendCommand(uint8_t command, const char* url, uint32_t urlLength, const void* body,
                     uint32_t bodyLength, ReplyStatus* status, uint32_t /*statusSize*/, void* reply,
                     uint32_t replyCapacity, uint32_t* replyLength, uint16_t sendSeconds,
                     uint16_t receiveSeconds, uint16_t showStatus)
{
    AppKernel* app = g_lpApp;
    if (app == nullptr || url == nullptr)
        return 0;
    if (t_requestCancel != nullptr && t_requestCancel->isCancelled())
        return 0;
    return sendCommand(app->m_Settings, command, std::string_view(url, urlLength), body, bodyLength, status,
                       reply, replyCapacity, replyLength, sendSeconds, receiveSeconds, showStatus);
}

int SendTextRequest(const CgiRequest& request, std::string& reply, uint32_t maxChars, ReplyStatus* status,
                    uint16_t sendSeconds, uint16_t receiveSeconds)
{
    std::vector<char> buffer(static_cast<size_t>(maxChars) + 1, '\0');
    uint32_t length = 0;
    const int result = VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0,
                                        status, sizeof(ReplyStatus), buffer.data(), maxChars, &length,
                                        sendSeconds, receiveSeconds, 0);
    if (result == 0)
        return 0;
    reply.assign(buffer.data(), std::min<size_t>(length, std::strlen(buffer.data())));
    return 1;
}

} // namespace core
