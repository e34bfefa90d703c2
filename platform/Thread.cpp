#include "platform/Thread.h"

#include <mutex>
#include <new>
#include <system_error>

namespace platform {

namespace {
std::mutex reporterMutex;
std::function<void(const std::string&, uint32_t)>& reporter()
{
    static std::function<void(const std::string&, uint32_t)> r;
    return r;
}
} // namespace

void Thread::setOverrunReporter(std::function<void(const std::string&, uint32_t)> r)
{
    std::lock_guard lock(reporterMutex);
    reporter() = std::move(r);
}

Thread::~Thread() { join(); }

bool Thread::start(std::string name, std::function<void()> body)
{
    if (thread_.joinable())
        return false;
    // A thread the system refuses, or memory that runs out on the way, is a failed
    // start: the caller's set-up step then reports 0.
    try {
        name_ = std::move(name);
        finished_ = std::make_shared<Event>(EventReset::Manual, false);
        thread_ = std::thread([finished = finished_, body = std::move(body)] {
            body();
            finished->set();
        });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (thread_.joinable())
        return true;
    if (finished_)
        finished_->set();
    return false;
}

bool Thread::waitFinished(uint32_t timeoutMs) const { return finished_ ? finished_->wait(timeoutMs) : true; }

bool Thread::stop(Event* stopEvent, uint32_t waitMs)
{
    if (!thread_.joinable())
        return true;
    if (stopEvent)
        stopEvent->set();
    const bool inTime = isCurrent() || waitFinished(waitMs);
    if (!inTime) {
        std::function<void(const std::string&, uint32_t)> r;
        {
            std::lock_guard lock(reporterMutex);
            r = reporter();
        }
        if (r)
            r(name_, waitMs);
    }
    join();
    return inTime;
}

void Thread::join()
{
    if (!thread_.joinable())
        return;
    if (isCurrent())
        thread_.detach(); // a thread that ends itself cannot join itself
    else
        thread_.join();
}

} // namespace platform
