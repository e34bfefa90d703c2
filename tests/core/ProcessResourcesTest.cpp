#include <gtest/gtest.h>

#include "core/AppKernel.h"
#include "core/BrennixApp.h"
#include "core/DeviceRequest.h"
#include "core/KernelThreads.h"
#include "core/ProcessResources.h"
#include "core/Timing.h"
#include "fakes/AnotherRun.h"
#include "fakes/ChildWatchdog.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/FakeSessionHooks.h"
#include "fakes/FakeViewerHooks.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace core;

namespace {
class ProcessResources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitKernelObject(), 1); }
    // Stops every thread the test may have left running while the fake hooks those
    // threads call are still installed: a test that ended early (a failed assertion)
    // can leave the rebuild thread half-way through starting the session threads.
    void TearDown() override
    {
        if (!g_lpApp)
            return;
        k().h_Process_Init_Thread.stop(stopwait::kRebuild);
        k().h_Process_Terminate_Thread.stop(stopwait::kTearDown);
        ExitLoginResource(k());
        ExitProcessResource(k());
    }
    AppKernel& k() { return *g_lpApp; }

    CoreTestEnvironment env;
    FakeSessionHooks hooks;
    FakeViewerHooks viewer;
};

bool anySessionHandle(AppKernel& k)
{
    return k.h_StartToGetJpegImageEvent || k.h_EndofGetJpegImageEvent || k.h_StartToShowImageEvent
        || k.h_EndofShowImageEvent || k.h_FinishShowImageJobEvent || k.h_LifeTimeStartEvent || k.h_LifeTimeStopEvent
        || k.h_ConnectionThread.isStarted() || k.h_GetJpegImageThread.isStarted()
        || k.h_ComposeImageDataThread.isStarted() || k.h_ShowImageDataThread.isStarted();
}

bool anyProcessHandle(AppKernel& k)
{
    return k.h_MailboxFull || k.h_MailboxFree || k.h_Process_Notify_TerminateEvent || k.h_Process_Reply_TerminateEvent
        || k.h_Process_Notify_InitEvent || k.h_Process_Reply_InitEvent || k.h_NotifyGetJPEGImageThreadResetEvent
        || k.h_FeedBackForNotifyResetEvent || k.h_TimerEvent || k.h_Process_KernelMessageThread.isStarted()
        || k.h_Process_Terminate_Thread.isStarted() || k.h_Process_Init_Thread.isStarted()
        || k.h_ReLoginThread.isStarted();
}
} // namespace

TEST_F(ProcessResources, BuffersAndRingSemaphoresHaveTheirShapes)
{
    ASSERT_EQ(AllocateSystemBuffer(k()), 1);
    EXPECT_TRUE(k().m_SocketRing.data && k().lp_ComposeBuffer && k().m_ShowRing.data && k().lp_PaintScaleBuffer
                && k().m_MotionSetupFrame.lp_Buffer && k().m_SocketRing.slotHeaders);
    EXPECT_EQ(k().m_SocketRing.slotCount.load(), 2u);
    EXPECT_EQ(k().m_ShowRing.slotCount.load(), 1u);

    ASSERT_EQ(InitialSemaphore(k()), 1);
    EXPECT_EQ(k().m_SocketRing.freeSlots.get()->count(), 1);
    EXPECT_FALSE(k().m_SocketRing.freeSlots.get()->release(1)); // maximum 1
    EXPECT_EQ(k().m_SocketRing.filledSlots.get()->count(), 0);
    EXPECT_EQ(k().m_ShowRing.freeSlots.get()->count(), 1);
    EXPECT_EQ(k().m_ShowRing.h_JPEGImageBufferRelSem.get()->count(), 0);
    EXPECT_EQ(k().m_MotionSetupFrame.h_FrameReady.get()->count(), 0);
    EXPECT_EQ(hooks.matching("createResource"),
              (std::vector<std::string>{"alarm createResource", "user createResource", "schedule createResource"}));

    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(FreeSemaphore(k()), 1);
        EXPECT_EQ(FreeSystemBuffer(k()), 1);
    }
    EXPECT_FALSE(k().m_SocketRing.freeSlots || k().m_MotionSetupFrame.h_FrameReady);
    EXPECT_FALSE(k().m_SocketRing.data || k().lp_ComposeBuffer || k().lp_PaintScaleBuffer);
}

