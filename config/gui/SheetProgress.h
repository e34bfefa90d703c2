#pragma once
// The sheet's progress bar as other windows' worker threads drive it: a one-slot
// command record. Producers on any thread go through the sheet's SheetProgressLink,
// which the sheet hands to its pages: it reaches the sheet's record under a lock
// from the sheet's first showing until the sheet goes, so a command after the
// sheet is gone does nothing.
// The record only stores the state and asks the sheet (on its own thread) to
// repaint; only the user-interface thread paints.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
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

// The way to a sheet's record from any thread. The sheet owns it through a shared
// pointer and hands copies to its pages, whose workers may outlive the sheet: the
// link stays valid, and once the sheet withdrew its record it sends nothing.
class SheetProgressLink {
public:
    // The sheet's record (set when its window is first shown, cleared when it goes).
    void publish(SheetProgress* progress);
    // Clears the published record when it is this one.
    void withdraw(SheetProgress* progress);
    // Sends a command to the sheet's record; false when none is published.
    bool send(uint32_t command, int32_t argument = 0);

private:
    std::mutex mutex_;
    SheetProgress* progress_ = nullptr; // guarded by mutex_
};

// A progress callback (command, value) for a page's workers through link; nothing
// when link is null (a page without a sheet).
std::function<void(int, int)> sheetProgressSender(std::shared_ptr<SheetProgressLink> link);

} // namespace config
