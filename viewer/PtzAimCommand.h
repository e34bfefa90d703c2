#pragma once
// The click-to-aim request: the main window's click handler passes the cell of the
// 16 x 12 grid that the operator clicked (column + 16 x row).

namespace core {
struct AppKernel;
}

namespace viewer {

// Sends the aim packet of the current target's class to the current target: 1 when
// the device answered 200 (the painter then marks the click on the next four
// frames), 0 and message 4065 otherwise. Runs the request off the user-interface
// thread when called on it.
int SendPtzAimCommand(core::AppKernel& kernel, int cell);

} // namespace viewer
