#include "media/PreRecordRing.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <sched.h>

#include "platform/Clock.h"

namespace media {

namespace {
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
} // namespace

uint32_t RecordContext::ticks() const { return tickCount ? tickCount() : platform::tickCount(); }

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

int RecorderLink::waitBriefSpin(const std::vector<platform::Waitable*>& objects, const std::atomic<uint32_t>* hint,
                                const std::atomic<int>* partnerCpu)
{
    const uint32_t seen = hint ? hint->load(std::memory_order_acquire) : 0;
    const int r = platform::waitAnyOf(objects, 0);
    if (r != platform::kWaitTimeout || !hint)
        return r != platform::kWaitTimeout ? r : platform::waitAnyOf(objects, platform::kInfinite);
    // Either way the waiter gives up waiting actively after 50 us: on a busy
    // processor a yield lets every other runnable thread have its time first and
    // can return only milliseconds later, and a wait that yields again and again
    // would hold each frame that long. The blocking wait wakes on the release.
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::microseconds(50);
    // The other side last ran on this processor: it can answer only once this
    // thread gives the processor up, so hand it over at once instead of spinning.
    const int cpu = ::sched_getcpu();
    if (cpu >= 0 && partnerCpu && partnerCpu->load(std::memory_order_relaxed) == cpu) {
        for (int k = 0; k < 20 && hint->load(std::memory_order_acquire) == seen; ++k) {
            std::this_thread::yield();
            if (std::chrono::steady_clock::now() >= until)
                break;
        }
        return platform::waitAnyOf(objects, platform::kInfinite);
    }
    // The other side runs elsewhere: pause-spinning sees its release within a
    // fraction of a microsecond. A yield every 20 us covers a partner that has
    // moved onto this processor since.
    auto nextYield = start + std::chrono::microseconds(20);
    while (hint->load(std::memory_order_acquire) == seen) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            break;
        if (now >= nextYield) {
            std::this_thread::yield();
            nextYield = now + std::chrono::microseconds(20);
        } else {
            for (int k = 0; k < 4; ++k)
                cpuRelax();
        }
    }
    return platform::waitAnyOf(objects, platform::kInfinite);
}

PreRecordRing::PreRecordRing(RecordContext context) : context_(std::move(context)) { waitObjects_.reserve(2); }

int PreRecordRing::Allocate()
{
    if (frames_.empty())
        frames_.assign(static_cast<size_t>(kPhysicalSlots) * kRingSlotBytes, 0);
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

    // The frame goes into the slot at the write index, which no recorder reads
    // (the newest frame and the 20 before it are elsewhere); so it is copied while
    // the recorders may still be writing the previous frame.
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

    // Each recording recorder must be done with the previous frame before the
    // write index moves on (the dump reads the 20 slots before it).
    RecorderLink* const links[3] = {alarm_, user_, schedule_};
    bool taken[3] = {false, false, false};
    for (int k = 0; k < 3; ++k) {
        RecorderLink* link = links[k];
        if (!link || !link->slotFree)
            continue;
        waitObjects_.assign({link->slotFree.get()});
        if (endEvent)
            waitObjects_.push_back(endEvent);
        if (RecorderLink::waitBriefSpin(waitObjects_, &link->slotFreeReleases, &link->slotFreeCpu) != 0) {
            for (int j = 0; j < k; ++j)
                if (taken[j])
                    links[j]->releaseToken();
            return 0;
        }
        taken[k] = true;
    }
    infos_[static_cast<size_t>(i)] = info;
    frameTypes_[static_cast<size_t>(i)] = frame.frameType;

    // Count the frame towards the pre-record window (up to its limit) and move the
    // write index on, wrapping at the last physical slot.
    if (preRecordCount_.load() < kPreRecordCountLimit)
        preRecordCount_.fetch_add(1);
    writeIndex_ = static_cast<uint16_t>(i < kPhysicalSlots - 1 ? i + 1 : 0);

    // Hand the frame to each feeding recorder, give the token back for the others.
    for (int k = 0; k < 3; ++k) {
        RecorderLink* link = links[k];
        if (!taken[k])
            continue;
        if (!link->feeding.load()) {
            link->releaseToken();
            continue;
        }
        if (k != 1 && link->firstFrame.id == 0xFF)
            fillFirstFrame(*link, info);
        link->handFrame();
    }
    return 1;
}

std::vector<int> PreRecordRing::preAlarmSlots() const
{
    std::vector<int> order;
    const int n = std::min<int>(preRecordCount_.load(), kSlots);
    for (int k = n; k > 0; --k)
        order.push_back((writeIndex_ - k + kPhysicalSlots) % kPhysicalSlots);
    return order;
}

} // namespace media
