#include "platform/Thread.h"

#include <mutex>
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

Thread::~Thread()
{
    join();
}

bool Thread::start(std::string name, std::function<void()> body)
{
    if (thread_.joinable())
        return false;
    name_ = std::move(name);
    finished_ = std::make_shared<Event>(EventReset::Manual, false);
    try {
        thread_ = std::thread([finished = finished_, body = std::move(body)] {
            body();
            finished->set();
        });
    } catch (const std::system_error&) {
        finished_->set();
        return false;
    }
    return true;
}

bool Thread::waitFinished(uint32_t timeoutMs) const
{
    return finished_ ? finished_->wait(timeoutMs) : true;
}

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
