#include "viewer/PtzAimCommand.h"

#include "guisupport/OffUiCall.h"
#include "core/AppKernel.h"
#include "viewer/model/PtzAim.h"
#include "viewer/model/Rs485Sender.h"

namespace viewer {

int SendPtzAimCommand(core::AppKernel& kernel, uint8_t cell)
{
    // The sender shows 4065 itself when the device does not take the packet, and
    // starts the click marker on success.
    return SendPtzAimRequest(CaptureRs485Session(kernel), cell);
}

int SendPtzAimCommand(int cell)
{
    core::AppKernel* k = core::g_lpApp;
    if (k == nullptr || cell < 0 || cell > 0xFF)
        return 0;
    return controls::runOffUiThread([k, cell] { return SendPtzAimCommand(*k, uint8_t(cell)); });
}

} // namespace viewer
