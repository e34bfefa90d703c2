// BRIGHTNESS/CONTRAST/HUE (999): asks the device for its values and runs the
// image-adjust dialog with them; the dialog sends the new values itself.

#include "core/StringTable.h"
#include "viewer/BrennixDlg.h"
#include "viewer/CommandSupport.h"
#include "viewer/ImageAdjustDialog.h"
#include "viewer/MainCommands.h"

namespace viewer {

namespace {

void OnGetColor(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    if (!videoRunning(k)) {
        d.showMessageId(core::IDS_CONNECT_FIRST);
        return;
    }
    std::string reply;
    // The reply is read with its capacity: a longer body fails, nothing overruns.
    if (sendCommandRequest(commandRequest(core::kCgiGetColor), &reply) == 0) {
        d.showMessageId(core::IDS_SEND_COMMAND_TIMEOUT);
        return;
    }
    ImageAdjustDialog dialog(parseGetColorReply(reply), colourFamily(k.str_ProductID.get(), k.b_MultiChannel.load()),
                             &d);
    dialog.exec();
}

} // namespace

void registerImageAdjustCommand(CBrennixDlg& d)
{
    d.commands().addCommand(kIdImageAdjust, [&d](int) { OnGetColor(d); });
}

} // namespace viewer
