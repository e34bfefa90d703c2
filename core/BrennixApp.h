#pragma once
// The application object: the start-up (InitInstance) and the ordered shut-down
// (ExitInstance) of the program. It knows no widget: the dialogs it runs and the
// screen it measures are given to it as functions by the program's entry.

#include <cstdint>
#include <functional>
#include <string>

namespace core {

struct AppKernel;

class CBrennixApp {
public:
    // Runs the login dialog modally, filled from the settings; returns the dialog's
    // result (1 only after a successful login). Unset: start-up ends where the login
    // dialog would open.
    std::function<int(AppKernel&)> runLoginDialog;
    // Runs the main viewer dialog modally until it closes.
    std::function<void(AppKernel&)> runMainDialog;
    // The screen's pixels per logical inch (x, y).
    std::function<void(uint16_t& dpiX, uint16_t& dpiY)> screenDpi;

    // The whole start-up and the main dialog's run; returns false always (the program
    // then runs ExitInstance and ends).
    bool InitInstance();
    // Releases what is left, in order; safe after any start-up failure, also before the
    // shared record exists. Returns the process exit code (0).
    int ExitInstance();
};

// What the main dialog's Close command runs before its window goes: stops the
// recorders, ends the session and process resources and saves the settings. It
// begins the program's end, and every step waits only until its share of the
// program's end deadline (platform::Thread::programEndWaitMs): the recorders until
// the deadline less the save's share, the save until the deadline less the share of
// the trace's last lines. The release of the session waits for no thread's answer to
// its stop request; a save the disk or another run's lock holds longer leaves
// Setting.ini as it was, told in trace.log. Returns the text that tells the operator
// of a save that failed or was given up, empty when it went well. Runs once a record;
// a second call (from another thread) waits for the first to end.
std::string MainDialogCloseSteps(AppKernel& k);

// The program's end when its display is gone (the X server ended or the connection
// to it broke, and the windowing system ends the process): on the calling thread
// and without any window, the steps of the main dialog's Close when it ran (recorders
// finished, session released, settings saved), the releases of the quit and the
// trace's last try for its pending lines, all within the program's end deadline,
// trace.log told. The record is not released: the caller ends the process right
// after, without running the destructors of what a thread left running may still use.
void EndWithoutDisplay();

// A three-state selector that nothing in the program uses: state 15 falls back to 0
// in mode 0; otherwise bit 0 of the request moves to state 1 and bit 1 to state 2.
struct TriStateRecord {
    uint16_t state = 0;
    uint32_t mode = 0;
    uint16_t request = 0; // bit 0, bit 1
};
// 1 when the state moved, else 0 (the state then stays).
int AdvanceTriState(TriStateRecord& record);

} // namespace core
