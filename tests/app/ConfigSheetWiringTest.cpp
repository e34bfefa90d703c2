// The program's SYSTEM CONFIG button against the simulator: it opens the
// configuration sheet over the live picture and closes it on a second press, and
// the motion-area editor's picture comes from the painter.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "../viewer/ViewerTestSupport.h"
#include "app/Startup.h"
#include "config/gui/ConfigPage.h"
#include "config/gui/ConfigSheet.h"
#include "config/gui/ConfigSheetController.h"
#include "config/gui/DetectionPage.h"
#include "core/StringTable.h"
#include "core/Timing.h"
#include "fakes/DevSim.h"
#include "fakes/QtTestApp.h"
#include "viewer/ChannelBar.h"
#include "viewer/ViewerStartup.h"
#include "viewer/model/PanelState.h"

namespace {

using viewertest::framesShown;
using viewertest::ProgramFolder;
using viewertest::runProgramWith;
using viewertest::waitUntil;

TEST(ConfigSheetWiring, SystemConfigOpensAndClosesTheSheetAndThePainterFeedsTheEditor)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "467E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    runProgramWith(sim.port(), startup::attachConfigSheet, [&](viewer::CBrennixDlg& d) {
        // The window closes however the checks below end.
        struct Close {
            viewer::CBrennixDlg& d;
            ~Close() { d.DestroyWindow(); }
        } close{d};
        std::vector<std::string> boxes;
        d.messageBoxHandler = [&](const QString& text) { boxes.push_back(text.toStdString()); };
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        // The classes have no meta-object of their own: found by name.
        auto* controller = static_cast<config::ConfigSheetController*>(
            d.findChild<QObject*>(QStringLiteral("ConfigSheetController"), Qt::FindDirectChildrenOnly));
        ASSERT_NE(controller, nullptr);

        ASSERT_TRUE(d.commands().dispatchCommand(viewer::kIdSystemSetting));
        ASSERT_TRUE(waitUntil([&] { return controller->sheet() != nullptr && controller->sheet()->isVisible(); }))
            << (boxes.empty() ? std::string("no message") : boxes.front());
        EXPECT_EQ(d.kernel().dw_SheetOpen.load(), 1u);

        // A picture asked for by the editor arrives from the painter with the size shown.
        config::MotionFrameHandOff& frames = controller->motionFrames();
        frames.requestFrame();
        std::optional<config::MotionFrame> frame;
        ASSERT_TRUE(waitUntil([&] { return (frame = frames.takeFrame()).has_value(); }));
        EXPECT_GT(frame->width, 0);
        EXPECT_EQ(frame->bgr.size(), size_t(frame->width) * frame->height * 3);

        d.commands().dispatchCommand(viewer::kIdSystemSetting);
        ASSERT_TRUE(waitUntil([&] { return controller->sheet() == nullptr; }));
        EXPECT_EQ(d.kernel().dw_SheetOpen.load(), 0u);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    });
}

// The detection page brings a row's channel onto the live view through the
// program's own wiring (no stand-in): the request runs off the user-interface
// thread, which keeps painting while the device stalls, and a failed channel
// request shows 4064.
TEST(ConfigSheetWiring, TheDetectionRowsChannelRequestRunsOffTheWindowAndReportsItsFailure)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "467E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::vector<std::string> sheetMessages;
    runProgramWith(sim.port(), startup::attachConfigSheet, [&](viewer::CBrennixDlg& d) {
        struct Close {
            viewer::CBrennixDlg& d;
            ~Close() { d.DestroyWindow(); }
        } close{d};
        std::vector<std::string> boxes;
        d.messageBoxHandler = [&](const QString& text) { boxes.push_back(text.toStdString()); };
        config::setMessageSink(d, [&](QWidget*, const QString& text) { sheetMessages.push_back(text.toStdString()); });
        ASSERT_TRUE(waitUntil([&] { return framesShown(d); }));
        // One channel on the live view, so that the page asks the device for another.
        ASSERT_TRUE(d.commands().dispatchCommand(viewer::kChannelFirstId + 1));
        ASSERT_TRUE(waitUntil([&] { return d.channelBar().currentChannel() == 1; }));
        auto* controller = static_cast<config::ConfigSheetController*>(
            d.findChild<QObject*>(QStringLiteral("ConfigSheetController"), Qt::FindDirectChildrenOnly));
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(d.commands().dispatchCommand(viewer::kIdSystemSetting));
        ASSERT_TRUE(waitUntil([&] { return controller->sheet() != nullptr && controller->sheet()->isVisible(); }));
        config::ConfigSheet* sheet = controller->sheet();
        sheet->setCurrentPage(sheet->indexOf(config::PageId::Detection));
        auto* detection = dynamic_cast<config::gui::DetectionPage*>(sheet->page(config::PageId::Detection));
        ASSERT_NE(detection, nullptr);
        detection->rowEditor = [](int, config::DetectionModel::Row&) { return false; }; // no editor window

        // A channel request that stalls until its (shortened) time-out: frames keep
        // being painted meanwhile, and the failure is reported.
        const size_t before = sim.requests("/SetChannel.cgi").size();
        ASSERT_GE(sim.setFault("stall-reply", "/SetChannel.cgi", 1, {{"ms", "0"}}), 0);
        const uint64_t painted = d.framesPainted();
        // The frames painted while the request waits, read until it returns.
        uint64_t paintedDuringRequest = 0;
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] { paintedDuringRequest = d.framesPainted(); });
        during.start(100);
        // 15 s become 3 s; the stream's own time-outs shrink alike (2 s for a free
        // slot, 4 s for a frame) and stay far above what a loaded machine delays it.
        core::timing::setTimeOutScale(0.2);
        detection->editRow(2);
        during.stop();
        core::timing::setTimeOutScale(1.0);
        EXPECT_GT(paintedDuringRequest, painted) << "the window kept painting while the request stalled";
        const auto requests = sim.requests("/SetChannel.cgi");
        ASSERT_GT(requests.size(), before);
        EXPECT_EQ(requests.back().param("CH"), std::optional<std::string>("3"));
        EXPECT_EQ(sheetMessages, std::vector<std::string>{std::string(core::LoadResourceString(4064))});
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    });
}

const auto* const kSheetWiringQtApp = testfakes::useQtApp();

} // namespace
