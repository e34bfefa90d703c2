// The main viewer window over the whole start-up against the device simulator, one
// run per case: layout and window size by model family, the live picture painted
// at the video rectangle, the status texts, the channel bar and the close paths.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "app/Startup.h"
#include "connect/LoginDialog.h"
#include "controls/VtxButton.h"
#include "core/Timing.h"
#include "fakes/AnotherRun.h"
#include "fakes/DevSim.h"
#include "fakes/QtTestApp.h"
#include "fakes/WindowTicks.h"
#include "guisupport/OffUiCall.h"
#include "platform/Thread.h"
#include "tests/fakes/KernelRecord.h"
#include "viewer/model/DisplayLayout.h"
#include "viewer/model/LayoutTable.h"
#include "viewer/model/PanelTable.h"

namespace {

using namespace viewertest;

struct ModelCase {
    const char* model;
    int videoMode;
    const char* multich;
    int resolution;     // "Image Resolution"
    int layoutMode;     // the row the tables give
    int mainButtons;    // buttons of the main bar
    int channelButtons; // buttons of the channel bar
};

std::ostream& operator<<(std::ostream& os, const ModelCase& c)
{
    return os << c.model << " video " << c.videoMode << " res " << c.resolution;
}

class ViewerModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ViewerModelTest, OpensInItsLayoutAndPaintsTheLivePicture)
{
    const ModelCase c = GetParam();
    ProgramFolder folder;
    folder.settings("Image Resolution=" + std::to_string(c.resolution) + "\nImage Quility=2\n");
    testfakes::DevSim sim({"--model", c.model, "--fps", "25", "--videomode", std::to_string(c.videoMode), "--multich",
                           c.multich, "--userlevel", "30"});
    ASSERT_TRUE(sim.ok()) << sim.error();

