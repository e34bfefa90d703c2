// The main bar's commands and the window's own messages, pressed as an operator
// would, against the device simulator: the request bytes, the settings and button
// pictures on success and failure, snapshot and manual recording files, connect and
// disconnect, full screen, a stalled request while the video keeps painting,
// greyscale frames, and the fold-out button after a re-login.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ViewerTestSupport.h"
#include "controls/VtxButton.h"
#include "core/DeviceRequest.h"
#include "core/KernelThreads.h"
#include "core/ProcessResources.h"
#include "core/SessionHooks.h"
#include "core/Timing.h"
#include "core/WindowMessages.h"
#include "fakes/ChildWatchdog.h"
#include "fakes/DevSim.h"
#include "fakes/FileTraps.h"
#include "fakes/QtTestApp.h"
#include "fakes/RecordDisk.h"
#include "fakes/ScratchFolder.h"
#include "fakes/WindowTicks.h"
#include "guisupport/OffUiCall.h"
#include "media/RecordFormatReader.h"
#include "media/Recording.h"
#include "platform/Messages.h"
#include "viewer/ImageAdjustDialog.h"
#include "viewer/model/CameraControlState.h"
#include "viewer/model/LayoutTable.h"
#include "viewer/model/PanelState.h"

namespace {

using namespace viewertest;
namespace fs = std::filesystem;

std::vector<std::string> filesIn(const fs::path& dir, const std::string& extension)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == extension)
            out.push_back(e.path().string());
    return out;
}

// Waits, without handling the window's events, until the painter has ended a rate
// period and handed its rate text to the window: the text then waits in the window's
// queue. The painter runs on its own thread and hands over without waiting for the
// window; the show thread counts the next frame shown only once the painter has
// finished the one before.
bool ratesHandedIn(core::AppKernel& k)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    const auto waitFor = [&](const std::function<bool()>& done) {
        while (!done()) {
            if (std::chrono::steady_clock::now() > bound)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    const uint32_t periodStart = k.dw_RateStartTick.load();
    if (!waitFor([&] { return k.dw_RateStartTick.load() != periodStart; }))
        return false;
    const uint32_t shown = k.dw_ShownFrames.load();
    return waitFor([&] { return k.dw_ShownFrames.load() > shown; });
}

// Captures the window's message boxes by text.
struct Boxes {
    explicit Boxes(viewer::CBrennixDlg& d)
    {
        d.messageBoxHandler = [this](const QString& text) { texts.push_back(text.toStdString()); };
    }
    std::vector<std::string> texts;
};

// One program run against the simulator: a program folder of the test's own, a
// private folder for its recordings and snapshots, and the simulator.
class ViewerCommands : public ::testing::Test {
protected:
    // Starts the simulator with these arguments (settings written before).
    testfakes::DevSim& device(std::vector<std::string> args)
    {
        sim_.emplace(std::move(args));
        return *sim_;
    }
    // Logs in to the simulator, runs body while the window shows, then closes it.
    void run(const std::function<void(viewer::CBrennixDlg&)>& body)
    {
        runProgram(sim_->port(), [&](viewer::CBrennixDlg& d) {
            body(d);
            d.DestroyWindow();
        });
    }

    ProgramFolder folder;
    testfakes::ScratchFolder out{"corvexa-out"};

private:
    std::optional<testfakes::DevSim> sim_;
};

// Runs in a death test's child (the quit cannot be taken back): 0 when the program's
// quit, made while the device holds the main window's device-information request,
// ended that request at once: the set-up went on while the user-interface thread
// was free to take the quit, not after the request's 15 s time-out had blocked it.
int quitWhileTheSetUpWaits()
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "412E", "--fps", "25"});
    if (!sim.ok())
        return 2;
    bool quitInTheSetUp = false;
    bool quitBeforeShown = false;
    QTimer quit;
    size_t before = 0;
    runProgram(
        sim.port(),
        [&](viewer::CBrennixDlg& d) {
            quitBeforeShown = quitInTheSetUp;
            d.DestroyWindow();
        },
        [&](core::AppKernel&) {
            // Logged in: the window's set-up asks next, and gets no answer.
            before = sim.requests("/Getdeviceinfo.cgi").size();
            sim.setFault("stall-reply", "/Getdeviceinfo.cgi", 1, {{"ms", "0"}});
            QObject::connect(&quit, &QTimer::timeout, [&] {
                if (sim.requests("/Getdeviceinfo.cgi").size() <= before)
                    return;
                quit.stop();
                quitInTheSetUp = true;
                controls::quitOffUiCalls();
            });
            quit.start(10);
        });
    if (!quitBeforeShown) {
        std::fprintf(stderr, "the set-up's request held the user-interface thread until its time-out\n");
        return 3;
    }
    return 0;
}

TEST(ViewerSetUpDeathTest, TheQuitEndsASetUpWhoseDeviceNeverAnswers)
{
    EXPECT_EXIT(std::_Exit(quitWhileTheSetUpWaits()), ::testing::ExitedWithCode(0), "");
}

// DISCONNECT's waits for other threads, each of which the quit must end: for the
// receive thread's reply to its stop request, for the end of a rebuild still under
// way, and for the tear-down's reply.
enum class DisconnectWait { ReceiveStopReply, LateRebuild, TearDownReply };