TEST_F(ProcessResources, SessionThreadsStartAndStopInTheirOrder)
{
    ASSERT_EQ(InitialSemaphore(k()), 1);
    ASSERT_EQ(InitProcessResource(k()), 1);
    ASSERT_EQ(InitLoginResource(k()), 1);
    EXPECT_EQ(k().b_StreamType.load(), kStreamJpeg);
    ASSERT_TRUE(hooks.waitFor("show start"));
    EXPECT_EQ(hooks.matching("createThread"),
              (std::vector<std::string>{"alarm createThread 0", "user createThread 0"}));
    EXPECT_TRUE(k().h_ConnectionThread.isRunning()); // lifetime thread waits for its start event

    hooks.clear();
    ASSERT_EQ(ExitLoginResource(k()), 1);
    EXPECT_FALSE(k().h_ConnectionThread.isStarted());
    const auto order = hooks.entries();
    const std::vector<std::string> expected = {"receive end",       "decode end",       "show end",
                                               "alarm closeThread", "user closeThread", "schedule closeThread"};
    std::vector<std::string> seen;
    for (const auto& e : order)
        if (std::find(expected.begin(), expected.end(), e) != expected.end())
            seen.push_back(e);
    // decode and show may see their stop events as early as receive; the stops happen in order.
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_EQ(hooks.matching("closeThread"),
              (std::vector<std::string>{"alarm closeThread", "user closeThread", "schedule closeThread"}));
    EXPECT_FALSE(anySessionHandle(k()));

    hooks.clear();
    EXPECT_EQ(ExitLoginResource(k()), 1); // a second run finds nothing
    EXPECT_TRUE(hooks.matching(" end").empty());
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(ExitProcessResource(k()), 1);
    EXPECT_FALSE(anyProcessHandle(k()));
}

TEST_F(ProcessResources, AReceiveThreadThatEndedWithoutAnsweringIsNotWaitedFor)
{
    // A receive thread that has ended (it never got to answer the stop request):
    // the tear-down goes on at once instead of waiting out the reply's time-out,
    // here stretched to a minute so that such a wait cannot pass unseen.
    sessionHooks().receiveThread = [](AppKernel&, platform::Event&) {};
    ASSERT_EQ(InitialSemaphore(k()), 1);
    ASSERT_EQ(InitProcessResource(k()), 1);
    ASSERT_EQ(InitLoginResource(k()), 1);
    ASSERT_TRUE(k().h_GetJpegImageThread.finishedEvent()->wait(10000));
    timing::setTimeOutScale(30);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(ExitLoginResource(k()), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(30));
    EXPECT_FALSE(anySessionHandle(k()));
}

