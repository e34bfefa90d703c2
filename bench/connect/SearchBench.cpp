// One search answered by 200 simulated devices at once on loopback (the simulator
// sends all answers back to back). Measures, for the bare protocol loop and for the
// search dialog, how many devices were listed and the time from the first to the
// last row. Counters: listed (must be 200), first_to_last_ms, search_to_last_ms
// (from the start of the search). The wall time includes the final 300 ms wait
// that ends a search.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "connect/SearchDialog.h"
#include "connect/model/Discovery.h"
#include "core/SettingINI.h"
#include "fakes/DevSim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDevices = 200;

uint16_t freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

struct Network {
    Network()
    {
        const uint16_t discoveryPort = freeUdpPort();
        ep.replyPort = freeUdpPort();
        sim = std::make_unique<testfakes::DevSim>(std::vector<std::string>{
            "--fps", "0", "--discovery-port", std::to_string(discoveryPort), "--discovery-reply-port",
            std::to_string(ep.replyPort), "--discovery-count", std::to_string(kDevices)});
        ep.targetAddress = "127.255.255.255";
        ep.targetPort = discoveryPort;
        ep.localAddress = "127.0.0.1";
        ep.sendPort = 0;
        ep.replyBindAddress = "127.0.0.1";
        ep.receiveWaitMs = 300;
    }
    std::unique_ptr<testfakes::DevSim> sim;
    connection::discovery::Endpoints ep;
};

Network& network()
{
    static Network n;
    return n;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_SearchProtocol200(benchmark::State& state)
{
    connection::discovery::setLoopbackOnly(true);
    Network& n = network();
    if (!n.sim->ok()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    double listed = 0, span = 0, toLast = 0;
    for (auto _ : state) {
        int count = 0;
        const Clock::time_point start = Clock::now();
        Clock::time_point first, last;
        connection::discovery::SearchCallbacks cb;
        cb.onReply = [&](const connection::discovery::PacketFields&) {
            last = Clock::now();
            if (count++ == 0)
                first = last;
        };
        connection::discovery::runSearch(n.ep, cb);
        listed += count;
        span += count > 0 ? ms(last - first) : 0;
        toLast += count > 0 ? ms(last - start) : 0;
    }
    state.counters["search_to_last_ms"] = toLast / double(state.iterations());
    state.counters["listed"] = listed / double(state.iterations());
    state.counters["first_to_last_ms"] = span / double(state.iterations());
}
BENCHMARK(BM_SearchProtocol200)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SearchDialog200(benchmark::State& state)
{
    connection::discovery::setLoopbackOnly(true);
    Network& n = network();
    if (!n.sim->ok()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    // No last login: no row is marked as the previous device (no byte is 0x100).
    core::CSettingINI settings;
    settings.m_wLastConnectionMAC1 = 0x100;
    settings.m_wLastConnectionMAC2 = 0x100;
    double listed = 0, span = 0, toLast = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        connection::SearchDialog dialog(settings, nullptr, n.ep);
        dialog.show();
        Clock::time_point first{}, last{};
        int seen = 0;
        // The rows are counted as the event loop shows them.
        while (dialog.isSearching() || seen == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const int rows = dialog.resultCount();
            if (rows > seen) {
                last = Clock::now();
                if (seen == 0)
                    first = last;
                seen = rows;
            }
            if (!dialog.isSearching() && seen == 0)
                break;
        }
        listed += seen;
        span += ms(last - first);
        toLast += ms(last - start);
    }
    state.counters["search_to_last_ms"] = toLast / double(state.iterations());
    state.counters["listed"] = listed / double(state.iterations());
    state.counters["first_to_last_ms"] = span / double(state.iterations());
}
BENCHMARK(BM_SearchDialog200)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
