/*
 * Gives the discovery tests a simulator on loopback and the end points to reach it. Building a
 * LoopbackDiscovery picks two ports, passes them with the log path to a new DevSim as command-line
 * arguments, then fills `ep` with the same ports. A test searches through `ep` and afterwards
 * calls received(), which turns the simulator's hex log back into bytes. The ports and the log
 * path therefore have to be set before the argument list is built.
 */
#pragma once
// Discovery tests on loopback: free UDP ports, end points aimed at 127.255.255.255,
// the simulator answering as scripted devices, and its log of received datagrams.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connect/model/Discovery.h"
#include "fakes/DevSim.h"

namespace discoverytest {

// A UDP port that is free on loopback right now.
inline uint16_t freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed address leaves sin_port at 0, so bind lets the system choose a free port;
    // getsockname then reads the choice back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The socket is closed by now, which leaves the port free for the simulator to bind. sin_port
    // is in network byte order, hence ntohs.
    return ntohs(a.sin_port);
}

inline std::vector<uint8_t> fromHex(const std::string& hex)
{
    // Two digits make one byte: "0aff" gives {0x0a, 0xff}. A single digit left at the end is
    // dropped, and std::stoi throws on a pair that doesn't start with a number.
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The simulator with its discovery answer on free ports, and end points that reach it.
struct LoopbackDiscovery {
    LoopbackDiscovery(const std::vector<std::string>& devices, const std::string& folder, int extra = 0,
                      const std::vector<std::string>& simArgs = {})
    {
        discoveryPort = freeUdpPort();
        replyPort = freeUdpPort();
        logPath = folder + "/discovery.log";
        std::vector<std::string> args = {"--fps",
                                         "0",
                                         "--discovery-port",
                                         std::to_string(discoveryPort),
                                         "--discovery-reply-port",
                                         std::to_string(replyPort),
                                         "--discovery-log",
                                         logPath};
        // The flag is repeated before each device, so two devices add four arguments.
        for (const std::string& d : devices) {
            args.push_back("--discovery-device");
            args.push_back(d);
        }
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        // With 0, the default, the count flag is left out altogether.
        if (extra > 0) {
            args.push_back("--discovery-count");
            args.push_back(std::to_string(extra));
        }
        sim = std::make_unique<testfakes::DevSim>(args);
        ep.targetAddress = "127.255.255.255";
        ep.targetPort = discoveryPort;
        ep.localAddress = "127.0.0.1";
        ep.sendPort = 0;
        ep.replyBindAddress = "127.0.0.1";
        ep.replyPort = replyPort;
        ep.searchWindowMs = 5000;
        ep.receiveWaitMs = 400;
        ep.applyWaitMs = 2000;
        ep.resetWaitMs = 2000;
    }

    // Every datagram the simulator received, in order.
    std::vector<std::vector<uint8_t>> received() const
    {
        std::vector<std::vector<uint8_t>> out;
        // Each call reads the log again from its start, so a later call also sees datagrams logged
        // since. A log that can't be opened gives an empty result.
        std::ifstream in(logPath);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                out.push_back(fromHex(line));
        return out;
    }

    uint16_t discoveryPort = 0;
    uint16_t replyPort = 0;
    std::string logPath;
    std::unique_ptr<testfakes::DevSim> sim;
    connection::discovery::Endpoints ep;
};

} // namespace discoverytest
