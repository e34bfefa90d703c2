#pragma once
// The pre-alarm ring: the last 20 compressed frames, each with its RecordFrameInfo,
// shared by the decode thread (the only writer) and the three recorders.
//
// Each recorder owns a RecorderLink: a slot-free semaphore (1, max 1) and a
// frame-ready semaphore (0, max 1) and a feeding flag. Exactly one "slot token"
// circulates per recorder: FeedRecorders takes it from slot-free before writing a
// slot and hands it to frame-ready when that recorder is feeding (or straight back
// to slot-free when it is not); the recorder reads the ring after frame-ready and
// gives the token back through slot-free. So the decode thread runs at most one
// frame ahead of the slowest feeding recorder and an idle recorder costs nothing.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <sched.h>

#include "media/RecordContext.h"
#include "media/RecordFile.h"
#include "platform/Sync.h"

namespace media {

// The handshake of one recorder with FeedRecorders.
struct RecorderLink {
    // Made by the recorder's CreateResource, dropped by its CloseResource.
    std::unique_ptr<platform::Semaphore> slotFree;
    std::unique_ptr<platform::Semaphore> frameReady;
    std::atomic<uint32_t> feeding{0};
    // First-frame block (ScheduleFileHeader layout); id 0xFF while a recording
    // waits for its first frame. Written by FeedRecorders while the recorder waits
    // and by the recorder while it holds the slot token.
    ScheduleFileHeader firstFrame;

    RecorderLink() { firstFrame.id = 0xFF; }
    void createSemaphores()
    {
        slotFree = std::make_unique<platform::Semaphore>(1, 1);
        frameReady = std::make_unique<platform::Semaphore>(0, 1);
    }
    void dropSemaphores()
    {
        slotFree.reset();
        frameReady.reset();
    }
    // Takes the slot token back when the recorder does not hold it (a stop that
    // came by event): waits for slot-free or frame-ready, or the end event.
    // Call with the feeding flag already clear. true when the token was taken.
    bool reclaimToken(platform::Event* endEvent);
    // Waits for any of objects. When hint is given it first polls the hint (a
    // release counter, without a lock) for a few tens of microseconds: the other
    // side of a handshake usually answers within that time, and a blocking wait
    // would add scheduler wake-ups to every frame. partnerCpu is the processor
    // the other side last released on; when that is this thread's processor it
    // yields to it instead of polling.
    static int waitBriefSpin(const std::vector<platform::Waitable*>& objects,
                             const std::atomic<uint32_t>* hint = nullptr, const std::atomic<int>* partnerCpu = nullptr);
    void releaseToken()
    {
        slotFreeCpu.store(::sched_getcpu(), std::memory_order_relaxed);
        if (slotFree && slotFree->release(1))
            slotFreeReleases.fetch_add(1, std::memory_order_release);
    }
    void handFrame()
    {
        frameReadyCpu.store(::sched_getcpu(), std::memory_order_relaxed);
        if (frameReady && frameReady->release(1))
            frameReadyReleases.fetch_add(1, std::memory_order_release);
    }
    // Counts of releases, read without a lock by a waiter that polls briefly,
    // and the processor each was last released on.
    std::atomic<uint32_t> slotFreeReleases{0};
    std::atomic<uint32_t> frameReadyReleases{0};
    std::atomic<int> slotFreeCpu{-1};
    std::atomic<int> frameReadyCpu{-1};
};

// One frame as the decode thread hands it over.
struct FeedFrame {
    const uint8_t* data = nullptr; // the frame's JPEG bytes (for a video-loss frame: what that frame carried)
    uint32_t length = 0;
    uint32_t timeStamp = 0; // device time stamp, ms
    uint32_t frameType = 3; // 3 for every JPEG frame; kept in the frame-type table
    uint8_t videoLoss = 0;  // 1 for a video-loss frame
    uint16_t width = 0;     // w_FrameWidth after this frame
    uint16_t height = 0;    // w_FrameHeight after this frame
    uint8_t view = 0;       // the "Selected Channel" setting now
};

class PreRecordRing {
public:
    static constexpr int kSlots = 20; // frames kept for the pre-alarm dump
    // One slot more than the frames kept: the slot the next frame is copied into is
    // never one a recorder may read, so the copy overlaps the recorders' writes.
    static constexpr int kPhysicalSlots = kSlots + 1;
    static constexpr uint16_t kPreRecordCountLimit = 21;

    explicit PreRecordRing(RecordContext context = {});
    PreRecordRing(const PreRecordRing&) = delete;
    PreRecordRing& operator=(const PreRecordRing&) = delete;

    // Process start-up and shut-down: the frame block, the info block and the frame-type table.
    int Allocate();
    int Free();
    bool isAllocated() const { return !frames_.empty(); }

    // The recorders attach their links once; any may be null.
    void attachRecorders(RecorderLink* alarm, RecorderLink* user, RecorderLink* schedule);

    // The decode thread's call for every frame it decoded or filled black.
    // Waits for each recording recorder to be done with the previous frame; the
    // wait also ends on endEvent (the session's end event), and then the frame is
    // dropped and 0 returned. A frame longer than a slot is refused (0). Else 1.
    int FeedRecorders(const FeedFrame& frame, platform::Event* endEvent = nullptr);

    // ---- for the recorders, while they hold their slot token ----
    uint16_t writeIndex() const { return writeIndex_; }
    int newestSlot() const { return writeIndex_ == 0 ? kPhysicalSlots - 1 : writeIndex_ - 1; }
    const RecordFrameInfo& info(int slot) const { return infos_[static_cast<size_t>(slot)]; }
    const uint8_t* slotData(int slot) const { return frames_.data() + static_cast<size_t>(slot) * kRingSlotBytes; }
    uint32_t frameType(int slot) const { return frameTypes_[static_cast<size_t>(slot)]; }
    // The slots of the pre-alarm dump, oldest first: the frames pushed since the
    // alarm recorder's thread started, at most the 20 newest.
    std::vector<int> preAlarmSlots() const;

    uint16_t preRecordCount() const { return preRecordCount_.load(); }
    void resetPreRecordCount() { preRecordCount_.store(0); }

private:
    void fillFirstFrame(RecorderLink& link, const RecordFrameInfo& info);

    RecordContext context_;
    std::vector<uint8_t> frames_; // kPhysicalSlots × kRingSlotBytes
    std::array<RecordFrameInfo, kPhysicalSlots> infos_{};
    std::array<uint32_t, kPhysicalSlots> frameTypes_{};
    uint16_t writeIndex_ = 0;
    std::atomic<uint16_t> preRecordCount_{0};
    RecorderLink* alarm_ = nullptr;
    RecorderLink* user_ = nullptr;
    RecorderLink* schedule_ = nullptr;
    std::vector<platform::Waitable*> waitObjects_; // FeedRecorders' wait list, reused
};

} // namespace media