// Runs in a death test's child: 0 when the program's quit ends DISCONNECT's wait at
// once. Nothing answers the wait here (no receive thread is left to reply, as when
// the stream has just dropped and the thread has ended without replying; the
// rebuild and tear-down threads are stopped), and the time-outs are stretched to
// hours.
int quitWhileDisconnectWaits(DisconnectWait wait)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "412E", "--fps", "25"});
    if (!sim.ok())
        return 2;
    int result = 3;
    runProgram(sim.port(), [&](viewer::CBrennixDlg& d) {
        core::AppKernel& k = d.kernel();
        if (waitUntil([&] { return framesShown(d); })) {
            clickControl(d, viewer::kIdConnect); // DISCONNECT: the stream and its session end
            // The flags as a receive thread leaves them when its stream drops: the
            // stream counts as flowing, and nothing answers a stop request.
            k.dw_ReceiveStarted = 1;
            k.dw_StreamActive = 1;
            // When DISCONNECT has come to the wait, and whether what it waits for is
            // still unanswered once DISCONNECT has gone on.
            std::function<bool()> waiting, unanswered;
            const auto stopRequest = k.h_NotifyGetJPEGImageThreadResetEvent.get();
            const auto tearDownRequest = k.h_Process_Notify_TerminateEvent.get();
            switch (wait) {
            case DisconnectWait::ReceiveStopReply:
                waiting = [stopRequest] { return stopRequest->isSet(); };
                unanswered = [] { return true; }; // no receive thread exists
                break;
            case DisconnectWait::LateRebuild:
                // A rebuild asked for that never ends: its thread is stopped.
                k.dw_StreamActive = 0;
                k.h_Process_Init_Thread.stop(core::stopwait::kRebuild);
                core::AskSessionRebuild(k);
                waiting = [] { return controls::offUiWaitInProgress(); };
                unanswered = [&k] {
                    std::lock_guard lock(k.m_SessionStart.mutex);
                    return k.m_SessionStart.rebuildsRun < k.m_SessionStart.rebuildsAsked;
                };
                break;
            case DisconnectWait::TearDownReply:
                // The receive thread's reply is there; nobody answers the tear-down.
                k.h_Process_Terminate_Thread.stop(core::stopwait::kTearDown);
                core::setEvent(k.h_FeedBackForNotifyResetEvent);
                waiting = [tearDownRequest] { return tearDownRequest->isSet(); };
                unanswered = [tearDownRequest] { return tearDownRequest->isSet(); };
                break;
            }
            core::timing::setTimeOutScale(720.0);
            QTimer quit;
            QObject::connect(&quit, &QTimer::timeout, [&] {
                if (!waiting())
                    return; // DISCONNECT has not come to the wait yet
                quit.stop();
                controls::quitOffUiCalls();
            });
            quit.start(5);
            {
                testfakes::ChildWatchdog watchdog("DISCONNECT after the quit");
                clickControl(d, viewer::kIdConnect);
            }
            core::timing::setTimeOutScale(1.0);
            result = d.statusText() == QStringLiteral("DISCONNECT!!") && k.dw_ReceiveStarted.load() == 0
                    && core::ProgramQuit().isCancelled() && unanswered()
                ? 0
                : 4;
        }
        d.DestroyWindow();
    });
    return result;
}

class ViewerDisconnectDeathTest : public ::testing::TestWithParam<DisconnectWait> {};

TEST_P(ViewerDisconnectDeathTest, TheQuitEndsTheWaitForAThreadThatNeverAnswers)
{
    EXPECT_EXIT(std::_Exit(quitWhileDisconnectWaits(GetParam())), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Waits, ViewerDisconnectDeathTest,
                         ::testing::Values(DisconnectWait::ReceiveStopReply, DisconnectWait::LateRebuild,
                                           DisconnectWait::TearDownReply),
                         [](const auto& paramInfo) {
                             switch (paramInfo.param) {
                             case DisconnectWait::ReceiveStopReply: return std::string("ReceiveStopReply");
                             case DisconnectWait::LateRebuild: return std::string("LateRebuild");
                             case DisconnectWait::TearDownReply: break;
                             }
                             return std::string("TearDownReply");
                         });

TEST_F(ViewerCommands, ResolutionAndQualitySendTheirStepsAndRestoreOnFailure)
{
    folder.settings("Image Resolution=0\nImage Quility=0\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        core::AppKernel& k = d.kernel();
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));

        // RES toggles 0 -> 1 -> 0, Cookie first.
        for (int expected : {1, 0}) {
            clickControl(d, viewer::kIdResolution);
            const auto sent = sim.requests("/Setresolution.cgi");
            ASSERT_FALSE(sent.empty());
            ASSERT_EQ(sent.back().params.size(), 2u);
            EXPECT_EQ(sent.back().params[0].first, "Cookie");
            EXPECT_EQ(sent.back().params[1], (std::pair<std::string, std::string>("RES", std::to_string(expected))));
            EXPECT_EQ(k.m_Settings.m_dwImageResolution.load(), uint32_t(expected));
            EXPECT_EQ(d.control(viewer::kIdResolution)->core().currentImage(), expected);
        }
        // From 2 nothing is sent; the button only shows the setting again.
        k.m_Settings.m_dwImageResolution = 2;
        const size_t before = sim.requests("/Setresolution.cgi").size();
        clickControl(d, viewer::kIdResolution);
        EXPECT_EQ(sim.requests("/Setresolution.cgi").size(), before);
        EXPECT_EQ(k.m_Settings.m_dwImageResolution.load(), 2u);
        k.m_Settings.m_dwImageResolution = 0;

        // QUA steps 1, 2, 0.
        for (int expected : {1, 2, 0}) {
            clickControl(d, viewer::kIdQuality);
            const auto sent = sim.requests("/Setquality.cgi");
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back().param("QUA"), std::optional<std::string>(std::to_string(expected)));
            EXPECT_EQ(k.m_Settings.m_bImageQuality.load(), expected);
            EXPECT_EQ(d.control(viewer::kIdQuality)->core().currentImage(), expected);
        }

        // A 500 reply: the old setting and picture come back with the command's box.
        ASSERT_GE(sim.setFault("status", "/Setresolution.cgi", 1, {{"code", "500"}}), 0);
        clickControl(d, viewer::kIdResolution);
        EXPECT_EQ(k.m_Settings.m_dwImageResolution.load(), 0u);
        EXPECT_EQ(d.control(viewer::kIdResolution)->core().currentImage(), 0);
        ASSERT_GE(sim.setFault("status", "/Setquality.cgi", 1, {{"code", "500"}}), 0);
        clickControl(d, viewer::kIdQuality);
        EXPECT_EQ(k.m_Settings.m_bImageQuality.load(), 0);
        EXPECT_EQ(d.control(viewer::kIdQuality)->core().currentImage(), 0);
        EXPECT_EQ(boxes.texts,
                  (std::vector<std::string>{"Send the change resolution command is failed",
                                            "change image quality is failed !!"}));
    });
}

TEST_F(ViewerCommands, AnEmptyCookiePutsTheSettingFirst)
{
    folder.settings("Image Resolution=1\nImage Quility=1\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25", "--session-id", ""});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        clickControl(d, viewer::kIdResolution);
        clickControl(d, viewer::kIdQuality);
        const auto res = sim.requests("/Setresolution.cgi");
        const auto qua = sim.requests("/Setquality.cgi");
        ASSERT_EQ(res.size(), 1u);
        ASSERT_EQ(qua.size(), 1u);
        EXPECT_EQ(res[0].target, "/Setresolution.cgi?RES=0");
        EXPECT_EQ(qua[0].target, "/Setquality.cgi?QUA=2");
    });
}

TEST_F(ViewerCommands, TwoSnapshotPressesBeforeAFrameSaveOnePicture)
{
    folder.settings("Snapshot Path=" + out.path() + "\n");
    testfakes::DevSim& sim = device({"--model", "467E", "--fps", "25", "--multich", "1"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        // Both presses run before the GUI thread lets the next frame in.
        d.control(viewer::kIdSnapshot)->click();
        d.control(viewer::kIdSnapshot)->click();
        EXPECT_TRUE(waitUntil([&] { return d.kernel().dw_SnapshotRequest.load() == 0; }));
        // Written on the snapshot writer's thread: the picture is there once it is done.
        EXPECT_TRUE(waitUntil([&] { return !filesIn(out.path(), ".jpg").empty(); }));
        const uint64_t painted = d.framesPainted();
        EXPECT_TRUE(waitUntil([&] { return d.framesPainted() >= painted + 5; }));
        EXPECT_EQ(filesIn(out.path(), ".jpg").size(), 1u);
        EXPECT_TRUE(boxes.texts.empty());
    });
}

