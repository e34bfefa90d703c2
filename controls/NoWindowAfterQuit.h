#pragma once
// Once the program's quit has begun (a termination signal, the display lost), no
// window, box, dialog or menu opens any more, program-wide, whatever the code that
// goes on after a closed modal window does next: a page that opens its viewer once
// the box in front of it was closed, a box that a worker's report brings up. Such a
// window would hold the process until someone closed it, after the session was
// already saved and ended.
//
// The guard installed here sees each top-level widget as it is shown (its Show event,
// sent before the widget's platform window is made visible), and once quitBegun()
// says so it marks the widget as not shown on screen, so its platform window is never
// mapped, and closes it as soon as the code that showed it reaches an event loop: a
// QDialog::exec or QMessageBox::exec that follows the show returns at once. The close
// is the window's own (a dialog rejects, a box answers with its Escape button, which
// for a question is No); a window that refuses the close is hidden all the same,
// which ends its modal loop with the result Rejected (0). A window shown before the
// quit is left to the quit's own close of the open windows. GUI thread only.

#include <functional>

class QApplication;

namespace controls {

// Installs the guard on app, which keeps it. quitBegun is asked at every show of a
// top-level widget, on the GUI thread. Call once, after app is made.
void openNoWindowAfterQuit(QApplication& app, std::function<bool()> quitBegun);

} // namespace controls
