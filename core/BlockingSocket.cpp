/*
 * Wraps an IPv4 socket in calls that wait for a limited time and can be stopped from another
 * thread. Most transfers try the socket without blocking and go through waitFor, which polls the
 * socket together with an event descriptor. Shutdown sets a flag, signals that descriptor and
 * shuts the connection down, while the descriptors stay open until Close, Cleanup, the destructor
 * or a replacement frees them. The mutex guards their creation and release; the transfer calls
 * read the handle without it. Failures are thrown as CBlockingSocketException, except in Receive,
 * which returns -1 and leaves the reason in errno.
 */
#include "core/BlockingSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/Timing.h"
#include "platform/NetworkPolicy.h"

namespace core {

CBlockingSocketException::CBlockingSocketException(std::string operation, int systemError)
    : operation_(std::move(operation)), systemError_(systemError)
{}

// Leaves port and address at 0, which Bind takes as any free port on any local interface.
void InitSockAddr(sockaddr_in& address)
{
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
}

// Takes the port in host byte order. The text is parsed into a local first, so on false the
// caller's address is unchanged.
bool MakeSockAddr(sockaddr_in& address, const char* dottedText, uint16_t port)
{
    in_addr parsed{};
    if (dottedText == nullptr || inet_pton(AF_INET, dottedText, &parsed) != 1)
        return false;
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr = parsed;
    return true;
}

const sockaddr* SockAddrPtr(const sockaddr_in& address) { return reinterpret_cast<const sockaddr*>(&address); }

// Returns the address in host byte order, first dotted number in the top byte.
uint32_t SockAddrIp(const sockaddr_in& address) { return ntohl(address.sin_addr.s_addr); }

namespace {

// Refuses a destination the process may not reach (test programs: loopback only).
void requireAllowedDestination(const char* operation, const sockaddr_in& to)
{
    if (!platform::network::destinationAllowed(ntohl(to.sin_addr.s_addr), ntohs(to.sin_port)))
        throw CBlockingSocketException(operation, EACCES);
}

using Clock = std::chrono::steady_clock;

// The whole seconds of the socket's interface, on the program's time-out scale.
int64_t waitMilliseconds(int seconds)
{
    // Zero or less makes the wait a single check of the present state. The cap of 86400 seconds
    // keeps the product at 86,400,000, well inside 32 bits; a few million seconds would wrap
    // around.
    if (seconds <= 0)
        return 0;
    return static_cast<int64_t>(timing::scaledTimeOut(static_cast<uint32_t>(std::min(seconds, 86400)) * 1000u));
}

} // namespace

CBlockingSocket::~CBlockingSocket()
{
    std::lock_guard lock(handleMutex_);
    releaseLocked();
}

// The caller holds handleMutex_. The handle becomes -1 before the descriptor is closed, so a
// thread that loads it from then on gets no number the system may already have given to another
// file.
void CBlockingSocket::releaseLocked() noexcept
{
    const int fd = handle_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

// Gives the descriptor or throws: EBADF when there is none, ESHUTDOWN when one exists but Shutdown
// has run. It takes no lock, so it is a check at entry and doesn't hold the descriptor open.
int CBlockingSocket::requireHandle(const char* operation) const
{
    const int fd = handle_.load();
    if (fd < 0 || shutdown_.load())
        throw CBlockingSocketException(operation, fd < 0 ? EBADF : ESHUTDOWN);
    return fd;
}

void CBlockingSocket::Create(int type)
{
    std::lock_guard lock(handleMutex_);
    // Tested under the mutex, so a concurrent Shutdown either comes first and is seen here, or
    // comes later and finds the new descriptors to stop.
    if (shutdown_.load())
        throw CBlockingSocketException("Create", ESHUTDOWN);
    releaseLocked();
    const int sockType = (type == Datagram) ? SOCK_DGRAM : SOCK_STREAM;
    const int fd = ::socket(AF_INET, sockType | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw CBlockingSocketException("Create", errno);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw CBlockingSocketException("Create", error);
    }
    // The wake descriptor is set before the handle is published, so a thread that sees the new
    // handle also has something to be woken by.
    wakeFd_ = wake;
    handle_.store(fd);
}

void CBlockingSocket::Bind(const sockaddr_in& local)
{
    const int fd = requireHandle("Bind");
    if (::bind(fd, SockAddrPtr(local), sizeof local) != 0)
        throw CBlockingSocketException("Bind", errno);
}

void CBlockingSocket::Listen()
{
    const int fd = requireHandle("Listen");
    if (::listen(fd, 5) != 0)
        throw CBlockingSocketException("Listen", errno);
}

// Blocks in accept4 with no time limit. False means a signal interrupted the call and connection
// is untouched, so the caller can just try again; other failures throw.
bool CBlockingSocket::Accept(CBlockingSocket& connection, sockaddr_in* peer)
{
    const int fd = requireHandle("Accept");
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    if (accepted < 0) {
        if (errno == EINTR)
            return false;
        throw CBlockingSocketException("Accept", errno);
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int error = errno;
        ::close(accepted);
        throw CBlockingSocketException("Accept", error);
    }
    {
        std::lock_guard lock(connection.handleMutex_);
        // Whatever connection held before is closed here, and only after the new descriptors have
        // both been obtained.
        connection.releaseLocked();
        connection.wakeFd_ = wake;
        connection.handle_.store(accepted);
    }
    if (peer != nullptr)
        *peer = address;
    return true;
}

// Does nothing when no handle is open. Unlike Cleanup, it reports a failing close by an exception.
void CBlockingSocket::Close()
{
    std::lock_guard lock(handleMutex_);
    const int fd = handle_.load();
    if (fd < 0)
        return;
    // An interrupted close counts as done: Linux has freed the descriptor by then, and a second
    // close could hit a file another thread has just opened.
    if (::close(fd) != 0 && errno != EINTR) {
        // POSIX leaves the descriptor in an unspecified state; Linux has released it.
        handle_.store(-1);
        throw CBlockingSocketException("Close", errno);
    }
    handle_.store(-1);
    connected_ = false;
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

void CBlockingSocket::Cleanup() noexcept
{
    std::lock_guard lock(handleMutex_);
    releaseLocked();
}

// Stops the socket without closing it, so threads still using the descriptor don't end up on a
// reused number.
void CBlockingSocket::Shutdown() noexcept
{
    std::lock_guard lock(handleMutex_);
    // The flag goes up before the wake-up, since waitFor looks at it as soon as poll returns.
    shutdown_.store(true);
    if (wakeFd_ >= 0) {
        // waitFor doesn't read this count back, so the descriptor stays readable and wakes later
        // waits and other waiting threads too.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
    const int fd = handle_.load();
    // Reaches threads blocked inside a socket call such as accept4, which don't watch the wake
    // descriptor.
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

// Waits until the socket is ready for events, the time is up or Shutdown is called. Ready promises
// no success, only that the next call on the socket won't wait in vain.
CBlockingSocket::WaitResult CBlockingSocket::waitFor(short events, int seconds) const
{
    const int fd = handle_.load();
    if (shutdown_.load() || fd < 0)
        return WaitResult::Stopped;
    // Fixed once on the steady clock, so a signal that interrupts poll leaves only the remaining
    // time and cannot stretch the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds(seconds));
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A deadline already passed gives a negative rest, which poll would take as wait for ever;
        // the clamp turns it into 0.
        const int timeoutMs = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX));
        const int result = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, timeoutMs);
        // Tested before the result, because the wake descriptor also makes poll return a positive
        // number.
        if (shutdown_.load())
            return WaitResult::Stopped;
        if (result > 0)
            return WaitResult::Ready; // readiness, hang-up or error: the call that follows reports it
        if (result == 0)
            return WaitResult::TimedOut;
        if (errno != EINTR)
            return WaitResult::Ready; // a failing wait counts as ready so that the call reports the failure
    }
}

// Throws ETIMEDOUT when the time runs out and ESHUTDOWN when stopped; connected_ becomes true only
// on success.
void CBlockingSocket::Connect(const sockaddr_in& server, int seconds)
{
    const int fd = requireHandle("Connect");
    // Never connect to the broadcast address that an unparsed text used to become.
    if (server.sin_family != AF_INET || server.sin_addr.s_addr == htonl(INADDR_NONE))
        throw CBlockingSocketException("Connect", EADDRNOTAVAIL);
    requireAllowedDestination("Connect", server);

    // A non-blocking connect bounded by our own wait, then back to blocking.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        throw CBlockingSocketException("Connect", errno);
    int error = 0;
    if (::connect(fd, SockAddrPtr(server), sizeof server) != 0) {
        // Both codes mean that the attempt goes on in the background. Calling connect again would
        // not restart it, so its end is awaited instead.
        if (errno != EINPROGRESS && errno != EINTR) {
            error = errno;
        } else {
            switch (waitFor(POLLOUT, seconds)) {
            case WaitResult::TimedOut: error = ETIMEDOUT; break;
            case WaitResult::Stopped: error = ESHUTDOWN; break;
            case WaitResult::Ready: {
                // A refused connection also makes the socket writable, so the outcome must be read
                // from SO_ERROR; 0 means connected.
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
                break;
            }
            }
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    // Thrown only now so that the descriptor has its original flags back on failure as well. The
    // code was kept in error, out of reach of what fcntl does to errno.
    if (error != 0)
        throw CBlockingSocketException("Connect", error);
    connected_ = true;
}

// Turns the outcome of a wait for room into an exception. A time-out is told apart by its text,
// Send timeout, and carries no system error argument.
void CBlockingSocket::waitWritable(const char* operation, int seconds) const
{
    switch (waitFor(POLLOUT, seconds)) {
    case WaitResult::TimedOut: throw CBlockingSocketException("Send timeout");
    case WaitResult::Stopped: throw CBlockingSocketException(operation, ESHUTDOWN);
    case WaitResult::Ready: break;
    }
}

// Sends the whole buffer or throws; after an exception the number of bytes already sent is not
// known to the caller. The time applies to each wait, so with 5 seconds and three partial sends
// the call may wait up to 15 seconds on the same time-out scale.
int CBlockingSocket::Send(const void* data, int length, int seconds)
{
    const int fd = requireHandle("Send");
    const auto* bytes = static_cast<const char*>(data);
    int sent = 0;
    do {
        waitWritable("Send", seconds);
        // A length of 0 only checks that the socket takes data within the time.
        if (length == 0)
            break;
        // Take what fits now, so that each wait above bounds the transfer.
        const ssize_t n = ::send(fd, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            // In this loop continue goes to the condition below, which still holds, and then to a
            // fresh wait.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            throw CBlockingSocketException("Send", errno);
        }
        sent += static_cast<int>(n);
    } while (sent < length);
    return sent;
}

// Sends one piece and returns its size, which may be less than length. The time given by the
// caller is not used; kWriteChunkSeconds bounds each wait.
int CBlockingSocket::WriteChunk(const void* data, int length, int /*seconds*/)
{
    const int fd = requireHandle("Send");
    if (length == 0) {
        waitWritable("Send", kWriteChunkSeconds);
        return 0;
    }
    // Send first and wait only when the socket has no room: a wait before every
    // piece of a long upload costs as much as the send itself.
    for (;;) {
        // Needed on each turn, because a send that finds room doesn't pass through waitFor and its
        // test of the flag.
        if (shutdown_.load())
            throw CBlockingSocketException("Send", ESHUTDOWN);
        const ssize_t n = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            waitWritable("Send", kWriteChunkSeconds);
        else if (errno != EINTR)
            throw CBlockingSocketException("Send", errno);
    }
}

// Repeats WriteChunk until the buffer is out. A length of 0 returns 0 without touching the socket,
// unlike Send, which first waits for room.
int CBlockingSocket::Write(const void* data, int length, int seconds)
{
    const auto* bytes = static_cast<const char*>(data);
    int sent = 0;
    while (sent < length)
        sent += WriteChunk(bytes + sent, length - sent, seconds);
    return sent;
}

// Returns what is there, from 1 to size bytes, so a caller that needs a fixed amount must loop. On
// -1, errno tells the reason: 0 for a close by the peer, ETIMEDOUT, ESHUTDOWN, EBADF for a missing
// handle or unusable buffer, or the system's own code.
int CBlockingSocket::Receive(void* buffer, int size, int seconds) noexcept
{
    const int fd = handle_.load();
    if (fd < 0 || buffer == nullptr || size <= 0) {
        errno = EBADF;
        return -1;
    }
    // Take what has already arrived and wait only when nothing has.
    for (;;) {
        if (shutdown_.load()) {
            errno = ESHUTDOWN;
            return -1;
        }
        const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0) {
            errno = 0; // the peer closed
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        // Nothing yet: one full wait (a fresh one after a spurious wake-up).
        switch (waitFor(POLLIN, seconds)) {
        case WaitResult::Ready: break;
        case WaitResult::TimedOut: errno = ETIMEDOUT; return -1;
        case WaitResult::Stopped: errno = ESHUTDOWN; return -1;
        }
    }
}

// Returns the length of one datagram, and 0 is a valid empty one, not a close. Bytes beyond size
// are dropped by the system.
int CBlockingSocket::ReceiveDatagram(void* buffer, int size, sockaddr_in* from, int seconds)
{
    const int fd = requireHandle("ReceiveDatagram");
    for (;;) {
        switch (waitFor(POLLIN, seconds)) {
        case WaitResult::TimedOut:
        // A Shutdown during the wait looks like a time-out here; the next call then throws
        // ESHUTDOWN from requireHandle.
        case WaitResult::Stopped: throw CBlockingSocketException("ReceiveDatagram", ETIMEDOUT);
        case WaitResult::Ready: break;
        }
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const ssize_t n = ::recvfrom(fd, buffer, static_cast<size_t>(std::max(size, 0)), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&address), &length);
        if (n >= 0) {
            if (from != nullptr)
                *from = address;
            return static_cast<int>(n);
        }
        // A datagram announced by poll may be gone when it is read, for example after a bad
        // checksum, so these codes lead to another full wait.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            throw CBlockingSocketException("ReceiveDatagram", errno);
    }
}

// One wait and one attempt: a socket that is full again by the time of sendto makes the call
// throw, with no retry.
int CBlockingSocket::SendDatagram(const void* data, int length, const sockaddr_in& to, int seconds)
{
    const int fd = requireHandle("SendDatagram");
    requireAllowedDestination("SendDatagram", to);
    waitWritable("SendDatagram", seconds);
    const ssize_t n = ::sendto(fd, data, static_cast<size_t>(std::max(length, 0)), MSG_NOSIGNAL | MSG_DONTWAIT,
                               SockAddrPtr(to), sizeof to);
    if (n < 0)
        throw CBlockingSocketException("SendDatagram", errno);
    return static_cast<int>(n);
}

// Sends to the address kept in the member destination, which must be set beforehand. It skips the
// wait and leaves out MSG_DONTWAIT, so it may block, and the time argument has no effect.
int CBlockingSocket::Sendto(const void* data, int length, int /*seconds*/)
{
    const int fd = requireHandle("Sendto");
    requireAllowedDestination("Sendto", destination);
    const ssize_t n = ::sendto(fd, data, static_cast<size_t>(std::max(length, 0)), MSG_NOSIGNAL,
                               SockAddrPtr(destination), sizeof destination);
    if (n < 0)
        throw CBlockingSocketException("Sendto", errno);
    return static_cast<int>(n);
}

// Allows broadcast; without this option, Linux refuses a datagram to a broadcast address with
// EACCES.
int CBlockingSocket::SetSockOpt()
{
    const int fd = requireHandle("SetSockOpt");
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        throw CBlockingSocketException("SetSockOpt", errno);
    return 0;
}

void CBlockingSocket::GetPeerName(sockaddr_in& address) const
{
    const int fd = requireHandle("GetPeerName");
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw CBlockingSocketException("GetPeerName", errno);
}

// After a Bind to port 0, this tells which port the system chose.
void CBlockingSocket::GetSockName(sockaddr_in& address) const
{
    const int fd = requireHandle("GetSockName");
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw CBlockingSocketException("GetSockName", errno);
}

// Fills address with the IPv4 address for name and returns the same object. The port is in host
// order. Failed lookups throw without a system error, as resolver codes are not errno values.
sockaddr_in& CBlockingSocket::GetHostByName(sockaddr_in& address, const char* name, uint16_t port)
{
    if (name == nullptr || *name == '\0') {
        // An empty name stands for this computer.
        char local[16];
        GetLocalAddress(local);
        InitSockAddr(address);
        MakeSockAddr(address, local, port);
        return address;
    }
    // An installed resolver first (the tests'); a process restricted to loopback
    // never asks the system's, which may ask a name server.
    uint32_t known = 0;
    switch (platform::network::resolve(name, known)) {
    case platform::network::Resolution::Resolved:
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(known);
        return address;
    case platform::network::Resolution::Unknown: throw CBlockingSocketException("GetHostByName");
    case platform::network::Resolution::UseSystem: break;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps the system from listing each address once per type; only the first
    // entry is used.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0 || found == nullptr)
        throw CBlockingSocketException("GetHostByName");
    sockaddr_in resolved{};
    // Copied out before the list is freed, and limited to the length the entry states.
    std::memcpy(&resolved, found->ai_addr, std::min<size_t>(sizeof resolved, found->ai_addrlen));
    ::freeaddrinfo(found);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr = resolved.sin_addr;
    return address;
}

std::string CBlockingSocket::GetHostByAddr(const sockaddr_in& address)
{
    // A reverse lookup may ask a name server: never in a process kept to loopback.
    if (platform::network::loopbackOnly())
        throw CBlockingSocketException("GetHostByAddr");
    // NI_NAMEREQD below makes an address without a name a failure; otherwise the lookup would
    // return the numeric text as if it were a name.
    char host[NI_MAXHOST];
    if (::getnameinfo(SockAddrPtr(address), sizeof address, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        throw CBlockingSocketException("GetHostByAddr");
    return host;
}

// Writes the first IPv4 address of an interface that is up and not loopback, in the order the
// system lists them. If there is none, or the list can't be read, the loopback address remains.
// The caller's buffer must hold 16 bytes.
void CBlockingSocket::GetLocalAddress(char* text)
{
    uint32_t chosen = INADDR_LOOPBACK;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            // An interface may be listed with no address at all, so the pointer is tested before
            // its family is read.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
                continue;
            if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
                continue;
            sockaddr_in address{};
            std::memcpy(&address, entry->ifa_addr, sizeof address);
            chosen = ntohl(address.sin_addr.s_addr);
            break;
        }
        ::freeifaddrs(list);
    }
    std::snprintf(text, 16, "%u.%u.%u.%u", (chosen >> 24) & 0xFFu, (chosen >> 16) & 0xFFu, (chosen >> 8) & 0xFFu,
                  chosen & 0xFFu);
}

} // namespace core
