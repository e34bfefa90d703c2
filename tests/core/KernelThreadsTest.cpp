/*
 * Runs the kernel-message, re-login and lifetime threads against fake session and viewer hooks and
 * checks the traces they leave. Tests post codes into a mailbox with a single slot; the effects
 * then show in the viewer's call list, the hooks' log, trace.log and the kernel record reached
 * through g_lpApp. Because the threads run at their own pace, a test first waits for a named entry
 * or a finished thread and only then compares. The process side has to be up before the session. A
 * last test pins the numbers and names of the window messages.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/AppKernel.h"
#include "core/KernelThreads.h"
#include "core/ProcessResources.h"
#include "core/StringTable.h"
#include "core/WindowMessages.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/FakeSessionHooks.h"
#include "fakes/FakeViewerHooks.h"

using namespace core;

namespace {
class KernelThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates the record behind g_lpApp, which k() dereferences without a check, so this has
        // to come before any use of k().
        ASSERT_EQ(InitKernelObject(), 1);
        k().m_Settings.SettingsLoad();
        TraceLogOpen(kTraceLogLines, env.programFolder());
    }
    void TearDown() override
    {
        // The threads are ended before the semaphores they may wait on are freed. Tests that
        // already released the session or the process side pass through here again.
        ExitLoginResource(k());
        ExitProcessResource(k());
        FreeSemaphore(k());
    }
    AppKernel& k() { return *g_lpApp; }
    std::string traceLog() const { return CoreTestEnvironment::readFile(env.path("trace.log")); }
    // Starts the process side and one session, as the start-up does.
    void startAll()
    {
        ASSERT_EQ(InitialSemaphore(k()), 1);
        ASSERT_EQ(InitProcessResource(k()), 1);
        ASSERT_EQ(InitLoginResource(k()), 1);
        ASSERT_TRUE(hooks.waitFor("show start"));
    }

    // Declared first and so destroyed last: the environment outlasts both fakes.
    CoreTestEnvironment env;
    FakeSessionHooks hooks;
    FakeViewerHooks viewer;
};

// Receives the posted window messages of one window.
struct MessageReceiver : QObject {
    std::vector<uint32_t> got;
    bool event(QEvent* e) override
    {
        // Only after this check is the cast below valid; other events keep QObject's own handling.
        if (e->type() != platform::AppMessageEvent::eventType())
            return QObject::event(e);
        got.push_back(static_cast<platform::AppMessageEvent*>(e)->message());
        return true;
    }
};
} // namespace

TEST_F(KernelThreads, MessagesReachTheKernelThreadInOrder)
{
    startAll();
    // Code 7 with a program that does not exist: a trace line and message 4108, no crash.
    ASSERT_TRUE(PostKernelMessage(k(), Kernel_PaintFrame));
    ASSERT_TRUE(PostStartPlayer(k(), env.path("backup file.dvr")));
    ASSERT_TRUE(PostKernelMessage(k(), Kernel_Unused3));
    ASSERT_TRUE(PostKernelMessage(k(), 99)); // unknown codes are accepted
    ASSERT_TRUE(PostKernelMessage(k(), Kernel_AlarmSoundStop));
    ASSERT_TRUE(PostKernelMessage(k(), Kernel_PaintFrame, 0, 0));
    ASSERT_TRUE(PostKernelMessage(k(), Kernel_AlarmSoundLoad)); // no sound loader: message 4096
    // The message awaited is the effect of the last post. As codes are handled in order, the
    // earlier ones are done by now and the exact list can be compared.
    ASSERT_TRUE(viewer.waitFor("message:4096"));
    // Kernel_Unused3, 99 and Kernel_AlarmSoundStop add nothing here: seven posts give four viewer
    // calls.
    EXPECT_EQ(viewer.calls(), (std::vector<std::string>{"paint", "message:4108", "paint", "message:4096"}));
    EXPECT_NE(traceLog().find("Playback program could not be started"), std::string::npos);
}

TEST_F(KernelThreads, APosterWaitsWhileTheSlotIsFull)
{
    // The mailbox without its kernel thread: this test takes the messages itself.
    ASSERT_TRUE(k().h_MailboxFull.create(0, 1));
    // Full starts at 0 and free at 1, which is an empty slot. The first post uses up the free
    // count, so later posters block until it is released.
    ASSERT_TRUE(k().h_MailboxFree.create(1, 1));
    ASSERT_TRUE(PostKernelMessage(k(), 2, 11, 12));
    std::atomic<bool> secondPosted{false};
    std::thread second([&] { secondPosted = PostKernelMessage(k(), 7, 21, 22); });
    // A third poster with a stop event gives up when stopped while it waits.
    platform::Event stop(platform::EventReset::Manual, false);
    // The event is manual-reset and stays set, so the third poster gives up even if it reaches its
    // wait only after set() was called.
    std::thread third([&] { EXPECT_FALSE(PostKernelMessage(k(), 3, 0, 0, &stop)); });
    stop.set();
    third.join();
    EXPECT_FALSE(secondPosted); // still waiting: the slot holds the first message
    // A poster may write the fields only once it holds the free count; otherwise 7 and 21 could
    // already have replaced 2 and 11 here.
    EXPECT_EQ(k().dw_MailboxCode, 2u);
    EXPECT_EQ(k().dw_MailboxParam1, 11u);

    // Take the first message as the kernel-message thread does.
    ASSERT_TRUE(k().h_MailboxFull.get()->wait(0));
    k().h_MailboxFree.get()->release();
    // Joining first makes sure the second poster has finished writing the fields that are read
    // below.
    second.join();
    EXPECT_TRUE(secondPosted);
    ASSERT_TRUE(k().h_MailboxFull.get()->wait(0));
    EXPECT_EQ(k().dw_MailboxCode, 7u);
    EXPECT_EQ(k().dw_MailboxParam2, 22u);
}

TEST_F(KernelThreads, LostStreamWithoutReLoginKeepsTheMailboxWorking)
{
    startAll();
    ASSERT_TRUE(PostKernelMessage(k(), Get_Image_TimeOut_Message));
    ASSERT_TRUE(PostKernelMessage(k(), Kernel_PaintFrame)); // must not wait for ever
    ASSERT_TRUE(viewer.waitFor("paint"));
    // An exact match: the paint comes last, so the lost stream was dealt with before the next code
    // was taken.
    EXPECT_EQ(viewer.calls(), (std::vector<std::string>{"button:1=1", "clearSecondaryTexts", "paint"}));
    EXPECT_EQ(hooks.matching("stopRecording"),
              (std::vector<std::string>{"alarm stopRecording", "schedule stopRecording"}));
    EXPECT_TRUE(hooks.waitFor("receive end")); // the session was torn down
    EXPECT_FALSE(k().h_GetJpegImageThread.isStarted());
    EXPECT_TRUE(k().h_Process_KernelMessageThread.isRunning());
    const std::string log = traceLog();
    EXPECT_NE(log.find("case Get_Image_TimeOut_Message\r\n"), std::string::npos);
    EXPECT_NE(log.find("ReLoginThread could not be started\r\n"), std::string::npos);
}

TEST_F(KernelThreads, LostStreamStartsTheReLoginThreadAndTheProcessStopEndsIt)
{
    // Installed before the threads start, so that the loss finds a re-login routine to run; the
    // test above covers the case without one.
    hooks.installReLogin();
    startAll();
    ASSERT_TRUE(PostKernelMessage(k(), Get_Image_TimeOut_Message));
    ASSERT_TRUE(hooks.waitFor("relogin start"));
    // A second loss replaces the running re-login thread.
    ASSERT_TRUE(PostKernelMessage(k(), Get_Image_TimeOut_Message));
    // The count of 2 asks for a second start entry; the first one is already in the log and would
    // satisfy a plain wait.
    ASSERT_TRUE(hooks.waitFor("relogin start", 2));
    // The end between the two starts shows that the old thread was over before its replacement
    // ran.
    EXPECT_EQ(hooks.matching("relogin"), (std::vector<std::string>{"relogin start", "relogin end", "relogin start"}));
    ASSERT_EQ(ExitProcessResource(k()), 1);
    EXPECT_EQ(hooks.matching("relogin").back(), "relogin end");
    EXPECT_FALSE(k().h_ReLoginThread.isStarted());
}

TEST_F(KernelThreads, EndCodeLeavesTheMailboxTaken)
{
    startAll();
    ASSERT_TRUE(PostKernelMessage(k(), Kernel_End));
    ASSERT_TRUE(k().h_Process_KernelMessageThread.waitFinished(20000));
    // Created already set, so the post below returns false at once instead of blocking on the slot
    // that the ended thread never freed.
    platform::Event stop(platform::EventReset::Manual, true);
    EXPECT_FALSE(PostKernelMessage(k(), Kernel_PaintFrame, 0, 0, &stop)); // would wait for ever
    EXPECT_EQ(ExitProcessResource(k()), 1);                               // does not post code 6 into the taken mailbox
}

TEST_F(KernelThreads, PlaybackProgramGetsTheFileAndTheSwitchAsArguments)
{
    const std::string args = env.path("args.txt");
    const std::string player = env.path(kPlaybackProgramName);
    // The script writes one argument per line to a temporary name and then renames it, so once
    // args.txt exists it is complete and the polling loop cannot read half a file.
    CoreTestEnvironment::writeFile(player,
                                   "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + args + ".tmp\"\nmv \""
                                       + args + ".tmp\" \"" + args + "\"\n");
    // The script needs the execute permission to be started as a program.
    std::filesystem::permissions(player, std::filesystem::perms::owner_all);
    startAll();
    // A path with blanks, longer than any fixed command line, reaches the player whole.
    const std::string file = env.path("backup " + std::string(600, 'b') + ".dvr");
    ASSERT_TRUE(PostStartPlayer(k(), file));
    // Polls for up to about 20 seconds (2000 times 10 ms), since the player runs as a separate
    // process.
    for (int i = 0; i < 2000 && !std::filesystem::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Two lines mean two arguments: the blank in the file name did not split it, and none of the
    // 600 letters was cut off.
    EXPECT_EQ(CoreTestEnvironment::readFile(args), file + "\nCONVERT=0\n");
    EXPECT_FALSE(viewer.contains("message:4108"));
}

TEST_F(KernelThreads, LifetimeEndsTheSessionAfterTheGrantedTime)
{
    int argc = 0;
    // Posted events need an application object, and they reach the dialog only while this thread
    // processes events, as the loop below does.
    QCoreApplication app(argc, nullptr);
    MessageReceiver dialog;
    k().h_MainDialogHandle = platform::registerWindow(&dialog);
    startAll();
    // Set before the start event, so that the lifetime thread finds the limit when it begins to
    // count.
    k().i_LifeTime = 1; // one minute: 60 counted steps
    setEvent(k().h_LifeTimeStartEvent);
    ASSERT_TRUE(viewer.waitFor("status:Life time is Up.Application shutdown later"));
    EXPECT_TRUE(hooks.waitFor("receive end")); // the stream was stopped first
    EXPECT_EQ(k().dw_LifeTimeSeconds.load(), 60u);
    for (int i = 0; i < 2000 && dialog.got.empty(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(dialog.got, (std::vector<uint32_t>{WM_LIFETIME_CLOSE}));
    // Withdraws the handle while the receiver, a local object, still exists.
    platform::unregisterWindow(k().h_MainDialogHandle);
}

TEST_F(KernelThreads, LifetimeZeroAndUnlimited)
{
    struct Case {
        int32_t lifetime;
        uint32_t seconds;
        bool expires;
    };
    // With -1 the thread ends without counting or expiring; with 0 it still expires, but only
    // after 2 counted steps.
    for (const Case c : {Case{-1, 0, false}, Case{0, 2, true}}) {
        viewer.clear();
        startAll();
        k().i_LifeTime = c.lifetime;
        setEvent(k().h_LifeTimeStartEvent);
        if (c.expires) {
            ASSERT_TRUE(viewer.waitFor("status:Life time is Up.Application shutdown later"));
        }
        // In both cases the thread ends by itself, so the counter is final when it is read.
        ASSERT_TRUE(k().h_ConnectionThread.waitFinished(20000));
        EXPECT_EQ(k().dw_LifeTimeSeconds.load(), c.seconds) << c.lifetime;
        EXPECT_EQ(viewer.contains("status:Life time is Up.Application shutdown later"), c.expires);
        // Releases the whole round, so that startAll can create the same threads and semaphores
        // again for the next case.
        ExitLoginResource(k());
        ExitProcessResource(k());
        FreeSemaphore(k());
    }
}

TEST_F(KernelThreads, LifetimeThreadEndsWithTheSessionBeforeItsStart)
{
    startAll();
    k().i_LifeTime = 5;
    // The start event was never set, so the thread is still waiting for it; the stop has to end
    // that wait too, and the counter stays at 0.
    ASSERT_EQ(ExitLoginResource(k()), 1); // never started counting: still stops at once
    EXPECT_FALSE(k().h_ConnectionThread.isStarted());
    EXPECT_EQ(k().dw_LifeTimeSeconds.load(), 0u);
}

TEST(WindowMessages, NumbersAreFixed)
{
    EXPECT_EQ(WM_POSTALARMAUDIO, 0x402u);
    EXPECT_EQ(WM_LIFETIME_CLOSE, 0x40Cu);
    EXPECT_EQ(WM_SHOW_STATUS, 0x41Bu);
    EXPECT_EQ(WM_CONNECT_RESULT, 0x42Bu);
    EXPECT_EQ(WM_PLAYER_DETACH, 0x1204u);
    // Looks the name up by offset: WM_USER + 27 is 0x41B, the value checked above. A number
    // without a name, such as WM_USER + 7, gives an empty text.
    EXPECT_EQ(windowMessageName(WM_USER + 27), "WM_SHOW_STATUS");
    EXPECT_EQ(windowMessageName(0x1204), "WM_PLAYER_DETACH");
    EXPECT_TRUE(windowMessageName(WM_USER + 7).empty());
}