namespace {

// How the program ends while a session stands: the quit comes before its release (a
// termination signal closes the window, whose close releases the session), or while
// the release runs (the tear-down of a lost stream releases it when the signal
// comes); or the operator closes the window, without a quit.
enum class Ending { QuitBeforeTheRelease, QuitWhileTheReleaseRuns, WindowClose };

// Runs in a death test's child (the quit cannot be taken back): 0 when the release's
// wait for a receive thread that never answers its stop request ends at once, and
// the thread's stop event then ends the thread. The thread heeds only its stop
// event, as one of a session that the rebuild made after the release had set the
// stop events (the re-login after a lost stream): it waits for its start. The wait
// for its answer is stretched to an hour.
int endWithAReceiveThreadThatNeverAnswers(Ending ending)
{
    CoreTestEnvironment env;
    FakeSessionHooks hooks;
    if (InitKernelObject() != 1)
        return 2;
    AppKernel& k = *g_lpApp;
    sessionHooks().receiveThread = [&hooks](AppKernel&, platform::Event& stop) {
        hooks.log("receive waits for its start");
        stop.wait();
        hooks.log("receive stopped");
    };
    if (InitialSemaphore(k) != 1 || InitProcessResource(k) != 1 || InitLoginResource(k) != 1
        || !hooks.waitFor("receive waits for its start"))
        return 3;
    timing::setTimeOutScale(1800);
    std::thread quit;
    if (ending == Ending::QuitBeforeTheRelease)
        ProgramQuit().cancel();
    else if (ending == Ending::QuitWhileTheReleaseRuns)
        quit = std::thread([stopRequest = k.h_NotifyGetJPEGImageThreadResetEvent.get()] {
            stopRequest->wait(); // the release has asked the stream threads to stop
            ProgramQuit().cancel();
        });
    {
        testfakes::ChildWatchdog watchdog("the release");
        if (ending == Ending::WindowClose)
            MainDialogCloseSteps(k);
        else
            ExitLoginResource(k);
    }
    if (quit.joinable())
        quit.join();
    const auto receive = hooks.matching("receive");
    if (k.h_GetJpegImageThread.isStarted()
        || receive != std::vector<std::string>{"receive waits for its start", "receive stopped"}) {
        std::fprintf(stderr, "the receive thread was not stopped in order\n");
        return 4;
    }
    if (ending == Ending::WindowClose && ProgramQuit().isCancelled()) {
        std::fprintf(stderr, "the window's close cancelled the program's quit\n");
        return 5;
    }
    ExitProcessResource(k);
    return 0;
}

} // namespace

class ReleaseAtTheEndDeathTest : public ::testing::TestWithParam<Ending> {};

TEST_P(ReleaseAtTheEndDeathTest, EndsTheWaitForAReceiveThreadThatNeverAnswers)
{
    EXPECT_EXIT(std::_Exit(endWithAReceiveThreadThatNeverAnswers(GetParam())), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Endings, ReleaseAtTheEndDeathTest,
                         ::testing::Values(Ending::QuitBeforeTheRelease, Ending::QuitWhileTheReleaseRuns,
                                           Ending::WindowClose),
                         [](const auto& paramInfo) {
                             switch (paramInfo.param) {
                             case Ending::QuitBeforeTheRelease: return std::string("QuitBeforeTheRelease");
                             case Ending::QuitWhileTheReleaseRuns: return std::string("QuitWhileTheReleaseRuns");
                             case Ending::WindowClose: break;
                             }
                             return std::string("WindowClose");
                         });

TEST_F(ProcessResources, TwoReleasesAtOnceLeaveTheEndEventSetForTheThreadBeingStopped)
{
    // A decode thread that, like one held by a recorder, sees only the end event
    // and comes to it late (the gate). While one release waits for it, a second
    // release (the window's close beside the tear-down thread) must not reset that
    // event under it: the first release would wait for the thread for ever.
    platform::Event gate(platform::EventReset::Manual, false);
    sessionHooks().decodeThread = [&gate](AppKernel& kernel, platform::Event&) {
        const auto end = kernel.h_EndofGetJpegImageEvent.get();
        gate.wait();
        end->wait();
    };
    ASSERT_EQ(InitialSemaphore(k()), 1);
    ASSERT_EQ(InitProcessResource(k()), 1);
    ASSERT_EQ(InitLoginResource(k()), 1);
    const auto end = k().h_EndofGetJpegImageEvent.get();

    platform::Event firstDone(platform::EventReset::Manual, false);
    platform::Event secondDone(platform::EventReset::Manual, false);
    std::thread first([&] {
        ExitLoginResource(k());
        firstDone.set();
    });
    // The first release is stopping the decode thread once it took it from its slot.
    for (int i = 0; i < 1000 && k().h_ComposeImageDataThread.isStarted(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::thread second([&] {
        ExitLoginResource(k());
        secondDone.set();
    });
    secondDone.wait(300); // time for a second release that does not wait to run through
    gate.set();
    const bool released = firstDone.wait(20000) && secondDone.wait(20000);
    EXPECT_TRUE(released) << "a release waits for a thread whose end event was reset";
    if (!released)
        end->set(); // let the threads end so that the test can
    first.join();
    second.join();
    EXPECT_FALSE(anySessionHandle(k()));
}

TEST_F(ProcessResources, AFailedLifetimeThreadStopsBeforeTheVideoThreads)
{
    // The slot already holds a thread, so the lifetime thread cannot be started.
    ASSERT_TRUE(k().h_ConnectionThread.start("blocker", [](platform::Event& stop) { stop.wait(); }));
    EXPECT_EQ(InitLoginResource(k()), 0);
    EXPECT_FALSE(k().h_GetJpegImageThread.isStarted());
    EXPECT_TRUE(hooks.matching("start").empty());
    EXPECT_EQ(ExitLoginResource(k()), 1); // releases what was made, the blocker too
    EXPECT_FALSE(anySessionHandle(k()));
}

TEST_F(ProcessResources, AStartAskedForBeforeTheSessionExistsRunsOnceItDoes)
{
    std::vector<std::string> ran;
    RunWhenSessionBuilt(k(), [&] { ran.push_back("resume"); });
    RunWhenSessionBuilt(k(), [&] { ran.push_back(k().h_StartToGetJpegImageEvent ? "start" : "start too early"); });
    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(InitLoginResource(k()), 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"resume", "start"}));
    RunWhenSessionBuilt(k(), [&] { ran.push_back("at once"); });
    EXPECT_EQ(ran.size(), 3u);

    // Once the session is released a start waits again, and it goes with the
    // re-login that asked for it when that is stopped.
    ASSERT_EQ(ExitLoginResource(k()), 1);
    RunWhenSessionBuilt(k(), [&] { ran.push_back("withdrawn"); });
    StopReLoginThread(k());
    ASSERT_EQ(InitLoginResource(k()), 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"resume", "start", "at once"}));
}

