// A termination signal while a window waits for a device request: the request is
// shut down at once, not left to its time-out. (The program's QApplication comes
// from StartupTest.cpp's environment.)

#include <gtest/gtest.h>

#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/Startup.h"
#include "app/TerminationSignals.h"
#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/SysConfig.h"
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

} // namespace
