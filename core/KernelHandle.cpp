/*
 * Starts, stops and watches one worker thread on behalf of other threads. The mutex guards the
 * thread and its stop event as a pair. The waits in stop and waitFinished happen after it is
 * released, so the slot's state can still be queried meanwhile.
 */
#include "core/KernelHandle.h"

#include <new>

namespace core {

bool ThreadSlot::start(std::string name, std::function<void(platform::Event& stop)> body)
{
    std::lock_guard lock(mutex_);
    if (thread_ && thread_->isStarted())
        return false;
    try {
        // Shared with the thread's function, so the event outlives the slot's own reference while
        // the body runs.
        auto stopEvent = std::make_shared<platform::Event>(platform::EventReset::Manual, false);
        auto thread = std::make_unique<platform::Thread>();
        const bool started = thread->start(std::move(name), [stopEvent, body = std::move(body)] {
            if (body)
                body(*stopEvent);
        });
        if (!started)
            return false;
        // Stored only after a successful start; a failure leaves the slot as it was.
        thread_ = std::move(thread);
        stopEvent_ = std::move(stopEvent);
        return true;
    } catch (const std::bad_alloc&) {
        return false; // no memory for the thread's records: not started
    }
}

bool ThreadSlot::stop(uint32_t waitMs)
{
    std::unique_ptr<platform::Thread> thread;
    std::shared_ptr<platform::Event> stopEvent;
    {
        // Both are moved out together, so the slot counts as empty during the wait below. A second
        // stop arriving then finds no thread and returns true without waiting for the first.
        std::lock_guard lock(mutex_);
        thread.swap(thread_);
        stopEvent.swap(stopEvent_);
    }
    if (!thread)
        return true;
    return thread->stop(stopEvent.get(), waitMs);
}

bool ThreadSlot::isStarted() const
{
    std::lock_guard lock(mutex_);
    return thread_ && thread_->isStarted();
}

std::shared_ptr<platform::Event> ThreadSlot::finishedEvent() const
{
    std::lock_guard lock(mutex_);
    return thread_ ? thread_->finishedEvent() : nullptr;
}

bool ThreadSlot::isRunning() const
{
    std::lock_guard lock(mutex_);
    return thread_ && thread_->isStarted() && !thread_->hasFinished();
}

bool ThreadSlot::isCurrent() const
{
    std::lock_guard lock(mutex_);
    return thread_ && thread_->isCurrent();
}

bool ThreadSlot::waitFinished(uint32_t timeoutMs) const
{
    // Wait on the thread's own finished event without holding the slot's lock; the
    // event stays alive while a stop from another thread joins and drops the thread.
    std::shared_ptr<platform::Event> finished;
    {
        std::lock_guard lock(mutex_);
        if (!thread_)
            return true;
        finished = thread_->finishedEvent();
    }
    return !finished || finished->wait(timeoutMs);
}

} // namespace core
