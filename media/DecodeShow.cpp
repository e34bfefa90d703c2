// The decode thread (socket ring -> JPEG decode -> show ring, recorders) and the
// show thread (show ring -> pacing -> painter through mailbox code 2).

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/KernelThreads.h"
#include "core/ViewerHooks.h"
#include "media/JpegCodec.h"
#include "media/LivePipeline.h"
#include "platform/Clock.h"

namespace media {

namespace {

// Size of a video-loss picture: full or half width by the header's resolution
// flag, NTSC or PAL height by the device's video mode.
void videoLossSize(const RTPH_Struct& record, uint8_t videoMode, uint16_t& width, uint16_t& height)
{
    width = record.byResolution == 0 ? 640 : 320;
    height = videoMode == 0 ? 228 : 276;
}

// Milliseconds between two frames' time stamps, taken as signed 32-bit values;
// 0 when the previous frame had no time stamp (or there was none).
uint32_t frameInterval(uint32_t previous, uint32_t current)
{
    if (previous == 0)
        return 0;
    const int64_t d = int64_t(int32_t(current)) - int64_t(int32_t(previous));
    return uint32_t(d < 0 ? -d : d);
}

} // namespace

void Jpeg_Compose_Image_Data_Thread(core::AppKernel& k, platform::Event& stop)
{
    LivePipeline& pipeline = LivePipeline::instance();
    // The objects this thread waits on, taken once: a release step may close the
    // handles while the thread is still ending.
    const auto endOfGet = k.h_EndofGetJpegImageEvent.get();
    const auto socketFilled = k.m_SocketRing.filledSlots.get();
    const auto socketFree = k.m_SocketRing.freeSlots.get();
    const auto showFree = k.m_ShowRing.freeSlots.get();
    const auto showFilled = k.m_ShowRing.h_JPEGImageBufferRelSem.get();
    if (!endOfGet || !socketFilled || !socketFree || !showFree || !showFilled || !k.m_SocketRing.data
        || !k.m_ShowRing.data || !k.lp_ComposeBuffer)
        return;
    const uint32_t socketSlots = k.m_SocketRing.slotCount ? k.m_SocketRing.slotCount.load() : 1;
    const uint32_t showSlots = k.m_ShowRing.slotCount ? k.m_ShowRing.slotCount.load() : 1;
    uint32_t previousStamp = 0;

    for (;;) {
        if (platform::waitAny({socketFilled.get(), endOfGet.get(), &stop}, platform::kInfinite) != 0)
            return;
        const uint32_t readIndex = k.m_SocketRing.readIndex % socketSlots;
        const RTPH_Struct record = pipeline.slotRecord(readIndex);
        const uint32_t length = std::min<uint32_t>(record.dwFrameLength, core::kSocketSlotBytes);
        const bool videoLoss = record.byVideoLoss != 0;
        const uint32_t interval = frameInterval(previousStamp, record.dwTimeStamp);
        const int64_t receivedNs = pipeline.slotReceivedNs[readIndex % pipeline.slotReceivedNs.size()];
        previousStamp = record.dwTimeStamp;

        // The frame's own bytes go to the compose buffer, for a video-loss frame too,
        // so the recorders never get the previous frame's picture under its header.
        std::memcpy(k.lp_ComposeBuffer.get(), k.m_SocketRing.data.get() + size_t(readIndex) * core::kSocketSlotBytes,
                    length);
        k.m_SocketRing.readIndex = (readIndex + 1) % socketSlots;

        // The show slot: free once the painter is done with it and the size fields.
        if (platform::waitAny({showFree.get(), endOfGet.get(), &stop}, platform::kInfinite) != 0)
            return;
        const uint32_t showIndex = k.m_ShowRing.writeIndex % showSlots;
        uint8_t* picture = k.m_ShowRing.data.get() + size_t(showIndex) * core::kImageBytes;
        bool decoded = true;
        const auto decodeStart = std::chrono::steady_clock::now();
        if (!videoLoss) {
            k.dw_VideoLoss = 0;
            // Straight into the slot. The decoder sets the size as soon as it has read
            // a header that fits the slot, so a frame whose data then fails still
            // reports its size to the layout below.
            uint16_t width = k.w_FrameWidth, height = k.w_FrameHeight;
            decoded =
                DecodeJpegToBgr(k.lp_ComposeBuffer.get(), length, picture, core::kImageBytes, &width, &height) == 1;
            k.w_FrameWidth = width;
            k.w_FrameHeight = height;
        } else {
            k.dw_VideoLoss = 1;
            uint16_t width = 0, height = 0;
            videoLossSize(record, k.b_VideoMode.load(), width, height);
            k.w_FrameWidth = width;
            k.w_FrameHeight = height;
            std::memset(picture, 0, size_t(width) * height * 3); // a black picture
        }
        const int64_t decodeNs = (std::chrono::steady_clock::now() - decodeStart).count();

        SetFrameSize(k, k.w_FrameWidth, k.w_FrameHeight);
        if (pipeline.services().setCurrentChannel)
            pipeline.services().setCurrentChannel(record.byView);

        if (!decoded) {
            showFree->release(1);
        } else {
            bool fed = true;
            if (pipeline.services().feedRecorders) {
                FeedFrame frame;
                frame.data = k.lp_ComposeBuffer.get();
                frame.length = length;
                frame.timeStamp = record.dwTimeStamp;
                frame.frameType = 3;
                frame.videoLoss = videoLoss ? 1 : 0;
                frame.width = k.w_FrameWidth;
                frame.height = k.w_FrameHeight;
                frame.view = k.m_Settings.m_bSelectedChannel.load();
                fed = pipeline.services().feedRecorders(frame, endOfGet.get()) != 0 || !endOfGet->isSet();
            }
            if (!fed || stop.isSet())
                return;
            k.dw_FrameInterval[showIndex % k.dw_FrameInterval.size()] = interval;
            k.m_ShowRing.writeIndex = (showIndex + 1) % showSlots;
            pipeline.shownReceivedNs = receivedNs;
            pipeline.shownDecodeNs = decodeNs;
            showFilled->release(1);
        }
        // The socket slot goes back only after decoding and recording: a decoder or
        // recorder that stalls holds the receive thread, whose slot wait then ends
        // the stream.
        socketFree->release(1);
    }
}

void Jpeg_Show_Image_Data_Thread(core::AppKernel& k, platform::Event& stop)
{
    LivePipeline& pipeline = LivePipeline::instance();
    const auto startShow = k.h_StartToShowImageEvent.get();
    const auto endOfShow = k.h_EndofShowImageEvent.get();
    const auto finished = k.h_FinishShowImageJobEvent.get();
    const auto showFree = k.m_ShowRing.freeSlots.get();
    const auto showFilled = k.m_ShowRing.h_JPEGImageBufferRelSem.get();
    if (!startShow || !endOfShow || !finished || !showFree || !showFilled || !k.m_ShowRing.data)
        return;
    const uint32_t showSlots = k.m_ShowRing.slotCount ? k.m_ShowRing.slotCount.load() : 1;

    if (platform::waitAny({startShow.get(), endOfShow.get(), &stop}, platform::kInfinite) != 0)
        return;

    PacingTimer& pacing = pipeline.pacingTimer();
    uint32_t readIndex = 0;
    uint32_t lastShown = 0;
    bool held = false;
    uint32_t interval = 0;
    for (;;) {
        const int tick = pacing.WaitTick(&stop);
        if (tick == PacingTimer::kStopped)
            return;
        if (!held) {
            if (platform::waitAny({showFilled.get(), endOfShow.get(), &stop}, platform::kInfinite) != 0)
                return;
            held = true;
            interval = k.dw_FrameInterval[readIndex % k.dw_FrameInterval.size()];
        }
        if (tick == PacingTimer::kTick) {
            // Paced: a picture closer than 200 ms to the one before waits until its
            // interval has passed since that one was shown.
            if (lastShown == 0)
                lastShown = platform::tickCount();
            const uint32_t now = platform::tickCount();
            if (interval != 0 && interval < 200 && int32_t(now - (lastShown + interval)) < 0)
                continue;
            lastShown = now;
        }
        k.dw_ShownFrames.fetch_add(1);
        k.lp_PaintImage = k.m_ShowRing.data.get() + size_t(readIndex) * core::kImageBytes;
        readIndex = (readIndex + 1) % showSlots;
        held = false;
        if (!core::PostKernelMessage(k, core::Kernel_PaintFrame, 0, 0, &stop))
            return;
        if (platform::waitAny({finished.get(), endOfShow.get(), &stop}, platform::kInfinite) != 0)
            return;
        showFree->release(1);
    }
}

} // namespace media
