#pragma once
// When the X server ends under the program (a logout that does not close it first, a
// dropped remote display or VNC session), Qt's X11 platform says so in a warning and
// ends the process with exit(1): the settings of the session would be lost, an open
// recording left without its index, and exit() would run the destructors of static
// objects under threads that still use them. The warning is caught here, before that
// exit: the program ends as its quit does, without windows (core::EndWithoutDisplay:
// recordings finished, settings saved, trace.log told, each within its stop wait),
// and then leaves with _exit(1), whatever still runs.

#include <QString>

namespace startup {

// Catches the windowing system's report of a lost display from now on (Qt's message
// handler; every other message goes to the handler that was there before).
void endOnLostDisplay();

// Whether a message of the windowing system reports that the display is gone.
bool reportsLostDisplay(const QString& message);

} // namespace startup
