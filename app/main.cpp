// The program's entry: the application object's start-up, then its shut-down.

#include <QApplication>
#include <QScreen>

#include "core/BrennixApp.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Video web server"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvexa"));

    core::CBrennixApp theApp;
    theApp.screenDpi = [](uint16_t& dpiX, uint16_t& dpiY) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            dpiX = static_cast<uint16_t>(screen->logicalDotsPerInchX());
            dpiY = static_cast<uint16_t>(screen->logicalDotsPerInchY());
        }
    };
    // The viewer, the recorders and the connection dialogs register their hooks and
    // dialog runners here (core::setViewerHooks, core::sessionHooks(),
    // theApp.runLoginDialog, theApp.runMainDialog).

    theApp.InitInstance();
    const int exitCode = theApp.ExitInstance();
    return exitCode;
}
