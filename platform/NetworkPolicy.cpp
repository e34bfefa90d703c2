/*
 * Answers whether a destination may be reached and what a host name resolves to, from two pieces
 * of process-wide state: an atomic loopback switch and a mutex-guarded resolver. The sockaddr
 * check hands IPv4 and IPv4-mapped addresses to the host-order check, which keeps their rule in
 * one place. Name lookup consults the switch only when no resolver is installed.
 */
#include "platform/NetworkPolicy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <mutex>
#include <string>

namespace platform::network {
namespace {

constexpr uint16_t kNameServerPort = 53;
constexpr uint32_t kLoopbackNet = 0x7F000000u; // 127.0.0.0/8
constexpr uint32_t kLoopbackMask = 0xFF000000u;

std::atomic<bool> g_loopbackOnly{false};

struct ResolverSlot {
    std::mutex mutex;
    Resolver resolver;
};

// Built on first use, so a resolver can be installed even during another file's static
// initialization.
ResolverSlot& slot()
{
    static ResolverSlot s;
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

void setLoopbackOnly(bool on) { g_loopbackOnly = on; }

bool loopbackOnly() { return g_loopbackOnly.load(); }

bool destinationAllowed(uint32_t address, uint16_t port)
{
    if (!g_loopbackOnly.load())
        return true;
    return (address & kLoopbackMask) == kLoopbackNet && port != kNameServerPort;
}

bool destinationAllowed(const sockaddr* address, socklen_t length)
{
    if (!g_loopbackOnly.load())
        return true;
    // The length must cover the family field before the switch reads it.
    if (address == nullptr || length < socklen_t(sizeof(sa_family_t)))
        return false;
    switch (address->sa_family) {
    case AF_UNIX: return true;
    case AF_INET: {
        if (length < socklen_t(sizeof(sockaddr_in)))
            return false;
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return destinationAllowed(ntohl(in->sin_addr.s_addr), ntohs(in->sin_port));
    }
    case AF_INET6: {
        if (length < socklen_t(sizeof(sockaddr_in6)))
            return false;
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        const uint16_t port = ntohs(in6->sin6_port);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return port != kNameServerPort;
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            const uint8_t* b = in6->sin6_addr.s6_addr;
            const uint32_t v4 = uint32_t(b[12]) << 24 | uint32_t(b[13]) << 16 | uint32_t(b[14]) << 8 | b[15];
            return destinationAllowed(v4, port);
        }
        return false;
    }
    default: return false;
    }
}

void installResolver(Resolver resolver)
{
    ResolverSlot& s = slot();
    std::lock_guard lock(s.mutex);
    s.resolver = std::move(resolver);
}

Resolution resolve(std::string_view name, uint32_t& address)
{
    // Copied under the lock but called after its release, so a resolver may itself call
    // installResolver without deadlock.
    Resolver resolver;
    {
        ResolverSlot& s = slot();
        std::lock_guard lock(s.mutex);
        resolver = s.resolver;
    }
    if (!resolver)
        return g_loopbackOnly.load() ? Resolution::Unknown : Resolution::UseSystem;
    const std::optional<uint32_t> found = resolver(name);
    // The caller's address stays untouched unless the result is Resolved.
    if (!found)
        return Resolution::Unknown;
    address = *found;
    return Resolution::Resolved;
}

void restrictToLoopbackForTests()
{
    // Restricted first: a lookup between the two steps with no resolver installed gets Unknown,
    // not UseSystem.
    setLoopbackOnly(true);
    installResolver([](std::string_view name) -> std::optional<uint32_t> {
        if (equalsIgnoringCase(name, "localhost"))
            return 0x7F000001u;
        return std::nullopt;
    });
}

} // namespace platform::network
