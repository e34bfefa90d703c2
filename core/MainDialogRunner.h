#pragma once
// The main viewer dialog as the start-up runs it: the viewer registers one function
// that creates CBrennixDlg, makes it the main window and runs it modally until it
// closes. A build without the viewer leaves it empty; the start-up then ends after
// the login.

#include <functional>
#include <utility>

namespace core {

struct AppKernel;

using MainDialogRunner = std::function<void(AppKernel&)>;

inline MainDialogRunner& mainDialogRunnerSlot()
{
    static MainDialogRunner runner;
    return runner;
}

// Registered once on the GUI thread before the start-up runs; nullptr clears it.
inline void setMainDialogRunner(MainDialogRunner runner)
{
    mainDialogRunnerSlot() = std::move(runner);
}

inline const MainDialogRunner& mainDialogRunner()
{
    return mainDialogRunnerSlot();
}

} // namespace core
