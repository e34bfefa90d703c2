// The schedule recorder's kd4 recording and the idle decoders of its module.

#include <gtest/gtest.h>

#include "RecordFormatReader.h"
#include "RecordTestSupport.h"
#include "media/SchRecord.h"

using namespace media;
using namespace recordtest;

namespace {

TEST(RecordSchedule, RecordsKd4WhileAnEntryIsDue)
{
    TempDir dir;
    Calls calls;
    TestClock clock;
    PreRecordRing ring(makeContext(calls, clock));
    ring.Allocate();
    CSchRecord sch(ring, makeContext(calls, clock));
    ring.attachRecorders(nullptr, nullptr, &sch.link());
    EXPECT_EQ(sch.StopRecord(), 1); // nothing runs: returns at once
    sch.table().with([](ScheduleTable::State& s) {
        s.entries[3] = {100, 200, 1};
        s.entries[1] = {300, 400, 0}; // disabled
    });
    platform::Event end(platform::EventReset::Manual, false);
    sch.CreateResource();
    ASSERT_EQ(sch.CreateThread(&end, dir.path(), 1, [] { return std::time_t(150); }), 1);
    ASSERT_TRUE(eventually([&] { return sch.link().feeding.load() == 1; }));
    std::vector<FedFrame> fed;
    for (uint32_t n = 0; n < 5; ++n)
        fed.push_back(feed(ring, n));
    end.set(); // before the stop, as ScheduleRig::finish does
    sch.StopRecord();
    sch.CloseThread();
    sch.CloseResource();

    const auto files = dir.files(".kd4");
    ASSERT_GE(files.size(), 1u);
    const auto b = readFile(files[0]);
    EXPECT_EQ(files[0], dir.path() + "SCH_MJPEG_060727T090503.kd4");
    EXPECT_EQ(u32(b, 0), 5u); // frame count
    EXPECT_EQ(u32(b, 4), 5u); // tick count 5000 ms
    EXPECT_EQ(b[17], 3);
    EXPECT_EQ(u16(b, 48), 2006); // the first frame's arrival
    EXPECT_EQ(u16(b, 48 + 12), 3);
    EXPECT_EQ(u32(b, 68), 0x01234567u);
    size_t at = 96;
    for (size_t i = 0; i < fed.size(); ++i) {
        EXPECT_EQ(u32(b, at), i + 1);
        EXPECT_EQ(u32(b, at + 8), i == 0 ? 0xFFFFu : 0u);
        EXPECT_EQ(u32(b, at + 48), fed[i].stamp);
        const uint32_t len = u32(b, at + 4);
        ASSERT_EQ(len, fed[i].jpeg.size());
        EXPECT_TRUE(std::equal(fed[i].jpeg.begin(), fed[i].jpeg.end(), b.begin() + static_cast<long>(at + 56)));
        at += 56 + len;
    }
    EXPECT_EQ(u32(b, b.size() - 4), 5u);
    EXPECT_EQ(b.size(), at + 5 * 8 + 4);
}

// A schedule recorder over its own ring, recording from its start at time 150.
struct ScheduleRig {
    TempDir dir;
    Calls calls;
    TestClock clock;
    PreRecordRing ring{makeContext(calls, clock)};
    CSchRecord sch{ring, makeContext(calls, clock)};
    platform::Event end{platform::EventReset::Manual, false};

    explicit ScheduleRig(bool attached = true)
    {
        ring.Allocate();
        if (attached)
            ring.attachRecorders(nullptr, nullptr, &sch.link());
        sch.table().with([](ScheduleTable::State& s) { s.entries[0] = {100, 200, 1}; });
        sch.CreateResource();
    }
    bool start()
    {
        return sch.CreateThread(&end, dir.path(), 1, [] { return std::time_t(150); }) == 1
            && eventually([&] { return sch.link().feeding.load() == 1; });
    }
    // The session ends first: a recording stopped on its own while the entry is
    // still due is followed by a new one (and a new file) after the next poll, and
    // the poll here is 1 ms. The end event finishes the recording and the thread
    // together; the frames already handed over are written before it is seen.
    void finish()
    {
        end.set();
        sch.StopRecord();
        sch.CloseThread();
        sch.CloseResource();
    }
    // The payload lengths of a kd4 file's records, in file order.
    static std::vector<uint32_t> recordLengths(const std::vector<uint8_t>& b)
    {
        std::vector<uint32_t> out;
        const uint32_t count = u32(b, 0);
        size_t at = 96;
        for (uint32_t i = 0; i < count && at + 56 <= b.size(); ++i) {
            out.push_back(u32(b, at + 4));
            at += 56 + u32(b, at + 4);
        }
        return out;
    }
};

FeedFrame typedFrame(const std::vector<uint8_t>& jpeg, uint32_t type)
{
    FeedFrame f;
    f.data = jpeg.data();
    f.length = static_cast<uint32_t>(jpeg.size());
    f.frameType = type;
    f.width = 704;
    f.height = 480;
    return f;
}

// When the frame-ready hand-overs lag behind the ring, the recorder still writes
// every frame once, in ring order, instead of the newest one again and again.
TEST(RecordSchedule, FollowsTheRingSlotBySlot)
{
    ScheduleRig rig(/*attached=*/false); // the test hands the frames over itself
    ASSERT_TRUE(rig.start());
    RecorderLink& link = rig.sch.link();
    // As FeedRecorders does, then waits until the recorder has written the frame.
    const auto handOne = [&] {
        ASSERT_TRUE(link.slotFree->wait(5000));
        link.handFrame();
        ASSERT_TRUE(link.slotFree->wait(5000));
        link.releaseToken();
    };
    const auto jpeg = [](uint32_t n) { return makeJpeg(n, 100 + n); };
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t n = 0; n < 25; ++n)
        frames.push_back(jpeg(n));
    // One frame, then the ring runs three frames ahead and around its end.
    rig.ring.FeedRecorders(typedFrame(frames[0], 3));
    handOne();
    for (uint32_t n = 1; n < 25; ++n)
        rig.ring.FeedRecorders(typedFrame(frames[n], 3));
    for (int i = 0; i < 3; ++i)
        handOne();
    rig.finish();

