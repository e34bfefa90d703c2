// The program's entry: the application object's start-up, then its shut-down.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/DisplayLoss.h"
#include "app/Startup.h"
#include "app/TerminationSignals.h"
#include "app/WindowGrab.h"
#include "controls/NoWindowAfterQuit.h"
#include "controls/SkinImage.h"
#include "core/BrennixApp.h"
#include "core/TraceLog.h"
#include "guisupport/HeldKeys.h"
#include "platform/Thread.h"
#include "viewer/ViewerStartup.h"

int main(int argc, char* argv[])
{
    // No write to a pipe or socket whose reader is gone (the X server's connection
    // among them) and no write past a file-size limit ends the process: the write
    // fails and is handled as any failed write. Before the display is opened.
    startup::setProcessSignals();
    // The skins are drawn 1:1 at fixed window coordinates.
    controls::disableHighDpiScaling();
    // The playback program started from here answers this process only.
    ::setenv("VENTRIX_CLIENT_PID", std::to_string(::getpid()).c_str(), 1);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Video web server"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvexa"));
    // The start-up runs its dialogs one after the other: no window closing may end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // A key held down acts once: its repeats neither press a button again nor answer
    // or close the box its first press brought up.
    guisupport::actOnceOnHeldKeys(app);
    // Once the quit has begun (a termination signal, the display lost), no window opens
    // any more: none may hold the process after the session has ended.
    controls::openNoWindowAfterQuit(app, &startup::quitRequested);

    startup::TerminationSignals terminationSignals;
    // A display that goes under the program (the X server ends) ends it as a quit does.
    startup::endOnLostDisplay();
    startup::WindowGrabber grabber(startup::WindowGrabber::pathFromEnvironment());

    // A skin bitmap that cannot be loaded leaves a gap in its window: say which one
    // in trace.log, and tell the operator once with a box.
    controls::setSkinTraceSink([](const std::string& line) { core::TraceLogWrite(line); });
    controls::setSkinFailureNotice(&controls::showSkinFailureBox);

    core::CBrennixApp theApp;
    viewer::InstallViewer(theApp, startup::attachConfigSheet);
    startup::InstallStartup(theApp);

    theApp.InitInstance();
    const int exitCode = theApp.ExitInstance();
    // A worker that the disk held past its stop wait still runs: Setting.ini and
    // trace.log are written, and the process ends here without running the
    // destructors of what that worker may still use.
    if (platform::Thread::abandonedRunning() > 0) {
        std::fflush(nullptr);
        ::_exit(exitCode);
    }
    return exitCode;
}
