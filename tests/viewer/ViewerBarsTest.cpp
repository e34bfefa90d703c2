// The main window's bars on their own (a shared record and a parent widget, no
// device): the channel strip's places and scrolling, the 412E's two buttons, the
// main button bar by model group and user level, the status line fed from worker
// threads, and the "/PTZReset.cgi" reply.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/WindowMessages.h"
#include "fakes/FakeWindowManagerMove.h"
#include "fakes/QtTestApp.h"
#include "platform/Messages.h"
#include "viewer/BrennixDlg.h"
#include "viewer/ChannelBar.h"
#include "viewer/MainButtonBar.h"

namespace {

const auto* const kQtEnvironment = testfakes::useQtApp();

using viewer::ChannelBar;

class ChannelStripTest : public ::testing::Test {
protected:
    void make(const char* product, uint8_t sizeMode, uint8_t selected)
    {
        k.str_ProductID.set(product);
        k.b_MultiChannel = 1;
        k.b_SizeMode = sizeMode;
        k.m_Settings.m_bSelectedChannel = selected;
        bar.CreateButtons(&parent, {});
    }
    // The channels whose buttons show, and the arrows' places (-1 when hidden).
    std::vector<int> shownChannels() const
    {
        std::vector<int> shown;
        for (int j = 0; j < bar.count(); ++j)
            if (bar.entry(j)->kind == viewer::kChannelKindButton && !bar.button(j)->isHidden())
                shown.push_back(j);
        return shown;
    }
    int arrowX(uint32_t kind) const
    {
        for (int j = 0; j < bar.count(); ++j)
            if (bar.entry(j)->kind == kind)
                return bar.button(j)->isHidden() ? -1 : bar.button(j)->x();
        return -2;
    }

