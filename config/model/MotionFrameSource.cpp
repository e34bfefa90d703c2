/*
 * Shrinks a wide picture and paints the motion cells over a picture, each time into a new buffer.
 * reduceForEditor() keeps the bottom-up BGR layout, so its result can go straight into
 * composeMotionOverlay(), which turns it into top-down RGB before it draws. Both compare the byte
 * count with the size before they read pixels.
 */
#include "config/model/MotionFrameSource.h"

#include <algorithm>

namespace config {

std::optional<MotionFrame> reduceForEditor(const MotionFrame& frame)
{
    // The sampling loops below trust width and height, so a shorter buffer would be read past its
    // end.
    if (frame.width == 0 || frame.height == 0 || frame.bgr.size() != size_t(frame.width) * frame.height * 3)
        return std::nullopt;
    if (frame.width <= 320)
        return frame;
    MotionFrame out;
    // Odd sizes round down, which keeps the doubled indexes inside the frame: width 321 gives 160,
    // and the last column read is 318. Halving happens once, so 704 becomes 352.
    out.width = uint16_t(frame.width / 2);
    out.height = uint16_t(frame.height / 2);
    out.bgr.resize(size_t(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int k = 0; k < 3; ++k)
                out.bgr[(size_t(y) * out.width + size_t(x)) * 3 + size_t(k)] =
                    frame.bgr[(size_t(2 * y) * frame.width + size_t(2 * x)) * 3 + size_t(k)];
    return out;
}

std::vector<uint8_t> composeMotionOverlay(const MotionFrame& frame, const MotionMask& mask, const MotionMask& marks,
                                          int cellWidth, int cellHeight)
{
    const int w = frame.width, h = frame.height;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3, 0);
    // A frame that does not match its size yields a black picture of that size, without cells.
    if (frame.bgr.size() != rgb.size())
        return rgb;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = frame.bgr.data() + size_t(h - 1 - y) * size_t(w) * 3; // bottom-up to top-down
        uint8_t* dst = rgb.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    if (cellWidth <= 0 || cellHeight <= 0)
        return rgb;
    auto pixel = [&](int x, int y) { return rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3; };
    for (int r = 0; r < MotionMask::kRows; ++r)
        for (int c = 0; c < MotionMask::kColumns; ++c) {
            const int x0 = c * cellWidth, y0 = r * cellHeight;
            const int x1 = std::min(x0 + cellWidth, w), y1 = std::min(y0 + cellHeight, h);
            // Cells wholly outside are skipped; those across the right or bottom edge were clipped
            // above, so their outline runs along the picture's edge.
            if (x0 >= w || y0 >= h)
                continue;
            const bool inMask = mask.test(r, c);
            if (inMask)
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        uint8_t* p = pixel(x, y);
                        // Red is squeezed into 100-255 so that dark areas show the tint too: 0
                        // becomes 100, 51 becomes 131 and 255 stays 255.
                        p[0] = uint8_t(100 + p[0] * 155 / 255);
                        p[1] = uint8_t(p[1] * 155 / 255);
                        p[2] = uint8_t(p[2] * 155 / 255);
                    }
            const bool marked = marks.test(r, c);
            if (!marked && !inMask)
                continue;
            // A mark wins over the mask for the outline, so a cell in both keeps its tint but gets
            // a blue edge.
            const uint8_t colour[3] = {uint8_t(marked ? 0 : 255), uint8_t(marked ? 0 : 255),
                                       uint8_t(marked ? 255 : 0)}; // RGB: blue or yellow
            // Drawn after the tint, which would otherwise discolour it, and inside the cell, so
            // neighbours do not overwrite each other's outline.
            for (int x = x0; x < x1; ++x)
                for (int y : {y0, y1 - 1})
                    std::copy(colour, colour + 3, pixel(x, y));
            for (int y = y0; y < y1; ++y)
                for (int x : {x0, x1 - 1})
                    std::copy(colour, colour + 3, pixel(x, y));
        }
    return rgb;
}

} // namespace config
