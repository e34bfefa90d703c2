#pragma once
// The application object: the start-up (InitInstance) and the ordered shut-down
// (ExitInstance) of the program. It knows no widget: the dialogs it runs and the
// screen it measures are given to it as functions by the program's entry.

#include <cstdint>
#include <functional>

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
// recorders, ends the session and process resources and saves the settings. The
// release of the session waits for no thread's answer to its stop request.
void MainDialogCloseSteps(AppKernel& k);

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
