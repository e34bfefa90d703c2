#include "core/KernelHandle.h"

namespace core {

bool ThreadSlot::start(std::string name, std::function<void(platform::Event& stop)> body)
{
    std::lock_guard lock(mutex_);
    if (thread_ && thread_->isStarted())
        return false;
    auto stopEvent = std::make_shared<platform::Event>(platform::EventReset::Manual, false);
    auto thread = std::make_unique<platform::Thread>();
    const bool started = thread->start(std::move(name), [stopEvent, body = std::move(body)] {
        if (body)
            body(*stopEvent);
    });
    if (!started)
        return false;
    thread_ = std::move(thread);
    stopEvent_ = std::move(stopEvent);
    return true;
}

bool ThreadSlot::stop(uint32_t waitMs)
{
    std::unique_ptr<platform::Thread> thread;
    std::shared_ptr<platform::Event> stopEvent;
    {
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
    std::unique_lock lock(mutex_);
    if (!thread_)
        return true;
    // Wait on the thread's own finished state without holding the slot's lock.
    const platform::Thread* t = thread_.get();
    lock.unlock();
    return t->waitFinished(timeoutMs);
}

} // namespace core
