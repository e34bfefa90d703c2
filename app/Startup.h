#pragma once
// What the program's entry gives the application object before its start-up: the
// control-file steps, the message boxes of the start-up, the screen density, the
// login dialog and the main viewer dialog (or, in a build without the viewer, an
// orderly end after the login).

namespace core {
class CBrennixApp;
}
namespace viewer {
class CBrennixDlg;
}

namespace startup {

// Fills theApp's dialogs and the start-up hooks. Call on the GUI thread after the
// QApplication exists, after the viewer has installed itself (its main-dialog run and
// its hooks, which take over when the main dialog runs), and before
// theApp.InitInstance().
void InstallStartup(core::CBrennixApp& theApp);

// What the start-up adds to each main dialog before its set-up: the configuration
// sheet behind SYSTEM CONFIG and the sheet's hooks into the window and the painter.
void attachConfigSheet(viewer::CBrennixDlg& dialog);

// Set once the operator or the system asked the program to end (a termination
// signal): a login dialog not yet shown is then not shown.
bool quitRequested();
void requestQuit();

} // namespace startup
