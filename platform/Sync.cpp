#include "platform/Sync.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace platform {

namespace {
// One lock for every waitable: a wait on several objects must see their states
// at one instant, and the program has few enough threads for one lock to serve.
std::mutex& syncMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

void Waitable::notifyLocked()
{
    for (auto* cv : waiters_)
        cv->notify_all();
}

struct WaiterRegistration {
    static void add(Waitable* w, std::condition_variable* cv) { w->waiters_.push_back(cv); }
    static void remove(Waitable* w, std::condition_variable* cv)
    {
        auto& v = w->waiters_;
        v.erase(std::remove(v.begin(), v.end(), cv), v.end());
    }
};

Event::Event(EventReset reset, bool initialState) : reset_(reset), signaled_(initialState) {}

void Event::set()
{
    std::lock_guard lock(syncMutex());
    signaled_ = true;
    notifyLocked();
}

void Event::reset()
{
    std::lock_guard lock(syncMutex());
    signaled_ = false;
}

bool Event::isSet() const
{
    std::lock_guard lock(syncMutex());
    return signaled_;
}

void Event::acquireLocked()
{
    if (reset_ == EventReset::Auto)
        signaled_ = false;
}

bool Event::wait(uint32_t timeoutMs)
{
    return waitAny({this}, timeoutMs) == 0;
}

Semaphore::Semaphore(long initialCount, long maximumCount)
    : count_(std::clamp(initialCount, 0L, maximumCount)), maximum_(maximumCount)
{
}

bool Semaphore::release(long count, long* previous)
{
    std::lock_guard lock(syncMutex());
    if (previous)
        *previous = count_;
    if (count <= 0 || count_ + count > maximum_)
        return false;
    count_ += count;
    notifyLocked();
    return true;
}

bool Semaphore::wait(uint32_t timeoutMs)
{
    return waitAny({this}, timeoutMs) == 0;
}

long Semaphore::count() const
{
    std::lock_guard lock(syncMutex());
    return count_;
}

int waitAnyOf(std::span<Waitable* const> objects, uint32_t timeoutMs)
{
    std::unique_lock lock(syncMutex());
    auto firstSignaled = [&]() -> int {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i] && objects[i]->signaledLocked())
                return static_cast<int>(i);
        return kWaitTimeout;
    };
    int index = firstSignaled();
    if (index == kWaitTimeout && timeoutMs != 0) {
        std::condition_variable cv;
        for (auto* w : objects)
            if (w)
                WaiterRegistration::add(w, &cv);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while ((index = firstSignaled()) == kWaitTimeout) {
            if (timeoutMs == kInfinite) {
                cv.wait(lock);
            } else if (cv.wait_until(lock, deadline) == std::cv_status::timeout) {
                index = firstSignaled();
                break;
            }
        }
        for (auto* w : objects)
            if (w)
                WaiterRegistration::remove(w, &cv);
    }
    if (index != kWaitTimeout)
        objects[static_cast<size_t>(index)]->acquireLocked();
    return index;
}

int waitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs)
{
    // No copy: the list lives until the wait returns.
    return waitAnyOf(std::span<Waitable* const>(objects.begin(), objects.size()), timeoutMs);
}

bool sleepOrStop(Event& stopEvent, uint32_t ms)
{
    return stopEvent.wait(ms);
}

} // namespace platform
