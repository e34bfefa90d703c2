#include <gtest/gtest.h>

#include "platform/NetworkPolicy.h"

namespace net = platform::network;

namespace {
constexpr uint32_t ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }
} // namespace

// The test programs run restricted (tests/fakes/NetworkGuard.cpp).
TEST(NetworkPolicy, TestProgramsReachLoopbackOnlyAndNeverPort53)
{
    ASSERT_TRUE(net::loopbackOnly());
    struct Case {
        uint32_t address;
        uint16_t port;
        bool allowed;
    };
    const Case cases[] = {
        {ip(127, 0, 0, 1), 80, true},      {ip(127, 255, 1, 2), 8080, true}, {ip(127, 0, 0, 1), 0, true},
        {ip(127, 0, 0, 1), 53, false},     {ip(127, 0, 0, 53), 53, false},   {ip(128, 0, 0, 1), 80, false},
        {ip(126, 255, 255, 255), 80, false}, {ip(10, 0, 0, 1), 80, false},   {ip(8, 8, 8, 8), 53, false},
        {ip(255, 255, 255, 255), 9, false}, {0, 80, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::destinationAllowed(c.address, c.port), c.allowed) << std::hex << c.address << ":" << std::dec << c.port;
}

TEST(NetworkPolicy, TheTestResolverKnowsLocalhostOnlyAndNeverFallsBackToTheSystem)
{
    uint32_t address = 0;
    EXPECT_EQ(net::resolve("localhost", address), net::Resolution::Resolved);
    EXPECT_EQ(address, ip(127, 0, 0, 1));
    EXPECT_EQ(net::resolve("LocalHost", address), net::Resolution::Resolved);
    for (const char* name : {"no-such-host.invalid", "example.com", "", "localhost.", "127.0.0.1.nip.io"})
        EXPECT_EQ(net::resolve(name, address), net::Resolution::Unknown) << name;

    // Without a resolver a restricted process still never uses the system's.
    net::installResolver({});
    EXPECT_EQ(net::resolve("localhost", address), net::Resolution::Unknown);
    net::setLoopbackOnly(false);
    EXPECT_EQ(net::resolve("localhost", address), net::Resolution::UseSystem);
    EXPECT_TRUE(net::destinationAllowed(ip(192, 0, 2, 1), 53));
    net::restrictToLoopbackForTests();
    EXPECT_TRUE(net::loopbackOnly());
    EXPECT_EQ(net::resolve("localhost", address), net::Resolution::Resolved);
}