    bool checked = false;
    viewertest::runProgram(sim.port(), [&](viewer::CBrennixDlg& d) {
        // The set-up's last text, before any frame arrived.
        EXPECT_EQ(d.statusText(), QStringLiteral("Start to get image!!"));
        const viewer::LayoutView row(c.layoutMode);
        EXPECT_EQ(testfakes::kernelObject().LayoutMode.load(), c.layoutMode);
        EXPECT_EQ(d.size(), QSize(row.windowCollapsed().width(), row.windowCollapsed().height()));
        EXPECT_EQ(d.mainButtonBar().count(), c.mainButtons);
        EXPECT_EQ(d.channelBar().count(), c.channelButtons);
        for (int id : {8200, 8201, 8202})
            EXPECT_TRUE(d.control(id) && d.control(id)->isVisible()) << id;
        EXPECT_EQ(d.control(8202)->toolTip(), QStringLiteral("Close"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Corvexa : 127.0.0.1"));
        EXPECT_EQ(d.toolTip(), QStringLiteral("Corvexa : 1.0.4.7"));
        // The resolution and quality buttons show their settings.
        EXPECT_EQ(d.control(1007)->core().currentImage(), c.resolution == 0 ? 0 : 1);
        EXPECT_EQ(d.control(1008)->core().currentImage(), 2);

        EXPECT_TRUE(waitUntil([&] { return framesShown(d); })) << d.statusText().toStdString();
        const QString status = d.statusText();
        EXPECT_TRUE(status.contains(QRegularExpression(QStringLiteral("^FR:\\d+\\.\\d\\d fps DR:\\d+ kbps $"))))
            << status.toStdString();
        // The stream may have changed the layout to its picture size: read it again.
        const viewer::LayoutView now(testfakes::kernelObject().LayoutMode.load());
        const QRect video = d.videoRect();
        EXPECT_EQ(video.topLeft(), QPoint(now.video().left, now.video().top));

        // The grabbed window shows the painted picture at the video rectangle, and the
        // picture is the simulator's pattern (colour bars, not one colour).
        const QImage frame = d.currentFrame();
        ASSERT_FALSE(frame.isNull());
        EXPECT_GE(frame.width(), video.width() - 2);
        EXPECT_GE(frame.height(), video.height() - 2);
        const QImage shot = d.grab().toImage();
        int colours = 0;
        QRgb previous = 0;
        for (int i = 1; i < 8; ++i) {
            const QPoint p(frame.width() * i / 8, frame.height() * 3 / 4);
            EXPECT_EQ(shot.pixel(video.topLeft() + p) & 0xFFFFFF, frame.pixel(p) & 0xFFFFFF) << i;
            colours += frame.pixel(p) != previous;
            previous = frame.pixel(p);
        }
        EXPECT_GE(colours, 4);
        // Outside the picture the skin is painted (the bevel's black line at L - 2).
        EXPECT_EQ(shot.pixel(video.left() - 2, video.top() + 10) & 0xFFFFFF, 0u);

        // Fold the panel out and in: the window grows to the expanded row and back.
        if (d.control(viewer::kIdFoldOut)->isVisible()) {
            clickControl(d, viewer::kIdFoldOut);
            EXPECT_EQ(d.height(), now.windowExpanded().height());
            clickControl(d, viewer::kIdFoldIn);
            EXPECT_EQ(d.height(), now.windowCollapsed().height());
        }
        checked = true;
        clickControl(d, viewer::kIdTitleClose);
    });
    EXPECT_TRUE(checked);
    EXPECT_TRUE(folder.hasSettingsFile()) << "the Close button saves the settings";
}

INSTANTIATE_TEST_SUITE_P(
    Families, ViewerModelTest,
    ::testing::Values(ModelCase{"467E", 0, "1", 0, 0, 7, 19}, ModelCase{"465E", 1, "1", 1, 3, 7, 11},
                      ModelCase{"463E", 0, "0", 1, 1, 6, 0}, ModelCase{"412E", 0, "none", 1, 7, 7, 2},
                      ModelCase{"412E", 1, "none", 0, 8, 7, 2}, ModelCase{"650C", 0, "none", 0, 12, 7, 0},
                      ModelCase{"427W", 0, "none", 1, 7, 7, 0}));

TEST(ViewerWindowTest, VideoLossShowsInTheStatusLine)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "412E", "--fps", "25", "--videoloss", "1"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    viewertest::runProgram(sim.port(), [&](viewer::CBrennixDlg& d) {
        EXPECT_TRUE(waitUntil([&] { return d.statusText() == QStringLiteral("Video Loss!"); }))
            << d.statusText().toStdString();
        d.DestroyWindow();
    });
}

TEST(ViewerWindowTest, ChannelBarAsksTheDeviceAndFollowsTheStream)
{
    ProgramFolder folder;
    folder.settings("Image Resolution=0\nSelected Channel=1\n");
    // The highlight follows the channel of the frames sent after the switch. At 5
    // frames a second even a loaded machine shows every frame as it comes; a device
    // that sends faster than the window takes its frames fills the sockets' buffers,
    // and the switch would show only after seconds of older frames.
    testfakes::DevSim sim({"--model", "467E", "--fps", "5", "--multich", "1", "--slaves", "7:1:1"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    viewertest::runProgram(sim.port(), [&](viewer::CBrennixDlg& d) {
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        viewer::ChannelBar& bar = d.channelBar();
        EXPECT_EQ(bar.currentChannel(), 1);
        EXPECT_EQ(bar.button(1)->core().currentImage(), 0);

        // A press on the shown channel sends nothing.
        const size_t before = sim.requests("/SetChannel.cgi").size();
        clickControl(d, 8411);
        EXPECT_EQ(sim.requests("/SetChannel.cgi").size(), before);

        clickControl(d, 8415);
        const auto all = sim.requests();
        int reset = -1, set = -1;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].path == "/PTZReset.cgi")
                reset = int(i);
            if (all[i].path == "/SetChannel.cgi" && all[i].param("CH") == std::optional<std::string>("5"))
                set = int(i);
        }
        EXPECT_GE(reset, 0);
        EXPECT_GT(set, reset) << "the slave list is refreshed before the channel is asked for";
        // The refreshed list: the recorder itself, then each reported slave as a master.
        const core::PtzTargetList& targets = testfakes::kernelObject().C_ControlD;
        EXPECT_EQ(targets.state().count, 2);
        EXPECT_EQ(targets.entry(0).deviceClass, core::kClassKrv316Dvr);
        EXPECT_EQ(targets.entry(0).flags, core::kTargetUsed | core::kTargetMaster);
        EXPECT_EQ(targets.entry(1).id, 7);
        EXPECT_EQ(targets.entry(1).deviceClass, core::kClassPtzPelco);
        EXPECT_EQ(targets.entry(1).flags, core::kTargetUsed | core::kTargetMaster);

        // The highlight follows the stream's channel, not the press.
        EXPECT_TRUE(waitUntil([&] { return bar.currentChannel() == 5; }));
        EXPECT_TRUE(waitUntil([&] { return bar.button(5)->core().currentImage() == 0; }));
        EXPECT_EQ(bar.button(1)->core().currentImage(), 1);
        EXPECT_EQ(testfakes::kernelObject().m_Settings.m_bSelectedChannel.load(), 5);
        d.DestroyWindow();
    });
    EXPECT_NE(folder.settingsText().find("Selected Channel=5"), std::string::npos);
}

