#include "platform/NetworkPolicy.h"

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

void setLoopbackOnly(bool on)
{
    g_loopbackOnly = on;
}

bool loopbackOnly()
{
    return g_loopbackOnly.load();
}

bool destinationAllowed(uint32_t address, uint16_t port)
{
    if (!g_loopbackOnly.load())
        return true;
    return (address & kLoopbackMask) == kLoopbackNet && port != kNameServerPort;
}

void installResolver(Resolver resolver)
{
    ResolverSlot& s = slot();
    std::lock_guard lock(s.mutex);
    s.resolver = std::move(resolver);
}

Resolution resolve(std::string_view name, uint32_t& address)
{
    Resolver resolver;
    {
        ResolverSlot& s = slot();
        std::lock_guard lock(s.mutex);
        resolver = s.resolver;
    }
    if (!resolver)
        return g_loopbackOnly.load() ? Resolution::Unknown : Resolution::UseSystem;
    const std::optional<uint32_t> found = resolver(name);
    if (!found)
        return Resolution::Unknown;
    address = *found;
    return Resolution::Resolved;
}

void restrictToLoopbackForTests()
{
    setLoopbackOnly(true);
    installResolver([](std::string_view name) -> std::optional<uint32_t> {
        if (equalsIgnoringCase(name, "localhost"))
            return 0x7F000001u;
        return std::nullopt;
    });
}

} // namespace platform::network
