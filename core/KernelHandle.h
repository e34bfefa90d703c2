#pragma once
// The handle kinds of the shared application record.
//
// KernelHandle<T>: an event, semaphore or other object that one set-up step creates
// and its release step closes. A handle is empty (0) while the object does not
// exist; close() on an empty handle does nothing, so a release step may run twice.
// Users take a reference with get() that keeps the object alive while they use it,
// so a handle closed by another thread never leaves a user with a dangling object.
//
// ThreadSlot: one worker thread with its own stop event, started and stopped by the
// program's stop rule (platform::Thread): the stopper sets the stop event, waits the
// thread's fixed time and joins it; an overrun is reported, never forced.
//
// SharedValue<T> / SharedText: a value that several threads write and read; readers
// get a copy taken under the lock, so no reader ever sees half a text.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Sync.h"
#include "platform/Thread.h"

namespace core {

template <class T>
class KernelHandle {
public:
    KernelHandle() = default;
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;

    // Creates a new object in place of any earlier one; false only when allocation fails.
    template <class... Args>
    bool create(Args&&... args)
    {
        std::shared_ptr<T> p;
        try {
            p = std::make_shared<T>(std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::lock_guard lock(mutex_);
        object_ = std::move(p);
        return true;
    }
    // Closes the object and clears the handle; harmless when the handle is empty.
    void close()
    {
        std::shared_ptr<T> old;
        std::lock_guard lock(mutex_);
        old.swap(object_);
    }
    std::shared_ptr<T> get() const
    {
        std::lock_guard lock(mutex_);
        return object_;
    }
    explicit operator bool() const { return static_cast<bool>(get()); }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> object_;
};

using EventHandle = KernelHandle<platform::Event>;
using SemaphoreHandle = KernelHandle<platform::Semaphore>;

// Event and semaphore operations on a handle that may be empty (then they do nothing
// and report false).
inline bool setEvent(const EventHandle& h)
{
    auto e = h.get();
    if (e)
        e->set();
    return static_cast<bool>(e);
}
inline bool resetEvent(const EventHandle& h)
{
    auto e = h.get();
    if (e)
        e->reset();
    return static_cast<bool>(e);
}
inline bool releaseSemaphore(const SemaphoreHandle& h, long count = 1)
{
    auto s = h.get();
    return s && s->release(count);
}

class ThreadSlot {
public:
    ThreadSlot() = default;
    // The slot goes with what its thread uses (the shared record): a thread still held
    // gets its stop event and is joined, never left running, also at the program's end.
    ~ThreadSlot()
    {
        if (stopEvent_)
            stopEvent_->set();
        if (thread_)
            thread_->join();
    }
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    // Starts body on a new thread with a fresh stop event (manual reset) that the
    // body must watch at every blocking point. false when the slot already holds a
    // thread or the system refuses a new one.
    bool start(std::string name, std::function<void(platform::Event& stop)> body);

    // The stop rule: sets the slot's stop event, waits up to waitMs for the body to
    // return and joins it (an overrun is reported through platform::Thread's
    // reporter). Returns false when the wait ran out; true also when the slot was empty.
    bool stop(uint32_t waitMs);

    // true while a thread is held (started, not yet stopped).
    bool isStarted() const;
    // true when a thread is held and its body has not returned.
    bool isRunning() const;
    // true when called on the slot's own thread.
    bool isCurrent() const;
    // Waits up to timeoutMs for the held thread's body to return (true also when empty).
    bool waitFinished(uint32_t timeoutMs) const;
    // The event set when the held thread's body has returned; null when empty.
    std::shared_ptr<platform::Event> finishedEvent() const;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<platform::Thread> thread_;
    std::shared_ptr<platform::Event> stopEvent_;
};

template <class T>
class SharedValue {
public:
    SharedValue() = default;
    explicit SharedValue(T value) : value_(std::move(value)) {}
    SharedValue(const SharedValue&) = delete;
    SharedValue& operator=(const SharedValue&) = delete;

    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Runs f on the value under the lock (for a read-modify-write).
    template <class F>
    auto update(F&& f)
    {
        std::lock_guard lock(mutex_);
        return f(value_);
    }
    template <class F>
    auto update(F&& f) const
    {
        std::lock_guard lock(mutex_);
        return f(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

class SharedText : public SharedValue<std::string> {
public:
    using SharedValue<std::string>::SharedValue;
    bool isEmpty() const
    {
        return update([](const std::string& s) { return s.empty(); });
    }
};

} // namespace core
