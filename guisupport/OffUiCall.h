#pragma once
// Runs a blocking call (a device request that may wait 15 s and more) on a worker
// thread and waits for it on the user-interface thread without freezing it: the
// wait keeps painting and handling posted events, but user input stays excluded,
// so the operator cannot start a second command while the first one runs and the
// order of events is the order of the commands.
//
// The program's own window messages (platform::PostMessage) are held as well while
// a call waits, and delivered in their order once the outermost wait has returned:
// a message handled inside the wait could close or delete the window whose call is
// waiting further up the stack, or open a modal window before that call finished.
// Painting, timers and queued calls go on. A close or delete of a window that may
// be waiting goes through afterOffUiWaits.
//
// Most device answers on the local network come back within a millisecond or two:
// the waiter first sleeps on a condition variable for up to kQuietWaitMs (shorter
// than a video frame, so nothing visibly stalls) and only enters the event loop
// when the call takes longer. A quick call then costs a thread wake-up, not a
// round through the event dispatcher.
//
// The workers are kept for the next call (a thread is not made per request): an
// idle worker takes the call; a call made while every worker is busy (a call nested
// in another's wait) gets a worker of its own, kept afterwards too. Each worker
// waits for its next call or its stop event; the workers are stopped and joined
// when the program ends. A worker runs each call with a core::RequestCancel of its
// own installed, which the program's quit fires (quitOffUiCalls).
//
// A call that may sit in a disk call (a write to a stuck network folder or a USB
// stick wakes on no event) runs through runOffUiThreadUntilQuit: once the program is
// asked to end, its wait lasts no longer than kQuitWaitMs, nor past the program's end
// deadline less the settings save's share (platform::Thread::programEndDeadline,
// platform::kProgramEndSaveReserveMs), and a call still running then is left to run
// to the process's end, counted among the threads the program's end left running
// (platform::Thread::abandonedRunning), so that the program ends without releasing
// what such a call may still use.

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/Sync.h"
#include "platform/Thread.h"

namespace controls {

// The longest a call run by runOffUiThreadUntilQuit is waited for once the program is
// asked to end: the stop wait of the program's threads.
inline constexpr uint32_t kQuitWaitMs = platform::kProgramEndWaitMs;

namespace detail {

// How long the waiter blocks before it starts handling events.
inline constexpr std::chrono::milliseconds kQuietWaitMs{2};

// What the waiting user-interface thread and the worker share. The worker never
// touches the waiter's stack once it has marked the call done.
struct OffUiWait {
    std::mutex mutex;
    std::condition_variable doneChanged; // signalled when done is set
    bool done = false;
    QEventLoop* loop = nullptr; // set while the waiter's loop runs
    // Set once the worker is done with the call (after done).
    platform::Event finished{platform::EventReset::Manual};
};

// Hands job to an idle worker (a new one when none is idle) and returns at once;
// after job ran, the worker is idle again before it marks wait done and wakes the
// waiter. False when the workers are already stopped (the program is ending).
bool startOffUi(std::function<void()> job, std::shared_ptr<OffUiWait> wait);

// Waits on the user-interface thread until the call of wait is done (see above).
void waitOffUi(OffUiWait& wait);
// The same, but once the program is asked to end (quitOffUiCalls, or
// platform::Thread::beginProgramEnd) for at most kQuitWaitMs from then, and no later
// than the program's end deadline less the save's share: false when that ran out, the
// call then counted as left running until it is done.
bool waitOffUiUntilQuit(const std::shared_ptr<OffUiWait>& wait);

// Sets every worker's stop event and joins them (called at the program's end).
void stopOffUiWorkers();

} // namespace detail

template <class F>
auto runOffUiThread(F&& call) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    auto* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return call(); // not on the UI thread (or no application): nothing to keep responsive

    auto wait = std::make_shared<detail::OffUiWait>();
    if constexpr (std::is_void_v<R>) {
        if (!detail::startOffUi([&call] { call(); }, wait))
            return call();
        detail::waitOffUi(*wait);
    } else {
        std::optional<R> result;
        if (!detail::startOffUi([&call, &result] { result.emplace(call()); }, wait))
            return call();
        detail::waitOffUi(*wait);
        return std::move(*result);
    }
}

// runOffUiThread for a call that the program's quit waits for no longer than
// kQuitWaitMs (see above); nullopt when the quit left it running. The call is taken
// by value and kept, with its result, for as long as it runs: it must capture
// nothing of its caller's by reference, and what it tells its window it tells
// through something the window detaches from before it goes.
template <class F>
auto runOffUiThreadUntilQuit(F call) -> std::optional<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    static_assert(!std::is_void_v<R>, "the call returns its result");
    auto* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return call();

    struct Shared {
        F call;
        std::optional<R> result; // written by the worker before the call is done
    };
    auto shared = std::make_shared<Shared>(Shared{std::move(call), std::nullopt});
    auto wait = std::make_shared<detail::OffUiWait>();
    if (!detail::startOffUi([shared] { shared->result.emplace(shared->call()); }, wait))
        return shared->call();
    if (!detail::waitOffUiUntilQuit(wait))
        return std::nullopt;
    return std::move(shared->result);
}

// On the user-interface thread: runs action at once when no call waits there, else
// once the outermost wait has returned to the event loop, in order with the window
// messages held meanwhile. For closing or deleting a window whose call may be
// waiting further up the stack.
void afterOffUiWaits(std::function<void()> action);
// True while a call waits on the user-interface thread (in its event loop).
bool offUiWaitInProgress();

// The program is asked to end: the device request of every call running now is
// shut down at once (its socket), and every later request of a call, running or
// made afterwards, fails without connecting, so that no wait outlasts the quit by a
// request's time-out. (What a window would tell the device as it closes, such as the
// end of a backup, is not sent: the closed connections tell it.) It also cancels the
// program's quit (core::ProgramQuit), which ends the waits for other threads on the
// way to the program's end, such as the release of the session. Safe from any thread.
void quitOffUiCalls();
// True once quitOffUiCalls() ran: a call that failed was most likely cut short by
// the quit, and its failure is no news for the operator.
bool offUiCallsQuit();

} // namespace controls
