/*
 * Turns a count into bar pixels and a percentage: width 204, current 50 and total 200 give fill 50
 * and 25 per cent.
 */
#include "config/model/ProgressMath.h"

#include <algorithm>
#include <cstdint>

namespace config {

std::optional<ProgressDraw> progressDraw(int width, int current, int total)
{
    if (total <= 0 || current <= 0)
        return std::nullopt;
    // 64 bits keep the products below from overflowing int.
    const int64_t c = std::min(current, total);
    ProgressDraw d;
    d.fill = int(c * std::max(0, width - 4) / total);
    d.percent = int(c * 100 / total);
    d.textInsideBar = d.percent > 50;
    return d;
}

} // namespace config