// A snapshot that cannot be written (its folder is not there) is told in a box with
// the reason on a second line, though it is written off the painting thread.
TEST_F(ViewerCommands, ASnapshotThatCannotBeWrittenIsToldWithItsReason)
{
    folder.settings("Snapshot Path=" + out.path() + "/gone/deeper\n");
    testfakes::DevSim& sim = device({"--model", "467E", "--fps", "25", "--multich", "1"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        d.control(viewer::kIdSnapshot)->click();
        EXPECT_TRUE(waitUntil([&] { return !boxes.texts.empty(); }));
        EXPECT_EQ(boxes.texts,
                  std::vector<std::string>{"Snapshot is failed,please check snapshot path is valid.\n"
                                           "No such file or directory"});
    });
}

TEST_F(ViewerCommands, RecordOnOffDisconnectAndConnectAgain)
{
    folder.settings("Record Path=" + out.path() + "\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        core::AppKernel& k = d.kernel();
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        CVtxButton* record = d.control(viewer::kIdRecord);
        EXPECT_EQ(record->toolTip(), QStringLiteral("RECORD"));

        // On, some frames, off: one recording file.
        clickControl(d, viewer::kIdRecord);
        EXPECT_TRUE(k.m_Recorders->m_UserRecord.isRecording());
        EXPECT_EQ(record->toolTip(), QStringLiteral("RECORDING"));
        EXPECT_EQ(record->core().currentImage(), 1);
        uint64_t painted = d.framesPainted();
        EXPECT_TRUE(waitUntil([&] { return d.framesPainted() >= painted + 10; }));
        clickControl(d, viewer::kIdRecord);
        EXPECT_EQ(record->toolTip(), QStringLiteral("RECORD"));
        EXPECT_EQ(record->core().currentImage(), 0);
        EXPECT_TRUE(k.m_Recorders->m_UserRecord.waitIdle(10000));
        const auto first = filesIn(out.path(), ".kdx");
        ASSERT_EQ(first.size(), 1u);
        // Whole: every frame walked, the index holds one entry a frame.
        const auto whole = [](const std::string& path) {
            const recordtest::KdxFile f = recordtest::readKdx(path);
            EXPECT_TRUE(f.error.empty()) << path << ": " << f.error;
            EXPECT_GE(f.frames.size(), 5u) << path;
            EXPECT_EQ(f.index.size(), f.frames.size()) << path;
            EXPECT_EQ(f.frameCount, f.frames.size()) << path;
        };
        whole(first[0]);

        // Recording again, then DISCONNECT: the stream stops, the recording waits.
        clickControl(d, viewer::kIdRecord);
        painted = d.framesPainted();
        EXPECT_TRUE(waitUntil([&] { return d.framesPainted() >= painted + 10; }));
        // The painter hands in its rates while the window's thread has yet to take
        // the press: they come in while the stream is being stopped, or behind it.
        ASSERT_TRUE(ratesHandedIn(k));
        clickControl(d, viewer::kIdConnect);
        EXPECT_EQ(d.statusText().toStdString(), "DISCONNECT!!");
        // Also once the rates of the last frames painted during the stop have come in.
        QCoreApplication::processEvents();
        EXPECT_EQ(d.statusText().toStdString(), "DISCONNECT!!");
        EXPECT_EQ(d.control(viewer::kIdConnect)->core().currentImage(), 1);
        EXPECT_EQ(k.dw_ReceiveStarted.load(), 0u);

        // CONNECT brings the video back; the recording goes on and, stopped, is whole.
        const size_t logins = sim.requests("/Login.cgi").size();
        clickControl(d, viewer::kIdConnect);
        EXPECT_EQ(d.statusText(), QStringLiteral("CONNECT!!"));
        EXPECT_EQ(d.control(viewer::kIdConnect)->core().currentImage(), 0);
        EXPECT_TRUE(waitUntil([&] { return sim.requests("/Login.cgi").size() > logins; }));
        painted = d.framesPainted();
        EXPECT_TRUE(waitUntil([&] { return d.framesPainted() >= painted + 10; }, 30000));
        clickControl(d, viewer::kIdRecord);
        EXPECT_TRUE(k.m_Recorders->m_UserRecord.waitIdle(10000));
        const auto both = filesIn(out.path(), ".kdx");
        ASSERT_EQ(both.size(), 2u);
        for (const std::string& path : both)
            whole(path);
        EXPECT_TRUE(boxes.texts.empty()) << ::testing::PrintToString(boxes.texts);
    });
}

// A record folder that cannot take the file: the box says so and why, and the
// button stays at RECORD. (The start-up makes one missing folder level.)
TEST_F(ViewerCommands, RecordIntoAMissingFolderSaysWhy)
{
    folder.settings("Record Path=" + out.path() + "/missing/deeper\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        clickControl(d, viewer::kIdRecord);
        EXPECT_EQ(boxes.texts,
                  std::vector<std::string>{"Create record file is failed.Check your directory is correct "
                                           "or not\nNo such file or directory"});
        EXPECT_FALSE(d.kernel().m_Recorders->m_UserRecord.isRecording());
        EXPECT_EQ(d.control(viewer::kIdRecord)->core().currentImage(), 0);
        EXPECT_TRUE(filesIn(out.path(), ".kdx").empty());
    });
}

// The disk fills up during a manual recording (a file-size limit that the growing
// file runs into, lifted once the recorder has ended): the recorder ends the
// recording by itself and says why, and the record button goes back to RECORD
// without a press. A press made while the button still shows RECORDING, before
// the word of the end has reached it, stops nothing and starts nothing: it only
// puts the button right. Each recording's failure is told in a box of its own.
TEST_F(ViewerCommands, RecordButtonFollowsARecordingThatEndsByItself)
{
    folder.settings("Record Path=" + out.path() + "\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        media::CUserRecord& recorder = d.kernel().m_Recorders->m_UserRecord;
        CVtxButton* record = d.control(viewer::kIdRecord);
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        for (const bool pressBeforeTheWord : {false, true}) {
            SCOPED_TRACE(pressBeforeTheWord ? "press before the word" : "no press");
            clickControl(d, viewer::kIdRecord);
            ASSERT_TRUE(recorder.isRecording());
            ASSERT_EQ(record->core().currentImage(), 1);
            {
                testfakes::FileSizeLimit full(512 * 1024);
                // Waits on this thread, which therefore takes no word from the recorder.
                ASSERT_TRUE(recorder.waitIdle(20000));
            }
            if (pressBeforeTheWord) {
                EXPECT_EQ(record->core().currentImage(), 1);
                clickControl(d, viewer::kIdRecord);
                EXPECT_FALSE(recorder.isRecording()) << "the press started a new recording";
                EXPECT_EQ(record->core().currentImage(), 0);
            }
            EXPECT_TRUE(waitUntil([&] { return boxes.texts.size() == (pressBeforeTheWord ? 2u : 1u); }));
            EXPECT_TRUE(waitUntil([&] { return record->core().currentImage() == 0; }));
            EXPECT_EQ(record->toolTip(), QStringLiteral("RECORD"));
            EXPECT_FALSE(recorder.isRecording());
        }
        EXPECT_EQ(boxes.texts, std::vector<std::string>(2, "Write record file is failed\nFile too large"));
        const auto files = filesIn(out.path(), ".kdx");
        ASSERT_EQ(files.size(), 2u);
        for (const std::string& path : files) {
            const recordtest::KdxFile f = recordtest::readKdx(path);
            EXPECT_TRUE(f.error.empty()) << path << ": " << f.error;
            EXPECT_FALSE(f.frames.empty()) << path;
            EXPECT_EQ(f.index.size(), f.frames.size()) << path;
        }
    });
}

