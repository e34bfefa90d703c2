#pragma once
// The 1 ms pacing timer of the show thread. Every tick sets an auto-reset tick
// event that the show thread waits on (WaitTick). No timer runs for the 467E
// family and the 412E: those models show every picture as soon as it is decoded.
// All other models are paced (the enabled flag is on from construction).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Sync.h"

namespace media {

class PacingTimer {
public:
    // WaitTick results.
    static constexpr int kTick = 0;
    static constexpr int kNoTick = 1; // no tick within kTickWaitMs
    static constexpr int kDisabled = -1;
    static constexpr int kStopped = 2; // the caller's stop event was set
    static constexpr uint32_t kTickWaitMs = 200;

    PacingTimer() = default;
    ~PacingTimer();
    PacingTimer(const PacingTimer&) = delete;
    PacingTimer& operator=(const PacingTimer&) = delete;

    // Start-up: the period is 1 ms (the smallest the platform timer offers). Returns 1.
    int SetupPeriod();
    // The main dialog's set-up: no timer for the 467E family and the 412E; otherwise
    // starts the periodic timer (once). Returns 1.
    int Start(std::string_view productId);
    // Process shut-down: stops the timer. Returns 1.
    int Stop();

    // kDisabled when no timer runs; otherwise waits up to 200 ms for a tick (kTick)
    // or gives kNoTick; kStopped when stop (if given) was set meanwhile.
    int WaitTick(platform::Event* stop = nullptr);

    bool enabled() const { return enabled_.load() != 0; }
    bool running() const { return timer_.isRunning(); }
    uint16_t period() const { return period_; }

private:
    uint16_t period_ = 1;
    std::atomic<uint32_t> enabled_{1};
    platform::Event tick_{platform::EventReset::Auto, false};
    platform::PeriodicTimer timer_;
};

} // namespace media
