#include "viewer/PtzAimCommand.h"

#include "core/AppKernel.h"
#include "guisupport/OffUiCall.h"
#include "viewer/model/PtzAim.h"
#include "viewer/model/Rs485Sender.h"

namespace viewer {

int SendPtzAimCommand(core::AppKernel& kernel, uint8_t cell)
{
    // The sender shows 4065 itself when the device does not take the packet, and
    // starts the click marker on success.
    return SendPtzAimRequest(CaptureRs485Session(kernel), cell, kernel);
}

int SendPtzAimCommand(core::AppKernel& kernel, int cell)
{
    core::AppKernel* k = &kernel;
    if (cell < 0 || cell > 0xFF)
        return 0;
    return controls::runOffUiThread([k, cell] { return SendPtzAimCommand(*k, uint8_t(cell)); });
}

} // namespace viewer
