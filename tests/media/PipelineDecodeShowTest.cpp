// Decode and show threads with a receiver that puts prepared frames into the
// socket ring: pictures reach the painter in order with their size, video loss
// gives a black picture, a frame that cannot be decoded (or would not fit the
// show slot) is dropped, and the recorders are fed decoded frames only.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/KernelThreads.h"
#include "media/PipelineTestSupport.h"
#include "media/StreamFixtures.h"

using namespace testing_media;
using media::RTPH_Struct;

namespace {

struct PreparedFrame {
    RTPH_Struct record;
    std::string payload;
};

PreparedFrame pictureFrame(int w, int h, int seed, uint32_t stamp, uint8_t view = 1)
{
    PreparedFrame f;
    f.payload = deviceJpeg(w, h, seed, 90);
    f.record.dwFrameLength = uint32_t(f.payload.size());
    f.record.dwTimeStamp = stamp;
    f.record.byView = view;
    return f;
}

class PipelineDecodeShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(process.ok());
        // A receiver that hands the prepared frames over through the ring as the
        // real one does, then waits for the end of the session.
        core::sessionHooks().receiveThread = [this](core::AppKernel& k, platform::Event& stop) {
            auto start = k.h_StartToGetJpegImageEvent.get();
            auto end = k.h_EndofGetJpegImageEvent.get();
            auto freeSlots = k.m_SocketRing.freeSlots.get();
            auto filled = k.m_SocketRing.filledSlots.get();
            if (platform::waitAny({start.get(), &stop, end.get()}, platform::kInfinite) != 0)
                return;
            core::setEvent(k.h_StartToShowImageEvent);
            k.dw_VideoRunning = 1;
            for (const PreparedFrame& f : frames) {
                if (platform::waitAny({freeSlots.get(), &stop, end.get()}, platform::kInfinite) != 0)
                    return;
                const uint32_t w = k.m_SocketRing.writeIndex;
                std::memcpy(k.m_SocketRing.data.get() + size_t(w) * core::kSocketSlotBytes, f.payload.data(),
                            f.payload.size());
                process.pipeline().slotRecord(w) = f.record;
                k.m_SocketRing.writeIndex = (w + 1) % k.m_SocketRing.slotCount;
                filled->release(1);
                ++handed;
            }
            platform::waitAny({&stop, end.get()}, platform::kInfinite);
            core::setEvent(k.h_FeedBackForNotifyResetEvent);
        };
        process.pipeline().services().feedRecorders = [this](const media::FeedFrame& f, platform::Event*) {
            std::lock_guard lock(fedMutex);
            fed.push_back({f.length, f.videoLoss, f.width, f.height, f.timeStamp});
            return 1;
        };
        process.pipeline().services().setCurrentChannel = [this](uint8_t view) {
            std::lock_guard lock(fedMutex);
            views.push_back(view);
        };
    }

    struct Fed {
        uint32_t length;
        uint8_t videoLoss;
        uint16_t width, height;
        uint32_t stamp;
    };
    PipelineProcess process;
    std::vector<PreparedFrame> frames;
    std::mutex fedMutex;
    std::vector<Fed> fed;
    std::vector<uint8_t> views;
    std::atomic<int> handed{0};

    // Waits until the decode thread has reported the channel of n frames.
    bool waitForViews(size_t n)
    {
        for (int i = 0; i < 3000; ++i) {
            {
                std::lock_guard lock(fedMutex);
                if (views.size() >= n)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(PipelineDecodeShow, PicturesVideoLossAndBadFramesReachThePainterInOrder)
{
    process.k().str_ProductID.set("467E"); // no pacing: every picture at once
    process.k().b_VideoMode = 1;           // PAL: video-loss pictures are 276 lines
    frames.push_back(pictureFrame(640, 228, 1, 1000, 1));
    PreparedFrame loss = pictureFrame(32, 32, 0, 1040, 2);
    loss.record.byVideoLoss = 1;
    loss.record.byResolution = 1;
    frames.push_back(loss);
    PreparedFrame broken;
    broken.payload = std::string("\xFF\xD8\xFF\xDB\x00\x02garbage", 12);
    broken.record.dwFrameLength = uint32_t(broken.payload.size());
    broken.record.dwTimeStamp = 1080;
    broken.record.byView = 3;
    frames.push_back(broken);
    // 1024 x 576 x 3 bytes does not fit the 1,572,864-byte show slot.
    frames.push_back(pictureFrame(1024, 576, 4, 1120, 3));
    frames.push_back(pictureFrame(320, 228, 5, 1160, 4));

    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(process.viewer.waitForPaints(3));
    process.endSession();

    const std::vector<PaintedFrame> painted = process.viewer.frames();
    ASSERT_EQ(painted.size(), 3u);
    EXPECT_EQ(painted[0].width, 640);
    EXPECT_EQ(painted[0].height, 228);
    const std::vector<uint8_t> original = makePicture(640, 228, 1);
    EXPECT_LT(meanDifference(painted[0].pixels.data(), original.data(), original.size()), 3.0);
    EXPECT_EQ(painted[0].videoLoss, 0u);

    EXPECT_EQ(painted[1].width, 320);
    EXPECT_EQ(painted[1].height, 276);
    EXPECT_EQ(painted[1].videoLoss, 1u);
    EXPECT_EQ(std::count(painted[1].pixels.begin(), painted[1].pixels.end(), 0), ptrdiff_t(320 * 276 * 3));

    EXPECT_EQ(painted[2].width, 320);
    EXPECT_EQ(painted[2].height, 228);
    EXPECT_EQ(painted[2].videoLoss, 0u);
    EXPECT_EQ(process.k().dw_ShownFrames.load(), 3u);

    std::lock_guard lock(fedMutex);
    // Only decoded (or black) frames are recorded; the loss frame's own bytes go along.
    ASSERT_EQ(fed.size(), 3u);
    EXPECT_EQ(fed[0].width, 640);
    EXPECT_EQ(fed[1].videoLoss, 1);
    EXPECT_EQ(fed[1].length, frames[1].payload.size());
    EXPECT_EQ(fed[1].width, 320);
    EXPECT_EQ(fed[2].stamp, 1160u);
    // Every frame reports its view, also the ones that failed.
    EXPECT_EQ(views, (std::vector<uint8_t>{1, 2, 3, 3, 4}));
    // The 467E family switches its layout as the size changes: N_VGA (the default)
    // to P_QVGA for the loss picture and to N_QVGA for the last picture.
    EXPECT_EQ(process.k().b_SizeMode.load(), media::kSizeModeNQvga);
    EXPECT_EQ(process.k().LayoutMode.load(), 1);
    EXPECT_TRUE(process.viewer.contains("reloadPanel:" + std::to_string(int(core::PanelLayout::PalQvga))));
    EXPECT_TRUE(process.viewer.contains("reloadPanel:" + std::to_string(int(core::PanelLayout::NtscQvga))));
}

// A frame whose header is sound but whose data is not: nothing is shown or
// recorded, yet the size the decoder read reaches the layout.
TEST_F(PipelineDecodeShow, FrameThatFailsAfterItsHeaderStillReportsItsSize)
{
    process.k().str_ProductID.set("467E");
    frames.push_back(pictureFrame(640, 228, 1, 1000, 1));
    PreparedFrame damaged = pictureFrame(320, 228, 2, 1040, 2);
    // The first component names quantisation table 3, which the frame never
    // defines: the header reads, the decoding fails.
    const size_t sof = damaged.payload.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    damaged.payload[sof + 12] = 3;
    frames.push_back(damaged);

    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(waitForViews(2));
    process.endSession();

    EXPECT_EQ(process.viewer.frames().size(), 1u);
    EXPECT_EQ(process.k().w_FrameWidth.load(), 320);
    EXPECT_EQ(process.k().w_FrameHeight.load(), 228);
    EXPECT_EQ(process.k().b_SizeMode.load(), media::kSizeModeNQvga);
    std::lock_guard lock(fedMutex);
    EXPECT_EQ(fed.size(), 1u);
}

// The socket slot is handed back only after its frame was decoded and recorded:
// while the recorders hold a frame the receiver gets no slot for the next one.
TEST_F(PipelineDecodeShow, SocketSlotComesBackOnlyAfterRecording)
{
    process.k().str_ProductID.set("467E");
    for (uint32_t stamp : {1000u, 1040u, 1080u})
        frames.push_back(pictureFrame(352, 240, 1, stamp));
    std::vector<int> handedWhileRecording;
    process.pipeline().services().feedRecorders = [&](const media::FeedFrame&, platform::Event*) {
        // Ample time for the receiver to hand over another frame if it had a slot.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::lock_guard lock(fedMutex);
        handedWhileRecording.push_back(handed.load());
        return 1;
    };

    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(process.viewer.waitForPaints(frames.size()));
    process.endSession();
    std::lock_guard lock(fedMutex);
    EXPECT_EQ(handedWhileRecording, (std::vector<int>{1, 2, 3}));
}

TEST_F(PipelineDecodeShow, PacedModelShowsEveryPictureWithItsInterval)
{
    process.k().str_ProductID.set("427W");
    process.pipeline().pacingTimer().Start("427W");
    ASSERT_TRUE(process.pipeline().pacingTimer().running());
    // Time stamps: first, 40 ms later, backwards by 30 ms, none (0), then one after
    // the frame without a stamp.
    for (uint32_t stamp : {5000u, 5040u, 5010u, 0u, 5100u})
        frames.push_back(pictureFrame(352, 240, 1, stamp));

    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(process.viewer.waitForPaints(frames.size()));
    process.endSession();
    const std::vector<PaintedFrame> painted = process.viewer.frames();
    ASSERT_EQ(painted.size(), frames.size());
    // Intervals: none for the first, the absolute difference, the full difference to
    // a frame without a stamp, none after it.
    std::vector<uint32_t> intervals;
    for (const PaintedFrame& f : painted)
        intervals.push_back(f.interval);
    EXPECT_EQ(intervals, (std::vector<uint32_t>{0, 40, 30, 5010, 0}));
    EXPECT_EQ(process.k().b_SizeMode.load(), media::kSizeModeNQvga);
    EXPECT_EQ(process.k().LayoutMode.load(), 7);
}

TEST(PipelinePacingTimer, NoTimerForUnpacedModels)
{
    for (const char* model : {"467E", "465E", "463E", "412E"}) {
        media::PacingTimer timer;
        timer.SetupPeriod();
        timer.Start(model);
        EXPECT_FALSE(timer.running()) << model;
        EXPECT_EQ(timer.WaitTick(), media::PacingTimer::kDisabled);
    }
    media::PacingTimer paced;
    paced.Start("650C");
    EXPECT_TRUE(paced.running());
    EXPECT_EQ(paced.WaitTick(), media::PacingTimer::kTick);
    platform::Event stop(platform::EventReset::Manual, true);
    // A set stop event ends the wait (a tick may win the race, never a time-out).
    EXPECT_NE(paced.WaitTick(&stop), media::PacingTimer::kNoTick);
    paced.Stop();
    EXPECT_EQ(paced.WaitTick(), media::PacingTimer::kDisabled);
}

} // namespace
