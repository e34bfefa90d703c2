#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

using namespace platform;

TEST(Sync, AutoEventReleasesOneWaitManualStaysSet)
{
    Event autoEvent(EventReset::Auto, true);
    EXPECT_TRUE(autoEvent.wait(0));
    EXPECT_FALSE(autoEvent.wait(0));

    Event manual(EventReset::Manual, false);
    manual.set();
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(0));
    manual.reset();
    EXPECT_FALSE(manual.wait(10));
}

TEST(Sync, SemaphoreKeepsItsMaximum)
{
    Semaphore s(1, 2);
    long previous = -1;
    EXPECT_TRUE(s.release(1, &previous));
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(s.release(1));
    EXPECT_EQ(s.count(), 2);
    EXPECT_TRUE(s.wait(0));
    EXPECT_TRUE(s.wait(0));
    EXPECT_FALSE(s.wait(0));
}

TEST(Sync, WaitAnyReturnsLowestSignalledAndTakesOnlyIt)
{
    Event a, b;
    Semaphore s(0, 5);
    b.set();
    s.release(2);
    EXPECT_EQ(waitAny({&a, &b, &s}, 0), 1);
    EXPECT_EQ(waitAny({&a, &b, &s}, 0), 2);
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(waitAny({&a, &b}, 20), kWaitTimeout);
}

TEST(Sync, WaitWakesWhenAnotherThreadSignals)
{
    Event stop(EventReset::Manual);
    Semaphore work(0, 1);
    std::atomic<int> got{-2};
    Thread t;
    ASSERT_TRUE(t.start("waiter", [&] { got = waitAny({&stop, &work}, kInfinite); }));
    work.release();
    t.join();
    EXPECT_EQ(got, 1);
}

TEST(Thread, StopRuleJoinsAndReportsAnOverrun)
{
    // The slow thread runs until the overrun is reported (or a bound far past the
    // stop's wait), so it cannot end within the stop's wait however the threads are
    // scheduled.
    Event release(EventReset::Manual);
    std::string overran;
    Thread::setOverrunReporter([&](const std::string& name, uint32_t) {
        overran = name;
        release.set();
    });

    Event stop(EventReset::Manual);
    Thread polite;
    ASSERT_TRUE(polite.start("polite", [&] { stop.wait(); }));
    EXPECT_TRUE(polite.stop(&stop, 30000)); // returns as soon as the thread has ended
    EXPECT_FALSE(polite.isStarted());
    EXPECT_TRUE(overran.empty());

    Thread slow;
    ASSERT_TRUE(slow.start("slow", [&] { release.wait(30000); }));
    EXPECT_FALSE(slow.stop(nullptr, 10));
    EXPECT_EQ(overran, "slow");
    Thread::setOverrunReporter(nullptr);
}

// At the program's end a thread that overruns its stop wait (held by a disk call
// that wakes on no event) is no longer waited for: the stop returns after its wait,
// reports the overrun and leaves the thread running until it ends by itself.
TEST(Thread, AtTheProgramsEndAnOverrunningThreadIsLeftRunning)
{
    std::vector<std::string> overran;
    Thread::setOverrunReporter([&](const std::string& name, uint32_t) { overran.push_back(name); });
    // What the thread uses is its own: it outlives this case's frame if need be.
    const auto release = std::make_shared<Event>(EventReset::Manual);
    Thread::beginProgramEnd();
    {
        Thread held;
        ASSERT_TRUE(held.start("held", [release] { release->wait(60000); }));
        Event stopped(EventReset::Manual);
        std::thread stopping([&] {
            EXPECT_FALSE(held.stop(nullptr, 100));
            stopped.set();
        });
        // The bound a joining stop could meet only when the thread ended on its own.
        EXPECT_TRUE(stopped.wait(30000)) << "the stop waited for the thread";
        release->set();
        stopping.join();
        EXPECT_FALSE(held.isStarted());
    }
    EXPECT_EQ(overran, std::vector<std::string>{"held"});
    EXPECT_TRUE(Thread::waitAbandoned(30000));
    EXPECT_EQ(Thread::abandonedRunning(), 0u);
    Thread::resetProgramEndForTests();
    Thread::setOverrunReporter(nullptr);
}

// A thread that is only slow to end (a loaded machine) is joined at the program's end,
// not left running, though it overran its own short wait.
TEST(Thread, AtTheProgramsEndAThreadSlowToEndIsStillJoined)
{
    std::vector<std::string> overran;
    Thread::setOverrunReporter([&](const std::string& name, uint32_t) { overran.push_back(name); });
    Thread::beginProgramEnd();
    Thread slow;
    ASSERT_TRUE(slow.start("slow", [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }));
    EXPECT_TRUE(slow.stop(nullptr, 10));
    EXPECT_FALSE(slow.isStarted());
    EXPECT_EQ(Thread::abandonedRunning(), 0u);
    EXPECT_EQ(overran, std::vector<std::string>{"slow"});
    Thread::resetProgramEndForTests();
    Thread::setOverrunReporter(nullptr);
}

// Held threads stopped one after the other at the program's end (several recordings
// the disk holds) share the stops' part of the deadline: once it has passed, a stop
// that overruns leaves its thread at once, without a grace of its own, so the graces
// never add up into the settings save's share.
TEST(Thread, AtTheProgramsEndTheGracesOfHeldThreadsDoNotAddUp)
{
    const auto release = std::make_shared<Event>(EventReset::Manual);
    Thread::beginProgramEnd();
    {
        std::vector<std::unique_ptr<Thread>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<Thread>());
            ASSERT_TRUE(held.back()->start("held", [release] { release->wait(60000); }));
        }
        EXPECT_FALSE(held[0]->stop(nullptr, Thread::programEndWaitMs(kProgramEndWaitMs, kProgramEndSaveReserveMs)));
        const auto later = std::chrono::steady_clock::now();
        for (size_t i = 1; i < held.size(); ++i)
            EXPECT_FALSE(held[i]->stop(nullptr, Thread::programEndWaitMs(kProgramEndWaitMs, kProgramEndSaveReserveMs)));
        const auto spent = std::chrono::steady_clock::now() - later;
        // Three graces would take 1.5 s; the margin is a loaded machine's.
        EXPECT_LT(spent, std::chrono::milliseconds(3 * kProgramEndGraceMs - 500));
    }
    release->set();
    EXPECT_TRUE(Thread::waitAbandoned(30000));
    Thread::resetProgramEndForTests();
}

TEST(Clock, PeriodicTimerTicksUntilStopped)
{
    Semaphore ticks(0, 1000);
    PeriodicTimer timer;
    ASSERT_TRUE(timer.start(1, [&] { ticks.release(); }));
    EXPECT_FALSE(timer.start(1, [] {}));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(ticks.wait(10000)); // only a failing timer waits this out
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
}
