/*
 * Paces a waiting thread by having a periodic timer set an event, which each successful wait
 * consumes, so ticks missed meanwhile merge into one.
 */
#include "media/PacingTimer.h"

namespace media {

namespace {
bool unpacedModel(std::string_view id) { return id == "467E" || id == "465E" || id == "463E" || id == "412E"; }
} // namespace

PacingTimer::~PacingTimer() { Stop(); }

int PacingTimer::SetupPeriod()
{
    period_ = 1;
    return 1;
}

int PacingTimer::Start(std::string_view productId)
{
    // Nothing sets the flag again, so a later call with another model stays unpaced.
    if (unpacedModel(productId))
        enabled_ = 0;
    if (!enabled_ || timer_.isRunning())
        return 1;
    // Drops a tick left from an earlier run, so the first wait needs a fresh one.
    tick_.reset();
    timer_.start(period_, [this] { tick_.set(); });
    return 1;
}

int PacingTimer::Stop()
{
    timer_.stop();
    return 1;
}

int PacingTimer::WaitTick(platform::Event* stop)
{
    // Checked only on entry: Stop sets no event, so a wait already under way can run its full 200
    // ms and give kNoTick.
    if (!enabled_ || !timer_.isRunning())
        return kDisabled;
    if (stop) {
        const int r = platform::waitAny({&tick_, stop}, kTickWaitMs);
        if (r == 0)
            return kTick;
        return r == 1 ? kStopped : kNoTick;
    }
    return tick_.wait(kTickWaitMs) ? kTick : kNoTick;
}

} // namespace media