// RECORD pressed to start while the disk holds the new file's first write, its header
// (a stuck USB stick): the window goes on handling its events while the create waits,
// and once the disk answers the button shows RECORDING and the recording runs into a
// file that its stop finishes whole.
TEST_F(ViewerCommands, RecordStartKeepsTheWindowRunningWhileTheDiskHoldsTheCreate)
{
    folder.settings("Record Path=" + out.path() + "\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        media::CUserRecord& recorder = d.kernel().m_Recorders->m_UserRecord;
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        const auto kdx = testfakes::RecordDisk::nameContains(".kdx");
        testfakes::RecordDisk disk;
        disk.hold(kdx, std::chrono::seconds(8));
        // The disk answers half a second after the create reached it.
        std::thread disksAnswer([&disk] {
            if (disk.waitHeld())
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            disk.release();
        });

        testfakes::WindowTicks ticks;
        clickControl(d, viewer::kIdRecord);
        const int ticked = ticks.stop();
        disksAnswer.join();
        EXPECT_GT(ticked, 0) << "the window handled no event while the create waited";
        ASSERT_TRUE(recorder.isRecording());
        EXPECT_EQ(d.control(viewer::kIdRecord)->core().currentImage(), 1);

        ASSERT_TRUE(waitUntil([&] { return disk.writes(kdx) >= 4; }));
        clickControl(d, viewer::kIdRecord);
        ASSERT_TRUE(recorder.waitIdle(10000));
        const auto files = filesIn(out.path(), ".kdx");
        ASSERT_EQ(files.size(), 1u);
        const recordtest::KdxFile f = recordtest::readKdx(files[0]);
        EXPECT_TRUE(f.error.empty()) << f.error;
        EXPECT_FALSE(f.frames.empty());
        EXPECT_EQ(f.index.size(), f.frames.size());
    });
}

// RECORD pressed to stop while the disk holds the recorder's frame write (a stuck USB
// stick): the window goes on handling its events (a timer fires) while the stop waits,
// the button shows RECORD, and once the disk answers the file is finished whole.
TEST_F(ViewerCommands, RecordStopKeepsTheWindowRunningWhileTheDiskHoldsAWrite)
{
    folder.settings("Record Path=" + out.path() + "\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        media::CUserRecord& recorder = d.kernel().m_Recorders->m_UserRecord;
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        clickControl(d, viewer::kIdRecord);
        ASSERT_TRUE(recorder.isRecording());
        testfakes::RecordDisk disk;
        disk.hold(testfakes::RecordDisk::nameContains(".kdx"), std::chrono::seconds(8));
        ASSERT_TRUE(disk.waitHeld());

        testfakes::WindowTicks ticks;
        clickControl(d, viewer::kIdRecord);
        EXPECT_GT(ticks.stop(), 0) << "the window handled no event while the stop waited";
        EXPECT_EQ(d.control(viewer::kIdRecord)->core().currentImage(), 0);

        disk.release();
        ASSERT_TRUE(recorder.waitIdle(10000));
        const auto files = filesIn(out.path(), ".kdx");
        ASSERT_EQ(files.size(), 1u);
        const recordtest::KdxFile f = recordtest::readKdx(files[0]);
        EXPECT_TRUE(f.error.empty()) << f.error;
        EXPECT_FALSE(f.frames.empty());
        EXPECT_EQ(f.index.size(), f.frames.size());
    });
}

// After a DISCONNECT: CONNECT brings the video back, and so does the re-login after a
// lost stream (the thread that rebuilds sessions is still there to serve it).
void expectConnectAndALostStreamBringTheVideoBack(viewer::CBrennixDlg& d, testfakes::DevSim& sim)
{
    clickControl(d, viewer::kIdConnect);
    uint64_t painted = d.framesPainted();
    EXPECT_TRUE(waitUntil([&] { return d.framesPainted() >= painted + 3; }, 30000));
    ASSERT_GE(sim.setFault("frame-close", {}, 1, {{"keep", "10"}}), 0);
    const size_t logins = sim.requests("/Login.cgi").size();
    EXPECT_TRUE(waitUntil([&] { return sim.requests("/Login.cgi").size() > logins; }, 30000));
    painted = d.framesPainted();
    EXPECT_TRUE(waitUntil([&] { return d.framesPainted() >= painted + 3; }, 30000));
}

// DISCONNECT after CONNECT has rebuilt the session but before it started the stream
// (the re-login waits 2 s between the two): the session is torn down all the same.
// Left standing, its stream could start behind the DISCONNECT, and the next
// CONNECT's rebuild would fail on its threads and end the thread that rebuilds
// sessions, so that the video never came back after a later lost stream.
TEST_F(ViewerCommands, DisconnectBeforeTheRebuiltSessionStartsTearsItDown)
{
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        core::AppKernel& k = d.kernel();
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        clickControl(d, viewer::kIdConnect); // DISCONNECT
        ASSERT_FALSE(core::SessionBuilt(k));

        const size_t videoRequests = sim.requests("/Getvideo.cgi").size();
        clickControl(d, viewer::kIdConnect); // CONNECT
        ASSERT_TRUE(waitUntil([&] { return core::SessionBuilt(k); }, 30000));
        ASSERT_EQ(sim.requests("/Getvideo.cgi").size(), videoRequests) << "the stream started already";
        clickControl(d, viewer::kIdConnect); // DISCONNECT within the 2 s before the start
        EXPECT_EQ(d.statusText(), QStringLiteral("DISCONNECT!!"));
        EXPECT_FALSE(core::SessionBuilt(k));

        expectConnectAndALostStreamBringTheVideoBack(d, sim);
    });
}