    core::AppKernel k;
    QWidget parent;
    ChannelBar bar{k};
};

TEST_F(ChannelStripTest, LargeWindowShowsNineChannelsAtATime)
{
    make("467E", 0, 12);
    EXPECT_EQ(bar.count(), 19);
    EXPECT_EQ(bar.currentChannel(), 12);
    EXPECT_EQ(bar.button(12)->core().currentImage(), 0);
    EXPECT_EQ(bar.button(11)->core().currentImage(), 1);
    EXPECT_EQ(shownChannels(), (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(bar.button(9)->geometry(), QRect(21, 32, 35, 28));
    EXPECT_EQ(arrowX(viewer::kChannelKindLeft), 9);
    EXPECT_EQ(arrowX(viewer::kChannelKindRight), -1);

    bar.OnChannelScrollLeft();
    EXPECT_EQ(shownChannels(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(bar.button(0)->geometry(), QRect(21, 32, 40, 28));
    EXPECT_EQ(arrowX(viewer::kChannelKindLeft), -1);
    EXPECT_EQ(arrowX(viewer::kChannelKindRight), 344);
    bar.OnChannelScrollLeft(); // already at the start
    EXPECT_EQ(bar.scrollPosition(), 0);
}

TEST_F(ChannelStripTest, SmallWindowScrollsFourAtATimeUpToTheLastChannel)
{
    make("467E", 1, 0);
    EXPECT_EQ(shownChannels(), (std::vector<int>{0, 1, 2, 3}));
    for (int position : {4, 8, 12, 16}) {
        bar.OnChannelScrollRight();
        EXPECT_EQ(bar.scrollPosition(), position);
    }
    EXPECT_EQ(shownChannels(), (std::vector<int>{16}));
    EXPECT_EQ(arrowX(viewer::kChannelKindRight), -1);
    bar.OnChannelScrollRight();
    EXPECT_EQ(bar.scrollPosition(), 16);

    // Full screen hides the strip; leaving it places the strip again as it was.
    bar.ShowButtons(true);
    EXPECT_TRUE(shownChannels().empty());
    bar.ShowButtons(false);
    EXPECT_EQ(shownChannels(), (std::vector<int>{16}));
}

TEST_F(ChannelStripTest, SettingAboveTheChannelCountStartsOnTheRecorderView)
{
    make("465E", 0, 9);
    EXPECT_EQ(bar.count(), 11);
    EXPECT_EQ(bar.currentChannel(), 0);
    EXPECT_EQ(k.m_Settings.m_bSelectedChannel.load(), 0);
    EXPECT_EQ(bar.button(0)->core().currentImage(), 0);
}

TEST(ChannelBar412, TwoButtonsFollowTheStreamAndTheTargetFollowsTheChannel)
{
    core::AppKernel k;
    k.str_ProductID.set("412E");
    k.m_Settings.m_bSelectedChannel = 0; // outside 1-2: channel 1
    k.C_ControlD.Add(2400, 1, 8, core::kTargetMaster);
    k.C_ControlD.Add(2400, 2, 11, core::kTargetMaster);
    QWidget parent;
    ChannelBar bar(k);
    std::vector<int> changes;
    bar.onCurrentChannelChanged = [&](uint8_t channel) { changes.push_back(channel); };
    bar.CreateButtons(&parent, {});
    ASSERT_EQ(bar.count(), 2);
    EXPECT_EQ(bar.currentChannel(), 1);
    EXPECT_EQ(bar.button(0)->geometry(), QRect(20, 32, 35, 28));
    EXPECT_EQ(bar.button(1)->geometry(), QRect(55, 32, 35, 28));
    EXPECT_EQ(bar.button(0)->core().currentImage(), 0);
    EXPECT_EQ(bar.button(1)->core().currentImage(), 1);

    // The stream reports channel 2 on the decode thread: the setting and the camera
    // target change there; the button images wait for the GUI thread.
    std::thread decode([&] {
        for (int i = 0; i < 3; ++i)
            bar.SetCurrentChannel(2);
    });
    decode.join();
    EXPECT_EQ(changes, std::vector<int>{2}) << "only a change is reported";
    EXPECT_EQ(k.m_Settings.m_bSelectedChannel.load(), 2);
    EXPECT_EQ(k.C_ControlD.GetCurrentClass(), 11);
    bar.showChannelImages(2);
    EXPECT_EQ(bar.button(0)->core().currentImage(), 1);
    EXPECT_EQ(bar.button(1)->core().currentImage(), 0);
}

TEST(ChannelBarOthers, NoBarWithoutMultiChannelAndOnTheCameras)
{
    for (const char* product : {"467E", "650C", "427W"}) {
        core::AppKernel k;
        k.str_ProductID.set(product);
        k.b_MultiChannel = 0;
        QWidget parent;
        ChannelBar bar(k);
        bar.CreateButtons(&parent, {});
        EXPECT_FALSE(bar.enabled()) << product;
        EXPECT_EQ(bar.count(), 0) << product;
        EXPECT_EQ(bar.SetCurrentChannel(3), 1);
        EXPECT_EQ(bar.currentChannel(), 0) << product;
        EXPECT_EQ(bar.SetChannelOnDevice(3), 1) << "nothing to send";
    }
}

// ---------------------------------------------------------------- main button bar

struct MainBarCase {
    const char* product;
    uint8_t multich;
    int layoutMode;
    std::vector<int> ids;
    int lastLeft; // left of the last button
    int top;
};

TEST(MainButtonBar, ButtonsByModelGroupPlacedRightToLeft)
{
    const MainBarCase cases[] = {
        {"467E", 1, 0, {1002, 1007, 1008, 999, 1004, 1005, 1006}, 688, 34},
        {"463E", 0, 1, {1002, 1007, 1008, 1004, 1005, 1006}, 336, 35}, // no brightness/contrast/hue
        {"412E", 0, 8, {1002, 1007, 1008, 999, 1004, 1005, 1006}, 688, 34},
        {"650C", 0, 13, {1002, 1007, 1008, 999, 1004, 1005, 1006}, 336, 35},
        {"425W", 0, 9, {1002, 1007, 1008, 999, 1004, 1005, 1006}, 336, 35},
    };
    for (const MainBarCase& c : cases) {
        SCOPED_TRACE(c.product);
        QWidget parent;
        viewer::MainButtonBar bar;
        EXPECT_EQ(bar.count(), 0);
        ASSERT_EQ(bar.CreateButtons(&parent, c.product, c.multich, c.layoutMode, {}), 1);
        bar.PlaceButtons(c.layoutMode);
        ASSERT_EQ(bar.count(), int(c.ids.size()));
        for (int i = 0; i < bar.count(); ++i) {
            EXPECT_EQ(bar.entry(i)->controlId, c.ids[size_t(i)]);
            EXPECT_EQ(bar.button(i)->geometry(), QRect(c.lastLeft - (bar.count() - 1 - i) * 26, c.top, 26, 26)) << i;
        }
        // Snapshot, record and configuration stand at the same places in every group.
        EXPECT_EQ(bar.buttonById(1006)->x(), c.lastLeft);
        EXPECT_EQ(bar.buttonById(1004)->x(), c.lastLeft - 52);
        EXPECT_EQ(bar.button(5)->toolTip().toStdString(), c.ids.size() == 7 ? "RECORD" : "SYSTEM CONFIG");
    }
    QWidget parent;
    viewer::MainButtonBar none;
    EXPECT_EQ(none.CreateButtons(&parent, "999X", 1, 0, {}), 0);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.SetButtonImage(0x1, 1), 1) << "no button: nothing happens";
}

TEST(MainButtonBar, UserLevelsAndStateImages)
{
    QWidget parent;
    viewer::MainButtonBar bar;
    bar.CreateButtons(&parent, "412E", 0, 6, {});
    const auto enabled = [&] {
        std::vector<int> ids;
        for (int i = 0; i < bar.count(); ++i)
            if (bar.button(i)->isEnabled())
                ids.push_back(bar.entry(i)->controlId);
        return ids;
    };
    bar.LoadBitmaps(2); // guest
    EXPECT_EQ(enabled(), std::vector<int>{1002});
    bar.LoadBitmaps(3); // normal user
    EXPECT_EQ(enabled(), (std::vector<int>{1002, 1004, 1005}));
    bar.LoadBitmaps(1); // high user
    EXPECT_EQ(enabled(), (std::vector<int>{1002, 1007, 1008, 999, 1004, 1005}));
    bar.LoadBitmaps(0);
    EXPECT_EQ(enabled().size(), 7u);

    bar.SetButtonImage(0x1, 1);
    EXPECT_EQ(bar.buttonById(1002)->core().currentImage(), 1);
    bar.SetButtonImage(0x20 | 0x40, 1); // the first button sharing a bit: record
    EXPECT_EQ(bar.buttonById(1005)->core().currentImage(), 1);
    EXPECT_EQ(bar.buttonById(1006)->core().currentImage(), 0);
    bar.ShowButtons(0);
    EXPECT_TRUE(bar.button(0)->isHidden());
    bar.ShowButtons(2); // neither show nor hide
    EXPECT_TRUE(bar.button(0)->isHidden());
    bar.ShowButtons(1);
    EXPECT_FALSE(bar.button(0)->isHidden());
}

// ---------------------------------------------------------------- status line

// The status texts live on the GUI thread: a worker's text is queued and applied
// there, in the order the worker set them, and a text set in full screen is dropped.
TEST(ViewerStatusLine, WorkerTextsAreAppliedOnTheGuiThreadInOrder)
{
    core::AppKernel k;
    viewer::CBrennixDlg dialog(k);
    std::vector<std::string> applied;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            dialog.setStatusText("text " + std::to_string(i));
        dialog.setSecondaryTexts("HU: CAM 1", "2");
        done = true;
    });
    // The GUI thread paints while the worker sets texts.
    while (!done) {
        const QString seen = dialog.statusText();
        if (!seen.isEmpty() && (applied.empty() || applied.back() != seen.toStdString()))
            applied.push_back(seen.toStdString());
        QApplication::processEvents();
        dialog.grab();
    }
    worker.join();
    QApplication::processEvents();
    EXPECT_EQ(dialog.statusText(), QStringLiteral("text 199"));
    EXPECT_EQ(dialog.status2Text(), QStringLiteral("HU: CAM 1"));
    EXPECT_EQ(dialog.alarmInputText(), QStringLiteral("2"));
    for (size_t i = 1; i < applied.size(); ++i)
        EXPECT_LT(std::stoi(applied[i - 1].substr(5)), std::stoi(applied[i].substr(5)));

    dialog.OnTitleFullScreen();
    dialog.SetStatusText("Video Loss!");
    EXPECT_EQ(dialog.statusText(), QStringLiteral("text 199"));
    dialog.leaveFullScreen();
    dialog.SetStatusText("Video Loss!");
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Video Loss!"));
}

// The painter hands the secondary texts over with every frame and the window takes
// only a change: texts that a clear removed are shown again when the painter hands the
// same texts over once more, also when the clear came before the window took them.
TEST(ViewerStatusLine, SecondaryTextsComeBackAfterAClear)
{
    core::AppKernel k;
    viewer::CBrennixDlg dialog(k);
    auto handOver = [&](const std::string& status2, const std::string& alarmInput) {
        std::thread([&] { dialog.setSecondaryTexts(status2, alarmInput); }).join();
    };
    auto shown = [&] { return (dialog.status2Text() + "|" + dialog.alarmInputText()).toStdString(); };

    handOver("HU: CAM 1", "2");
    handOver("HU: CAM 1", "2");
    QApplication::processEvents();
    EXPECT_EQ(shown(), "HU: CAM 1|2");
    dialog.clearSecondaryStatusTexts();
    EXPECT_EQ(shown(), "|");
    handOver("HU: CAM 1", "2");
    QApplication::processEvents();
    EXPECT_EQ(shown(), "HU: CAM 1|2");

    handOver("HU: CAM 2", "3");
    dialog.clearSecondaryStatusTexts();
    QApplication::processEvents();
    EXPECT_EQ(shown(), "|");
    handOver("HU: CAM 2", "3");
    QApplication::processEvents();
    EXPECT_EQ(shown(), "HU: CAM 2|3");
    handOver("", "");
    QApplication::processEvents();
    EXPECT_EQ(shown(), "|");
}

// ---------------------------------------------------------------- worker messages, keys, drag

// A dialog whose set-up stopped at its first request (no device): its window handle
// is registered, so the workers' posted messages reach it.
class HalfBuiltDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog.messageBoxHandler = [this](const QString& text) { boxes.push_back(text.toStdString()); };
        EXPECT_EQ(dialog.OnInitDialog(), 0);
        ASSERT_NE(k.h_MainDialogHandle.load(), 0u);
        // The set-up that found no device says so once; what follows is the workers'.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.front().rfind("It couldn't connect to device\n", 0), 0u) << boxes.front();
        boxes.clear();
        dialog.show();
    }
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        std::thread worker([&] { platform::PostMessage(k.h_MainDialogHandle.load(), message, wParam, lParam); });
        worker.join();
        QApplication::processEvents();
    }

    core::AppKernel k;
    viewer::CBrennixDlg dialog{k};
    std::vector<std::string> boxes;
};