TEST_F(ProcessResources, TearDownAndRebuildThroughTheServiceThreads)
{
    ASSERT_EQ(AllocateSystemBuffer(k()), 1);
    ASSERT_EQ(InitialSemaphore(k()), 1);
    ASSERT_EQ(InitProcessResource(k()), 1);
    ASSERT_EQ(InitLoginResource(k()), 1);
    k().dw_VideoRunning = 1;
    k().i_LifeTime = 5;
    k().m_SocketRing.writeIndex = 1;
    k().m_ShowRing.readIndex = 1;
    k().m_SocketRing.freeSlots.get()->wait(0); // a slot in use

    ASSERT_TRUE(RequestSessionTearDown(k()));
    EXPECT_EQ(k().dw_VideoRunning.load(), 0u);
    EXPECT_EQ(k().i_LifeTime.load(), -1);
    EXPECT_FALSE(anySessionHandle(k()));
    EXPECT_FALSE(k().m_SocketRing.freeSlots);

    hooks.clear();
    ASSERT_TRUE(RequestSessionRebuild(k()));
    EXPECT_TRUE(hooks.waitFor("show start"));
    EXPECT_EQ(k().m_SocketRing.writeIndex.load(), 0u);
    EXPECT_EQ(k().m_ShowRing.readIndex.load(), 0u);
    EXPECT_EQ(k().m_SocketRing.freeSlots.get()->count(), 1); // start counts again
    EXPECT_FALSE(k().h_NotifyGetJPEGImageThreadResetEvent.get()->isSet());

    MainDialogCloseSteps(k());
    EXPECT_FALSE(anySessionHandle(k()));
    EXPECT_FALSE(anyProcessHandle(k()));
    EXPECT_TRUE(platform::fileExists(env.path("Setting.ini")));
}