// DISCONNECT while the rebuild that CONNECT's re-login asked for is still making the
// session: here the rebuild is held at its first step until the DISCONNECT has
// stopped the re-login. At that moment the re-login still waits for the rebuild, or
// it has given up waiting (after 5 s), asked for the start of a session that does
// not exist yet and ended. Either way the session the rebuild makes is torn down:
// left standing, its threads would wait for a start that went with the re-login,
// and the next rebuild would fail on them and end the thread that rebuilds
// sessions, so that the video never came back after a later lost stream.
enum class ReLoginAtDisconnect { WaitingForTheRebuild, Ended };

class DisconnectDuringALateRebuild : public ViewerCommands,
                                     public ::testing::WithParamInterface<ReLoginAtDisconnect> {};

TEST_P(DisconnectDuringALateRebuild, LeavesNoSessionStanding)
{
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        core::AppKernel& k = d.kernel();
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        clickControl(d, viewer::kIdConnect); // DISCONNECT
        ASSERT_FALSE(core::SessionBuilt(k));

        // The next rebuild waits at its first step (the alarm recorder's objects)
        // until the re-login thread has been stopped and its slot emptied.
        std::function<bool()>& create = core::sessionHooks().alarmRecorder.createResource;
        struct Restore {
            std::function<bool()>& hook;
            std::function<bool()> original;
            ~Restore() { hook = original; }
        } restore{create, create};
        auto held = std::make_shared<std::atomic<bool>>(false);
        create = [&k, original = restore.original, held] {
            if (!held->exchange(true))
                for (int i = 0; i < 12000 && k.h_ReLoginThread.isStarted(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return original ? original() : true;
        };
        clickControl(d, viewer::kIdConnect); // CONNECT
        ASSERT_TRUE(waitUntil([&] { return held->load(); }, 30000));
        if (GetParam() == ReLoginAtDisconnect::Ended) {
            ASSERT_TRUE(waitUntil([&] { return k.h_ReLoginThread.waitFinished(0); }, 30000));
        }
        clickControl(d, viewer::kIdConnect); // DISCONNECT
        EXPECT_EQ(d.statusText(), QStringLiteral("DISCONNECT!!"));
        // Once the rebuild has made its session, that session is gone again. The
        // rebuild's reply event tells nothing here: it resets when taken, and the
        // re-login, woken by its stop, may take it on its way out.
        ASSERT_TRUE(core::WaitForSessionRebuilds(k, 30000)) << "the rebuild did not end";
        EXPECT_FALSE(core::SessionBuilt(k));
        EXPECT_FALSE(k.h_GetJpegImageThread.isStarted());
        EXPECT_TRUE(k.h_Process_Init_Thread.isRunning());

        expectConnectAndALostStreamBringTheVideoBack(d, sim);
    });
}

INSTANTIATE_TEST_SUITE_P(ReLogin, DisconnectDuringALateRebuild,
                         ::testing::Values(ReLoginAtDisconnect::WaitingForTheRebuild, ReLoginAtDisconnect::Ended),
                         [](const auto& paramInfo) {
                             return paramInfo.param == ReLoginAtDisconnect::Ended ? std::string("ReLoginEnded")
                                                                                  : std::string("ReLoginWaiting");
                         });

TEST_F(ViewerCommands, CommandsNeedTheVideo)
{
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        // The device holds its next frame first: the receive thread marks the video
        // running again at every frame, so a frame between the mark's clearing and a
        // command would open the image-adjust window instead of the message.
        ASSERT_GE(sim.setFault("frame-stall", {}, 1, {{"after", std::to_string(sim.stateValue("frames_sent") + 1)}}),
                  0);
        ASSERT_TRUE(waitUntil([&] { return sim.stateValue("faults_pending") == 0; }, 30000));
        const uint64_t sent = uint64_t(sim.stateValue("frames_sent"));
        ASSERT_TRUE(waitUntil([&] { return d.kernel().dw_ShownFrames.load() == sent; }, 30000));
        d.kernel().dw_VideoRunning = 0;
        for (int id : {viewer::kIdSnapshot, viewer::kIdRecord, viewer::kIdImageAdjust})
            d.commands().dispatchCommand(id);
        EXPECT_EQ(boxes.texts, std::vector<std::string>(3, "You should connect the video server first"));
        EXPECT_EQ(d.kernel().dw_SnapshotRequest.load(), 0u);
        EXPECT_TRUE(sim.requests("/GetColor.cgi").empty());
        d.kernel().dw_VideoRunning = 1;
    });
}

TEST_F(ViewerCommands, ImageAdjustShowsTheDeviceValuesAndApplies)
{
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_TRUE(sim.setReply("/GetColor.cgi", 200, "BRI=0;CON=128;HUE=200;"));
    run([&](viewer::CBrennixDlg& d) {
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        bool seen = false;
        onModal<viewer::ImageAdjustDialog>([&](viewer::ImageAdjustDialog& shownDialog) {
            viewer::ImageAdjustDialog* dialog = &shownDialog;
            seen = true;
            EXPECT_EQ(dialog->size(), QSize(304, 196));
            EXPECT_EQ(dialog->shown(), (viewer::ColourValues{128, 128, 72}));
            EXPECT_EQ(dialog->edit(2)->text(), QStringLiteral("72"));
            EXPECT_EQ(dialog->slider(0)->value(), 128);
            // Apply unchanged: the device's own numbers go back, Cookie first.
            dialog->applyButton()->click();
            // Typing 300 shows 255; the apply sends the converted value.
            dialog->edit(0)->setText(QString());
            dialog->edit(0)->insert(QStringLiteral("300"));
            EXPECT_EQ(dialog->edit(0)->text(), QStringLiteral("255"));
            EXPECT_EQ(dialog->slider(0)->value(), 255);
            dialog->applyButton()->click();
            dialog->closeButton()->click();
        });
        clickControl(d, viewer::kIdImageAdjust);
        EXPECT_TRUE(seen);
        const auto sent = sim.requests("/SetColor.cgi");
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].params[0].first, "Cookie");
        EXPECT_EQ(sent[0].params[1], (std::pair<std::string, std::string>("CON", "128")));
        EXPECT_EQ(sent[0].params[2], (std::pair<std::string, std::string>("BRI", "0")));
        EXPECT_EQ(sent[0].params[3], (std::pair<std::string, std::string>("HUE", "200")));
        EXPECT_EQ(sent[1].param("BRI"), std::optional<std::string>("127"));
    });
}

