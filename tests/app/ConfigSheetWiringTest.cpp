// The program's SYSTEM CONFIG button against the simulator: it opens the
// configuration sheet over the live picture and closes it on a second press, and
// the motion-area editor's picture comes from the painter.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/Startup.h"
#include "config/gui/ConfigSheet.h"
#include "config/gui/ConfigSheetController.h"
#include "fakes/DevSim.h"
#include "fakes/QtTestApp.h"
#include "viewer/PanelState.h"
#include "viewer/ViewerStartup.h"
#include "../viewer/ViewerTestSupport.h"

namespace {

using viewertest::ProgramFolder;
using viewertest::framesShown;
using viewertest::runProgram;
using viewertest::waitUntil;

TEST(ConfigSheetWiring, SystemConfigOpensAndClosesTheSheetAndThePainterFeedsTheEditor)
{
    ProgramFolder folder;
    testfakes::DevSim sim({"--model", "467E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    viewer::setMainDialogExtension(startup::attachConfigSheet);
    runProgram(sim.port(), [&](viewer::CBrennixDlg& d) {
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
    viewer::setMainDialogExtension({});
}

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new testfakes::QtAppEnvironment);

} // namespace
