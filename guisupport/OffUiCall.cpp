#include "guisupport/OffUiCall.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "core/DeviceRequest.h"
#include "platform/Messages.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace controls::detail {

namespace {

struct Worker {
    platform::Event stop{platform::EventReset::Manual};
    platform::Event ready{platform::EventReset::Auto};
    std::function<void()> job;       // handed over before ready is set
    std::shared_ptr<OffUiWait> wait; // the same
    // The running call's cancel (guarded by the workers' mutex): the quit fires it.
    std::shared_ptr<core::RequestCancel> cancel;
    std::thread thread;
};

std::atomic<bool> g_quit{false};

class Workers {
public:
    ~Workers() { stopAll(); }

    bool start(std::function<void()> job, std::shared_ptr<OffUiWait> wait)
    {
        auto cancel = std::make_shared<core::RequestCancel>();
        Worker* worker = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (stopped_)
                return false;
            if (g_quit.load())
                cancel->cancel(); // the program ends: the call's requests fail without connecting
            if (!idle_.empty()) {
                worker = idle_.back();
                idle_.pop_back();
            } else {
                all_.push_back(std::make_unique<Worker>());
                worker = all_.back().get();
                worker->thread = std::thread([this, worker] { serve(*worker); });
            }
            worker->cancel = std::move(cancel);
        }
        worker->job = std::move(job);
        worker->wait = std::move(wait);
        worker->ready.set();
        return true;
    }

    // Shuts down the requests of every call that runs now.
    void cancelRunning()
    {
        std::lock_guard lock(mutex_);
        for (auto& w : all_)
            if (w->cancel)
                w->cancel->cancel();
    }

    void stopAll()
    {
        std::vector<Worker*> workers;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            for (auto& w : all_)
                workers.push_back(w.get());
        }
        for (Worker* w : workers)
            w->stop.set();
        for (Worker* w : workers)
            if (w->thread.joinable())
                w->thread.join();
    }

private:
    void serve(Worker& worker)
    {
        for (;;) {
            // The stop event first: a stop wins over a call handed over at the same time.
            if (platform::waitAny({&worker.stop, &worker.ready}, platform::kInfinite) != 1)
                return;
            std::function<void()> job = std::move(worker.job);
            std::shared_ptr<OffUiWait> wait = std::move(worker.wait);
            worker.job = nullptr;
            std::shared_ptr<core::RequestCancel> cancel;
            {
                std::lock_guard lock(mutex_);
                cancel = worker.cancel;
            }
            {
                core::RequestCancelScope scope(*cancel);
                job();
            }
            job = nullptr; // nothing of the caller's is held past this point
            {
                std::lock_guard lock(mutex_);
                worker.cancel.reset();
                idle_.push_back(&worker); // idle before the waiter wakes: its next call reuses it
            }
            {
                std::lock_guard lock(wait->mutex);
                wait->done = true;
                wait->doneChanged.notify_one();
                if (wait->loop != nullptr)
                    QMetaObject::invokeMethod(
                        wait->loop, [loop = wait->loop] { loop->quit(); }, Qt::QueuedConnection);
            }
            wait->finished.set();
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> all_;
    std::vector<Worker*> idle_;
    bool stopped_ = false;
};

Workers& workers()
{
    static Workers w;
    return w;
}

// What the user-interface thread holds back while a call waits there: the program's
// own window messages as they come to be delivered, and the actions handed to
// afterOffUiWaits, in one queue. Used on the user-interface thread only.
class HeldMessages final : public QObject {
public:
    explicit HeldMessages(QObject* parent) : QObject(parent) {}

    void enter()
    {
        if (depth_++ == 0)
            QCoreApplication::instance()->installEventFilter(this);
    }

    void leave()
    {
        if (--depth_ > 0)
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        // Back to the event loop of the outermost wait's caller: posted ahead of
        // everything queued, in their order, so that a message posted after one that
        // was held still comes after it (also when a later wait holds them again).
        std::deque<Item> items;
        items.swap(held_);
        for (Item& item : items) {
            if (item.action)
                QCoreApplication::postEvent(this, new ActionEvent(std::move(item.action)), Qt::HighEventPriority);
            else if (item.receiver != nullptr)
                QCoreApplication::postEvent(item.receiver,
                                            new platform::AppMessageEvent(item.message, item.wParam, item.lParam),
                                            Qt::HighEventPriority);
        }
    }

    bool waiting() const { return depth_ > 0; }

    // Runs action at once outside a wait; inside one it is posted, so that it keeps
    // its place after the messages posted before it, and then held with them.
    void after(std::function<void()> action)
    {
        if (depth_ == 0)
            action();
        else
            QCoreApplication::postEvent(this, new ActionEvent(std::move(action)));
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (depth_ == 0 || event->type() != platform::AppMessageEvent::eventType())
            return false;
        const auto* message = static_cast<const platform::AppMessageEvent*>(event);
        held_.push_back(Item{receiver, message->message(), message->wParam(), message->lParam(), {}});
        return true;
    }

    bool event(QEvent* event) override
    {
        if (event->type() != ActionEvent::eventType())
            return QObject::event(event);
        std::function<void()> action = std::move(static_cast<ActionEvent*>(event)->action);
        if (depth_ > 0)
            held_.push_back(Item{{}, 0, 0, 0, std::move(action)});
        else
            action();
        return true;
    }

private:
    class ActionEvent final : public QEvent {
    public:
        static QEvent::Type eventType()
        {
            static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
            return type;
        }
        explicit ActionEvent(std::function<void()> a) : QEvent(eventType()), action(std::move(a)) {}
        std::function<void()> action;
    };

    struct Item {
        QPointer<QObject> receiver; // a message's window, gone when it was deleted meanwhile
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        std::function<void()> action; // set instead of a message
    };

    int depth_ = 0;
    std::deque<Item> held_;
};

// The one of the running application (made with it, deleted with it).
HeldMessages* heldMessages()
{
    static QPointer<HeldMessages> held;
    if (held == nullptr && QCoreApplication::instance() != nullptr)
        held = new HeldMessages(QCoreApplication::instance());
    return held.data();
}

} // namespace

