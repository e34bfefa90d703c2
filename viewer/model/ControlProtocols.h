#pragma once
// The control file's records and the device classes bound to them, as the shared
// record keeps them (AppKernel::lp_ControlDevices, dropped by ExitProcessResource),
// and the start-up slots that load and bind them.

#include <memory>

#include "viewer/model/ControlFile.h"
#include "viewer/model/PanelTable.h"

namespace core {
struct AppKernel;
struct SessionHooks;
} // namespace core

namespace viewer {

struct ControlProtocols {
    ControlFile file;
    ControlBindings bindings; // point into file
};

// The records held by the shared record, or none (before the load, after the release).
// Read on the GUI thread, which also runs the release.
const ControlProtocols* controlProtocols(const core::AppKernel& kernel);
// The same records with shared ownership. A request keeps them until it is done: a
// close handled on the GUI thread while the request waits (the nested event loop of
// an off-UI-thread call) releases only the shared record's reference. GUI thread.
std::shared_ptr<const ControlProtocols> holdControlProtocols(const core::AppKernel& kernel);

// LoadControlFile into the shared record: reads "CtrlFile.ini" from the program folder,
// stores the records and their count in kernel. Messages the operator must see (4094
// for a missing, unreadable or unfinished file; 4084 and 4051 for bad lines) go to the
// viewer hooks' message box; the other skipped lines go to the trace sink. 1 when the
// file was read to its "END" line, else 0 (the start-up then ends).
int LoadControlFile(core::AppKernel& kernel);
// BindControlProtocols on the records the shared record holds; 1.
int BindControlProtocols(core::AppKernel& kernel);

// Fills the control-file slots of the start-up hooks with the two steps above.
void installControlFileHooks(core::SessionHooks& hooks);

} // namespace viewer
