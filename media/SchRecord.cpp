/*
 * Writes compressed frames from the shared ring into files while a schedule entry is due; the
 * decoders at the end are free functions that share nothing with the recorder. A polling thread
 * looks up the table and, on a hit, stays inside one recording until the entry ends, a stop or
 * exit is signalled, or a file fails. For each frame it waits on the link's semaphore, writes one
 * ring slot and hands the token back. CreateResource must come before CreateThread, and
 * CloseThread before CloseResource, because the recording loop waits on the semaphores.
 */
#include "media/SchRecord.h"

#include "core/StringTable.h"

#include <algorithm>

namespace media {

CSchRecord::CSchRecord(PreRecordRing& ring, RecordContext context) : ring_(ring), context_(std::move(context)) {}

CSchRecord::~CSchRecord() { CloseThread(); }

int CSchRecord::CreateResource()
{
    link_.createSemaphores();
    // Both events latch, so a signal left from an earlier session would end the first recording,
    // or the first wait for one, at once.
    stopEvent_.reset();
    stoppedEvent_.reset();
    return 1;
}

int CSchRecord::CloseResource()
{
    link_.dropSemaphores();
    return 1;
}

int CSchRecord::CreateThread(platform::Event* sessionEnd, std::string folder, uint32_t pollMs,
                             std::function<std::time_t()> clock)
{
    if (thread_.isStarted())
        return 0;
    // Only the pointer is kept, so the event must outlive the thread.
    endEvent_ = sessionEnd;
    folder_ = withTrailingSlash(std::move(folder));
    pollMs_ = pollMs ? pollMs : 1000;
    clock_ = clock ? std::move(clock) : [] { return std::time(nullptr); };
    exitEvent_.reset();
    link_.firstFrame.id = 0xFF;
    return thread_.start("Sch_Record_Thread", [this] { Sch_Record_Thread(); }) ? 1 : 0;
}

int CSchRecord::CloseThread()
{
    if (!thread_.isStarted())
        return 1;
    thread_.stop(&exitEvent_, 2000);
    exitEvent_.reset();
    endEvent_ = nullptr;
    return 1;
}

int CSchRecord::StopRecord()
{
    if (!fileOpen_)
        return 1;
    stopEvent_.set();
    // Waits 500 ms at most and returns 1 either way, so the file may still be open afterwards.
    stoppedEvent_.wait(500);
    return 1;
}

void CSchRecord::Sch_Record_Thread()
{
    for (;;) {
        std::vector<platform::Waitable*> objects{&exitEvent_};
        if (endEvent_)
            objects.push_back(endEvent_);
        // The timeout is the normal case and doubles as the poll interval; any signalled event
        // ends the thread. The first look at the schedule therefore comes one interval after the
        // start.
        if (platform::waitAnyOf(objects, pollMs_) != platform::kWaitTimeout)
            return;
        if (const auto end = dueEntryEnd(clock_()); end && !recordEntry(*end))
            return;
        if (exitEvent_.isSet() || (endEvent_ && endEvent_->isSet()))
            return;
    }
}

// The first match in slot order wins and both bounds are inclusive. With entries 100-200 and
// 150-300, time 160 yields 200; from 201 on the second entry is the one found.
std::optional<std::time_t> CSchRecord::dueEntryEnd(std::time_t now) const
{
    return table_.with([now](const ScheduleTable::State& s) -> std::optional<std::time_t> {
        for (const ScheduleEntry& e : s.entries)
            if (e.enabled && e.start <= now && now <= e.end)
                return e.end;
        return std::nullopt;
    });
}

// One scheduled recording; false when the thread should end.
bool CSchRecord::recordEntry(std::time_t end)
{
    ScheduleFileHeader header;
    header.startTime = header.endTime = context_.ticks() / 1000;
    header.address = addressBytes(context_.server());
    header.streamMagic = streamMagicFor(context_.stream());
    {
        std::lock_guard lock(mutex_);
        if (!writer_.create(folder_, "SCH_MJPEG_" + recordTimeText(context_.now()), header)) {
            context_.traceLine("Schedule record file in " + folder_ + " create failed");
            context_.report(0, kTextCreateScheduleFileFailed);
            return false;
        }
        fileOpen_ = true;
    }
    link_.feeding = 1;
    // True from taking a frame until its token is returned. A break on a failed create or write
    // leaves it true, which the clean-up below relies on.
    bool held = false;
    bool keepThread = true;
    uint32_t frames = 0;
    // The slot to write: the newest one at the first frame, then one slot further
    // for every frame handed over, so the file follows the ring frame by frame.
    int slot = -1;
    for (;;) {
        std::vector<platform::Waitable*> objects{link_.frameReady.get(), &stopEvent_, &exitEvent_};
        if (endEvent_)
            objects.push_back(endEvent_);
        const int r = RecorderLink::waitBriefSpin(objects, &link_.frameReadyReleases, &link_.frameReadyCpu);
        if (r != 0) {
            // Index 1 is the stop request: it ends this recording but the thread goes back to
            // polling. The exit and session-end events come later in the list and end the thread
            // too.
            keepThread = r == 1;
            break;
        }
        held = true;
        std::lock_guard lock(mutex_);
        slot = slot < 0 ? ring_.newestSlot() : (slot + 1) % PreRecordRing::kPhysicalSlots;
        // A full file ends before a frame of type 1, which then opens the next file.
        if (writer_.frameSequence() >= kMaxFramesPerFile && ring_.frameType(slot) == 1) {
            writer_.finish(context_.ticks() / 1000);
            header.startTime = header.endTime = context_.ticks() / 1000; // the next file's own start
            if (!writer_.create(folder_, "SCH_MJPEG_" + recordTimeText(context_.now()), header)) {
                context_.traceLine("Schedule record file in " + folder_ + " create failed");
                context_.report(0, kTextCreateScheduleFileFailed);
                break;
            }
        }
        const RecordFrameInfo& info = ring_.info(slot);
        if (!writer_.writeRecord(info, ring_.slotData(slot), info.length, ring_.frameType(slot))) {
            context_.traceLine("Schedule record file " + writer_.path() + " write failed");
            context_.report(core::IDS_RECORD_FILE_FAILED, kTextWriteRecordFileFailed);
            break;
        }
        // The token goes back only once the slot has been written out; clearing the flag first
        // keeps the clean-up from returning it a second time.
        held = false;
        link_.releaseToken();
        // The clock is read once per 31 frames, so a recording runs slightly past its end: if the
        // end passes at frame 32, it stops after frame 62.
        if (++frames % 31 == 0 && clock_() > end)
            break;
    }
    link_.feeding = 0;
    {
        std::lock_guard lock(mutex_);
        writer_.finish(context_.ticks() / 1000);
        fileOpen_ = false;
    }
    // After a stop no token is held, so one is reclaimed first and released only if that
    // succeeded.
    if (!held)
        held = link_.reclaimToken(endEvent_);
    if (held)
        link_.releaseToken();
    link_.firstFrame.id = 0xFF;
    // Set last, so a waiting StopRecord wakes to a finished file.
    stoppedEvent_.set();
    return keepThread;
}

// ---------------------------------------------------------------- idle decoders

namespace {
constexpr int kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
} // namespace

// The difference uses the step from before the index moves. From index 50 (step 876) and predictor
// 0, code 4 gives 876 * 9 / 8 = 985 and index 52; code 12 gives -985.
int DecodeADPCMC(int nibble, ImaAdpcmState* state)
{
    if (!state || nibble < 0 || nibble > 15)
        return 0;
    const int step = kStepTable[state->stepIndex];
    state->stepIndex = std::clamp(state->stepIndex + kIndexTable[nibble], 0, 88);
    const int m = nibble & 7;
    const int diff = step * (2 * m + 1) / 8;
    state->predictor += (nibble & 8) ? -diff : diff;
    state->predictor = std::clamp(state->predictor, -32768, 32767);
    return state->predictor;
}

// Writes two samples per byte, so samplesOut needs room for 2 * byteCount. The state carries over,
// letting consecutive buffers decode as one stream.
int DecodeAdpcmBuffer(size_t byteCount, const uint8_t* bytes, int16_t* samplesOut, ImaAdpcmState* state,
                      ImaAdpcmState* stateOut)
{
    if (!bytes || !samplesOut || !state)
        return 0;
    if (stateOut)
        *stateOut = *state;
    for (size_t i = 0; i < byteCount; ++i) {
        samplesOut[2 * i] = static_cast<int16_t>(DecodeADPCMC(bytes[i] & 0x0F, state));
        samplesOut[2 * i + 1] = static_cast<int16_t>(DecodeADPCMC(bytes[i] >> 4, state));
    }
    return 0;
}

// The byte is stored inverted, and the bias 0x84 is added before the shift and removed after it:
// 0xFF gives 0, 0x00 gives 132 - 32256 = -32124.
int MuLawToLinear(uint8_t byte)
{
    const int u = ~byte & 0xFF;
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return (u & 0x80) ? (0x84 - t) : (t - 0x84);
}

uint32_t ExtractPesPts(const uint8_t* h, size_t size)
{
    if (!h || size < 9 || h[0] != 0 || h[1] != 0 || h[2] != 1 || h[3] < 0xE0 || h[3] > 0xEF || (h[6] & 0xC0) != 0x80)
        return 0;
    auto stamp = [&](size_t at, uint8_t prefix) -> uint32_t {
        if (size < at + 5 || (h[at] >> 4) != prefix || !(h[at] & 1) || !(h[at + 2] & 1) || !(h[at + 4] & 1))
            return 0;
        // Gathers 33 bits around the marker bits, and the cast drops the top one. Bytes 21 00 05
        // BF 21 give 65536 + 24448 + 16 = 90000.
        const uint64_t v = (uint64_t(h[at] & 0x0E) << 29) | (uint64_t(h[at + 1]) << 22)
            | (uint64_t(h[at + 2] & 0xFE) << 14) | (uint64_t(h[at + 3]) << 7) | (uint64_t(h[at + 4]) >> 1);
        return static_cast<uint32_t>(v);
    };
    switch (h[7] >> 6) {
    case 2: return stamp(9, 0x2);
    // With both stamps present, the first must be valid before the second is returned.
    case 3: return stamp(9, 0x3) ? stamp(14, 0x1) : 0;
    default: return 0;
    }
}

} // namespace media