// "/GetColor.cgi" refused, never answered, or answered without the three values: the
// operator is told which, and no dialog opens with values the device never gave
// (its Apply would send them back).
TEST_F(ViewerCommands, ImageAdjustOpensOnlyOnTheDeviceValues)
{
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        int opened = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog = dynamic_cast<viewer::ImageAdjustDialog*>(QApplication::activeModalWidget())) {
                ++opened;
                dialog->reject();
            }
        });
        closer.start(10);
        const std::string unread = "Get config Error!! Please Try again!!";
        const struct {
            const char* name;
            std::function<void()> arm;
            std::string told;
        } answers[] = {
            {"status 500",
             [&] {
                 ASSERT_GE(sim.setFault("status", "/GetColor.cgi", 1, {{"code", "500"}}), 0);
             },
             "Send command to device is failed !!"},
            {"connection closed", [&] { ASSERT_GE(sim.setFault("refuse", "/GetColor.cgi"), 0); },
             "Send command timeout"},
            {"empty body", [&] { ASSERT_TRUE(sim.setReply("/GetColor.cgi", 200, "")); }, unread},
            {"no hue", [&] { ASSERT_TRUE(sim.setReply("/GetColor.cgi", 200, "BRI=0;CON=128;")); }, unread},
            {"no number", [&] { ASSERT_TRUE(sim.setReply("/GetColor.cgi", 200, "BRI=;CON=128;HUE=200;")); }, unread},
        };
        for (const auto& answer : answers) {
            SCOPED_TRACE(answer.name);
            boxes.texts.clear();
            ASSERT_NO_FATAL_FAILURE(answer.arm());
            clickControl(d, viewer::kIdImageAdjust);
            EXPECT_EQ(boxes.texts, std::vector<std::string>{answer.told});
            EXPECT_EQ(opened, 0);
        }
        ASSERT_TRUE(sim.clearReply("/GetColor.cgi"));
        clickControl(d, viewer::kIdImageAdjust);
        EXPECT_TRUE(waitUntil([&] { return opened == 1; }));
        EXPECT_TRUE(sim.requests("/SetColor.cgi").empty());
    });
}

TEST_F(ViewerCommands, FullScreenRequestedThenEscBeforeAFrame)
{
    // A 412E with two cameras on its RS-485 line.
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25", "--masters", "1:0,2:0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        const viewer::LayoutView row(d.kernel().LayoutMode.load());
        // Requested and left in one go: no frame reached the window in between.
        clickControl(d, viewer::kIdTitleFullScreen);
        EXPECT_TRUE(d.fullScreen());
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d, &esc);
        EXPECT_FALSE(d.fullScreen());
        // Frames go on in the window: the normal window, centred, with its buttons.
        const uint64_t painted = d.framesPainted();
        EXPECT_TRUE(waitUntil([&] { return d.framesPainted() >= painted + 5; }));
        EXPECT_FALSE(d.fullScreen());
        EXPECT_EQ(d.size(), QSize(row.windowCollapsed().width(), row.windowCollapsed().height()));
        EXPECT_EQ(d.pos(), QPoint((d.workArea().width() - d.width()) >> 1, (d.workArea().height() - d.height()) >> 1));
        EXPECT_LT(d.currentFrame().width(), d.workArea().width());
        for (int id : {8200, 8201, 8202})
            EXPECT_TRUE(d.control(id)->isVisible()) << id;
        // A camera target has the compact camera window: both fold buttons hidden.
        EXPECT_FALSE(d.control(viewer::kIdFoldOut)->isVisible());
        EXPECT_FALSE(d.control(viewer::kIdFoldIn)->isVisible());

        // The fit-screen command switches on and off the same way.
        d.commands().dispatchCommand(viewer::kIdFitScreen);
        EXPECT_TRUE(waitUntil([&] { return d.currentFrame().width() == d.workArea().width(); }));
        EXPECT_FALSE(d.control(8202)->isVisible());
        d.commands().dispatchCommand(viewer::kIdFitScreen);
        EXPECT_FALSE(d.fullScreen());
        EXPECT_TRUE(d.control(8202)->isVisible());
        EXPECT_EQ(d.size(), QSize(row.windowCollapsed().width(), row.windowCollapsed().height()));
    });
}

// A device port of the test's own: it holds its answer to the first request it
// gets until the test releases it, then answers 200 with an empty body, and answers
// every later request at once.
class HeldReply {
public:
    HeldReply()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listen_, 8) == 0
            && ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~HeldReply()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }
    // The first request has come and waits for its answer.
    bool holding() const
    {
        std::lock_guard lock(mutex_);
        return !requestLines_.empty() && !released_;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    std::vector<std::string> requestLines() const
    {
        std::lock_guard lock(mutex_);
        return requestLines_;
    }

private:
    void run()
    {
        for (;;) {
            const int peer = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                return;
            // The request header (the commands send no body).
            std::string request;
            char buffer[2048];
            const timeval patience{10, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            std::unique_lock lock(mutex_);
            requestLines_.push_back(request.substr(0, request.find("\r\n")));
            changed_.wait(lock, [this] { return released_ || stop_; });
            lock.unlock();
            static const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(peer);
        }
    }

    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool stop_ = false;
    std::vector<std::string> requestLines_;
};

// A command whose reply the device holds back keeps the video painting while it
// waits. Counted in frames, not against the clock: the reply is held until the
// window has painted ten more frames, so the command ends with its result only when
// the window painted while it waited. A window that waited for the reply itself
// would paint nothing until the request's own 15 s time-out ended it without one.
TEST_F(ViewerCommands, AStalledRequestKeepsTheVideoPainting)
{
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        core::AppKernel& k = d.kernel();
        // The command's request goes to the held port; the stream stays on the simulator.
        HeldReply held;
        ASSERT_NE(held.port(), 0);
        k.m_Settings.m_wWebPort = held.port();
        std::optional<uint64_t> paintedBefore;
        uint64_t paintedWhileHeld = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (!held.holding())
                return;
            if (!paintedBefore)
                paintedBefore = d.framesPainted();
            paintedWhileHeld = d.framesPainted() - *paintedBefore;
            if (paintedWhileHeld >= 10)
                held.release();
        });
        sampler.start(10);
        const uint8_t before = k.m_Settings.m_bImageQuality.load();
        clickControl(d, viewer::kIdQuality); // returns when the reply came
        sampler.stop();
        k.m_Settings.m_wWebPort = sim.port();
        EXPECT_GE(paintedWhileHeld, 10u) << "frames painted while the reply was held";
        // The result arrived after the wait.
        EXPECT_EQ(k.m_Settings.m_bImageQuality.load(), before >= 2 ? 0 : before + 1);
        const std::vector<std::string> lines = held.requestLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("GET /Setquality.cgi?", 0), 0u) << lines[0];
    });
}

