#pragma once
// The simulator's answer to the discovery protocol: one or several scripted devices
// (type, MAC, address, web port, delay, a short datagram, the status of a set-IP or
// reset) answer each 76-byte search datagram, and the device named by its MAC answers
// a set-IP or reset request. It listens on a loopback address only and answers only
// senders on loopback.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

class StopPipe;

// The made-up devices (the default one, those of discovery-count, and a device given
// without an address) are at addresses of this machine, 127.1.x.y, where nothing
// listens; the made-up ones also answer with web port 0, where nothing can.
struct DiscoveryDevice {
    uint8_t type = 87;
    std::array<uint8_t, 6> mac{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01};
    std::array<uint8_t, 4> address{127, 1, 0, 1};
    std::array<uint8_t, 4> mask{255, 255, 255, 0};
    std::array<uint8_t, 4> gateway{192, 168, 1, 1};
    std::array<uint8_t, 4> dns{168, 95, 1, 1};
    uint16_t port = 80;
    bool ownPort = false;    // "port=self": the simulator's own web port
    uint32_t delayMs = 0;    // before the answer to a search
    uint32_t shortBytes = 0; // when not 0: the search answer is cut to this many bytes
    int status = 1;          // status byte of a set-IP answer; -1: no answer
    int resetStatus = 1;     // status byte of a reset answer; -1: no answer
};

class DiscoveryResponder {
public:
    // Options (without "--"): discovery-port, discovery-bind, discovery-reply-port,
    // discovery-log, discovery-count and discovery-device (repeatable; see README.md).
    // false with error for a bad value.
    bool option(const std::string& key, const std::string& value, std::string& error);
    bool enabled() const { return port_ != 0; }
    // The simulator's web port, for the devices given "port=self".
    void setOwnWebPort(uint16_t port);
    bool start(const StopPipe& stop, std::string& error);
    void join();
    uint16_t port() const { return port_; }
    const std::vector<DiscoveryDevice>& devices() const { return devices_; }

private:
    void run(const StopPipe& stop);
    void answer(const uint8_t* request, size_t size, uint32_t senderAddress, const StopPipe& stop);
    void logDatagram(const uint8_t* bytes, size_t size);

    std::vector<DiscoveryDevice> devices_;
    uint16_t port_ = 0;
    std::string bind_ = "127.255.255.255";
    uint16_t replyPort_ = 3332;
    std::string logPath_;
    int fd_ = -1;
    std::thread thread_;
};

// Parses one device text "type=87,mac=00:1a:2b:3c:4d:01,ip=127.0.0.1,port=80,delay=0,
// short=0,status=1,reset-status=1,mask=...,gateway=...,dns=...".
bool parseDiscoveryDevice(const std::string& text, DiscoveryDevice& device, std::string& error);

} // namespace devsim
