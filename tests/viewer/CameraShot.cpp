// Screenshot tool of the camera control: starts the program against a running device
// simulator (direct login) and saves one scene:
//   --scene panel       the control panel folded out, PTZ slave --slave N current
//   --scene ptz-select  the PTZ selection dialog over the window
//   --scene cmos        the 650C with its image toolbar beside the window
//
//   camera_shot --port 8080 --out build/screenshots/camera-panel.png --scene panel [--slave 0]

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ViewerTestSupport.h"
#include "controls/CalendarWnd.h"
#include "controls/DateTimeEditor.h"
#include "controls/SkinImage.h"
#include "controls/VtxButton.h"
#include "tests/fakes/KernelRecord.h"
#include "viewer/CameraControlPanel.h"
#include "viewer/CmosToolBarDialog.h"
#include "viewer/DeviceTestDialog.h"
#include "viewer/PTZSelectDialog.h"

namespace {

// The screen grab takes in whatever is visible in the area, such as a dialog above its parent,
// while the fallback renders one widget. On the offscreen platform the fallback replaces even a
// successful grab, so the picture there shows that widget alone and ignores the requested area.
QPixmap grabArea(const QRect& area, QWidget& fallback)
{
    QPixmap shot;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (shot.isNull() || QGuiApplication::platformName() == QStringLiteral("offscreen"))
        shot = fallback.grab();
    return shot;
}

} // namespace

int main(int argc, char* argv[])
{
    uint16_t port = 0;
    std::string out = "camera.png";
    std::string scene = "panel";
    int waitMs = 3000;
    int slave = -1;
    // Options are read as key and value pairs, so a last argument without a partner is ignored and
    // an unknown key is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--port")
            port = uint16_t(std::atoi(value.c_str()));
        else if (key == "--out")
            out = value;
        else if (key == "--scene")
            scene = value;
        else if (key == "--wait-ms")
            waitMs = std::atoi(value.c_str());
        else if (key == "--slave")
            slave = std::atoi(value.c_str());
    }
    // This scene needs no simulator, so it is handled before the port check and returns without
    // running the program.
    if (scene == "widgets") {
        // The controls that no window opens, drawn alone side by side.
        controls::disableHighDpiScaling();
        QApplication app(argc, argv);
        controls::CCalendarWnd calendar(nullptr, -1);
        calendar.SetBackgroundColor(QColor(255, 255, 240));
        controls::CDateTimeEditor editor(nullptr, true);
        const core::StreamState stream;
        viewer::CDeviceTestDialog tester(stream);
        tester.sendRequest = [](const viewer::BuzzerParams&) {};
        // The sums leave 10 pixels at the edges and between neighbours: a calendar 200 wide beside
        // an editor 100 wide needs 330.
        QPixmap canvas(std::max(calendar.width() + editor.width() + 30, tester.width() + 20),
                       calendar.height() + tester.height() + 30);
        canvas.fill(QColor(90, 90, 90));
        QPainter p(&canvas);
        p.drawPixmap(10, 10, calendar.grab());
        p.drawPixmap(calendar.width() + 20, 10, editor.grab());
        p.drawPixmap(10, calendar.height() + 20, tester.grab());
        // The painter has to let go of the pixmap before the pixmap is saved.
        p.end();
        return canvas.save(QString::fromStdString(out)) ? 0 : 1;
    }
    if (port == 0) {
        std::fprintf(stderr, "usage: camera_shot --port N --out FILE --scene panel|ptz-select|cmos [--slave N]\n");
        return 2;
    }
    // Comes before the QApplication is built, because Qt fixes its high-DPI scaling at that point.
    controls::disableHighDpiScaling();
    QApplication app(argc, argv);
    // Starts as failure, so a run that ends before a picture is saved exits with 1.
    int result = 1;
    viewertest::runProgram(port, [&](viewer::CBrennixDlg& dialog) {
        core::AppKernel& k = testfakes::kernelObject();
        dialog.move(120, 60);
        if (slave >= 0) {
            k.C_ControlD.MakeCurrent(core::kTargetSlave, slave);
            dialog.ChangeItemPositionForDeviceModified();
        }
        // The ptz-select scene folds the panel out as well. A missing or hidden button is passed
        // over and the shot is still taken.
        if (scene != "cmos")
            if (CVtxButton* b = dialog.control(viewer::kIdFoldOut); b && b->isVisible())
                b->click();
        // The wait runs in the event loop, so the window can go on painting before the shot. With
        // the dialog as context, the timer does not fire once the dialog is gone.
        QTimer::singleShot(waitMs, &dialog, [&] {
            QRect area = dialog.frameGeometry();
            QPixmap shot;
            if (scene == "ptz-select") {
                const auto s = k.C_ControlD.state();
                auto* select = new viewer::PTZSelectDialog(k.C_ControlD.IsCurrentMaster(),
                                                           k.C_ControlD.GetCurrentOrdinal(), 1.0f, &dialog);
                // The close() below thus also frees the dialog, which was created with new.
                select->setAttribute(Qt::WA_DeleteOnClose);
                select->show();
                select->move(dialog.frameGeometry().center() - QPoint(select->width() / 2, select->height() / 2));
                (void)s;
                QApplication::processEvents();
                // The pointer is copied because it is a local of the outer handler, which has
                // returned by the time this runs.
                QTimer::singleShot(500, &dialog, [&, select] {
                    const QRect d = select->frameGeometry().adjusted(-40, -40, 40, 40);
                    const QPixmap both = grabArea(d, *select);
                    result = both.save(QString::fromStdString(out)) ? 0 : 1;
                    select->close();
                    dialog.DestroyWindow();
                });
                // The nested timer saves the picture and destroys the window itself, so the common
                // path below must not run too.
                return;
            }
            if (scene == "cmos") {
                auto* panel = viewer::cameraControlPanel(dialog);
                // The area grows to the smallest rectangle that encloses both the window and the
                // toolbar.
                if (panel && panel->cmosToolBar())
                    area = area.united(panel->cmosToolBar()->frameGeometry());
            }
            shot = grabArea(area, dialog);
            result = shot.save(QString::fromStdString(out)) ? 0 : 1;
            std::printf("status: %s\nframes painted: %llu\n", dialog.statusText().toUtf8().constData(),
                        static_cast<unsigned long long>(dialog.framesPainted()));
            dialog.DestroyWindow();
        });
    });
    return result;
}
