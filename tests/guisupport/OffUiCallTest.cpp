// The off-UI-thread call: the call runs on a worker that is kept for the next
// call, the window keeps handling timers while it waits, and a call nested in
// another's wait gets a worker of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "fakes/QtTestApp.h"
#include "guisupport/OffUiCall.h"

namespace {

using namespace std::chrono_literals;

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new testfakes::QtAppEnvironment);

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

} // namespace
