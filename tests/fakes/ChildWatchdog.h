#pragma once
// For a death test's child: ends the child with exitCode, saying what hung, when the
// watched step has not returned within a generous bound. A step that is right
// returns long before; the bound only turns a hang (a quit that was lost, a wait
// that nothing ends) into a failure instead of a test that never ends.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace testfakes {

class ChildWatchdog {
public:
    explicit ChildWatchdog(std::string what, int exitCode = 90,
                           std::chrono::milliseconds bound = std::chrono::minutes(1))
        : what_(std::move(what))
    {
        thread_ = std::thread([this, exitCode, bound] {
            std::unique_lock lock(mutex_);
            if (done_.wait_for(lock, bound, [this] { return dismissed_; }))
                return;
            std::fprintf(stderr, "still waiting after %lld ms: %s\n", static_cast<long long>(bound.count()),
                         what_.c_str());
            std::fflush(stderr);
            std::_Exit(exitCode);
        });
    }
    ~ChildWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            dismissed_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    ChildWatchdog(const ChildWatchdog&) = delete;
    ChildWatchdog& operator=(const ChildWatchdog&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool dismissed_ = false;
    std::thread thread_;
};

} // namespace testfakes
