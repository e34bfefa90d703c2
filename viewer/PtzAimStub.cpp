// Until the camera-control sender is in place the click-to-aim request reports
// failure; the RS-485 sender's own file replaces this one.

#include "viewer/PtzAim.h"

namespace viewer {

int SendPtzAimCommand(core::AppKernel&, uint8_t)
{
    return 0;
}

} // namespace viewer
