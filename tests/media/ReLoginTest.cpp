// The re-login thread: its schedule, the full recovery of a lost stream against
// the simulator (trace lines, status posts, rebuilt session, stream restarted),
// a rebuild that answers after the re-login stopped waiting for it, a
// too-many-users refusal, and a stop that ends it at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/ReLogin.h"
#include "core/WindowMessages.h"
#include "fakes/DevSim.h"
#include "media/PipelineTestSupport.h"

using namespace testing_media;

namespace {

TEST(ReLoginSchedule, GrowingWaitSteps3SecondsEvery2000RetriesUpTo30)
{
    const std::vector<std::pair<uint64_t, uint32_t>> table = {
        {0, 3000},    {1999, 3000},   {2000, 6000},   {3999, 6000},
        {4000, 9000}, {17999, 27000}, {18000, 30000}, {1000000000000ull, 30000}};
    for (const auto& [retries, ms] : table)
        EXPECT_EQ(core::ReLoginGrowingWaitMs(retries), ms) << retries;
}

class ReLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(process.ok());
        sim = std::make_unique<testfakes::DevSim>(
            std::vector<std::string>{"--model", "412E", "--header", "auto", "--fps", "25"});
        ASSERT_TRUE(sim->ok()) << sim->error();
        core::AppKernel& k = process.k();
        k.m_Settings.m_strServerName.set("127.0.0.1");
        k.m_Settings.m_wWebPort = sim->port();
        k.m_Settings.m_strUserName.set("admin");
        k.m_Settings.m_strPassword.set("admin");
        k.str_ProductID.set("412E");
    }
    std::vector<intptr_t> statuses() const
    {
        std::vector<intptr_t> codes;
        for (const auto& [m, w, l] : process.messages.got)
            if (m == core::WM_SHOW_STATUS)
                codes.push_back(l);
        return codes;
    }
    bool traceHas(const std::string& line) const { return process.traceLog().find(line) != std::string::npos; }

    // The simulator outlives the process's release steps: a stream that broke
    // while they run would start a recovery beside them.
    std::unique_ptr<testfakes::DevSim> sim;
    PipelineProcess process;
};

TEST_F(ReLogin, LostStreamIsRecoveredAndStreamRestarts)
{
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(process.viewer.waitForPaints(3));
    bool resumed = false;
    core::reLoginServices().resumeManualRecording = [&] {
        resumed = true;
        return true;
    };
    ASSERT_GE(sim->setFault("frame-close", {}, 1, {{"keep", "10"}}), 0);

    ASSERT_TRUE(process.pumpUntil([&] { return sim->requests("/Getvideo.cgi").size() >= 2; })) << process.traceLog();
    const uint64_t before = process.viewer.paints();
    ASSERT_TRUE(process.viewer.waitForPaints(before + 3));
    core::reLoginServices().resumeManualRecording = nullptr;

    // The recovery's trace, in order.
    const std::string trace = process.traceLog();
    size_t at = 0;
    for (const char* line : {"RtpRecvLength == SOCKET_ERROR", "case Get_Image_TimeOut_Message",
                             "Start send login command", "login success", "start to send get device info command",
                             "Command success", "Send start event", "Got start event"}) {
        const size_t found = trace.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << trace;
        at = found;
    }
    EXPECT_EQ(statuses(), (std::vector<intptr_t>{core::kStatusStartLogin, core::kStatusConnected}));
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(process.viewer.contains("button:" + std::to_string(core::kButtonRecord) + "=1"));
    EXPECT_TRUE(process.viewer.contains("button:" + std::to_string(core::kButtonConnect) + "=1"));
    EXPECT_EQ(process.k().w_LoginResult.load(), core::kLoginSuccess);
    EXPECT_EQ(sim->requests("/Login.cgi").size(), 1u);
    EXPECT_EQ(sim->requests("/Getdeviceinfo.cgi").size(), 1u);
}

// The re-login waits for the rebuild only so long and then asks for the start; a
// rebuild that ends later must still start the stream, the lifetime count and the
// resumed recording of the new session: after a lost stream and after a
// disconnect and the CONNECT button alike.
enum class Starter { LostStream, ConnectButton };

class ReLoginLateRebuild : public ReLogin, public ::testing::WithParamInterface<Starter> {};

TEST_P(ReLoginLateRebuild, StartsTheSessionOnceTheRebuildEnds)
{
    core::AppKernel& k = process.k();
    ASSERT_TRUE(sim->set("lifetime", "100"));
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(process.viewer.waitForPaints(3));
    auto resumed = std::make_shared<std::atomic<int>>(0);
    core::reLoginServices().resumeManualRecording = [resumed] {
        ++*resumed;
        return true;
    };
    process.holdRebuildsUntilTheReLoginEnds();

    if (GetParam() == Starter::LostStream) {
        ASSERT_GE(sim->setFault("frame-close", {}, 1, {{"keep", "10"}}), 0);
    } else {
        // The disconnect stops the stream and tears the session down; then CONNECT.
        auto stopped = k.h_FeedBackForNotifyResetEvent.get();
        auto tornDown = k.h_Process_Reply_TerminateEvent.get();
        core::setEvent(k.h_NotifyGetJPEGImageThreadResetEvent);
        ASSERT_TRUE(stopped->wait(20000));
        core::setEvent(k.h_Process_Notify_TerminateEvent);
        ASSERT_TRUE(tornDown->wait(20000));
        ASSERT_TRUE(core::StartReLoginThread(k));
    }

    ASSERT_TRUE(process.pumpUntil([&] { return sim->requests("/Getvideo.cgi").size() >= 2; })) << process.traceLog();
    const uint64_t before = process.viewer.paints();
    EXPECT_TRUE(process.viewer.waitForPaints(before + 3));
    EXPECT_TRUE(process.pumpUntil([&] { return k.dw_LifeTimeSeconds.load() >= 2; }));
    EXPECT_EQ(resumed->load(), 1);
    EXPECT_TRUE(process.viewer.contains("button:" + std::to_string(core::kButtonRecord) + "=1"));
    core::reLoginServices().resumeManualRecording = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Starters, ReLoginLateRebuild, ::testing::Values(Starter::LostStream, Starter::ConnectButton),
                         [](const auto& paramInfo) {
                             return paramInfo.param == Starter::LostStream ? std::string("LostStream")
                                                                           : std::string("ConnectButton");
                         });

