/*
 * Sends the device protocol's datagrams over IPv4 UDP and collects the replies. A search and a
 * network exchange both take their addresses, ports and waits from an Endpoints value, bind the
 * reply socket before sending, and send through a second, short-lived socket. The search hands
 * each decoded reply to a callback until silence, its window or a stop event ends it; the network
 * exchange ends at the first full-length reply, whose status byte is then turned into a message
 * id. The loopback switch is shared by the whole process and checked at every send.
 */
#include "connect/model/Discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/BlockingSocket.h"
#include "core/DeviceRequest.h"
#include "core/StringTable.h"
#include "platform/Bytes.h"
#include "platform/NetworkPolicy.h"
#include "platform/Sync.h"

namespace connection::discovery {

namespace bytes = platform::bytes;

namespace {

// Takes numeric dotted addresses only: inet_pton resolves no names, so a host name or an empty
// text gives false.
bool toSockaddr(const std::string& address, uint16_t port, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

std::atomic<bool>& loopbackFlag()
{
    // The environment is read once, at the first use of the flag, even when that use is
    // setLoopbackOnly; the value set there then replaces it.
    static std::atomic<bool> flag{[] {
        const char* v = std::getenv("CORVEXA_LOOPBACK_ONLY");
        return v != nullptr && v[0] == '1';
    }()};
    return flag;
}

// Every device of a segment answers a search at once: room for a few hundred replies.
constexpr int kReplyBufferBytes = 1 << 20;

// The steady clock keeps the waits right when the system time is changed while one is running.
uint64_t nowMs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

// ---- End points

namespace {
// CORVEXA_DISCOVERY=ADDRESS:PORT:REPLYPORT (the demo: 127.255.255.255 and the
// simulator's ports) points the exchanges at loopback and allows loopback only.
Endpoints startEndpoints()
{
    Endpoints ep;
    const char* v = std::getenv("CORVEXA_DISCOVERY");
    if (v == nullptr || *v == 0)
        return ep;
    const std::string text(v);
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos)
        return ep;
    const int port = std::atoi(text.substr(a + 1, b - a - 1).c_str());
    const int reply = std::atoi(text.substr(b + 1).c_str());
    // atoi gives 0 for a text without digits, which is refused here too. Nothing in ep has been
    // changed yet, so a bad value leaves all the defaults in force.
    if (port <= 0 || port > 65535 || reply <= 0 || reply > 65535)
        return ep;
    ep.targetAddress = text.substr(0, a);
    ep.targetPort = uint16_t(port);
    ep.localAddress = "127.0.0.1";
    ep.sendPort = 0;
    ep.replyBindAddress = "127.0.0.1";
    ep.replyPort = uint16_t(reply);
    setLoopbackOnly(true);
    return ep;
}
} // namespace

// The environment is read at the first call, and the loopback switch it may turn on takes effect
// only then. Callers get the shared object itself, so a change made through the reference applies
// to later exchanges.
Endpoints& endpoints()
{
    static Endpoints ep = startEndpoints();
    return ep;
}

std::string ownAddressText(const Endpoints& ep)
{
    if (!ep.localAddress.empty())
        return ep.localAddress;
    // Cleared first, so that the result is an empty text if nothing is written to it; bind then
    // takes any local address, and the search request carries 0.0.0.0.
    char text[32] = {};
    core::CBlockingSocket::GetLocalAddress(text);
    return text;
}

// ---- Datagram socket

void setLoopbackOnly(bool on) { loopbackFlag() = on; }
bool loopbackOnly() { return loopbackFlag().load(); }

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::open()
{
    close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd_ >= 0;
}

bool UdpSocket::enableBroadcast()
{
    const int on = 1;
    // Without this option the system refuses a send to a broadcast address.
    return fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool UdpSocket::setReceiveBuffer(int bytes)
{
    return fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool UdpSocket::bind(const std::string& address, uint16_t port)
{
    sockaddr_in a;
    if (fd_ < 0 || !toSockaddr(address.empty() ? std::string("0.0.0.0") : address, port, a))
        return false;
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool UdpSocket::sendTo(const std::string& address, uint16_t port, std::span<const uint8_t> b)
{
    sockaddr_in a;
    if (fd_ < 0 || !toSockaddr(address, port, a))
        return false;
    // Kept to loopback: nothing leaves 127.0.0.0/8 and nothing goes to a name
    // server's port, by this switch or by the process's own policy (test programs).
    const uint32_t to = ntohl(a.sin_addr.s_addr);
    if (loopbackOnly() && ((to >> 24) != 127 || port == 53))
        return false;
    if (!platform::network::destinationAllowed(to, port))
        return false;
    const ssize_t n = ::sendto(fd_, b.data(), b.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return n == ssize_t(b.size());
}

UdpSocket::Wait UdpSocket::waitReadable(uint32_t timeoutMs, platform::Event* stop)
{
    if (fd_ < 0)
        return Wait::Failed;
    // The wait runs in short slices so that a stop event ends it promptly.
    constexpr uint32_t kSliceMs = 10;
    const uint64_t start = nowMs();
    for (;;) {
        // The stop is looked at before the time, so a set event wins even with a timeout of 0. A
        // timeout of 0 otherwise returns TimedOut without polling the socket.
        if (stop != nullptr && stop->isSet())
            return Wait::Stopped;
        const uint64_t elapsed = nowMs() - start;
        if (elapsed >= timeoutMs)
            return Wait::TimedOut;
        // With a stop event, 25 ms are waited as 10, 10 and 5; without one, a single poll takes
        // all the time left. A signal that interrupts poll only leads to a new round with the
        // remaining time.
        const auto slice =
            static_cast<uint32_t>(stop ? std::min<uint64_t>(kSliceMs, timeoutMs - elapsed) : timeoutMs - elapsed);
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, int(slice));
        if (r > 0)
            return (p.revents & POLLIN) ? Wait::Ready : Wait::Failed;
        if (r < 0 && errno != EINTR)
            return Wait::Failed;
    }
}

long UdpSocket::receive(std::span<uint8_t> buffer)
{
    if (fd_ < 0)
        return -1;
    // Readiness is no promise that a datagram is still there, so the read must not block; finding
    // none gives -1. An empty datagram gives 0, which is not a failure.
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    return n < 0 ? -1 : long(n);
}

uint16_t UdpSocket::localPort() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

void UdpSocket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the descriptor as gone, so that a second close, such as the destructor's, cannot close
    // a number the system has since given to something else.
    fd_ = -1;
}

// ---- Exchanges

bool sendBroadcast(const Endpoints& ep, std::span<const uint8_t> packet)
{
    UdpSocket s;
    if (!s.open())
        return false;
    s.enableBroadcast();
    s.bind(ownAddressText(ep), ep.sendPort);
    return s.sendTo(ep.targetAddress, ep.targetPort, packet);
}

namespace {
bool openReplySocket(UdpSocket& s, const Endpoints& ep)
{
    return s.open() && s.bind(ep.replyBindAddress, ep.replyPort);
}
} // namespace

SearchEnd runSearch(const Endpoints& ep, const SearchCallbacks& cb, platform::Event* stop)
{
    // The reply port is bound before the request goes out, so that a device that
    // answers at once is heard.
    UdpSocket replies;
    if (!replies.open())
        return SearchEnd::SocketFailed;
    // Set before the bind, so that the larger buffer is in place when the first reply can arrive.
    // A refusal is ignored: the search then runs with the system's default size.
    replies.setReceiveBuffer(kReplyBufferBytes);
    if (!replies.bind(ep.replyBindAddress, ep.replyPort))
        return SearchEnd::BindFailed;

    const auto own = parseAddress(ownAddressText(ep)).value_or(Ipv4{});
    const Packet request = buildSearchRequest(own);
    if (!sendBroadcast(ep, request) && cb.onSendFailed)
        cb.onSendFailed();

    const uint64_t start = nowMs();
    for (;;) {
        // Checked only between waits, so a search can outlast its window: with the defaults, a
        // wait begun at 9999 ms may run for another 5000.
        if (nowMs() - start >= ep.searchWindowMs)
            return SearchEnd::Finished;
        switch (replies.waitReadable(ep.receiveWaitMs, stop)) {
        case UdpSocket::Wait::Ready: break;
        case UdpSocket::Wait::Stopped: return SearchEnd::Stopped;
        case UdpSocket::Wait::TimedOut:
        case UdpSocket::Wait::Failed: return SearchEnd::Finished;
        }
        // A fresh, cleared buffer for every datagram: a short one must not be
        // completed by the bytes of the one before.
        std::array<uint8_t, kPacketSize + 1> buffer{};
        const long n = replies.receive(buffer);
        if (n < 0)
            return SearchEnd::Finished;
        // A short datagram decodes to nothing and is passed over, but the next wait still starts
        // afresh. Repeated replies of one device are all passed on; nothing here removes
        // duplicates.
        if (auto fields = decodePacket(std::span<const uint8_t>(buffer.data(), size_t(n))); fields && cb.onReply)
            cb.onReply(*fields);
    }
}

ExchangeOutcome runNetworkExchange(const Endpoints& ep, const Packet& request, bool reset)
{
    ExchangeOutcome out;
    UdpSocket replies;
    if (!openReplySocket(replies, ep)) {
        out.result = ExchangeResult::SocketFailed;
        return out;
    }
    out.sendFailed = !sendBroadcast(ep, request);
    const uint32_t wait = reset ? ep.resetWaitMs : ep.applyWaitMs;
    const uint64_t start = nowMs();
    // The wait runs in short slices: the program's quit cancels the requests of this
    // thread, and this wait is one of them.
    constexpr uint32_t kCancelCheckMs = 20;
    for (;;) {
        if (core::currentRequestCancelled()) {
            out.result = ExchangeResult::Cancelled;
            return out;
        }
        const uint64_t elapsed = nowMs() - start;
        // Compared before subtracting, because an unsigned difference would wrap to a huge wait
        // once the time is over.
        const uint32_t left = elapsed >= wait ? 0 : uint32_t(wait - elapsed);
        switch (replies.waitReadable(std::min(left, kCancelCheckMs))) {
        case UdpSocket::Wait::Ready: break;
        case UdpSocket::Wait::TimedOut:
            // With more than 20 ms left, only a slice has ended. Otherwise the slice covered the
            // whole rest: at 6990 of 7000 ms, left is 10, and its end is the real time-out.
            if (left > kCancelCheckMs)
                continue;
            out.result = ExchangeResult::TimedOut;
            return out;
        default: out.result = ExchangeResult::SocketFailed; return out;
        }
        std::array<uint8_t, kPacketSize + 1> buffer{};
        const long n = replies.receive(buffer);
        if (n < 0) {
            out.result = ExchangeResult::ReceiveFailed;
            return out;
        }
        // A datagram shorter than the whole layout is not a reply; keep waiting.
        if (n < long(kPacketSize))
            continue;
        out.result = ExchangeResult::Status;
        out.status = buffer[kTypeOrStatus.offset];
        return out;
    }
}

// An exchange that got no reply is named by its result alone; only Status goes on to the device's
// status byte. A status outside the three known ones counts as a failed reset or apply.
uint32_t exchangeMessageId(const ExchangeOutcome& o, bool reset)
{
    switch (o.result) {
    case ExchangeResult::SocketFailed: return core::IDS_CONNECT_ERROR;
    case ExchangeResult::TimedOut: return core::IDS_SEND_COMMAND_TIMEOUT;
    case ExchangeResult::ReceiveFailed: return core::IDS_RECEIVE_ERROR;
    case ExchangeResult::Cancelled: return core::IDS_SEND_COMMAND_TIMEOUT; // not shown
    case ExchangeResult::Status: break;
    }
    switch (o.status) {
    case kStatusDone: return reset ? core::IDS_RESET_DEFAULT_DONE : core::IDS_APPLY_DONE;
    case kStatusBadCredentials: return core::IDS_WRONG_USER_OR_PASSWORD;
    case kStatusNotStatic: return core::IDS_NOT_STATIC_ADDRESS;
    default: return reset ? core::IDS_RESET_DEFAULT_FAILED : core::IDS_APPLY_FAILED;
    }
}

} // namespace connection::discovery
