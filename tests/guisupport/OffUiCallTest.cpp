// The off-UI-thread call: the call runs on a worker that is kept for the next
// call, the window keeps handling timers while it waits, a call nested in
// another's wait gets a worker of its own, and the program's window messages wait
// for the outermost call to return.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/QtTestApp.h"
#include "guisupport/OffUiCall.h"
#include "platform/Messages.h"

namespace {

using namespace std::chrono_literals;

const auto* const kQtEnvironment = testfakes::useQtApp();

class OffUiCall : public ::testing::Test {};

// Calls made one after another so far on this thread.
thread_local int callsOnThisThread = 0;

TEST_F(OffUiCall, CallsRunOnOneKeptWorkerWhileTheWindowKeepsHandlingTimers)
{
    const auto ui = std::this_thread::get_id();
    int firstCount = 0;
    for (int i = 0; i < 5; ++i) {
        // The call waits for the window's timer to tick three times: it returns at
        // once when the timer runs beside it, after its ten seconds when the wait
        // blocked the window.
        std::atomic<int> ticks{0};
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(5);
        const auto [ran, count] = controls::runOffUiThread([&ticks] {
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (ticks < 3 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(1ms);
            return std::pair(std::this_thread::get_id(), ++callsOnThisThread);
        });
        EXPECT_NE(ran, ui);
        if (i == 0)
            firstCount = count;
        EXPECT_EQ(count, firstCount + i) << "the thread of the first call ran every later one";
        EXPECT_GE(ticks, 3) << "timers ran while the call waited";
    }

    int value = 0;
    controls::runOffUiThread([&value] { value = 7; }); // a call without a result
    EXPECT_EQ(value, 7);
}

TEST_F(OffUiCall, ACallNestedInAnothersWaitGetsItsOwnWorkerAndBothReturn)
{
    // The outer call holds its worker until the nested call has run: if the nested
    // call waited for the outer one's worker, the outer call would give up after
    // its ten seconds without having seen it.
    std::atomic<bool> innerRan{false};
    bool innerRanBesideOuter = false;
    int inner = 0;
    QTimer::singleShot(20, [&] {
        inner = controls::runOffUiThread([&] {
            innerRan = true;
            return 2;
        });
    });
    const int outer = controls::runOffUiThread([&] {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (!innerRan && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        innerRanBesideOuter = innerRan;
        return 1;
    });
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 2);
    EXPECT_TRUE(innerRanBesideOuter) << "the nested call did not run while the outer one held its worker";
}

// A window that notes the messages posted to it.
class MessageWindow final : public QObject {
public:
    explicit MessageWindow(std::vector<std::string>& seen) : seen_(seen), handle_(platform::registerWindow(this)) {}
    ~MessageWindow() override { platform::unregisterWindow(handle_); }
    void post(uint32_t message) { ASSERT_TRUE(platform::PostMessage(handle_, message)); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != platform::AppMessageEvent::eventType())
            return QObject::event(e);
        seen_.push_back("message " + std::to_string(static_cast<platform::AppMessageEvent*>(e)->message()));
        return true;
    }

private:
    std::vector<std::string>& seen_;
    platform::WindowHandle handle_;
};

// Window messages posted while a call waits, and actions handed to afterOffUiWaits
// meanwhile, reach nothing until the outermost call has returned to its caller (a
// call nested in the wait ending changes nothing); then they come in their order,
// ahead of a message posted after the wait. Queued calls go on during the wait.
TEST_F(OffUiCall, WindowMessagesAndDeferredActionsWaitForTheOutermostCallInTheirOrder)
{
    std::vector<std::string> seen;
    MessageWindow window(seen);
    std::atomic<bool> release{false};
    bool queuedCallRan = false;
    QTimer::singleShot(0, [&] {
        window.post(1);
        controls::afterOffUiWaits([&seen] { seen.push_back("action"); });
        controls::runOffUiThread([] { std::this_thread::sleep_for(20ms); });
        window.post(2);
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                queuedCallRan = true;
                release = true;
            },
            Qt::QueuedConnection);
    });
    controls::runOffUiThread([&release] {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (!release && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
    });
    EXPECT_TRUE(queuedCallRan) << "queued calls run while the call waits";
    EXPECT_TRUE(seen.empty()) << ::testing::PrintToString(seen) << " reached the window inside the wait";
    EXPECT_FALSE(controls::offUiWaitInProgress());

    window.post(3);
    ASSERT_TRUE(testfakes::pumpUntil([&seen] { return seen.size() >= 4; }, 10000));
    EXPECT_EQ(seen, (std::vector<std::string>{"message 1", "action", "message 2", "message 3"}));

    // Without a wait in progress an action runs at once.
    controls::afterOffUiWaits([&seen] { seen.push_back("at once"); });
    EXPECT_EQ(seen.back(), "at once");
}

} // namespace
