// devsim: a stand-in for the recorder or camera on loopback. See README.md beside
// this file for the options, the control port and the request log.

#include "tools/devsim/Device.h"
#include "tools/devsim/Discovery.h"
#include "tools/devsim/Server.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// The tests start and stop the simulator around each case. In the AddressSanitizer
// tree a leak check at each of those exits cost a tenth of the tree's test time, and
// looks only at this stand-in, whose memory goes with its process: it is switched off
// here (the sanitizer runtime looks for this function), the rest of the checks stay.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace {

const devsim::StopPipe* g_stopPipe = nullptr;

void onStopSignal(int)
{
    if (g_stopPipe)
        g_stopPipe->trigger();
}

void printUsage()
{
    std::cout << "usage: devsim [--port N] [--control-port N] [--port-file F] [--log F] [--bind 127.0.0.1|::1]\n"
                 "              [--model 467E|465E|463E|412E|650C|427W|425W|423W] [--SETTING VALUE ...]\n"
                 "Settings (also changeable at run time through the control port, /set?SETTING=VALUE):\n"
                 "  identity: product firmware mac host-name session-id user password too-many-users require-cookie\n"
                 "  device info: lifetime multich videomode userlevel retr linkdevice masters slaves boot-version\n"
                 "               2041-version fpga-version deviceinfo-extra capability version-text\n"
                 "  stream: fps jpeg-dir size header quality grey resolution script online-bytes\n"
                 "  frame fields: channel view motion alarm other videoloss time title resolution-flag cmos extra\n"
                 "                backup timestamp\n"
                 "  discovery: discovery-port discovery-bind discovery-reply-port discovery-log discovery-count\n"
                 "             discovery-device (repeatable)\n"
                 "See tools/devsim/README.md.\n";
}

bool writePortFile(const std::string& path, uint16_t port, uint16_t controlPort)
{
    // Written under a temporary name and renamed, so a reader never sees half a file.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out)
            return false;
        out << port << "\n" << controlPort << "\n";
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printUsage();
            return 0;
        }
        if (!arg.starts_with("--")) {
            std::cerr << "devsim: unexpected argument " << arg << "\n";
            return 2;
        }
        arg.erase(0, 2);
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            options.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
        } else if (i + 1 < argc) {
            options.emplace_back(arg, argv[++i]);
        } else {
            std::cerr << "devsim: --" << arg << " needs a value\n";
            return 2;
        }
    }

    devsim::Device device;
    std::string error;
    // The model sets every default, so it goes first; the other settings follow in order.
    for (const auto& [key, value] : options)
        if (key == "model" && !device.applyModel(value, error)) {
            std::cerr << "devsim: " << error << "\n";
            return 2;
        }

    long port = 0;
    long controlPort = 0;
    std::string portFile;
    std::string logFile;
    std::string bindAddress = "127.0.0.1";
    devsim::DiscoveryResponder discovery;
    for (const auto& [key, value] : options) {
        try {
            if (key == "model")
                continue;
            if (key.starts_with("discovery")) {
                if (!discovery.option(key, value, error)) {
                    std::cerr << "devsim: " << error << "\n";
                    return 2;
                }
                continue;
            }
            if (key == "port") {
                port = std::stol(value);
            } else if (key == "control-port") {
                controlPort = std::stol(value);
            } else if (key == "port-file") {
                portFile = value;
            } else if (key == "log") {
                logFile = value;
            } else if (key == "bind") {
                bindAddress = value;
            } else if (!device.set(key, value, error)) {
                std::cerr << "devsim: " << error << "\n";
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "devsim: --" << key << ": not a number\n";
            return 2;
        }
    }
    if (port < 0 || port > 65535 || controlPort < 0 || controlPort > 65535) {
        std::cerr << "devsim: port out of range\n";
        return 2;
    }

    devsim::RequestLog log;
    if (!logFile.empty() && !log.open(logFile, error)) {
        std::cerr << "devsim: " << error << "\n";
        return 1;
    }

    devsim::StopPipe stopPipe;
    g_stopPipe = &stopPipe;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    devsim::Server server(device, log, stopPipe);
    if (!server.listen(bindAddress, uint16_t(port), uint16_t(controlPort), error)) {
        std::cerr << "devsim: " << error << "\n";
        return 1;
    }
    // Before the port file: a test that sees the file may search at once.
    discovery.setOwnWebPort(server.port());
    if (discovery.enabled() && !discovery.start(stopPipe, error)) {
        std::cerr << "devsim: " << error << "\n";
        return 1;
    }
    std::cout << "devsim: listening on " << bindAddress << ":" << server.port() << " control " << bindAddress << ":"
              << server.controlPort() << std::endl;
    if (!portFile.empty() && !writePortFile(portFile, server.port(), server.controlPort())) {
        std::cerr << "devsim: cannot write " << portFile << "\n";
        stopPipe.trigger();
        discovery.join();
        return 1;
    }

    server.run();
    discovery.join();
    g_stopPipe = nullptr;
    std::cout << "devsim: stopped" << std::endl;
    return 0;
}