bool startOffUi(std::function<void()> job, std::shared_ptr<OffUiWait> wait)
{
    return workers().start(std::move(job), std::move(wait));
}

namespace {

// How often a wait bounded at the quit looks whether the program is asked to end.
constexpr std::chrono::milliseconds kQuitLookMs{50};

// The program is asked to end, by its quit or by the close of its main window.
bool quitAsked() { return g_quit.load() || platform::Thread::programEnding(); }

// The wait of waitOffUi; with untilQuit bounded as waitOffUiUntilQuit says. true when
// the call is done.
bool waitCall(OffUiWait& wait, bool untilQuit)
{
    const auto isDone = [&wait] { return wait.done; };
    QEventLoop loop;
    {
        std::unique_lock lock(wait.mutex);
        if (wait.doneChanged.wait_for(lock, kQuietWaitMs, isDone))
            return true;
        wait.loop = &loop;
    }
    // The end of the wait once the program is asked to end: kQuitWaitMs after the quit
    // was first seen, and once the program's end has begun no later than its deadline
    // less the settings save's share (the window waiting here closes before the save).
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool atProgramEnd = false;
    const auto quitDeadline = [&deadline, &atProgramEnd] {
        if (!deadline && quitAsked())
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuitWaitMs);
        if (deadline && !atProgramEnd && platform::Thread::programEnding()) {
            atProgramEnd = true;
            deadline = std::min(*deadline, platform::Thread::programEndDeadline(platform::kProgramEndSaveReserveMs));
        }
        return deadline;
    };
    QTimer look;
    if (untilQuit) {
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (quitDeadline() && std::chrono::steady_clock::now() >= *deadline)
                loop.quit();
        });
        look.start(kQuitLookMs);
    }
    HeldMessages* held = heldMessages();
    held->enter();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    look.stop();
    bool done = true;
    {
        // The loop also ends without the call when the application exits every loop:
        // the call still writes into its caller's frame until it is done (a call
        // bounded at the quit only into what it holds itself).
        std::unique_lock lock(wait.mutex);
        wait.loop = nullptr;
        if (!untilQuit)
            wait.doneChanged.wait(lock, isDone);
        while (untilQuit && !wait.done) {
            if (quitDeadline()) {
                done = wait.doneChanged.wait_until(lock, *deadline, isDone);
                break;
            }
            wait.doneChanged.wait_for(lock, kQuitLookMs, isDone);
        }
    }
    held->leave();
    return done;
}

} // namespace

void waitOffUi(OffUiWait& wait) { waitCall(wait, false); }

bool waitOffUiUntilQuit(const std::shared_ptr<OffUiWait>& wait)
{
    if (waitCall(*wait, true))
        return true;
    // Left running: the program ends without releasing what it may still use.
    platform::Thread::leaveRunning(std::shared_ptr<platform::Event>(wait, &wait->finished));
    return false;
}

void stopOffUiWorkers() { workers().stopAll(); }

} // namespace controls::detail

namespace controls {

void afterOffUiWaits(std::function<void()> action)
{
    auto* app = QCoreApplication::instance();
    detail::HeldMessages* held =
        app != nullptr && QThread::currentThread() == app->thread() ? detail::heldMessages() : nullptr;
    if (held == nullptr) {
        action();
        return;
    }
    held->after(std::move(action));
}

bool offUiWaitInProgress()
{
    auto* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return false;
    detail::HeldMessages* held = detail::heldMessages();
    return held != nullptr && held->waiting();
}

void quitOffUiCalls()
{
    detail::g_quit.store(true);
    detail::workers().cancelRunning();
    // The waits for other threads on the way to the program's end end with it too.
    core::ProgramQuit().cancel();
}

bool offUiCallsQuit() { return detail::g_quit.load(); }

} // namespace controls
