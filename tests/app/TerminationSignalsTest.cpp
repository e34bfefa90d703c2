// A termination signal while a window waits for a device request: the request is
// shut down at once, not left to its time-out; and while a window refuses a close:
// the window ends all the same. (The program's QApplication comes from
// StartupTest.cpp's environment.)

#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/Startup.h"
#include "app/TerminationSignals.h"
#include "config/gui/ServerLogDialogs.h"
#include "connect/SearchDialog.h"
#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/SettingINI.h"
#include "core/SysConfig.h"
#include "fakes/ChildWatchdog.h"
#include "fakes/DevSim.h"
#include "fakes/KernelRecord.h"
#include "guisupport/OffUiCall.h"

namespace {

// Far beyond any wait of the test: a request that ends did not time out.
constexpr uint16_t kLongSeconds = 3600;

// Runs in the death test's child (the quit cannot be taken back): 0 when the quit
// ended the stalled request and a request made after it never left.
int quitWhileAReadStalls()
{
    testfakes::DevSim sim({"--model", "412E", "--fps", "0"});
    if (!sim.ok()) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 2;
    }
    testfakes::OwnedKernel kernel;
    kernel->m_Settings.m_strServerName.set("127.0.0.1");
    kernel->m_Settings.m_wWebPort.store(sim.port());
    core::SetHostHeaderText("127.0.0.1");
    if (sim.setFault("stall-reply", "/GetSysCfg.cgi", 1, {{"ms", "0"}}) < 0)
        return 3;
    startup::TerminationSignals handlers;

    // The signal comes once the device holds the request, while the window waits.
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, [&sim, &quit] {
        if (sim.requests("/GetSysCfg.cgi").empty())
            return;
        quit.stop();
        ::raise(SIGTERM);
    });
    quit.start(10);
    const auto [read, cancelled] = controls::runOffUiThread([] {
        const std::string url = "/GetSysCfg.cgi?Option=ALL";
        std::vector<uint8_t> reply(core::kRequestBufferSize);
        uint32_t length = 0;
        const int ok =
            core::VardoSendCommand(core::kCgiGetSysCfg, url.c_str(), uint32_t(url.size()), nullptr, 0, nullptr, 0,
                                   reply.data(), uint32_t(reply.size()), &length, kLongSeconds, kLongSeconds, 0);
        return std::pair(ok, core::currentRequestCancelled());
    });
    if (read != 0 || !cancelled || !startup::quitRequested()) {
        std::fprintf(stderr, "read %d, cancelled %d, quit %d\n", read, int(cancelled), int(startup::quitRequested()));
        return 4;
    }
    // A request made after the quit fails at once: it never reaches the device.
    std::vector<uint8_t> sntp(core::DeviceConfigSections::size(core::kSysCfgSNTP));
    const int later = controls::runOffUiThread(
        [&sntp] { return core::GetSystemConfig(core::kSysCfgSNTP, sntp.data(), uint32_t(sntp.size())); });
    if (later != 0 || sim.requests("/GetSysCfg.cgi").size() != 1) {
        std::fprintf(stderr, "a request after the quit went out\n");
        return 5;
    }
    return 0;
}

TEST(TerminationSignalsDeathTest, TheQuitEndsARequestInFlightAtOnce)
{
    EXPECT_EXIT(std::_Exit(quitWhileAReadStalls()), ::testing::ExitedWithCode(0), "");
}

// A loopback UDP port that nobody holds right now.
uint16_t freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Windows that refuse a close by the window manager, shown modally as the program
// shows them: the search dialog while it searches (here a search that nobody
// answers and that would go on for an hour), and the server log list that only
// its OK ends.
enum class RefusingWindow { SearchInProgress, ServerLogList };

// Runs in the death test's child: 0 when the quit, signalled once the window is up
// (and searching), ended the window's modal loop and the window then ended whole.
int quitWhileAWindowRefusesTheClose(RefusingWindow which)
{
    startup::TerminationSignals handlers;
    core::CSettingINI settings;
    std::unique_ptr<QDialog> window;
    std::function<bool()> busy = [] { return true; };
    if (which == RefusingWindow::SearchInProgress) {
        connection::discovery::Endpoints ep;
        ep.targetAddress = "127.0.0.1";
        ep.targetPort = freeUdpPort();
        ep.localAddress = "127.0.0.1";
        ep.sendPort = 0;
        ep.replyBindAddress = "127.0.0.1";
        ep.replyPort = freeUdpPort();
        ep.searchWindowMs = 3600 * 1000;
        ep.receiveWaitMs = 3600 * 1000;
        auto search = std::make_unique<connection::SearchDialog>(settings, nullptr, ep);
        search->showMessage = [](const QString& text) { std::fprintf(stderr, "box: %s\n", qPrintable(text)); };
        busy = [dialog = search.get()] { return dialog->isSearching(); };
        window = std::move(search);
    } else {
        window = std::make_unique<config::gui::ServerLogListDialog>();
    }

    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, [&] {
        if (!window->isVisible() || !busy())
            return;
        quit.stop();
        ::raise(SIGTERM);
    });
    quit.start(10);
    {
        testfakes::ChildWatchdog watchdog("the window's loop after the quit");
        window->exec();
    }
    if (!startup::quitRequested() || window->isVisible()) {
        std::fprintf(stderr, "quit %d, visible %d\n", int(startup::quitRequested()), int(window->isVisible()));
        return 3;
    }
    // The search dialog stops its search thread as it goes.
    testfakes::ChildWatchdog watchdog("the window's end");
    window.reset();
    return 0;
}

class RefusedCloseDeathTest : public ::testing::TestWithParam<RefusingWindow> {};

TEST_P(RefusedCloseDeathTest, TheQuitEndsTheWindowAllTheSame)
{
    EXPECT_EXIT(std::_Exit(quitWhileAWindowRefusesTheClose(GetParam())), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Windows, RefusedCloseDeathTest,
                         ::testing::Values(RefusingWindow::SearchInProgress, RefusingWindow::ServerLogList),
                         [](const auto& paramInfo) {
                             return paramInfo.param == RefusingWindow::SearchInProgress
                                 ? std::string("SearchInProgress")
                                 : std::string("ServerLogList");
                         });

} // namespace