TEST_F(ReLogin, TooManyUsersWaitsThenRetries)
{
    ASSERT_GE(sim->setFault("status", "/Login.cgi", 1, {{"code", "202"}}), 0);
    ASSERT_TRUE(core::StartReLoginThread(process.k()));
    ASSERT_TRUE(process.pumpUntil([&] { return traceHas("Send start event"); }));
    const std::vector<intptr_t> expected = {
        core::kStatusStartLogin,  core::kStatusTooManyUsers, core::kStatusLoginFailed, core::kStatusElapsed,
        core::kStatusNextAttempt, core::kStatusStartLogin,   core::kStatusConnected};
    EXPECT_EQ(statuses(), expected);
    EXPECT_EQ(sim->requests("/Login.cgi").size(), 2u);
}

// The re-login's own lines of a trace, in order.
std::vector<std::string> reLoginLines(const std::string& trace)
{
    static const char* const kStarts[] = {"Start send login command", "login ", "start to send get device info command",
                                          "Command ", "Send start event"};
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < trace.size()) {
        const size_t end = std::min(trace.find("\r\n", at), trace.size());
        const std::string line = trace.substr(at, end - at);
        for (const char* start : kStarts)
            if (line.starts_with(start)) {
                lines.push_back(line);
                break;
            }
        at = end + 2;
    }
    return lines;
}

// Failures retried without the too-many-users wait, each with the re-login's trace
// lines of both attempts: only a device-information reply that brought the
// information is told a success.
struct RetriedFailure {
    const char* name;
    const char* path;
    const char* code;
    const char* body;
    std::vector<std::string> trace;
};

class ReLoginRetry : public ReLogin, public ::testing::WithParamInterface<RetriedFailure> {};

TEST_P(ReLoginRetry, RetriesWithoutTheLongWait)
{
    const RetriedFailure& c = GetParam();
    ASSERT_GE(sim->setFault("status", c.path, 1, {{"code", c.code}, {"body", c.body}}), 0);
    ASSERT_TRUE(core::StartReLoginThread(process.k()));
    ASSERT_TRUE(process.pumpUntil([&] { return traceHas("Send start event"); }));
    EXPECT_EQ(reLoginLines(process.traceLog()), c.trace) << process.traceLog();
    const std::vector<intptr_t> expected = {core::kStatusStartLogin,  core::kStatusLoginFailed, core::kStatusElapsed,
                                            core::kStatusNextAttempt, core::kStatusStartLogin,  core::kStatusConnected};
    EXPECT_EQ(statuses(), expected);
    EXPECT_EQ(sim->requests("/Login.cgi").size(), 2u);
    EXPECT_EQ(process.k().w_LoginResult.load(), core::kLoginSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReLoginRetry,
    ::testing::Values(
        RetriedFailure{"DeviceInformationRefused",
                       "/Getdeviceinfo.cgi",
                       "500",
                       "",
                       {"Start send login command", "login success", "start to send get device info command",
                        "Command failed", "Start send login command", "login success",
                        "start to send get device info command", "Command success", "Send start event"}},
        // An empty reply: told as what it is, and retried.
        RetriedFailure{"DeviceInformationEmpty",
                       "/Getdeviceinfo.cgi",
                       "200",
                       "",
                       {"Start send login command", "login success", "start to send get device info command",
                        "Command failed: the device information reply was empty; the login is tried again",
                        "Start send login command", "login success", "start to send get device info command",
                        "Command success", "Send start event"}},
        // A reply that holds none of the device-information items is none: told as a
        // request that failed.
        RetriedFailure{"DeviceInformationWithoutItems",
                       "/Getdeviceinfo.cgi",
                       "200",
                       "junk",
                       {"Start send login command", "login success", "start to send get device info command",
                        "Command failed", "Start send login command", "login success",
                        "start to send get device info command", "Command success", "Send start event"}},
        // A reply without "Session-ID=" counts as an answered login, then as a failure.
        RetriedFailure{"LoginWithoutSessionId",
                       "/Login.cgi",
                       "200",
                       "Firmware-Version=1040;",
                       {"Start send login command", "login success", "Start send login command", "login success",
                        "start to send get device info command", "Command success", "Send start event"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ReLogin, StopEndsTheThreadDuringItsWaits)
{
    sim->stop(); // nothing answers: the thread keeps retrying
    ASSERT_TRUE(core::StartReLoginThread(process.k()));
    ASSERT_TRUE(process.pumpUntil([&] { return traceHas("login failed"); }));
    // The stop rule's wait is 30 ms; the thread must end well within a generous bound.
    EXPECT_TRUE(process.k().h_ReLoginThread.stop(2000));
    EXPECT_FALSE(traceHas("Send start event"));
}

} // namespace
