#pragma once
// A worker thread with the program's stop rule: the owner sets the worker's stop
// event, waits the worker's fixed time for it to end and then joins it. A worker
// is never ended by force; one that overruns its time is reported through the
// overrun callback (the trace log) and joined all the same, so every blocking point
// of a worker must also wake on its stop event.
//
// At the program's end (beginProgramEnd) a worker that overruns its time is no
// longer waited for: a disk call (a flush to a stuck network folder or a USB stick)
// does not wake on any event and may take as long as the disk likes. The thread is
// left running to the process's end, as a kill would leave it; what it still uses
// must stay alive until then (the program ends without releasing its shared record
// while such a thread runs: abandonedRunning).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Sync.h"

namespace platform {

// The program's end has one deadline, this long after its first beginProgramEnd (a
// termination signal, the main window's close, the display lost), that every wait of
// the quit for work that may sit in a disk call or wait for another run shares (a
// worker's stop, a file being finished, a save, a lock, the trace's last lines): each
// waits only until the deadline, or until the deadline less the share of the steps
// that come after it (programEndWaitMs). What has not ended by then is left, told in
// trace.log, and the quit goes on: whatever is held, the waits together end by the
// deadline.
inline constexpr uint32_t kProgramEndWaitMs = 2000;
// The share of the settings save: the recorders' finish and the release of the
// session (and the windows that close before them) end their waits this long before
// the deadline, so that a recording the disk holds does not use up the time a save on
// a working disk needs. The save waits at least this share less the trace's from its
// own start, also when the ordinary steps before it (threads that were not held) ran
// into it.
inline constexpr uint32_t kProgramEndSaveReserveMs = kProgramEndWaitMs / 4;
// The share of the trace's last lines: the save's wait ends this long before the
// deadline, and the lines it leaves (its failure among them) are written after it.
inline constexpr uint32_t kProgramEndTraceReserveMs = 100;
// At the program's end a thread is left running only once this long has passed since
// its stop began, however short its own wait (10 ms for some): a thread that is only
// slow to be scheduled on a loaded machine still ends, is joined and released in
// order; one that a disk call holds is left. The grace never reaches past the
// deadline less the settings save's share.
inline constexpr uint32_t kProgramEndGraceMs = 500;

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
    // return, then joins. Returns false when the wait ran out (the worker overran, and
    // was joined all the same). At the program's end an overrunning thread gets up to
    // kProgramEndGraceMs from the stop's start in all, and is left running when it has
    // not ended by then: false then means that it was left running.
    bool stop(Event* stopEvent, uint32_t waitMs);
    void join();

    const std::string& name() const { return name_; }
    bool isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

    // Reported once for every overrunning stop: thread name and the wait that ran out.
    static void setOverrunReporter(std::function<void(const std::string&, uint32_t)> reporter);

    // The program's quit has begun: from now on a stop whose wait runs out leaves the
    // thread running (it is no longer this object's) and returns. The first call takes
    // the program's end deadline (kProgramEndWaitMs from then); a later one changes
    // nothing.
    static void beginProgramEnd();
    static bool programEnding();
    // The program's end deadline less reserveMs; time_point::max() while the program's
    // end has not begun.
    static std::chrono::steady_clock::time_point programEndDeadline(uint32_t reserveMs = 0);
    // The time a wait of the program's end may take: waitMs, but once the program's end
    // has begun no more than is left until its deadline less reserveMs (0 when that has
    // passed).
    static uint32_t programEndWaitMs(uint32_t waitMs, uint32_t reserveMs = 0);
    // Threads left running by an overrunning stop at the program's end whose body has
    // not returned yet.
    static size_t abandonedRunning();
    // Counts other work that the program's end no longer waits for (a call on a
    // thread of another pool) among them, until finished is set.
    static void leaveRunning(std::shared_ptr<Event> finished);
    // Waits up to timeoutMs until every thread left running has ended (tests, which
    // release what held them); true when none runs.
    static bool waitAbandoned(uint32_t timeoutMs);
    // Tests: the program's end is over, overrunning stops join again, and the next
    // beginProgramEnd takes a new deadline.
    static void resetProgramEndForTests();

private:
    std::thread thread_;
    std::string name_;
    std::shared_ptr<Event> finished_;
};

} // namespace platform
