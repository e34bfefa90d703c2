// The pre-alarm ring: slots, dump order, first-frame block and the handshakes.

#include <gtest/gtest.h>

#include <thread>

#include "RecordTestSupport.h"
#include "media/PreRecordRing.h"

using namespace media;
using namespace recordtest;

namespace {

// Feeds synthetic JPEG frames into a PreRecordRing and compares what the ring reports with what
// was fed. Payload and stamp both follow from a frame number, so a stored slot can be checked
// without a saved copy. The handshake tests attach RecorderLink objects, whose slotFree and
// frameReady semaphores pass one token between the decode side and a recorder. No recorder thread
// runs here: a test sets feeding and returns the token itself.
struct DumpCase {
    int before; // frames pushed before the count restarts (an earlier session)
    int after;  // frames pushed since the alarm recorder's thread started
};

class PreAlarmDump : public ::testing::TestWithParam<DumpCase> {};

// The dump holds the frames pushed since the count restarted, at most the 20
// newest, oldest first and ending with the newest.
TEST_P(PreAlarmDump, OldestFirstEndingWithTheNewest)
{
    const DumpCase& c = GetParam();
    PreRecordRing ring;
    ring.Allocate();
    // n runs on through both loops, so a frame left over from before the restart has a stamp of
    // its own and would show up in the dump.
    uint32_t n = 0;
    for (int i = 0; i < c.before; ++i)
        feed(ring, n++);
    ring.resetPreRecordCount();
    std::vector<uint32_t> stamps;
    for (int i = 0; i < c.after; ++i)
        stamps.push_back(feed(ring, n++).stamp);
    // With 35 frames after a restart at 0, keep is 20 and want holds frames 15 to 34, stamps 1600
    // to 2360.
    const size_t keep = std::min<size_t>(stamps.size(), 20);
    const std::vector<uint32_t> want(stamps.end() - static_cast<long>(keep), stamps.end());
    std::vector<uint32_t> got;
    for (int slot : ring.preAlarmSlots()) {
        got.push_back(ring.info(slot).timeStamp);
        // Undoes feed()'s stamp of 1000 + n * 40 to get the payload's seed back: stamp 1200 gives
        // frame 5.
        const auto jpeg = makeJpeg((ring.info(slot).timeStamp - 1000) / 40, ring.info(slot).length);
        EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), ring.slotData(slot)));
    }
    EXPECT_EQ(got, want);
    if (!got.empty()) {
        EXPECT_EQ(ring.preAlarmSlots().back(), ring.newestSlot());
    }
    // The count stops at 21, one more than the dump ever returns.
    EXPECT_EQ(ring.preRecordCount(), std::min(c.after, 21));
}

INSTANTIATE_TEST_SUITE_P(Ring, PreAlarmDump,
                         ::testing::Values(DumpCase{0, 0}, DumpCase{0, 5}, DumpCase{0, 20}, DumpCase{0, 21},
                                           DumpCase{0, 35}, DumpCase{7, 5}, DumpCase{18, 4}, DumpCase{40, 25}));

TEST(PreRecordRing, SlotsHoldFramesAndInfo)
{
    Calls calls;
    TestClock clock;
    // 65 seconds after 09:05:03 is 09:06:08, which the arrival checks below expect.
    clock.seconds = 65;
    PreRecordRing ring(makeContext(calls, clock));
    ring.Allocate();
    const FedFrame f = feed(ring, 1, 0, 1);
    const RecordFrameInfo& info = ring.info(ring.newestSlot());
    EXPECT_EQ(ring.newestSlot(), 0);
    EXPECT_EQ(info.length, f.jpeg.size());
    EXPECT_EQ(info.streamMagic, 0x01234567u);
    EXPECT_EQ(info.timeStamp, f.stamp);
    EXPECT_EQ(info.flags, 1u);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.view, 2);
    EXPECT_EQ(info.arrival.minute, 6);
    EXPECT_EQ(info.arrival.second, 8);
    EXPECT_EQ(info.sequence, 0u);
    EXPECT_TRUE(std::equal(f.jpeg.begin(), f.jpeg.end(), ring.slotData(0)));
    EXPECT_EQ(ring.frameType(0), 3u);
}