// Settings that cannot be saved at the close are lost with the program's end. The
// operator who closes the window is told once, in a box naming the file and the
// reason; a quit by a signal shows no box. trace.log holds the text either way, and
// what stands at the settings file's name stays as it was.
int closeWithASaveThatFails(bool quitFirst)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "412E", "--fps", "25"});
    if (!sim.ok())
        return 2;
    const std::string file = folder.path("Setting.ini");
    std::vector<std::string> boxes;
    viewertest::runProgram(sim.port(), [&](viewer::CBrennixDlg& d) {
        d.messageBoxHandler = [&](const QString& text) { boxes.push_back(text.toStdString()); };
        // After the start's read, the file leads into a folder that is gone.
        fs::create_symlink(folder.path("gone/Setting.ini"), file);
        if (quitFirst)
            controls::quitOffUiCalls();
        d.DestroyWindow();
    });
    const std::string told = "The settings file \"" + file
        + "\" could not be saved (No such file or directory). The settings of this session are not kept; the file is "
          "left as it was.";
    std::ifstream in(folder.path("trace.log"));
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto toldInBoxes = std::count(boxes.begin(), boxes.end(), told);
    if (toldInBoxes != (quitFirst ? 0 : 1) || trace.find(told) == std::string::npos || !fs::is_symlink(file)) {
        std::fprintf(stderr, "boxes: %s\ntrace.log: %s\n", ::testing::PrintToString(boxes).c_str(), trace.c_str());
        return 1;
    }
    return 0;
}

TEST(ViewerWindowTest, ASaveThatFailsAtTheCloseIsToldInABox) { EXPECT_EQ(closeWithASaveThatFails(false), 0); }

// The quit cannot be taken back: it runs in a death test's child.
TEST(ViewerWindowDeathTest, ASaveThatFailsAfterAQuitIsOnlyTraced)
{
    EXPECT_EXIT(std::_Exit(closeWithASaveThatFails(true)), ::testing::ExitedWithCode(0), "");
}

