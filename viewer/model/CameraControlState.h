#pragma once
// The control panel's own switches that the RS-485 sender and the panel keys share:
// turbo (the arrows, zoom and focus repeat their command) and the ACTION/PRESET
// selector (which variant of an ACTION/PRESET template goes out). Read by whichever
// thread sends a command, so both are atomic.

#include <atomic>
#include <cstdint>

namespace viewer {

struct CameraControlState {
    std::atomic<uint32_t> turboOn{0};
    std::atomic<uint32_t> presetMode{0};

    void reset()
    {
        turboOn = 0;
        presetMode = 0;
    }
};

// The one state of the program (the panel belongs to the one main window).
CameraControlState& cameraControlState();

} // namespace viewer
