#pragma once
// Live pictures for the motion-area editor. The painter of the main window hands
// over the picture it is about to show when asked (request, then take); the
// editor asks again after each picture, so at most one is pending. Pictures are
// 24-bit, three bytes per pixel in blue, green, red order, rows bottom-up with no
// gaps.

#include <cstdint>
#include <optional>
#include <vector>

#include "config/model/DetectionModel.h"

namespace config {

struct MotionFrame {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> bgr; // width * height * 3 bytes, bottom-up
};

class MotionFrameSource {
public:
    virtual ~MotionFrameSource() = default;
    // Asks for the next picture the painter shows.
    virtual void requestFrame() = 0;
    // The picture handed over since the last request, if any (does not wait).
    virtual std::optional<MotionFrame> takeFrame() = 0;
};

// The editor's picture: a frame wider than 320 is halved in both directions
// (every second pixel of every second row). A frame whose bytes do not match its
// size gives nothing.
std::optional<MotionFrame> reduceForEditor(const MotionFrame& frame);

// The picture the editor paints, top-down RGB (3 bytes per pixel): cells set in
// the mask are tinted (blue, green x 155/255, red 100 + red x 155/255) and
// outlined yellow; cells in marks are outlined blue. Cells are cellWidth x
// cellHeight pixels from the top-left corner.
std::vector<uint8_t> composeMotionOverlay(const MotionFrame& frame, const MotionMask& mask, const MotionMask& marks,
                                          int cellWidth, int cellHeight);

} // namespace config
