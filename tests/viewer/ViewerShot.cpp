// Screenshot tool of the main viewer window: starts the program's start-up against
// a running device simulator (direct login), waits for live video, saves the window
// as it stands on the screen (shaped, as the X server shows it) and closes the
// window through its ordered shut-down.
//
//   viewer_shot --port 8080 --out build/screenshots/viewer-467E.png [--wait-ms 4000]
//               [--expand 1] [--full-screen 1] [--image-adjust 1]
// --full-screen: the title bar's full-screen button first; the whole screen is saved.
// --image-adjust: BRIGHTNESS/CONTRAST/HUE first; the image-adjust dialog is saved.

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ViewerTestSupport.h"
#include "controls/SkinImage.h"
#include "controls/VtxButton.h"
#include "viewer/model/PanelState.h"

int main(int argc, char* argv[])
{
    uint16_t port = 0;
    std::string out = "viewer.png";
    int waitMs = 4000;
    bool expand = false;
    bool fullScreen = false;
    bool imageAdjust = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--port")
            port = uint16_t(std::atoi(value.c_str()));
        else if (key == "--out")
            out = value;
        else if (key == "--wait-ms")
            waitMs = std::atoi(value.c_str());
        else if (key == "--expand")
            expand = value == "1";
        else if (key == "--full-screen")
            fullScreen = value == "1";
        else if (key == "--image-adjust")
            imageAdjust = value == "1";
    }
    if (port == 0) {
        std::fprintf(stderr, "usage: viewer_shot --port N --out FILE [--wait-ms MS] [--expand 1]\n");
        return 2;
    }
    controls::disableHighDpiScaling();
    QApplication app(argc, argv);
    int result = 1;
    viewertest::runProgram(port, [&](viewer::CBrennixDlg& dialog) {
        // Fold the panel out as the operator does: with the fold-out button, which
        // shows only for a target class that has a panel.
        if (expand)
            if (CVtxButton* b = dialog.control(viewer::kIdFoldOut); b && b->isVisible())
                b->click();
        if (fullScreen)
            if (CVtxButton* b = dialog.control(viewer::kIdTitleFullScreen))
                b->click();
        if (imageAdjust) {
            // The dialog runs modally: the picture is taken from inside its run.
            QTimer::singleShot(waitMs, &dialog, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (modal) {
                    const QRect g = modal->frameGeometry();
                    QPixmap shot;
                    if (QScreen* screen = QGuiApplication::primaryScreen())
                        shot = screen->grabWindow(0, g.x(), g.y(), g.width(), g.height());
                    if (shot.isNull() || QGuiApplication::platformName() == QStringLiteral("offscreen"))
                        shot = modal->grab();
                    result = shot.save(QString::fromStdString(out)) ? 0 : 1;
                    modal->close();
                }
                QTimer::singleShot(0, &dialog, [&] { dialog.DestroyWindow(); });
            });
            QTimer::singleShot(500, &dialog, [&] {
                if (CVtxButton* b = dialog.control(viewer::kIdImageAdjust))
                    b->click();
            });
            return;
        }
        QTimer::singleShot(waitMs, &dialog, [&] {
            const QRect g = dialog.frameGeometry();
            QPixmap shot;
            if (QScreen* screen = QGuiApplication::primaryScreen())
                shot = screen->grabWindow(0, g.x(), g.y(), g.width(), g.height());
            if (shot.isNull() || QGuiApplication::platformName() == QStringLiteral("offscreen"))
                shot = dialog.grab();
            result = shot.save(QString::fromStdString(out)) ? 0 : 1;
            std::printf("status: %s\nframes painted: %llu\n", dialog.statusText().toUtf8().constData(),
                        static_cast<unsigned long long>(dialog.framesPainted()));
            dialog.DestroyWindow();
        });
    });
    return result;
}
