/*
 * Plays one or more network devices on a UDP socket, so that a search for devices can be tried
 * without hardware. Options build the device list and choose the ports; then start() binds the
 * socket and hands it to one thread, which waits for datagrams and for the stop pipe together. A
 * search is answered once per device, while a set-IP or reset request goes to the first device
 * with the MAC it names. An accepted set-IP changes the stored device, so later searches report
 * the new addresses. The list has no lock: it must be complete before start(), and from then on
 * the thread may change it.
 */
#include "tools/devsim/Discovery.h"

#include "tools/devsim/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace devsim {

namespace {

// Both the least size of a request and the full size of a reply. The highest byte used is 73, so
// the last two bytes of a reply stay zero.
constexpr size_t kPacketSize = 76;

// Base 0 lets the text be decimal, hex with 0x or octal with a leading 0, so "010" gives 8. Text
// without digits or beyond long makes stol throw, which counts as false. The result may be written
// even when the range check fails, so callers use it only on true.
bool parseNumber(const std::string& text, long min, long max, long& out)
{
    try {
        size_t used = 0;
        out = std::stol(text, &used, 0);
        // The whole text must be a number: for "80x" stol stops after 2 of 3 characters and the
        // value is refused.
        return used == text.size() && out >= min && out <= max;
    } catch (...) {
        return false;
    }
}

bool parseAddress(const std::string& text, std::array<uint8_t, 4>& out)
{
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    std::memcpy(out.data(), &a, 4); // network order is dotted order
    return true;
}

bool parseMac(const std::string& text, std::array<uint8_t, 6>& out)
{
    unsigned v[6];
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
        out[i] = uint8_t(v[i]);
    return true;
}

void putAddress(uint8_t* p, const std::array<uint8_t, 4>& a) { std::memcpy(p, a.data(), 4); }

} // namespace

// Keys that are not named keep the value already in the device, and a repeated key takes the last
// one. On false the device may be partly filled, since items are applied as they are read.
bool parseDiscoveryDevice(const std::string& text, DiscoveryDevice& d, std::string& error)
{
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "discovery device: " + item + " needs a value";
            return false;
        }
        const std::string key = item.substr(0, eq);
        const std::string value = item.substr(eq + 1);
        long n = 0;
        bool ok = true;
        // The comma expression stores the number only after its range check passed, and yields
        // true even when the stored value is 0.
        if (key == "type")
            ok = parseNumber(value, 0, 255, n) && (d.type = uint8_t(n), true);
        else if (key == "mac")
            ok = parseMac(value, d.mac);
        else if (key == "ip")
            ok = parseAddress(value, d.address);
        else if (key == "mask")
            ok = parseAddress(value, d.mask);
        else if (key == "gateway")
            ok = parseAddress(value, d.gateway);
        else if (key == "dns")
            ok = parseAddress(value, d.dns);
        else if (key == "port" && value == "self")
            d.ownPort = true;
        else if (key == "port")
            ok = parseNumber(value, 0, 65535, n) && (d.port = uint16_t(n), true);
        else if (key == "delay")
            ok = parseNumber(value, 0, 60000, n) && (d.delayMs = uint32_t(n), true);
        else if (key == "short")
            ok = parseNumber(value, 0, 75, n) && (d.shortBytes = uint32_t(n), true);
        else if (key == "status")
            ok = parseNumber(value, -1, 255, n) && (d.status = int(n), true);
        else if (key == "reset-status")
            ok = parseNumber(value, -1, 255, n) && (d.resetStatus = int(n), true);
        else
            ok = false;
        if (!ok) {
            error = "discovery device: bad " + item;
            return false;
        }
    }
    return true;
}

bool DiscoveryResponder::option(const std::string& key, const std::string& value, std::string& error)
{
    long n = 0;
    if (key == "discovery-port") {
        // 0 is refused because a zero port means that discovery is switched off, see enabled().
        if (!parseNumber(value, 1, 65535, n)) {
            error = "--discovery-port: 1 to 65535";
            return false;
        }
        port_ = uint16_t(n);
    } else if (key == "discovery-reply-port") {
        if (!parseNumber(value, 1, 65535, n)) {
            error = "--discovery-reply-port: 1 to 65535";
            return false;
        }
        replyPort_ = uint16_t(n);
    } else if (key == "discovery-bind") {
        std::array<uint8_t, 4> a{};
        if (!parseAddress(value, a) || a[0] != 127) {
            error = "--discovery-bind: a 127.x.x.x address";
            return false;
        }
        bind_ = value;
    } else if (key == "discovery-log") {
        logPath_ = value;
    } else if (key == "discovery-device") {
        // Parsed into a local first, so a bad text adds nothing to the list.
        DiscoveryDevice d;
        if (!parseDiscoveryDevice(value, d, error))
            return false;
        devices_.push_back(d);
    } else if (key == "discovery-count") {
        if (!parseNumber(value, 1, 65535, n)) {
            error = "--discovery-count: 1 to 65535";
            return false;
        }
        for (long i = 0; i < n; ++i) {
            DiscoveryDevice d;
            d.mac = {0x00, 0x1a, 0x2b, 0x00, uint8_t(i >> 8), uint8_t(i)};
            d.address = {127, 1, uint8_t((i + 1) >> 8), uint8_t((i + 1) & 0xFF)};
            d.port = 0;
            devices_.push_back(d);
        }
    } else {
        error = "unknown option --" + key;
        return false;
    }
    return true;
}

// Call it after the options, when the devices exist, and before start(). It overrides a port
// number given to the same device.
void DiscoveryResponder::setOwnWebPort(uint16_t port)
{
    for (DiscoveryDevice& d : devices_)
        if (d.ownPort)
            d.port = port;
}

