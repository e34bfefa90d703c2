#pragma once
// The faults a test arms on the control port: a kind, the path it applies to, how
// often it acts and its arguments.

#include <map>
#include <string>

namespace devsim {

struct Fault {
    int id = 0;
    std::string kind;
    std::string path;  // empty: any path
    int remaining = 1; // negative: never used up
    std::map<std::string, std::string> args;

    std::string arg(const std::string& name, const std::string& fallback = {}) const;
    long long intArg(const std::string& name, long long fallback) const;
    // The body a "status" fault answers with: the bytes `b64` decodes to (line breaks
    // and other bytes a query cannot carry), else the text of `body`.
    std::string body() const;
};

// Request-level fault kinds (applied to the reply of a CGI request, or to the
// start of a stream) and frame-level kinds (applied to one frame of a stream).
bool isRequestFaultKind(const std::string& kind);
bool isFrameFaultKind(const std::string& kind);

// Ends a connection with a reset and no FIN before it, as a device's close does while
// bytes lie unread. The descriptor stays open for the server to close when it reaps
// the connection.
void resetConnection(int fd);

} // namespace devsim
