#pragma once
// Runs a blocking call (a device request that may wait 15 s and more) on a worker
// thread and waits for it on the user-interface thread without freezing it: the
// wait keeps painting and handling posted events, but user input stays excluded,
// so the operator cannot start a second command while the first one runs and the
// order of events is the order of the commands.

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <thread>
#include <type_traits>
#include <utility>

namespace controls {

template <class F>
auto runOffUiThread(F&& call) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    auto* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return call(); // not on the UI thread (or no application): nothing to keep responsive

    std::atomic<bool> done{false};
    QEventLoop loop;
    auto finish = [&] {
        done.store(true);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    };
    if constexpr (std::is_void_v<R>) {
        std::thread worker([&] {
            call();
            finish();
        });
        if (!done.load())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
    } else {
        R result{};
        std::thread worker([&] {
            result = call();
            finish();
        });
        if (!done.load())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
        return result;
    }
}

} // namespace controls