namespace {
// The quit's save of Setting.ini with the disk holding one of its flushes: the
// temporary file's (before the rename) or the folder's (after it).
struct HeldSave {
    const char* held;  // the name whose flush the disk holds ("" for the folder)
    bool told;         // the quit tells the operator the save failed
    bool saved;        // the file holds this session's settings afterwards
    const char* trace; // what trace.log says of it
};

class QuitSave : public ProcessResources, public ::testing::WithParamInterface<HeldSave> {};

// What a loaded machine (a sanitizer build beside other tests) may add to a bound.
constexpr uint32_t kLoadMarginMs = 5000;

long long msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST_P(QuitSave, WaitsNoLongerThanTheStopWaitForAFlushTheDiskHolds)
{
    const std::string file = env.path("Setting.ini");
    const std::string before = "[Corvexa]\r\nServerPort=81\r\n";
    CoreTestEnvironment::writeFile(file, before);
    k().m_Settings.SettingsLoad();
    TraceLogOpen(kTraceLogLines, env.programFolder());
    k().m_Settings.m_wWebPort = 8081; // this session's change
    const bool folderHeld = GetParam().held[0] == '\0';
    const auto isHeld = [&](std::string name) {
        if (!folderHeld)
            return name.rfind(env.path(GetParam().held), 0) == 0;
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        return name + '/' == env.programFolder();
    };
    platform::Event release{platform::EventReset::Manual, false};
    std::atomic<int> held{0};
    platform::FileWriteSeams seams;
    seams.synced = [&](const std::string& name) {
        if (isHeld(name)) {
            ++held;
            release.wait(30000);
        }
    };
    platform::setFileWriteSeamsForTests(seams);

    const auto start = std::chrono::steady_clock::now();
    const std::string told = MainDialogCloseSteps(k());
    EXPECT_LE(msSince(start), platform::kProgramEndWaitMs + kLoadMarginMs);
    EXPECT_EQ(held.load(), 1);
    EXPECT_EQ(!told.empty(), GetParam().told) << told;
    EXPECT_NE(CoreTestEnvironment::readFile(env.path("trace.log")).find(GetParam().trace), std::string::npos);

    // The disk answers after the quit has gone on: a save given up is still never
    // put in place, so the file is as the quit said.
    release.set();
    EXPECT_TRUE(platform::Thread::waitAbandoned(10000));
    platform::setFileWriteSeamsForTests({});
    const std::string after = CoreTestEnvironment::readFile(file);
    EXPECT_EQ(after.find("ServerPort=8081") != std::string::npos, GetParam().saved) << after;
    if (!GetParam().saved) {
        EXPECT_EQ(after, before);
    }
    for (const auto& entry : std::filesystem::directory_iterator(env.programFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    BrennixApp, QuitSave,
    ::testing::Values(HeldSave{"Setting.ini.tmp-", true, false, "could not be saved (the save did not end within 2 s"},
                      HeldSave{"", false, true, "was saved, but its folder had not reached the disk"}));

TEST_F(ProcessResources, TheQuitWaitsNoLongerThanTheStopWaitForAnotherRunsLockOnTheSettings)
{
    const std::string file = env.path("Setting.ini");
    const std::string before = "[Corvexa]\r\nServerPort=81\r\n";
    CoreTestEnvironment::writeFile(file, before);
    k().m_Settings.SettingsLoad();
    TraceLogOpen(kTraceLogLines, env.programFolder());
    k().m_Settings.m_wWebPort = 8081;
    const std::string lockFile = env.path("Setting.ini.lock");
    const auto otherRun = testfakes::anotherRunHoldingTheLockOf(file);
    ASSERT_TRUE(otherRun);

    const auto start = std::chrono::steady_clock::now();
    const std::string told = MainDialogCloseSteps(k());
    EXPECT_LE(msSince(start), platform::kProgramEndWaitMs + kLoadMarginMs);
    // The lock's own wait ends first, and the text names it.
    EXPECT_NE(told.find("could not be saved (another writer held its lock \"" + lockFile + "\""), std::string::npos)
        << told;
    EXPECT_NE(CoreTestEnvironment::readFile(env.path("trace.log")).find(told), std::string::npos);
    otherRun->release();
    EXPECT_TRUE(platform::Thread::waitAbandoned(15000));
    EXPECT_EQ(CoreTestEnvironment::readFile(file), before);
}

// The end after the lost display, without any window: while the main dialog ran, it
// takes the dialog's close steps itself (recorders stopped and their threads ended,
// the session released, the settings saved) and says so in trace.log; when the
// dialog's close steps are already under way on another thread (its Close ran on a
// worker as the display went), it waits for them, so that the process, which ends
// right after, does not end in the middle of the save.
TEST_F(ProcessResources, TheEndAfterTheLostDisplayTakesTheCloseStepsOfTheMainDialog)
{
    for (const bool underWay : {false, true}) {
        SCOPED_TRACE(underWay ? "close steps under way on another thread" : "main dialog running");
        CoreTestEnvironment::writeFile(env.path("Setting.ini"), "[Corvexa]\r\nServerPort=81\r\n");
        k().m_Settings.SettingsLoad();
        TraceLogOpen(kTraceLogLines, env.programFolder());
        ASSERT_EQ(InitialSemaphore(k()), 1);
        ASSERT_EQ(InitProcessResource(k()), 1);
        ASSERT_EQ(InitLoginResource(k()), 1);
        ASSERT_TRUE(hooks.waitFor("show start"));
        k().m_MainDialogRunning = true;
        k().m_Settings.m_wWebPort = 8081; // this session's change
        hooks.clear();

        // The save of the close steps under way takes a while (its flush).
        platform::Event saving{platform::EventReset::Manual, false};
        platform::FileWriteSeams seams;
        seams.synced = [&](const std::string& name) {
            if (name.find("Setting.ini.tmp-") != std::string::npos && underWay) {
                saving.set();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        };
        platform::setFileWriteSeamsForTests(seams);
        std::thread closing;
        if (underWay) {
            closing = std::thread([this] { MainDialogCloseSteps(k()); });
            ASSERT_TRUE(saving.wait(20000));
        }
        EndWithoutDisplay();
        // The process ends here: what is not on the disk now is lost.
        const std::string saved = CoreTestEnvironment::readFile(env.path("Setting.ini"));
        const std::string trace = CoreTestEnvironment::readFile(env.path("trace.log"));
        const bool done = k().m_CloseStepsDone.isSet();
        if (closing.joinable())
            closing.join();
        platform::setFileWriteSeamsForTests({});
        EXPECT_TRUE(done);
        EXPECT_NE(saved.find("ServerPort=8081"), std::string::npos) << saved;
        EXPECT_NE(trace.find("The connection to the display was lost: the program ends"), std::string::npos) << trace;
        for (const char* recorder : {"alarm", "user", "schedule"}) {
            EXPECT_FALSE(hooks.matching(std::string(recorder) + " stopRecording").empty()) << recorder;
            EXPECT_FALSE(hooks.matching(std::string(recorder) + " closeThread").empty()) << recorder;
        }
        EXPECT_FALSE(anySessionHandle(k()));
        EXPECT_FALSE(anyProcessHandle(k()));

        // The next round: a record and a program's end of its own.
        TraceLogClose();
        DeleteKernelObject();
        platform::Thread::resetProgramEndForTests();
        ASSERT_EQ(InitKernelObject(), 1);
    }
}

TEST(BrennixApp, StartAndShutDownReleaseEverythingTwiceOver)
{
    CoreTestEnvironment env;
    FakeSessionHooks hooks;
    FakeViewerHooks viewer;
    int loginRuns = 0, saves = 0;
    CBrennixApp app;
    app.runLoginDialog = [&](AppKernel& k) {
        // The first login fails, the second succeeds.
        k.w_LoginResult = ++loginRuns == 1 ? kLoginFailed : kLoginSuccess;
        return 1;
    };
    app.runMainDialog = [&](AppKernel& k) {
        EXPECT_TRUE(hooks.waitFor("show start"));
        EXPECT_TRUE(k.h_Process_KernelMessageThread.isRunning());
        MainDialogCloseSteps(k); // the Close command
        saves += platform::fileExists(env.path("Setting.ini"));
    };
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(loginRuns, 2);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(platform::fileExists(env.path("DebugTrace.log")));
    EXPECT_EQ(app.ExitInstance(), 0); // releases again, deletes the record
    EXPECT_EQ(g_lpApp, nullptr);
    EXPECT_EQ(app.ExitInstance(), 0); // nothing left: touches no record
}

// A start-up that the quit ended before the main dialog's close leaves the session to
// ExitInstance: a session thread that a disk call holds is left running once its stop
// wait is over, the record kept for it, instead of being waited for.
TEST(BrennixApp, ExitInstanceWaitsForAHeldSessionThreadNoLongerThanItsStopWait)
{
    CoreTestEnvironment env;
    FakeSessionHooks hooks;
    FakeViewerHooks viewer;
    constexpr uint32_t kHeldMs = 8000;
    auto release = std::make_shared<platform::Event>(platform::EventReset::Manual);
    sessionHooks().decodeThread = [release](AppKernel&, platform::Event&) { release->wait(kHeldMs); };
    CBrennixApp app;
    app.runLoginDialog = [](AppKernel& k) {
        k.w_LoginResult = kLoginSuccess;
        return 1;
    };
    app.runMainDialog = [&hooks](AppKernel&) { EXPECT_TRUE(hooks.waitFor("show start")); };
    EXPECT_FALSE(app.InitInstance());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_LT(msSince(start), kHeldMs / 2);
    EXPECT_EQ(platform::Thread::abandonedRunning(), 1u);
    EXPECT_NE(g_lpApp, nullptr);
    release->set();
    EXPECT_TRUE(platform::Thread::waitAbandoned(10000));
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(g_lpApp, nullptr);
}

TEST(BrennixApp, FailedStartUpsShutDownCleanly)
{
    CoreTestEnvironment env;
    FakeSessionHooks hooks;
    FakeViewerHooks viewer;
    {
        // The control file cannot be loaded: the record exists and is deleted at exit.
        sessionHooks().loadControlFile = [](AppKernel&) { return false; };
        CBrennixApp app;
        app.runLoginDialog = [](AppKernel&) {
            ADD_FAILURE() << "no login after a failed start-up";
            return 2;
        };
        EXPECT_FALSE(app.InitInstance());
        EXPECT_NE(g_lpApp, nullptr);
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(g_lpApp, nullptr);
        sessionHooks().loadControlFile = nullptr;
    }
    {
        // The login dialog is cancelled: buffers and semaphores are released.
        CBrennixApp app;
        app.runLoginDialog = [](AppKernel&) { return 2; };
        EXPECT_FALSE(app.InitInstance());
        ASSERT_NE(g_lpApp, nullptr);
        EXPECT_TRUE(g_lpApp->lp_ComposeBuffer);
        EXPECT_FALSE(g_lpApp->h_MailboxFree);
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(g_lpApp, nullptr);
    }
    {
        // Shut-down with no record at all.
        CBrennixApp app;
        EXPECT_EQ(app.ExitInstance(), 0);
    }
}

TEST(BrennixApp, TriStateSelectorMovesOnlyWhereItsRequestBitsAllow)
{
    struct Case {
        uint16_t state;
        uint32_t mode;
        uint16_t request;
        int result;
        uint16_t after;
    };
    const Case cases[] = {
        {15, 0, 0, 1, 0}, {1, 0, 3, 0, 1},                                   // mode 0: only 15 falls back
        {0, 1, 1, 1, 1},  {0, 1, 2, 1, 2}, {0, 1, 3, 1, 1}, {0, 1, 0, 1, 0}, // from 0: bit 0 wins
        {1, 1, 2, 1, 2},  {1, 1, 3, 0, 1}, {1, 1, 0, 0, 1},                  // from 1: bit 1 alone
        {2, 1, 1, 1, 1},  {2, 1, 2, 0, 2}, {7, 1, 3, 0, 7},                  // from 2: bit 0; others stay
    };
    for (const Case& c : cases) {
        core::TriStateRecord r{c.state, c.mode, c.request};
        EXPECT_EQ(core::AdvanceTriState(r), c.result) << c.state << "/" << c.mode << "/" << c.request;
        EXPECT_EQ(r.state, c.after) << c.state << "/" << c.mode << "/" << c.request;
    }
}
