/*
 * Turns a click into a packed grid cell and a marker point. The click is first tested against the
 * picture area, then grid lines are counted from that area's corner, while the marker is worked
 * out separately as an offset within the video rectangle.
 */
#include "viewer/model/PtzAim.h"

#include <algorithm>

namespace viewer {

namespace {

constexpr int kColumns = 16;
constexpr int kRows = 12;
constexpr int kFullScreenInset = 8;

// How many of the lines origin + step, origin + 2 step, ... lie left of (above) v,
// at most limit.
int countLines(int origin, int step, int v, int limit)
{
    int n = 0;
    // The strict comparison puts a click exactly on a line into the cell before it: with origin 0
    // and step 20, v = 100 gives 4 and v = 101 gives 5.
    while (n < limit && origin + (n + 1) * step < v)
        ++n;
    return n;
}

} // namespace

std::optional<AimResult> ptzAimCell(const AimInput& in)
{
    const AimArea& v = in.video;
    const AimArea& area = in.fullScreen ? in.workArea : v;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const int cw = width / kColumns;
    const int ch = height / kRows;
    if (in.fullScreen) {
        if (in.x <= area.left + kFullScreenInset || in.x >= area.right - kFullScreenInset
            || in.y <= area.top + kFullScreenInset || in.y >= area.bottom - kFullScreenInset)
            return std::nullopt;
    } else if (!(in.x > v.left && in.x < v.right && in.y > v.top && in.y < v.bottom)) {
        return std::nullopt;
    }
    // An area under 16 pixels wide or 12 high makes a step of 0, which cannot divide it into
    // cells.
    if (cw <= 0 || ch <= 0)
        return std::nullopt;
    const int column = countLines(area.left, cw, in.x, kColumns);
    const int row = countLines(area.top, ch, in.y, kRows);
    AimResult r;
    // Column 4 and row 2 pack to 4 + 32 = 0x24.
    r.cell = uint8_t((column & 0x0F) + 16 * (row & 0x0F));
    uint32_t mx, my;
    if (in.fullScreen) {
        // The click scaled into the video rectangle; the product in 32 bits (a
        // 16-bit product wraps above 65,535).
        mx = uint32_t(v.right - v.left) * uint32_t(in.x - area.left) / uint32_t(width);
        my = uint32_t(v.bottom - v.top) * uint32_t(in.y - area.top) / uint32_t(height);
    } else {
        mx = uint32_t(in.x - v.left);
        my = uint32_t(in.y - v.top);
    }
    // Only x is rescaled here, so 176 becomes 160 while y stays as it is.
    if (in.sizeMode == 6 || in.sizeMode == 7)
        mx = mx * 320 / 352;
    r.markerX = uint16_t(mx);
    r.markerY = uint16_t(my);
    return r;
}

} // namespace viewer