TEST_F(HalfBuiltDialog, WorkerMessagesReachTheirHandlers)
{
    EXPECT_TRUE(dialog.workArea().isEmpty()) << "first set by the set-up";
    EXPECT_FALSE(dialog.fullScreen());

    post(core::WM_SHOW_MESSAGE_BOX, 4116, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Snapshot is failed,please check snapshot path is valid."});

    const std::pair<int, const char*> codes[] = {
        {0, "ESCAPED TIME:  12:34"},
        {1, "Start login"},
        {2, "Server is too busy!! Try later !!"},
        {3, "Login process is failed,wait a moment !!"},
        {7, "System relogin too many user.Wait for 40 sec!!\nApplication will try again."},
        {4, "System relogin too many user.Wait for 40 sec!!\nApplication will try again."}, // no effect
        {8, "System relogin too many user.Wait for 40 sec!!\nApplication will try again."}, // repaint only
    };
    for (auto [code, text] : codes) {
        post(core::WM_SHOW_STATUS, 754, code);
        EXPECT_EQ(dialog.statusText().toStdString(), text) << code;
    }

    // The info box: the mouse away from it shows the device name or clock (state 1).
    k.b_InfoBoxState = 0;
    post(core::WM_INFO_REFRESH, 0, 0);
    EXPECT_EQ(k.b_InfoBoxState.load(), 1);
}

TEST_F(HalfBuiltDialog, EnterIsSwallowedEscLeavesFullScreenAndAPressDragsTheWindow)
{
    dialog.move(100, 100);
    QApplication::processEvents();
    const QPoint start = dialog.pos();
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(dialog.mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &e);
    };
    // Press on a free spot and move: the frameless window follows the mouse.
    send(QEvent::MouseButtonPress, {150, 300}, Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, QPointF(180, 320), QPointF(dialog.mapToGlobal(QPoint(180, 320))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    send(QEvent::MouseButtonRelease, {180, 320}, Qt::NoButton);
    // (Under a window manager the system move takes over instead.)
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        EXPECT_EQ(dialog.pos(), start + QPoint(30, 20));
    }

    // Enter does nothing; Esc leaves full screen, also before a frame was painted.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(dialog.isVisible());
    dialog.OnTitleFullScreen();
    EXPECT_TRUE(dialog.fullScreen());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &esc);
    EXPECT_FALSE(dialog.fullScreen());
    EXPECT_TRUE(dialog.isVisible());

    // In full screen a press does not drag.
    dialog.OnTitleFullScreen();
    const QPoint before = dialog.pos();
    send(QEvent::MouseButtonPress, {150, 300}, Qt::LeftButton);
    QApplication::sendEvent(&dialog, &move);
    send(QEvent::MouseButtonRelease, {180, 320}, Qt::NoButton);
    EXPECT_EQ(dialog.pos(), before);
}

