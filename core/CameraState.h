#pragma once
// The cameras the panel steers: the command records read from CtrlFile.ini, the
// framing alternatives of the RS-485 commands and the camera target list, which
// reads and writes its selection in the operator's settings.
//
// Threading: the control file is loaded and bound at start-up, before the threads
// that send commands start, and dropped by ExitProcessResource after they stopped.
// The target list guards its own fields; the counters are atomic.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/PtzTargetList.h"

namespace viewer {
struct ControlProtocols; // viewer/model/ControlProtocols.h
}

namespace core {

class CSettingINI;

struct CameraState {
    // settings: where the target list keeps its selection (none in a test that
    // needs no settings).
    explicit CameraState(CSettingINI* settings = nullptr) : C_ControlD{settings} {}

    std::atomic<uint32_t> dw_ControlDeviceCount{0};
    std::shared_ptr<viewer::ControlProtocols> lp_ControlDevices;
    std::array<std::atomic<uint32_t>, 2> dw_Rs485Framing{}; // framing alternatives of the commands
    PtzTargetList C_ControlD;
};

} // namespace core
