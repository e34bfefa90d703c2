#pragma once
// Waitable objects in place of the kernel's events and semaphores: an event with
// manual or automatic reset, a counting semaphore with a maximum, and waits on one
// or several of them with a time-out in milliseconds.

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr int kWaitTimeout = -1;

class Waitable {
public:
    Waitable() = default;
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    virtual ~Waitable() = default;

protected:
    friend int waitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs);
    friend int waitAnyOf(std::span<Waitable* const> objects, uint32_t timeoutMs);
    // Both run under the one synchronisation lock.
    virtual bool signaledLocked() const = 0;
    virtual void acquireLocked() = 0; // what a satisfied wait takes (auto reset, one count)
    void notifyLocked();

private:
    std::vector<std::condition_variable*> waiters_;
    friend struct WaiterRegistration;
};

enum class EventReset { Manual, Auto };

class Event final : public Waitable {
public:
    explicit Event(EventReset reset = EventReset::Auto, bool initialState = false);
    void set();
    void reset();
    bool isSet() const;
    // true when the event was signalled within timeoutMs.
    bool wait(uint32_t timeoutMs = kInfinite);

protected:
    bool signaledLocked() const override { return signaled_; }
    void acquireLocked() override;

private:
    const EventReset reset_;
    bool signaled_;
};

class Semaphore final : public Waitable {
public:
    Semaphore(long initialCount, long maximumCount);
    // Adds count; false (and no change) when that would pass the maximum.
    bool release(long count = 1, long* previous = nullptr);
    bool wait(uint32_t timeoutMs = kInfinite);
    long count() const;

protected:
    bool signaledLocked() const override { return count_ > 0; }
    void acquireLocked() override { --count_; }

private:
    long count_;
    const long maximum_;
};

// Waits until one of the objects is signalled; returns its index (the lowest when
// several are), after taking what the wait takes of it, or kWaitTimeout.
int waitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs);
int waitAnyOf(std::span<Waitable* const> objects, uint32_t timeoutMs);

// A sleep that ends at once when stopEvent is set; true when stopped.
bool sleepOrStop(Event& stopEvent, uint32_t ms);

} // namespace platform
