/*
 * Gives a wrapping millisecond count, a text form for waits, and a timer whose thread sleeps on
 * the stop event between callbacks, so that stop() cuts a wait short.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

uint32_t tickCount()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// 10000 ms gives "10 s", 1500 ms "1500 ms" and 0 "0 s".
std::string waitText(std::chrono::milliseconds wait)
{
    const auto ms = wait.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

PeriodicTimer::~PeriodicTimer() { stop(); }

bool PeriodicTimer::start(uint32_t periodMs, std::function<void()> callback)
{
    if (thread_.joinable() || periodMs == 0)
        return false;
    // Still set from an earlier stop(), it would end the new thread at once.
    stop_.reset();
    thread_ = std::thread([this, periodMs, cb = std::move(callback)] {
        using namespace std::chrono;
        auto next = steady_clock::now();
        for (;;) {
            // Counted from the last due time, not from now, so callback time does not add up as
            // drift.
            next += milliseconds(periodMs);
            const auto now = steady_clock::now();
            const auto wait = next > now ? duration_cast<milliseconds>(next - now).count() : 0;
            if (stop_.wait(static_cast<uint32_t>(wait)))
                return;
            if (next + milliseconds(50 * periodMs) < steady_clock::now())
                next = steady_clock::now(); // fell far behind: do not fire a burst
            cb();
        }
    });
    return true;
}

void PeriodicTimer::stop()
{
    if (!thread_.joinable())
        return;
    stop_.set();
    // A callback may stop its own timer; a thread cannot join itself.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

} // namespace platform