    const auto files = rig.dir.files(".kd4");
    ASSERT_EQ(files.size(), 1u);
    // Frame 0, then the slots after it: frames 22, 23, 24 overwrote slots 1..3 of 21.
    EXPECT_EQ(ScheduleRig::recordLengths(readFile(files[0])), (std::vector<uint32_t>{100, 122, 123, 124}));
}

// A file with 6000 records goes on until a frame of type 1, which opens the next file.
TEST(RecordSchedule, SplitsAFullFileBeforeAFrameOfType1)
{
    ScheduleRig rig;
    ASSERT_TRUE(rig.start());
    const auto small = makeJpeg(1, 16);
    for (uint32_t n = 0; n < kMaxFramesPerFile + 2; ++n)
        ASSERT_EQ(rig.ring.FeedRecorders(typedFrame(small, 3)), 1);
    rig.clock.seconds = 60; // the next file's name differs by its time
    const auto key = makeJpeg(2, 40);
    ASSERT_EQ(rig.ring.FeedRecorders(typedFrame(key, 1)), 1);
    ASSERT_EQ(rig.ring.FeedRecorders(typedFrame(small, 3)), 1);
    ASSERT_TRUE(eventually([&] { return rig.dir.files(".kd4").size() == 2; }));
    rig.finish();

    const auto files = rig.dir.files(".kd4");
    ASSERT_EQ(files.size(), 2u);
    const auto first = readFile(files[0]);
    const auto second = readFile(files[1]);
    EXPECT_EQ(u32(first, 0), kMaxFramesPerFile + 2);
    EXPECT_EQ(ScheduleRig::recordLengths(second), (std::vector<uint32_t>{40, 16}));
    EXPECT_EQ(u32(second, 96 + 8), 0xFFFFu); // the type-1 frame starts the new file
}

TEST(RecordSchedule, IdleDecoders)
{
    ImaAdpcmState s;
    EXPECT_EQ(DecodeADPCMC(0, &s), 109);
    EXPECT_EQ(s.stepIndex, 49);
    ImaAdpcmState t;
    EXPECT_EQ(DecodeADPCMC(8, &t), -109);
    EXPECT_EQ(DecodeADPCMC(16, &t), 0);
    EXPECT_EQ(DecodeADPCMC(3, nullptr), 0);
    ImaAdpcmState u, before;
    u.predictor = 32000;
    const uint8_t bytes[] = {0x77};
    int16_t out[2];
    DecodeAdpcmBuffer(1, bytes, out, &u, &before);
    EXPECT_EQ(before.predictor, 32000);
    EXPECT_EQ(out[1], 32767); // clamped

    EXPECT_EQ(MuLawToLinear(0xFF), 0);
    EXPECT_EQ(MuLawToLinear(0x00), -32124);
    EXPECT_EQ(MuLawToLinear(0x80), 32124);

    // PTS 0x1_2345_6789 -> low 32 bits 0x23456789.
    const uint64_t pts = 0x123456789ull;
    auto stampBytes = [](uint64_t v, uint8_t prefix, uint8_t* p) {
        p[0] = static_cast<uint8_t>((static_cast<uint64_t>(prefix) << 4) | ((v >> 29) & 0x0E) | 1);
        p[1] = static_cast<uint8_t>(v >> 22);
        p[2] = static_cast<uint8_t>(((v >> 14) & 0xFE) | 1);
        p[3] = static_cast<uint8_t>(v >> 7);
        p[4] = static_cast<uint8_t>(((v << 1) & 0xFE) | 1);
    };
    uint8_t pes[19] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5};
    stampBytes(pts, 2, pes + 9);
    EXPECT_EQ(ExtractPesPts(pes, sizeof pes), 0x23456789u);
    pes[7] = 0xC0;
    stampBytes(pts, 3, pes + 9);
    stampBytes(0x0ABCDEF01ull, 1, pes + 14);
    EXPECT_EQ(ExtractPesPts(pes, sizeof pes), 0xABCDEF01u);
    pes[3] = 0xC0; // an audio stream
    EXPECT_EQ(ExtractPesPts(pes, sizeof pes), 0u);
    EXPECT_EQ(ExtractPesPts(pes, 5), 0u);
}

} // namespace