// The stop pipe is captured by reference and must outlive the thread. After a failure join() still
// closes the socket, as no thread is running then.
bool DiscoveryResponder::start(const StopPipe& stop, std::string& error)
{
    if (devices_.empty()) {
        DiscoveryDevice d;
        d.port = 0;
        devices_.push_back(d);
    }
    // The result is checked together with the bind below; until then the option calls on a failed
    // socket just fail.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const int buffer = 1 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    if (fd_ < 0 || ::inet_pton(AF_INET, bind_.c_str(), &a.sin_addr) != 1
        || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = "discovery: cannot bind " + bind_ + ":" + std::to_string(port_);
        return false;
    }
    thread_ = std::thread([this, &stop] { run(stop); });
    return true;
}

// The stop pipe must be signalled first, or this waits forever. The socket is closed only after
// the thread has ended, because the thread polls and sends on it.
void DiscoveryResponder::join()
{
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void DiscoveryResponder::logDatagram(const uint8_t* bytes, size_t size)
{
    if (logPath_.empty())
        return;
    std::ofstream out(logPath_, std::ios::app);
    for (size_t i = 0; i < size; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        out << hex;
    }
    out << "\n";
}

void DiscoveryResponder::run(const StopPipe& stop)
{
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop.readFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Checked before the socket, so a datagram that arrives along with the stop is left
        // unanswered. The pipe is not read here.
        if (fds[1].revents != 0)
            return;
        uint8_t request[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            continue;
        // Logged before the checks on sender and size, so the log also holds datagrams that get no
        // answer.
        logDatagram(request, size_t(n));
        // Answers go to loopback senders only.
        if ((ntohl(from.sin_addr.s_addr) >> 24) != 127)
            continue;
        answer(request, size_t(n), from.sin_addr.s_addr, stop);
    }
}

void DiscoveryResponder::answer(const uint8_t* request, size_t size, uint32_t senderAddress, const StopPipe& stop)
{
    // Everything below reads at fixed offsets up to 73, so shorter requests are dropped here.
    if (size < kPacketSize)
        return;
    const uint8_t code = request[16];
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Replies go to the sender's address but to the configured reply port, not to the port the
    // request came from. The address is already in network order.
    to.sin_port = htons(replyPort_);
    to.sin_addr.s_addr = senderAddress;
    auto send = [&](const uint8_t* bytes, size_t n) {
        ::sendto(fd_, bytes, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    };

    if (code == 1) {
        // Answers in the order of their delays.
        std::vector<const DiscoveryDevice*> order;
        for (const DiscoveryDevice& d : devices_)
            order.push_back(&d);
        // Sorting pointers leaves the device list in place, and equal delays keep the order of the
        // options.
        std::stable_sort(order.begin(), order.end(),
                         [](const DiscoveryDevice* a, const DiscoveryDevice* b) { return a->delayMs < b->delayMs; });
        // Delays count from this one moment, not from the previous answer: with 100 and 300 ms the
        // second wait is about 200 ms. Meanwhile new datagrams stay queued in the socket, as this
        // is the receiving thread.
        const auto start = std::chrono::steady_clock::now();
        for (const DiscoveryDevice* d : order) {
            const auto due = start + std::chrono::milliseconds(d->delayMs);
            const auto now = std::chrono::steady_clock::now();
            if (due > now) {
                pollfd p{stop.readFd(), POLLIN, 0};
                // The cast drops fractions, so 99.6 ms would become 99 and wake too early; adding
                // 1 makes it 100.
                const int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
                // The pipe stays readable after this return, so run() sees the stop at its next
                // poll.
                if (::poll(&p, 1, wait) > 0)
                    return;
            }
            uint8_t reply[kPacketSize] = {};
            std::memcpy(reply, "QM_SEARCH", 9);
            reply[16] = 1;
            reply[17] = d->type;
            std::memcpy(reply + 18, d->mac.data(), 6);
            putAddress(reply + 56, d->address);
            putAddress(reply + 60, d->mask);
            putAddress(reply + 64, d->gateway);
            putAddress(reply + 68, d->dns);
            // The port is sent low byte first, unlike the addresses: 8080 is 0x1F90 and goes out
            // as 90 1f.
            reply[72] = uint8_t(d->port);
            reply[73] = uint8_t(d->port >> 8);
            send(reply, d->shortBytes != 0 ? d->shortBytes : kPacketSize);
        }
        return;
    }
    if (code == 2 || code == 3) {
        for (DiscoveryDevice& d : devices_) {
            if (std::memcmp(d.mac.data(), request + 18, 6) != 0)
                continue;
            const int status = code == 2 ? d.status : d.resetStatus;
            // A negative status plays a device that stays silent, and its settings are left
            // unchanged.
            if (status < 0)
                return;
            // Only a set-IP answered with status 1 takes effect; with other values the reply
            // carries the status and the old settings remain. A reset changes nothing stored.
            if (code == 2 && status == 1) {
                std::memcpy(d.address.data(), request + 56, 4);
                std::memcpy(d.mask.data(), request + 60, 4);
                std::memcpy(d.gateway.data(), request + 64, 4);
                std::memcpy(d.dns.data(), request + 68, 4);
                d.port = uint16_t(request[72] | (request[73] << 8));
            }
            uint8_t reply[kPacketSize] = {};
            // The first 16 bytes are echoed from the request, whereas a search reply writes its
            // own text there.
            std::memcpy(reply, request, 16);
            reply[16] = code;
            reply[17] = uint8_t(status);
            std::memcpy(reply + 18, d.mac.data(), 6);
            send(reply, kPacketSize);
            return;
        }
    }
}

} // namespace devsim