// Another run of the program holds the settings file's lock when the window is
// closed: the close waits for it no longer than the program's end waits for any one
// thing, the window goes on painting meanwhile, and the box says that this session's
// settings were not saved. The save given up never writes the file afterwards.
TEST(ViewerWindowTest, TheCloseWaitingForAnotherRunsLockKeepsPaintingAndEndsInTime)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string file = folder.path("Setting.ini");
    std::vector<std::string> boxes;
    std::string before;
    int ticked = 0;
    qint64 took = 0;
    viewertest::runProgram(sim.port(), [&](viewer::CBrennixDlg& d) {
        d.messageBoxHandler = [&](const QString& text) { boxes.push_back(text.toStdString()); };
        const auto otherRun = testfakes::anotherRunHoldingTheLockOf(file);
        ASSERT_TRUE(otherRun);
        before = folder.settingsText();
        testfakes::WindowTicks ticks;
        QElapsedTimer clock;
        clock.start();
        d.DestroyWindow();
        took = clock.elapsed();
        ticked = ticks.stop();
        otherRun->release();
    });
    EXPECT_TRUE(platform::Thread::waitAbandoned(15000));
    core::CBrennixApp().ExitInstance();                          // releases what the program's end kept for the save
    EXPECT_LE(took, qint64(platform::kProgramEndWaitMs) + 5000); // a loaded machine's margin
    EXPECT_GT(ticked, 0) << "the window handled no event while the wait lasted";
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("could not be saved"), std::string::npos) << boxes[0];
    EXPECT_EQ(folder.settingsText(), before);
}

// The set-up's own section reads (the capability mask, the device name) that the
// device refused are told once, in one box and in trace.log, and the window still
// comes up as before.
TEST(ViewerWindowTest, SetUpReadsTheDeviceRefusedAreToldOnce)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "467E", "--firmware", "1050", "--fps", "5"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::vector<std::string> told;
    bool shown = false;
    viewertest::runProgram(
        sim.port(),
        [&](viewer::CBrennixDlg& d) {
            shown = d.isVisible();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    told.push_back(box->text().toStdString());
            d.DestroyWindow();
        },
        [&](core::AppKernel&) {
            ASSERT_GT(sim.setFault("status", "/GetSysCfg.cgi", -1, {{"code", "500"}}), 0);
        });
    EXPECT_TRUE(shown);
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0].rfind("Get config Error!! Please Try again!!\n", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("read INF"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("read SYSTEM"), std::string::npos) << told[0];
    std::ifstream in(folder.path("trace.log"));
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(trace.find("The device refused or did not answer: read INF"), std::string::npos) << trace;
}

TEST(ViewerWindowTest, LifetimeEndClosesTheProgramInOrder)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "412E", "--fps", "25", "--lifetime", "1"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // One granted minute passes in about a second.
    core::timing::setPauseScale(0.02);
    // The lifetime text shows only for the close delay before the window goes: it is
    // recorded as the worker sets it rather than sampled from the window.
    viewertest::StatusTextRecorder recorder(viewer::ViewerHooksQt::instance());
    bool closedItself = false;
    viewertest::runProgram(
        sim.port(),
        [&](viewer::CBrennixDlg& d) {
            closedItself = waitUntil([&] { return d.isDestroyed(); }, 30000);
            if (!closedItself)
                d.DestroyWindow();
        },
        [&](core::AppKernel&) { core::setViewerHooks(&recorder); });
    // Every worker has ended with the application: the recorder is no longer reached.
    core::setViewerHooks(&viewer::ViewerHooksQt::instance());
    core::timing::setPauseScale(1.0);
    EXPECT_TRUE(closedItself);
    const std::vector<std::string> texts = recorder.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Life time is Up.Application shutdown later"), texts.end())
        << ::testing::PrintToString(texts);
    EXPECT_TRUE(folder.hasSettingsFile());
}

TEST(ViewerWindowTest, WindowManagerCloseTakesTheOrderedPath)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "650C", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    bool destroyed = false;
    viewertest::runProgram(sim.port(), [&](viewer::CBrennixDlg& d) {
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        d.close();
        destroyed = d.isDestroyed();
    });
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(folder.hasSettingsFile());
}

