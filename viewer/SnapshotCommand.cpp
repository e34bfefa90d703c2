// SNAPSHOT (1004): the painter saves the next painted frame.

#include "core/StringTable.h"
#include "viewer/BrennixDlg.h"
#include "viewer/CommandSupport.h"
#include "viewer/MainCommands.h"

namespace viewer {

void registerSnapshotCommand(CBrennixDlg& d)
{
    d.commands().addCommand(kIdSnapshot, [&d](int) {
        core::AppKernel& k = d.kernel();
        if (!videoRunning(k)) {
            d.showMessageId(core::IDS_CONNECT_FIRST);
            return;
        }
        // A second press before the next frame asks for the same one picture.
        k.dw_SnapshotRequest = 1;
    });
}

} // namespace viewer
