#include "tools/devsim/Faults.h"

#include "tools/devsim/Http.h"

#include <sys/socket.h>

namespace devsim {

std::string Fault::arg(const std::string& name, const std::string& fallback) const
{
    const auto it = args.find(name);
    return it == args.end() ? fallback : it->second;
}

long long Fault::intArg(const std::string& name, long long fallback) const
{
    const auto it = args.find(name);
    if (it == args.end())
        return fallback;
    return parseInteger(it->second).value_or(fallback);
}

std::string Fault::body() const
{
    if (const auto it = args.find("b64"); it != args.end())
        return base64Decode(it->second).value_or(std::string());
    return arg("body");
}

bool isRequestFaultKind(const std::string& kind)
{
    return kind == "refuse" || kind == "status" || kind == "split-reply" || kind == "no-length" || kind == "short-body"
        || kind == "stall-reply" || kind == "upload-drop" || kind == "upload-close" || kind == "upload-stall";
}

bool isFrameFaultKind(const std::string& kind)
{
    return kind == "frame-close" || kind == "frame-stall" || kind == "frame-split-header" || kind == "frame-not-jpeg"
        || kind == "frame-app0" || kind == "frame-oversize" || kind == "frame-version2";
}

void resetConnection(int fd)
{
    // Dissolving a TCP socket's association (a connect to AF_UNSPEC) aborts the
    // connection on Linux: the peer gets a reset, and the server's later shutdown
    // and close send nothing more.
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(fd, &unspecified, sizeof unspecified);
}

} // namespace devsim
