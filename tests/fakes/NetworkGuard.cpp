// Linked into every test program: before any test runs, the process may reach
// loopback only (never port 53) and resolves "localhost" itself, so no test sends
// traffic off the machine or asks a name server.

#include "platform/NetworkPolicy.h"

namespace {
const bool g_restricted = [] {
    platform::network::restrictToLoopbackForTests();
    return true;
}();
} // namespace
