#include "core/Timing.h"

#include <atomic>
#include <cmath>

#include "platform/Sync.h"

namespace core::timing {

namespace {
std::atomic<double> g_scale{1.0};
}

void setScale(double factor)
{
    g_scale = factor > 0 ? factor : 1.0;
}

double scale()
{
    return g_scale;
}

uint32_t scaled(uint32_t productionMs)
{
    if (productionMs == 0 || productionMs == platform::kInfinite)
        return productionMs;
    const double v = std::ceil(productionMs * g_scale.load());
    if (v < 1)
        return 1;
    if (v >= platform::kInfinite)
        return platform::kInfinite - 1;
    return static_cast<uint32_t>(v);
}

} // namespace core::timing
