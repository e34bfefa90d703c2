// BRIGHTNESS/CONTRAST/HUE (999): asks the device for its values and runs the
// image-adjust dialog with them; the dialog sends the new values itself.

#include <optional>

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
    core::ReplyStatus status;
    // The reply is read with its capacity: a longer body fails, nothing overruns.
    if (sendCommandRequest(commandRequest(core::kCgiGetColor), &reply, &status) == 0) {
        d.showMessageId(failedRequestMessage(status));
        return;
    }
    // A reply without the three values opens no dialog: its sliders would show
    // values the device never gave, and Apply would send them.
    const std::optional<ColourValues> values = parseGetColorReply(reply);
    if (!values) {
        d.showMessageId(core::IDS_GET_CONFIG_FAILED);
        return;
    }
    ImageAdjustDialog dialog(*values, colourFamily(k.str_ProductID.get(), k.b_MultiChannel.load()), &d);
    dialog.exec();
}

} // namespace

void registerImageAdjustCommand(CBrennixDlg& d)
{
    d.commands().addCommand(kIdImageAdjust, [&d](int) { OnGetColor(d); });
}

} // namespace viewer
