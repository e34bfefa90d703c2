#include "platform/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

namespace platform {

namespace {
std::mutex reporterMutex;
std::function<void(const std::string&, uint32_t)>& reporter()
{
    static std::function<void(const std::string&, uint32_t)> r;
    return r;
}

std::atomic<bool> programEnd{false};
// The program's end deadline (steady clock ticks), set by the first beginProgramEnd.
std::atomic<std::chrono::steady_clock::rep> programEndDeadlineTicks{0};

// The finished events of the threads left running at the program's end.
std::mutex abandonedMutex;
std::vector<std::shared_ptr<Event>>& abandoned()
{
    static std::vector<std::shared_ptr<Event>> a;
    return a;
}
} // namespace

void Thread::beginProgramEnd()
{
    // The deadline before the flag: whoever sees the program's end sees its deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProgramEndWaitMs);
    std::chrono::steady_clock::rep none = 0;
    programEndDeadlineTicks.compare_exchange_strong(none, deadline.time_since_epoch().count());
    programEnd.store(true);
}

bool Thread::programEnding() { return programEnd.load(); }

std::chrono::steady_clock::time_point Thread::programEndDeadline(uint32_t reserveMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::rep ticks = programEndDeadlineTicks.load();
    if (!programEnd.load() || ticks == 0)
        return Clock::time_point::max();
    return Clock::time_point(Clock::duration(ticks)) - std::chrono::milliseconds(reserveMs);
}

uint32_t Thread::programEndWaitMs(uint32_t waitMs, uint32_t reserveMs)
{
    const auto deadline = programEndDeadline(reserveMs);
    if (deadline == std::chrono::steady_clock::time_point::max())
        return waitMs;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return uint32_t(std::clamp<int64_t>(left.count(), 0, waitMs));
}

void Thread::resetProgramEndForTests()
{
    programEnd.store(false);
    programEndDeadlineTicks.store(0);
}

size_t Thread::abandonedRunning()
{
    std::lock_guard lock(abandonedMutex);
    std::erase_if(abandoned(), [](const std::shared_ptr<Event>& finished) { return finished->isSet(); });
    return abandoned().size();
}

void Thread::leaveRunning(std::shared_ptr<Event> finished)
{
    std::lock_guard lock(abandonedMutex);
    abandoned().push_back(std::move(finished));
}

bool Thread::waitAbandoned(uint32_t timeoutMs)
{
    std::vector<std::shared_ptr<Event>> running;
    {
        std::lock_guard lock(abandonedMutex);
        running = abandoned();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const auto& finished : running) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!finished->wait(uint32_t(std::max<int64_t>(0, left.count()))))
            return false;
    }
    return abandonedRunning() == 0;
}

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
        thread_ = std::thread([finished = finished_, body = std::move(body)]() mutable {
            body();
            // What the body held goes before the thread is seen to have ended: a
            // thread left running at the program's end touches nothing after that.
            body = nullptr;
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
    const auto begun = std::chrono::steady_clock::now();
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
        if (programEnd.load() && !isCurrent()) {
            // The grace ends with the stops' share of the program's end: the stops that
            // overrun one after the other (several recordings the disk holds) never
            // add up their graces into the settings save's share.
            using namespace std::chrono;
            const auto graceEnd =
                std::min(begun + milliseconds(kProgramEndGraceMs), programEndDeadline(kProgramEndSaveReserveMs));
            const auto left = ceil<milliseconds>(graceEnd - steady_clock::now()).count();
            if (left <= 0 || !waitFinished(uint32_t(left))) {
                // The quit waits no longer: the thread runs on to the process's end.
                leaveRunning(finished_);
                thread_.detach();
                return false;
            }
            join(); // slow, not held: ended within the grace
            return true;
        }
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
