#include "media/PreRecordRing.h"

#include <cstring>

#include "platform/Clock.h"

namespace media {

uint32_t RecordContext::ticks() const
{
    return tickCount ? tickCount() : platform::tickCount();
}

bool RecorderLink::reclaimToken(platform::Event* endEvent)
{
    if (!slotFree || !frameReady)
        return false;
    // With the feeding flag clear, FeedRecorders puts the token only into slot-free;
    // a frame handed over just before the flag went down sits in frame-ready.
    const int r = endEvent ? platform::waitAny({slotFree.get(), frameReady.get(), endEvent}, platform::kInfinite)
                           : platform::waitAny({slotFree.get(), frameReady.get()}, platform::kInfinite);
    return r == 0 || r == 1;
}

PreRecordRing::PreRecordRing(RecordContext context) : context_(std::move(context)) {}

int PreRecordRing::Allocate()
{
    if (frames_.empty())
        frames_.assign(static_cast<size_t>(kSlots) * kRingSlotBytes, 0);
    return 1;
}

int PreRecordRing::Free()
{
    std::vector<uint8_t>().swap(frames_);
    return 1;
}

void PreRecordRing::attachRecorders(RecorderLink* alarm, RecorderLink* user, RecorderLink* schedule)
{
    alarm_ = alarm;
    user_ = user;
    schedule_ = schedule;
}

void PreRecordRing::fillFirstFrame(RecorderLink& link, const RecordFrameInfo& info)
{
    ScheduleFileHeader block;
    block.constant = 0;
    block.address = addressBytes(context_.server());
    block.id = info.idA; // 0: the first frame has been taken
    block.firstFrameTime = info.arrival;
    block.streamMagic = streamMagicFor(context_.stream());
    link.firstFrame = block;
}

int PreRecordRing::FeedRecorders(const FeedFrame& frame, platform::Event* endEvent)
{
    if (!isAllocated() || frame.length > kRingSlotBytes || (frame.length > 0 && !frame.data))
        return 0;

    // 1. Each recording recorder must be done with the previous frame.
    RecorderLink* const links[3] = {alarm_, user_, schedule_};
    bool taken[3] = {false, false, false};
    for (int k = 0; k < 3; ++k) {
        RecorderLink* link = links[k];
        if (!link || !link->slotFree)
            continue;
        const int r = endEvent ? platform::waitAny({link->slotFree.get(), endEvent}, platform::kInfinite)
                               : platform::waitAny({link->slotFree.get()}, platform::kInfinite);
        if (r != 0) {
            for (int j = 0; j < k; ++j)
                if (taken[j])
                    links[j]->releaseToken();
            return 0;
        }
        taken[k] = true;
    }

    // 2. Into the slot at the write index.
    const int i = writeIndex_;
    RecordFrameInfo info;
    info.length = frame.length;
    info.streamMagic = kStreamMagicJpeg;
    info.width = frame.width;
    info.height = frame.height;
    info.timeStamp = frame.timeStamp;
    info.view = frame.view;
    info.flags = frame.videoLoss ? 1u : 0u;
    info.arrival = context_.now();
    info.arrival.dayOfWeek = 0;
    info.arrival.milliseconds = 0;
    if (frame.length)
        std::memcpy(frames_.data() + static_cast<size_t>(i) * kRingSlotBytes, frame.data, frame.length);
    infos_[static_cast<size_t>(i)] = info;
    frameTypes_[static_cast<size_t>(i)] = frame.frameType;

    // 3., 4.
    if (preRecordCount_.load() < kPreRecordCountLimit)
        preRecordCount_.fetch_add(1);
    writeIndex_ = static_cast<uint16_t>(i < kSlots - 1 ? i + 1 : 0);

    // 5.-7. Hand the frame to each feeding recorder, give the token back for the others.
    for (int k = 0; k < 3; ++k) {
        RecorderLink* link = links[k];
        if (!taken[k])
            continue;
        if (!link->feeding.load()) {
            link->slotFree->release(1);
            continue;
        }
        if (k != 1 && link->firstFrame.id == 0xFF)
            fillFirstFrame(*link, info);
        link->frameReady->release(1);
    }
    return 1;
}

std::vector<int> PreRecordRing::preAlarmSlots() const
{
    std::vector<int> slots;
    const int n = preRecordCount_.load();
    if (n >= kSlots) {
        for (int k = 0; k < kSlots; ++k)
            slots.push_back((writeIndex_ + k) % kSlots);
    } else {
        for (int k = n; k > 0; --k)
            slots.push_back((writeIndex_ - k + kSlots) % kSlots);
    }
    return slots;
}

} // namespace media
