#pragma once
// Which destinations the process may reach, and how it turns host names into
// addresses. The program reaches every address and asks the system's resolver.
// The test programs restrict themselves to loopback (127.0.0.0/8; port 53 never,
// so no query reaches a name server even through a local forwarder) and install
// their own resolver, so a host name never leaves the machine. The socket layer
// asks destinationAllowed() before every connect and datagram, and resolve()
// before it falls back to the system's resolver.

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform::network {

// Turns a host name into an IPv4 address (host byte order); nullopt: unknown name.
using Resolver = std::function<std::optional<uint32_t>(std::string_view name)>;

// Loopback only (test programs) or every destination (the program).
void setLoopbackOnly(bool on);
bool loopbackOnly();

// An IPv4 destination, address and port in host byte order.
bool destinationAllowed(uint32_t address, uint16_t port);
// A socket address of any family: restricted, IPv4 as above, IPv6 to ::1 or an
// IPv4-mapped loopback address (never port 53), a local (AF_UNIX) socket always;
// every other family, and an address too short for its family, never.
bool destinationAllowed(const sockaddr* address, socklen_t length);

// Installs the resolver the socket layer uses before the system's; an empty one
// goes back to the system's.
void installResolver(Resolver resolver);

enum class Resolution { Resolved, Unknown, UseSystem };
// Asks the installed resolver. Without one: UseSystem, or Unknown when the process
// is restricted to loopback (a restricted process never asks a name server).
Resolution resolve(std::string_view name, uint32_t& address);

// What the test programs install: loopback only, and a resolver that knows
// "localhost" (127.0.0.1) and no other name.
void restrictToLoopbackForTests();

} // namespace platform::network
