#pragma once
// Test-side driver of the device simulator (build/bin/devsim): starts it as a child
// process on a free loopback port, talks to its control port, reads its request
// log, and stops it when destroyed. Tests point the client under test at
// 127.0.0.1:port(). The simulator also ends when the thread that started it ends,
// or the whole test program (an abort, a crash, a kill): none is left over.
//
//   testfakes::DevSim sim({"--model", "412E", "--fps", "0"});
//   ASSERT_TRUE(sim.ok()) << sim.error();
//   sim.setFault("status", "/Login.cgi", 1, {{"code", "202"}});
//   ... run the client against sim.port() ...
//   auto logins = sim.requests("/Login.cgi");

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "fakes/ScratchFolder.h"

namespace testfakes {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// One way the simulator fails a request (a fault's kind and arguments), named for
// a table of cases.
struct FaultCase {
    const char* name;
    const char* kind;
    NameValueList args;
};

// One request as the simulator received it.
struct DevSimRequest {
    uint64_t sequence = 0;
    uint64_t connection = 0;
    std::string method;
    std::string target; // path and query as on the request line
    std::string path;
    std::string version;
    NameValueList params;  // query items in wire order
    NameValueList headers; // header lines in wire order
    std::string body;
    std::string raw;   // every byte of the request: header and body
    std::string fault; // kind of the fault applied to it, empty when none
    bool complete = false;

    std::optional<std::string> param(std::string_view name) const;
    std::optional<std::string> header(std::string_view name) const; // name without regard to case
};

class DevSim {
public:
    // Starts the simulator with these extra arguments; waits (bounded) until it listens.
    explicit DevSim(std::vector<std::string> args = {});
    ~DevSim();
    DevSim(const DevSim&) = delete;
    DevSim& operator=(const DevSim&) = delete;

    bool ok() const { return port_ != 0; }
    const std::string& error() const { return error_; }
    uint16_t port() const { return port_; }
    uint16_t controlPort() const { return controlPort_; }
    pid_t pid() const { return pid_; }
    const std::string& logPath() const { return logPath_; }

    // Control calls; true (or an id) when the simulator accepted them.
    bool set(const std::string& key, const std::string& value);
    // kind: refuse, status, split-reply, no-length, short-body, stall-reply,
    // frame-close, frame-stall, frame-split-header, frame-not-jpeg, frame-app0,
    // frame-oversize, frame-version2. path empty = any; count < 0 = unlimited.
    // Returns the fault id, or -1.
    int setFault(const std::string& kind, const std::string& path = {}, int count = 1, const NameValueList& args = {});
    bool clearFaults();
    bool setSection(const std::string& option, const std::string& bytes);
    bool setReply(const std::string& path, int status, const std::string& body);
    bool clearReply(const std::string& path);
    // The simulator's counters as JSON text ("frames_sent", "requests", "view", ...).
    std::string state();
    // One number of state(), or -1.
    long long stateValue(const std::string& key);
    // Any control request (path and query); returns the HTTP status, 0 on failure.
    int control(const std::string& target, std::string* body = nullptr);

    // Requests logged so far (the device port only), optionally for one path.
    std::vector<DevSimRequest> requests() const;
    std::vector<DevSimRequest> requests(const std::string& path) const;
    // Waits until at least count requests (of path, when given) are logged.
    bool waitForRequests(size_t count, const std::string& path = {}, int timeoutMs = 5000) const;

    // Stops the simulator (SIGTERM, bounded wait, SIGKILL only when it overruns).
    // Returns its exit code: 0 after a clean shut-down, 128 + signal when it died
    // of a signal or had to be killed, -1 when it was not running.
    int stop();
    // What the simulator wrote to stdout and stderr so far.
    std::string output() const;

private:
    std::unique_ptr<ScratchFolder> folder_; // the port file, the request log, the output
    std::string dir_;
    std::string logPath_;
    std::string error_;
    std::string outPath_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    uint16_t controlPort_ = 0;
};

} // namespace testfakes
