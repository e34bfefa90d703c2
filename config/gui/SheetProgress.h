#pragma once
// The sheet's progress bar as other windows' worker threads drive it: a one-slot
// command record. Producers on any thread go through sendSheetProgress(), which
// finds the open sheet's record under a lock, so a command after the sheet is gone
// does nothing. The record only stores the state and asks the sheet (on its own
// thread) to repaint; only the user-interface thread paints.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <mutex>

namespace config {

enum SheetProgressCommand : uint32_t {
    kProgressShow = 1,       // empty bar, 0 %
    kProgressSetTotal = 2,   // argument: the total
    kProgressSetCurrent = 3, // argument: the current value
    kProgressHide = 4,
};

class SheetProgress {
public:
    struct State {
        bool visible = false;
        int total = 0;
        int current = 0;
    };

    explicit SheetProgress(QWidget* sheet) : sheet_(sheet) {}

    // Any thread. Unknown commands do nothing.
    void command(uint32_t command, int32_t argument);
    State state() const;

private:
    mutable std::mutex mutex_;
    State state_;
    QPointer<QWidget> sheet_;
};

// The open sheet's record (set while its window exists, cleared when it goes).
void publishSheetProgress(SheetProgress* progress);
// Clears the published record when it is this one.
void withdrawSheetProgress(SheetProgress* progress);
// Sends a command to the open sheet; false when no sheet is open.
bool sendSheetProgress(uint32_t command, int32_t argument = 0);

} // namespace config
