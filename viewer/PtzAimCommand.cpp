#include "viewer/PtzAimCommand.h"

#include "controls/OffUiCall.h"
#include "core/AppKernel.h"
#include "viewer/Rs485Sender.h"

namespace viewer {

int SendPtzAimCommand(int cell)
{
    core::AppKernel* k = core::g_lpApp;
    if (k == nullptr || cell < 0 || cell > 0xFF)
        return 0;
    const Rs485Session session = CaptureRs485Session(*k);
    return controls::runOffUiThread([&] { return SendPtzAimRequest(session, uint8_t(cell)); });
}

} // namespace viewer
