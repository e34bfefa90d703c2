#pragma once
// The simulator's two loopback listeners and their connection threads: the device
// port (CGI requests and the live stream, with the armed faults) and the control
// port (settings, faults and state for tests; the client never uses it). Every
// blocking point also watches the stop pipe, so a stop ends all threads at once.

#include "tools/devsim/Device.h"
#include "tools/devsim/Http.h"
#include "tools/devsim/Upgrade.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace devsim {

// One JSON line per request received on the device port, flushed at once.
class RequestLog {
public:
    RequestLog() = default;
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    bool open(const std::string& path, std::string& error);
    void write(uint64_t connection, uint64_t sequence, const Request& request, const std::string& fault);
    // An event line in the shape of a request line: path "#name", the fields as params.
    void writeEvent(uint64_t connection, uint64_t sequence, const std::string& path, const NameValueList& fields);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

// A pipe that becomes readable, for good, when the simulator is to stop.
class StopPipe {
public:
    StopPipe();
    ~StopPipe();
    int readFd() const { return fds_[0]; }
    // Async-signal-safe.
    void trigger() const;
    bool triggered() const;

private:
    int fds_[2] = {-1, -1};
};

class Server {
public:
    Server(Device& device, RequestLog& log, const StopPipe& stop);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1 or ::1 only.
    bool listen(const std::string& bindAddress, uint16_t port, uint16_t controlPort, std::string& error);
    uint16_t port() const { return port_; }
    uint16_t controlPort() const { return controlPort_; }
    // Accepts until the stop pipe fires, then ends every connection and joins its thread.
    void run();

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
        int fd = -1;
    };

    void startConnection(int fd, bool control);
    void serveDevice(int fd, uint64_t connection);
    void serveControl(int fd);
    void runStream(int fd);
    void reap(bool all);

    Device& device_;
    RequestLog& log_;
    const StopPipe& stop_;
    int listenFd_ = -1;
    int controlFd_ = -1;
    uint16_t port_ = 0;
    uint16_t controlPort_ = 0;
    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
    std::atomic<uint64_t> nextConnection_{1};
    std::atomic<uint64_t> nextSequence_{1};
    Upgrades upgrades_;
};

} // namespace devsim
