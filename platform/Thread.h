#pragma once
// A worker thread with the program's stop rule: the owner sets the worker's stop
// event, waits the worker's fixed time for it to end and then joins it. A worker
// is never ended by force; one that overruns its time is reported through the
// overrun callback (the trace log) and joined all the same, so every blocking point
// of a worker must also wake on its stop event.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Sync.h"

namespace platform {

class Thread {
public:
    Thread() = default;
    ~Thread(); // joins a thread still running (its owner should have stopped it)
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts body on a new thread; false when a thread is already held or the
    // system refuses a new one.
    bool start(std::string name, std::function<void()> body);

    // true while a thread is held (started and not yet joined).
    bool isStarted() const { return thread_.joinable(); }
    // true once the body has returned.
    bool hasFinished() const { return finished_ ? finished_->isSet() : true; }
    // Waits up to timeoutMs for the body to return.
    bool waitFinished(uint32_t timeoutMs) const;
    // The event set when the body has returned (null before the first start); a
    // waiter that holds it may outlive this object.
    std::shared_ptr<Event> finishedEvent() const { return finished_; }

    // The stop rule: sets stopEvent (when given), waits up to waitMs for the body to
    // return, then joins. Returns false when the wait ran out (the worker overran).
    bool stop(Event* stopEvent, uint32_t waitMs);
    void join();

    const std::string& name() const { return name_; }
    bool isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

    // Reported once for every overrunning stop: thread name and the wait that ran out.
    static void setOverrunReporter(std::function<void(const std::string&, uint32_t)> reporter);

private:
    std::thread thread_;
    std::string name_;
    std::shared_ptr<Event> finished_;
};

} // namespace platform