// A quick click on a free spot (no time between press and release) starts no window
// move that would outlive the release: the window stays put when the pointer moves on;
// a press that travels hands the move to the manager.
TEST_F(HalfBuiltDialog, QuickClickOnAFreeSpotLeavesNoMoveRunning)
{
    testfakes::FakeWindowManagerMove manager;
    dialog.move(100, 100);
    QApplication::processEvents();
    QWindow* window = dialog.windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint start = dialog.pos();
    for (const QPoint spot : {QPoint(150, 300), QPoint(60, 40)}) {
        SCOPED_TRACE(spot.x());
        ASSERT_EQ(dialog.childAt(spot), nullptr);
        QTest::mouseClick(window, Qt::LeftButton, {}, spot);
        QTest::mouseMove(window, spot + QPoint(60, 35));
        QApplication::processEvents();
        EXPECT_EQ(manager.starts, 0);
        EXPECT_FALSE(manager.moving());
        EXPECT_EQ(dialog.pos(), start);
    }
    QTest::mousePress(window, Qt::LeftButton, {}, {150, 300});
    QTest::mouseMove(window, {190, 325});
    QTest::mouseRelease(window, Qt::LeftButton, {}, {190, 325});
    EXPECT_EQ(manager.starts, 1);
}

// ---------------------------------------------------------------- "/PTZReset.cgi"

