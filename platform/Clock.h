#pragma once
// Millisecond tick count and the 1 ms periodic timer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/Sync.h"

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick count.
uint32_t tickCount();

// A wait as the program's texts give it: "10 s" for whole seconds, else "750 ms".
std::string waitText(std::chrono::milliseconds wait);

// Calls a callback every period on a thread of its own until stopped.
class PeriodicTimer {
public:
    PeriodicTimer() = default;
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // false when already running or the period is 0.
    bool start(uint32_t periodMs, std::function<void()> callback);
    void stop();
    bool isRunning() const { return thread_.joinable(); }

private:
    std::thread thread_;
    Event stop_{EventReset::Manual, false};
};

} // namespace platform