// A stream of colour frames with every fifth one grey: the window paints the grey
// frames too, and each one counts for the frame-rate text. Counted in frames: once
// the device stops sending, every frame it sent has been shown (the rate text's
// count), grey or not.
TEST_F(ViewerCommands, GreyFramesOfAMixedStreamAreAllPainted)
{
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25", "--grey", "5"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        core::AppKernel& k = d.kernel();
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        // A grey frame on the window: every sampled pixel has r = g = b. The frames
        // sent from here on are grey; once the pipeline has shown a few of them, the
        // next picture the window takes is one.
        ASSERT_TRUE(sim.set("grey", "1"));
        const long long colourSent = sim.stateValue("frames_sent");
        ASSERT_GE(colourSent, 0);
        ASSERT_TRUE(waitUntil([&] { return k.dw_ShownFrames.load() >= uint64_t(colourSent) + 3; }));
        const uint64_t painted = d.framesPainted();
        ASSERT_TRUE(waitUntil([&] { return d.framesPainted() > painted; }));
        const QImage frame = d.currentFrame();
        for (int i = 1; i < 8; ++i) {
            const QRgb p = frame.pixel(frame.width() * i / 8, frame.height() / 2);
            EXPECT_NEAR(qRed(p), qGreen(p), 2) << i;
            EXPECT_NEAR(qGreen(p), qBlue(p), 2) << i;
        }
        // The mixed stream again, then the device holds its next frame: the stream's
        // frames sent so far are all it will send.
        ASSERT_TRUE(sim.set("grey", "5"));
        ASSERT_GE(sim.setFault("frame-stall", {}, 1, {{"after", std::to_string(sim.stateValue("frames_sent") + 20)}}),
                  0);
        ASSERT_TRUE(waitUntil([&] { return sim.stateValue("faults_pending") == 0; }, 30000));
        const long long sent = sim.stateValue("frames_sent");
        ASSERT_EQ(sim.stateValue("streams_started"), 1);
        EXPECT_TRUE(waitUntil([&] { return k.dw_ShownFrames.load() == uint64_t(sent); }, 30000))
            << "sent " << sent << ", shown " << k.dw_ShownFrames.load();
    });
}

TEST_F(ViewerCommands, FoldOutButtonAfterAReLoginFollowsTheSetUpRule)
{
    folder.settings("Selected Channel=0\n");
    // The recorder names itself as a master of class 14: the re-login's R.E.T.R. entry
    // goes by that class (a reply without it leaves the list without the recorder).
    testfakes::DevSim& sim =
        device({"--model", "467E", "--fps", "25", "--multich", "1", "--userlevel", "30", "--masters", "0:14"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        CVtxButton* foldOut = d.control(viewer::kIdFoldOut);
        const bool atSetUp = foldOut->isVisible();
        EXPECT_TRUE(atSetUp);
        // The device goes away and comes back: an automatic re-login.
        ASSERT_GE(sim.setFault("frame-close", {}, 1, {{"keep", "10"}}), 0);
        ASSERT_TRUE(waitUntil([&] { return sim.requests("/Login.cgi").size() >= 2; }, 30000));
        const uint64_t painted = d.framesPainted();
        ASSERT_TRUE(waitUntil([&] { return d.framesPainted() >= painted + 5; }, 30000));
        EXPECT_EQ(foldOut->isVisible(), atSetUp);
        // And across channel switches: a camera channel (a compact camera target)
        // offers the fold-in button, the recorder's channel the fold-out button again.
        clickControl(d, 8413);
        EXPECT_TRUE(waitUntil([&] { return d.channelBar().currentChannel() == 3; }));
        EXPECT_TRUE(waitUntil([&] { return d.control(viewer::kIdFoldIn)->isVisible(); }));
        EXPECT_FALSE(foldOut->isVisible());
        clickControl(d, 8410);
        EXPECT_TRUE(waitUntil([&] { return d.channelBar().currentChannel() == 0; }));
        EXPECT_TRUE(waitUntil([&] { return foldOut->isVisible(); }));
        EXPECT_FALSE(d.control(viewer::kIdFoldIn)->isVisible());
    });
}

// Every re-layout gives the turbo and ACTION/PRESET keys the tip of their state, and
// with turbo on a held arrow shows its flat turbo picture while zoom and focus show
// their "_a" picture.
TEST_F(ViewerCommands, ReLayoutKeepsTheTurboAndPresetKeysState)
{
    testfakes::DevSim& sim = device({"--model", "467E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        struct Case {
            uint32_t turbo, preset;
            const char* turboTip;
            const char* presetTip;
        };
        const Case cases[] = {{0, 0, "TURBO_OFF", "ACTION"},
                              {1, 0, "TURBO_ON", "ACTION"},
                              {0, 1, "TURBO_OFF", "PRESET"},
                              {1, 1, "TURBO_ON", "PRESET"}};
        using Ref = VtxImageRef;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.turbo) + std::to_string(c.preset));
            viewer::cameraControlState().turboOn = c.turbo;
            viewer::cameraControlState().presetMode = c.preset;
            d.ChangeItemPositionForDeviceModified();
            ASSERT_NE(d.panelButton(59), nullptr);
            ASSERT_NE(d.panelButton(67), nullptr);
            EXPECT_EQ(d.panelButton(59)->toolTip().toStdString(), c.turboTip);
            EXPECT_EQ(d.panelButton(67)->toolTip().toStdString(), c.presetTip);
            if (c.turbo) {
                for (int arrow : {54, 55, 57, 58}) {
                    const VtxButtonCore& core = d.panelButton(arrow)->core();
                    ASSERT_TRUE(core.resolve({Ref::Selected}) && core.resolve({Ref::Flat})
                                && core.resolve({Ref::Focus}));
                    EXPECT_TRUE(*core.resolve({Ref::Selected}) == *core.resolve({Ref::Flat})) << arrow;
                    EXPECT_FALSE(*core.resolve({Ref::Selected}) == *core.resolve({Ref::Focus})) << arrow;
                }
                for (int key = 30; key <= 33; ++key) {
                    const VtxButtonCore& core = d.panelButton(key)->core();
                    ASSERT_TRUE(core.resolve({Ref::Selected}) && core.resolve({Ref::Focus}));
                    EXPECT_TRUE(*core.resolve({Ref::Selected}) == *core.resolve({Ref::Focus})) << key;
                }
            }
        }
        viewer::cameraControlState().reset();
    });
}

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