TEST(PreRecordRing, RefusesAFrameLargerThanASlot)
{
    PreRecordRing ring;
    ring.Allocate();
    const auto big = makeJpeg(1, kRingSlotBytes + 1);
    FeedFrame f;
    f.data = big.data();
    f.length = static_cast<uint32_t>(big.size());
    EXPECT_EQ(ring.FeedRecorders(f), 0);
    EXPECT_EQ(ring.writeIndex(), 0);
    // Same buffer, announced one byte shorter: a frame that fills the slot exactly is still
    // accepted.
    f.length = kRingSlotBytes;
    EXPECT_EQ(ring.FeedRecorders(f), 1);
}

TEST(PreRecordRing, IdleRecordersNeverHoldTheDecodeThread)
{
    PreRecordRing ring;
    ring.Allocate();
    RecorderLink alarm, user;
    alarm.createSemaphores();
    user.createSemaphores();
    ring.attachRecorders(&alarm, &user, nullptr);
    // Nobody returns tokens here and feed() gets no end event, so waiting on an idle link would
    // hang the test.
    for (uint32_t n = 0; n < 50; ++n)
        feed(ring, n);
    EXPECT_EQ(alarm.slotFree->count(), 1);
    EXPECT_EQ(alarm.frameReady->count(), 0);
}

TEST(PreRecordRing, FeedingRecorderGetsTheFrameAndFirstFrameBlock)
{
    Calls calls;
    TestClock clock;
    for (uint8_t type : {uint8_t(0), uint8_t(4), uint8_t(7)}) {
        // Six dotted parts on purpose: the first-frame block keeps just the first four.
        RecordContext ctx = makeContext(calls, clock, "10.1.2.3.4.5");
        ctx.streamType = [type] { return type; };
        PreRecordRing ring(ctx);
        ring.Allocate();
        RecorderLink alarm;
        alarm.createSemaphores();
        ring.attachRecorders(&alarm, nullptr, nullptr);
        alarm.feeding = 1;
        feed(ring, 1);
        EXPECT_EQ(alarm.frameReady->count(), 1);
        EXPECT_EQ(alarm.slotFree->count(), 0);
        EXPECT_EQ(alarm.firstFrame.id, 0);
        EXPECT_EQ(alarm.firstFrame.streamMagic, streamMagicFor(type));
        EXPECT_EQ(alarm.firstFrame.address, (std::array<uint8_t, 4>{10, 1, 2, 3}));
        EXPECT_EQ(alarm.firstFrame.firstFrameTime, ring.info(0).arrival);
    }
}

TEST(PreRecordRing, BusyRecorderHoldsTheNextFrameUntilItsSlotIsFree)
{
    PreRecordRing ring;
    ring.Allocate();
    RecorderLink user;
    user.createSemaphores();
    ring.attachRecorders(nullptr, &user, nullptr);
    user.feeding = 1;
    feed(ring, 1);
    std::atomic<bool> second{false};
    std::thread decode([&] {
        feed(ring, 2);
        second = true;
    });
    // This takes the ready token of frame 1, already posted, so it doesn't show that the thread
    // has started. The check after it holds either way, because slotFree stays at 0 until
    // releaseToken.
    ASSERT_TRUE(user.frameReady->wait(10000));
    EXPECT_FALSE(second.load()); // still waiting for slot-free
    EXPECT_EQ(ring.writeIndex(), 1);
    user.releaseToken();
    decode.join();
    EXPECT_TRUE(second.load());
    EXPECT_EQ(ring.writeIndex(), 2);
}

TEST(PreRecordRing, EndEventReleasesAWaitingDecodeThread)
{
    PreRecordRing ring;
    ring.Allocate();
    RecorderLink alarm, user;
    alarm.createSemaphores();
    user.createSemaphores();
    ring.attachRecorders(&alarm, &user, nullptr);
    user.feeding = 1;
    feed(ring, 1); // the user recorder now holds its token (frame-ready)
    // Manual reset keeps the event signalled, so it is seen even if set before the decode thread
    // starts to wait.
    platform::Event end(platform::EventReset::Manual, false);
    std::thread decode([&] { feed(ring, 2, 0, 0, &end); });
    end.set();
    decode.join();
    EXPECT_EQ(ring.writeIndex(), 1);       // the frame was dropped
    EXPECT_EQ(alarm.slotFree->count(), 1); // the token taken before the wait went back
}

} // namespace
