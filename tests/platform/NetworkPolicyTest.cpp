/*
 * Checks the decision on where the process may connect: an address and port, or a whole socket
 * address, goes in and a yes or no comes out, with name lookup tested alongside. The restriction
 * and the resolver are process-wide settings, so a test that changes them puts them back before it
 * ends, and tests that rely on the restriction assert it first. No socket is opened; the addresses
 * are only values.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <cstring>
#include <string>

#include "platform/NetworkPolicy.h"

namespace net = platform::network;

namespace {
// Packs in host byte order: ip(127, 0, 0, 1) is 0x7F000001. Unsigned parameters keep a first byte
// above 127 from overflowing in the shift.
constexpr uint32_t ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }
} // namespace

// The test programs run restricted (tests/fakes/NetworkGuard.cpp). Every address
// off loopback here lies in a documentation range and goes to the decision only,
// never to a socket.
TEST(NetworkPolicy, TestProgramsReachLoopbackOnlyAndNeverPort53)
{
    ASSERT_TRUE(net::loopbackOnly());
    struct Case {
        uint32_t address;
        uint16_t port;
        bool allowed;
    };
    const Case cases[] = {
        {ip(127, 0, 0, 1), 80, true},        {ip(127, 255, 1, 2), 8080, true},   {ip(127, 0, 0, 1), 0, true},
        {ip(127, 0, 0, 1), 53, false},       {ip(127, 0, 0, 53), 53, false},     {ip(128, 0, 0, 1), 80, false},
        {ip(126, 255, 255, 255), 80, false}, {ip(192, 0, 2, 1), 80, false},      {ip(198, 51, 100, 7), 53, false},
        {ip(203, 0, 113, 255), 8080, false}, {ip(255, 255, 255, 255), 9, false}, {0, 80, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::destinationAllowed(c.address, c.port), c.allowed)
            << std::hex << c.address << ":" << std::dec << c.port;
}

TEST(NetworkPolicy, TheTestResolverKnowsLocalhostOnlyAndNeverFallsBackToTheSystem)
{
    uint32_t address = 0;
    EXPECT_EQ(net::resolve("localhost", address), net::Resolution::Resolved);
    EXPECT_EQ(address, ip(127, 0, 0, 1));
    EXPECT_EQ(net::resolve("LocalHost", address), net::Resolution::Resolved);
    // "localhost." with its trailing dot is unknown too, so the whole name has to match, apart
    // from its letter case.
    for (const char* name : {"no-such-host.invalid", "example.com", "", "localhost.", "127.0.0.1.nip.io"})
        EXPECT_EQ(net::resolve(name, address), net::Resolution::Unknown) << name;

    // Without a resolver a restricted process still never uses the system's.
    net::installResolver({});
    EXPECT_EQ(net::resolve("localhost", address), net::Resolution::Unknown);
    net::setLoopbackOnly(false);
    EXPECT_EQ(net::resolve("localhost", address), net::Resolution::UseSystem);
    EXPECT_TRUE(net::destinationAllowed(ip(192, 0, 2, 1), 53));
    // Brings back both the restriction and the test resolver removed above, so later tests in this
    // process find them in place.
    net::restrictToLoopbackForTests();
    EXPECT_TRUE(net::loopbackOnly());
    EXPECT_EQ(net::resolve("localhost", address), net::Resolution::Resolved);
}

// The same rule over socket addresses of every family, as a socket layer that
// speaks IPv6 or local sockets would ask it.
TEST(NetworkPolicy, SocketAddressesOfEveryFamilyKeepToLoopback)
{
    ASSERT_TRUE(net::loopbackOnly());
    const auto v6 = [](const char* text, uint16_t port) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        EXPECT_EQ(::inet_pton(AF_INET6, text, &a.sin6_addr), 1) << text;
        return a;
    };
    struct Case {
        const char* address;
        uint16_t port;
        bool allowed;
    };
    const Case cases6[] = {
        {"::1", 80, true},
        {"::1", 53, false},
        {"::ffff:127.0.0.1", 8080, true},
        {"::ffff:127.0.0.1", 53, false},
        {"::ffff:192.0.2.1", 80, false},
        {"2001:db8::1", 80, false},
        {"2001:db8::53", 53, false},
        {"fe80::1", 80, false},
        {"::", 80, false},
        {"::127.0.0.1", 80, false},
        {"ff02::1", 9, false},
    };
    for (const Case& c : cases6) {
        const sockaddr_in6 a = v6(c.address, c.port);
        EXPECT_EQ(net::destinationAllowed(reinterpret_cast<const sockaddr*>(&a), sizeof a), c.allowed)
            << c.address << " port " << c.port;
    }

    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(80);
    // ip() gives host order and the socket field wants network order.
    v4.sin_addr.s_addr = htonl(ip(127, 0, 0, 1));
    const auto* v4p = reinterpret_cast<const sockaddr*>(&v4);
    EXPECT_TRUE(net::destinationAllowed(v4p, sizeof v4));
    EXPECT_FALSE(net::destinationAllowed(v4p, sizeof v4 - 1)) << "a short address is never trusted";
    v4.sin_addr.s_addr = htonl(ip(192, 0, 2, 10));
    EXPECT_FALSE(net::destinationAllowed(v4p, sizeof v4));
    const sockaddr_in6 doc = v6("2001:db8::1", 443);
    EXPECT_FALSE(net::destinationAllowed(reinterpret_cast<const sockaddr*>(&doc), sizeof doc - 4));

    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    std::strcpy(local.sun_path, "/tmp/corvexa-test.sock");
    EXPECT_TRUE(net::destinationAllowed(reinterpret_cast<const sockaddr*>(&local), sizeof local));
    sockaddr other{};
    other.sa_family = AF_PACKET;
    // A packet socket's family is refused even while local sockets pass, as is a null address of
    // length 0.
    EXPECT_FALSE(net::destinationAllowed(&other, sizeof other));
    EXPECT_FALSE(net::destinationAllowed(nullptr, 0));

    // The program itself reaches every address.
    net::setLoopbackOnly(false);
    EXPECT_TRUE(net::destinationAllowed(reinterpret_cast<const sockaddr*>(&doc), sizeof doc));
    // The setting outlives this test, and others begin by asserting that it is on.
    net::setLoopbackOnly(true);
}
