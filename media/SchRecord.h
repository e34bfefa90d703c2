#pragma once
// The schedule recorder: records into "SCH_MJPEG_" kd4 files while the clock lies
// in an enabled entry of its ten-slot schedule. Nothing in the program starts its
// thread; it is built and wired like the other recorders (link to the ring, stop
// on a stream stop and at shut-down).

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "media/PreRecordRing.h"
#include "media/RecordContext.h"
#include "media/RecordFile.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace media {

struct ScheduleEntry {
    std::time_t start = 0; // seconds
    std::time_t end = 0;
    uint32_t enabled = 0;
    bool operator==(const ScheduleEntry&) const = default;
};

// The recorder's ten schedule slots with the number in use and the editing flag.
// The schedule page edits them in place and the recorder thread reads them, each
// under the table's lock (access only through with()).
class ScheduleTable {
public:
    static constexpr size_t kSlots = 10;
    struct State {
        uint32_t entryCount = 0; // slots in use (kept by the schedule page)
        uint32_t editing = 0;    // the time-setting dialog is preset from a slot
        std::array<ScheduleEntry, kSlots> entries{};
    };
    template <typename F>
    auto with(F&& f)
    {
        std::lock_guard lock(mutex_);
        return f(state_);
    }
    template <typename F>
    auto with(F&& f) const
    {
        std::lock_guard lock(mutex_);
        return f(static_cast<const State&>(state_));
    }

private:
    mutable std::mutex mutex_;
    State state_;
};

class CSchRecord {
public:
    CSchRecord(PreRecordRing& ring, RecordContext context);
    ~CSchRecord();

    RecorderLink& link() { return link_; }
    int AllocateBuffer() { return 1; }
    int FreeBuffer() { return 1; }
    int CreateResource();
    int CloseResource();
    // Starts Sch_Record_Thread: it looks at the schedule every pollMs (1,000 in the
    // program) and records in folder while an entry is due.
    int CreateThread(platform::Event* sessionEnd, std::string folder, uint32_t pollMs = 1000,
                     std::function<std::time_t()> clock = {});
    int CloseThread();
    // Finishes a running recording; returns at once when none runs.
    int StopRecord();

    // The schedule; the schedule page edits this very table.
    ScheduleTable& table() { return table_; }
    bool isRecording() const { return fileOpen_.load(); }

private:
    void Sch_Record_Thread();
    bool recordEntry(std::time_t end);
    // The end of the first enabled entry that holds now, if any.
    std::optional<std::time_t> dueEntryEnd(std::time_t now) const;

    PreRecordRing& ring_;
    RecordContext context_;
    RecorderLink link_;
    Kd4Writer writer_;
    std::mutex mutex_;
    platform::Event stopEvent_{platform::EventReset::Auto, false};
    platform::Event stoppedEvent_{platform::EventReset::Auto, false};
    platform::Event exitEvent_{platform::EventReset::Manual, false};
    platform::Event* endEvent_ = nullptr;
    platform::Thread thread_;
    std::string folder_;
    uint32_t pollMs_ = 1000;
    std::function<std::time_t()> clock_;
    std::atomic<bool> fileOpen_{false};
    ScheduleTable table_;
};

// IMA ADPCM: one 4-bit code to a 16-bit sample.
struct ImaAdpcmState {
    int stepIndex = 50;
    int predictor = 0;
};
int DecodeADPCMC(int nibble, ImaAdpcmState* state);
// Decodes bytes low nibble first; stateOut receives the state before the first sample.
int DecodeAdpcmBuffer(size_t byteCount, const uint8_t* bytes, int16_t* samplesOut, ImaAdpcmState* state,
                      ImaAdpcmState* stateOut);
// G.711 mu-law expansion.
int MuLawToLinear(uint8_t byte);
// The low 32 bits of an MPEG-2 PES header's time stamp (DTS when present, else PTS); 0 when none.
uint32_t ExtractPesPts(const uint8_t* header, size_t size);

} // namespace media