TEST(PtzResetReply, SlavesReadOnwardAndMissingItemsRepeatTheSlaveBefore)
{
    struct Case {
        const char* reply;
        std::vector<std::pair<int, int>> slaves; // id, class
    };
    const Case cases[] = {
        {"SLAVENUM=2;SID=5;STYPE=1;SPROTOCOL=1;SID=6;STYPE=8;SPROTOCOL=0;", {{5, 18}, {6, 8}}},
        {"SLAVENUM=1;SID=3;STYPE=1;SPROTOCOL=0;", {{3, 11}}},
        {"SLAVENUM=1;SID=4;STYPE=8;SPROTOCOL=1;", {{4, 8}}}, // the protocol turns only class 11 into 18
        // The second slave has no SID: it repeats the first slave's id.
        {"SLAVENUM=2;SID=7;STYPE=2;STYPE=3;", {{7, 2}, {7, 3}}},
        {"SLAVENUM=2;SID=7;STYPE=1;SPROTOCOL=1;", {{7, 18}, {7, 18}}},
        {"SLAVENUM=1;", {{0, 0}}},
        {"SLAVENUM=258;SID=9;STYPE=4;SID=10;STYPE=5;", {{9, 4}, {10, 5}}}, // the count is taken modulo 256
        {"SID=5;STYPE=1;", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> got;
        for (const viewer::PtzSlaveItem& s : viewer::ParsePtzResetReply(c.reply))
            got.emplace_back(s.id, s.deviceClass);
        EXPECT_EQ(got, c.slaves) << c.reply;
    }
}

} // namespace