// The device information refused, unanswered, empty or without any of its items: the
// set-up stops early and says why, in a box and in trace.log, instead of leaving an
// empty window unexplained.
TEST(ViewerWindowTest, EarlyStopLeavesAHalfBuiltWindowThatStillCloses)
{
    const std::string refused = "It couldn't connect to device\nThe device refused its device information "
                                "(\"/Getdeviceinfo.cgi\", status 500).";
    const std::string missing =
        "It couldn't connect to device\nNo device information came back (\"/Getdeviceinfo.cgi\").";
    const struct {
        const char* name;
        std::function<void(testfakes::DevSim&)> arm;
        std::string told;
    } answers[] = {
        {"status 500",
         [](testfakes::DevSim& sim) {
             sim.setFault("status", "/Getdeviceinfo.cgi", -1, {{"code", "500"}});
         },
         refused},
        {"no answer", [](testfakes::DevSim& sim) { sim.setFault("refuse", "/Getdeviceinfo.cgi", -1); }, missing},
        {"empty reply", [](testfakes::DevSim& sim) { sim.setReply("/Getdeviceinfo.cgi", 200, ""); }, missing},
        {"a reply without its items",
         [](testfakes::DevSim& sim) {
             sim.setFault("status", "/Getdeviceinfo.cgi", -1, {{"code", "200"}, {"body", "junk"}});
         },
         missing},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        ProgramFolder folder;
        testfakes::DevSim sim({"--model", "412E", "--fps", "25"});
        ASSERT_TRUE(sim.ok()) << sim.error();
        answer.arm(sim);
        std::vector<std::string> boxes;
        viewertest::runProgram(
            sim.port(),
            [&](viewer::CBrennixDlg& d) {
                EXPECT_TRUE(d.statusText().isEmpty());
                EXPECT_EQ(d.mainButtonBar().count(), 0);
                EXPECT_FALSE(d.fullScreen());
                // Handlers tolerate the missing parts.
                d.OnInfoRefresh();
                d.OnShowStatus(754, 0);
                EXPECT_EQ(d.statusText(), QStringLiteral("ESCAPED TIME:  12:34"));
                d.ChangeItemPositionForDeviceModified();
                d.LayoutControls();
                d.OnCameraToolButton();
                d.leaveFullScreen();
                d.grab();
                d.close();
            },
            {},
            [&](viewer::CBrennixDlg& d) {
                d.messageBoxHandler = [&](const QString& text) { boxes.push_back(text.toStdString()); };
            });
        EXPECT_TRUE(folder.hasSettingsFile());
        EXPECT_EQ(boxes, std::vector<std::string>{answer.told});
        std::ifstream in(folder.path("trace.log"));
        const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string line = answer.told;
        line.replace(line.find('\n'), 1, ": ");
        EXPECT_NE(trace.find(line), std::string::npos) << trace;
    }
}

// The program as its entry builds it: the login window first; after the login the
// viewer shows the simulator's live video until it is closed, and the settings are
// saved.
TEST(ViewerProgramTest, LoginThenLiveVideoUntilClosed)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "467E", "--fps", "25", "--multich", "1"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    folder.settings("Server Name=127.0.0.1\nServerPort=" + std::to_string(sim.port()) + "\nUsername=admin\n");

    core::CBrennixApp theApp;
    viewer::InstallViewer(theApp, startup::attachConfigSheet);
    startup::InstallStartup(theApp);

    bool sawLogin = false, sawVideo = false;
    QString videoStatus;
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* login = dynamic_cast<connection::LoginDialog*>(w); login && login->isVisible() && !sawLogin) {
                sawLogin = true;
                login->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("admin"));
                login->OnConnectButton();
            }
            if (auto* d = dynamic_cast<viewer::CBrennixDlg*>(w); d && d->isVisible() && framesShown(*d)) {
                sawVideo = true;
                videoStatus = d->statusText();
                driver.stop();
                d->control(viewer::kIdTitleClose)->click();
            }
        }
    });
    driver.start();
    theApp.InitInstance();
    theApp.ExitInstance();
    driver.stop();
    EXPECT_TRUE(sawLogin);
    EXPECT_TRUE(sawVideo);
    EXPECT_TRUE(videoStatus.contains(QStringLiteral("DR:"))) << videoStatus.toStdString();
    EXPECT_NE(folder.settingsText().find("Username=admin"), std::string::npos);
    EXPECT_GE(sim.requests("/Getvideo.cgi").size(), 1u);
}

} // namespace

namespace {
// The widgets need the application object for the whole run.
const auto* const kQtEnvironment = testfakes::useQtApp();
} // namespace
