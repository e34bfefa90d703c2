#include "core/Timing.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "platform/Sync.h"

namespace core::timing {

namespace {
std::atomic<double> g_pauseScale{1.0};
std::atomic<double> g_timeOutScale{1.0};

// An instrumented build (ThreadSanitizer) runs many times slower: its test run sets
// CORVEXA_TIME_SLOWDOWN (a factor >= 1) so that every wait grows with it and the
// tests keep their meaning. Unset in the program.
double slowdown()
{
    static const double factor = [] {
        const char* text = std::getenv("CORVEXA_TIME_SLOWDOWN");
        const double v = text ? std::atof(text) : 1.0;
        return v >= 1.0 ? v : 1.0;
    }();
    return factor;
}

uint32_t scaled(uint32_t productionMs, double factor)
{
    if (productionMs == 0 || productionMs == platform::kInfinite)
        return productionMs;
    const double v = std::ceil(productionMs * factor * slowdown());
    if (v < 1)
        return 1;
    if (v >= platform::kInfinite)
        return platform::kInfinite - 1;
    return static_cast<uint32_t>(v);
}
} // namespace

void setPauseScale(double factor) { g_pauseScale = factor > 0 ? factor : 1.0; }

void setTimeOutScale(double factor) { g_timeOutScale = factor > 0 ? factor : 1.0; }

uint32_t scaledPause(uint32_t productionMs) { return scaled(productionMs, g_pauseScale.load()); }

uint32_t scaledTimeOut(uint32_t productionMs) { return scaled(productionMs, g_timeOutScale.load()); }

} // namespace core::timing
