#include "platform/Sync.h"

#include <algorithm>
#include <array>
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

// The condition variables of the waits, reused and never destroyed: a waiter is
// woken after the lock is let go (else it wakes only to block on the lock still
// held), so a notifier may touch a variable whose wait has just ended. At worst a
// later wait that took it wakes once for nothing and looks again.
std::vector<std::condition_variable*>& idleConditions()
{
    static auto* pool = new std::vector<std::condition_variable*>();
    return *pool;
}

std::condition_variable* takeConditionLocked()
{
    auto& pool = idleConditions();
    if (pool.empty())
        return new std::condition_variable();
    std::condition_variable* cv = pool.back();
    pool.pop_back();
    return cv;
}

void giveBackConditionLocked(std::condition_variable* cv) { idleConditions().push_back(cv); }
} // namespace

// The waiters to wake once the lock is let go: declared before the lock guard, it
// notifies when it goes out of scope, after the guard.
class Wakeups {
public:
    Wakeups() = default;
    Wakeups(const Wakeups&) = delete;
    Wakeups& operator=(const Wakeups&) = delete;
    ~Wakeups()
    {
        for (size_t i = 0; i < count_; ++i)
            first_[i]->notify_all();
        for (auto* cv : more_)
            cv->notify_all();
    }
    void add(std::condition_variable* cv)
    {
        if (count_ < first_.size())
            first_[count_++] = cv;
        else
            more_.push_back(cv);
    }

private:
    std::array<std::condition_variable*, 8> first_{};
    size_t count_ = 0;
    std::vector<std::condition_variable*> more_;
};

void Waitable::notifyLocked()
{
    for (auto* cv : waiters_)
        cv->notify_all();
}

struct WaiterRegistration {
    static void add(Waitable* w, std::condition_variable* cv) { w->waiters_.push_back(cv); }
    static void collect(const Waitable* w, Wakeups& wakeups)
    {
        for (auto* cv : w->waiters_)
            wakeups.add(cv);
    }
    static void remove(Waitable* w, std::condition_variable* cv)
    {
        auto& v = w->waiters_;
        v.erase(std::remove(v.begin(), v.end(), cv), v.end());
    }
};

Event::Event(EventReset reset, bool initialState) : reset_(reset), signaled_(initialState) {}

void Event::set()
{
    Wakeups wakeups;
    std::lock_guard lock(syncMutex());
    signaled_ = true;
    WaiterRegistration::collect(this, wakeups);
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

bool Event::wait(uint32_t timeoutMs) { return waitAny({this}, timeoutMs) == 0; }

Semaphore::Semaphore(long initialCount, long maximumCount)
    : count_(std::clamp(initialCount, 0L, maximumCount)), maximum_(maximumCount)
{}

bool Semaphore::release(long count, long* previous)
{
    Wakeups wakeups;
    std::lock_guard lock(syncMutex());
    if (previous)
        *previous = count_;
    if (count <= 0 || count_ + count > maximum_)
        return false;
    count_ += count;
    WaiterRegistration::collect(this, wakeups);
    return true;
}

bool Semaphore::wait(uint32_t timeoutMs) { return waitAny({this}, timeoutMs) == 0; }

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
        std::condition_variable* cv = takeConditionLocked();
        for (auto* w : objects)
            if (w)
                WaiterRegistration::add(w, cv);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while ((index = firstSignaled()) == kWaitTimeout) {
            if (timeoutMs == kInfinite) {
                cv->wait(lock);
            } else if (cv->wait_until(lock, deadline) == std::cv_status::timeout) {
                index = firstSignaled();
                break;
            }
        }
        for (auto* w : objects)
            if (w)
                WaiterRegistration::remove(w, cv);
        giveBackConditionLocked(cv);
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

bool sleepOrStop(Event& stopEvent, uint32_t ms) { return stopEvent.wait(ms); }

} // namespace platform
