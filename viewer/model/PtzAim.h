#pragma once
// Click-to-aim: the grid cell of a click into the picture and the marker point the
// painter draws, and the request that turns the current camera towards the cell.

#include <cstdint>
#include <optional>

namespace core {
struct AppKernel;
}

namespace viewer {

struct AimArea {
    int left, top, right, bottom; // the video rectangle L, T, R, B
};

struct AimInput {
    int x = 0, y = 0; // the click point (client coordinates)
    AimArea video{};  // the layout row's video rectangle
    bool fullScreen = false;
    AimArea workArea{};   // in full screen: the work area
    uint8_t sizeMode = 0; // the frame's size mode (6, 7: 352-pixel-wide pictures)
};

struct AimResult {
    uint8_t cell = 0; // column + 16 x row, each in its low 4 bits
    uint16_t markerX = 0, markerY = 0;

    bool operator==(const AimResult&) const = default;
};

// The 16 x 12 grid over the picture; none when the click is not strictly inside.
std::optional<AimResult> ptzAimCell(const AimInput& in);

// Sends the click-to-aim packet of the current target's class for the cell. 1 on
// success, 0 on failure (the caller shows 4065). Blocks for the request: call it
// off the GUI thread.
int SendPtzAimCommand(core::AppKernel& kernel, uint8_t cell);

} // namespace viewer