TEST_F(ViewerCommands, OwnMessagesGoThroughTheTable)
{
    // A short PCM sound for the alarm.
    const std::string wavPath = out.path() + "/alarm.wav";
    {
        std::string fmt = le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
        std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(4000, 4) + std::string(4000, '\x20');
        std::ofstream(wavPath, std::ios::binary) << "RIFF" + le(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
    }
    folder.settings("Trigger Wav Path=" + wavPath + "\nSnapshot Path=" + out.path() + "\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        core::AppKernel& k = d.kernel();
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        const auto post = [&](uint32_t m, uintptr_t w, intptr_t l) {
            platform::PostMessage(k.h_MainDialogHandle.load(), m, w, l);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };
        // Re-login status codes.
        const std::pair<intptr_t, const char*> texts[] = {
            {1, "Start login"},
            {2, "Server is too busy!! Try later !!"},
            {3, "Login process is failed,wait a moment !!"},
            {7, "System relogin too many user.Wait for 40 sec!!\nApplication will try again."},
        };
        for (const auto& [code, text] : texts) {
            post(core::WM_SHOW_STATUS, 0, code);
            EXPECT_EQ(d.statusText().toStdString(), text) << code;
        }
        post(core::WM_SHOW_STATUS, 754, 0);
        EXPECT_EQ(d.statusText(), QStringLiteral("ESCAPED TIME:  12:34"));
        post(core::WM_SHOW_STATUS, 0, 6);
        EXPECT_EQ(d.control(viewer::kIdConnect)->core().currentImage(), 1);
        post(core::WM_SHOW_STATUS, 0, 5);
        EXPECT_EQ(d.control(viewer::kIdConnect)->core().currentImage(), 0);
        // The record-state message nothing posts; the messages without effect.
        post(core::WM_RECORD_STATE, 0, 0);
        EXPECT_EQ(d.control(viewer::kIdRecord)->core().currentImage(), 1);
        d.control(viewer::kIdRecord)->SetCurrentImage(0);
        for (uint32_t m : {core::WM_USER_5, core::WM_USER_8, core::WM_BUILD_PTZ_RECORD})
            EXPECT_TRUE(d.commands().dispatchMessage(m, 0, 0));

        // The alarm sound: on, twice (one thread); a click on a button silences it and
        // still works as a click; "off" ends it.
        post(core::WM_POSTALARMAUDIO, 0, 0);
        EXPECT_EQ(k.dw_AlarmSoundActive.load(), 1u);
        EXPECT_TRUE(k.h_PlayAudioWavThread.isStarted());
        const auto stopEvent = k.h_AlarmAudioStopEvent.get();
        post(core::WM_POSTALARMAUDIO, 0, 0);
        EXPECT_EQ(k.h_AlarmAudioStopEvent.get(), stopEvent);
        {
            CVtxButton* snap = d.control(viewer::kIdSnapshot);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), snap->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), snap->mapToGlobal(QPointF(5, 5)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(snap, &press);
            QApplication::sendEvent(snap, &release);
        }
        EXPECT_EQ(k.dw_AlarmSoundActive.load(), 0u);
        EXPECT_TRUE(waitUntil([&] { return !filesIn(out.path(), ".jpg").empty(); }))
            << "the click still pressed the button";
        // Silenced: the next alarm does not start it until an "off" came.
        post(core::WM_POSTALARMAUDIO, 0, 0);
        EXPECT_EQ(k.dw_AlarmSoundActive.load(), 0u);
        post(core::WM_POSTALARMAUDIO, 0, 2);
        EXPECT_FALSE(k.h_PlayAudioWavThread.isStarted());
        post(core::WM_POSTALARMAUDIO, 0, 0);
        EXPECT_EQ(k.dw_AlarmSoundActive.load(), 1u);
        post(core::WM_POSTALARMAUDIO, 0, 2);
        EXPECT_FALSE(k.h_PlayAudioWavThread.isStarted());
        EXPECT_TRUE(boxes.texts.empty()) << ::testing::PrintToString(boxes.texts);
    });
}

// A pipe named as the alarm sound holds no sound and could hold the reading (and the
// program's end) for good: it is refused at once, and the box says which file and
// why. Should the reading wait on the pipe all the same, a watchdog feeds it after a
// while, and notes that.
TEST_F(ViewerCommands, AnAlarmSoundPipeIsRefusedAtOnceWithItsReason)
{
    const std::string fifo = out.path() + "/alarm.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder.settings("Trigger Wav Path=" + fifo + "\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        std::atomic<bool> finished{false};
        std::atomic<bool> fedByTheWatchdog{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 300 && !finished; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!finished) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    fedByTheWatchdog = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        d.commands().dispatchMessage(core::WM_POSTALARMAUDIO, 0, 0);
        finished = true;
        watchdog.join();
        EXPECT_FALSE(fedByTheWatchdog) << "the alarm sound waited on the pipe";
        EXPECT_EQ(boxes.texts,
                  std::vector<std::string>{"Load alarm audio file is failed\n" + fifo + ": not a regular file"});
        EXPECT_EQ(d.kernel().dw_AlarmSoundActive.load(), 0u);
    });
}

// Every frame of a running alarm asks for the sound again: a sound file that cannot
// be loaded is reported once per alarm, not with one more box for each frame. The
// box names the file and why it failed.
TEST_F(ViewerCommands, AnUnloadableAlarmSoundIsReportedOncePerAlarm)
{
    const std::string wavPath = out.path() + "/alarm.wav";
    std::ofstream(wavPath, std::ios::binary) << std::string(3000, '\x5a');
    folder.settings("Trigger Wav Path=" + wavPath + "\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        const auto alarm = [&](intptr_t lParam) { d.commands().dispatchMessage(core::WM_POSTALARMAUDIO, 0, lParam); };
        for (int frame = 0; frame < 5; ++frame)
            alarm(0);
        EXPECT_EQ(boxes.texts,
                  std::vector<std::string>{"Load alarm audio file is failed\n" + wavPath + ": not a RIFF WAVE file"});
        EXPECT_EQ(d.kernel().dw_AlarmSoundActive.load(), 0u);
        // The alarm ends; the next one reports the file again.
        alarm(2);
        alarm(0);
        alarm(0);
        EXPECT_EQ(boxes.texts.size(), 2u) << ::testing::PrintToString(boxes.texts);
    });
}

TEST_F(ViewerCommands, ClickToAimBuildsTheCellAndMarker)
{
    folder.settings("Image Resolution=0\n");
    testfakes::DevSim& sim = device({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    run([&](viewer::CBrennixDlg& d) {
        Boxes boxes(d);
        core::AppKernel& k = d.kernel();
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        const QRect v = d.videoRect();
        // A click at x = L sends nothing and moves no marker.
        k.w_ClickMarker[0] = 50;
        k.w_ClickMarker[2] = uint16_t(v.left());
        k.w_ClickMarker[3] = uint16_t(v.top() + 20);
        d.commands().dispatchMessage(core::WM_PTZ_CLICK, 0, 0);
        EXPECT_EQ(k.w_ClickMarker[0].load(), 50);
        EXPECT_TRUE(boxes.texts.empty());
        // Inside: the marker point, the aim packet sent and the marker started.
        k.w_ClickMarker[2] = uint16_t(v.left() + 100);
        k.w_ClickMarker[3] = uint16_t(v.top() + 30);
        d.commands().dispatchMessage(core::WM_PTZ_CLICK, 0, 0);
        EXPECT_EQ(k.w_ClickMarker[0].load(), 100);
        EXPECT_EQ(k.w_ClickMarker[1].load(), 30);
        EXPECT_EQ(k.w_MarkerCountdown.load(), 4);
        EXPECT_TRUE(boxes.texts.empty());
    });
}
} // namespace

namespace {
// The widgets need the application object for the whole run.
const auto* const kQtEnvironment = testfakes::useQtApp();
} // namespace
