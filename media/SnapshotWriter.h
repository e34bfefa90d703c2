#pragma once
// The snapshot writer: encodes and writes the snapshots the painter takes on a
// thread of its own, so that a slow disk (a memory card, a network folder) never
// holds the painting of the live picture. The painter hands over a copy of the
// picture as painted and goes on at once; a snapshot that cannot be written is told
// to the operator through the report callback (the viewer's message box, queued to
// the GUI thread), with the reason on a second line, and written to the trace log
// with its file name and the reason, as a failed recording is.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/JpegCodec.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace media {

// One snapshot: the picture (bottom-up BGR rows of width x 3 bytes), the folder it
// goes to and the moment it was painted, which names it.
struct SnapshotJob {
    std::string folder;
    std::vector<uint8_t> picture;
    int width = 0;
    int height = 0;
    std::time_t taken = 0;
    bool jpeg = true;
};

// The reason told when a press finds the writer full.
inline constexpr const char* kTextSnapshotsStillWaiting = "The snapshots taken before it are still being written";

// The name job is written under (SnapshotFileName for its time; a later snapshot of
// the same second takes "_2", "_3", ... beside it).
std::string snapshotJobName(const SnapshotJob& job);

// Writes job to its file, in pieces, asking goOn before each
// (writeSnapshotFileInPieces): true on success, else false with failure set. placed
// as there.
bool writeSnapshotJob(const SnapshotJob& job, const std::function<bool()>& goOn, SnapshotFileFailure& failure,
                      const std::function<void(const std::string& name)>& placed = {});

// The writer's stop as a write sees it.
struct SnapshotStop {
    // Set at the stop: the snapshots already taken are still written.
    platform::Event& quit;
    // Set when the stop's drain time has run out: the picture being written is given
    // up before its next piece (failure step GivenUp); a write that waits wakes on it.
    platform::Event& cut;
    // The write calls it with the name the picture stands whole under, before the
    // folder's flush: a quit that cannot wait for that flush traces the picture as
    // written and its folder as not flushed, rather than as not finished.
    std::function<void(const std::string& name)> placed;
};

class SnapshotWriter {
public:
    // Snapshots between a press and the disk at most, the one being written included
    // (each holds its picture, up to 1,572,864 bytes): a disk that takes a second for
    // each keeps up with a press every frame of a second's worth of presses. A press
    // beyond them is refused and told, never lost unseen.
    static constexpr size_t kMaxPending = 8;
    // The stop waits this long in all for the thread to end, at the program's end no
    // later than its deadline less the trace's share (platform::Thread::programEndWaitMs);
    // then it joins it all the same, or at the program's end leaves it running.
    static constexpr uint32_t kStopWaitMs = platform::kProgramEndWaitMs;
    // After the stop the writer goes on with the snapshots already taken for this
    // long, so that a quit just after a press still keeps the picture. Then it gives
    // up: the picture being written goes before its next piece (a piece begun before
    // it ends well within the rest of the stop wait), nothing of it left, and those
    // still waiting are dropped; each is traced. The quit stays within the stop wait:
    // at the program's end, a write that the disk holds past it (a flush that does not
    // return) is no longer waited for and the picture is traced as not finished; its
    // temporary stays, as after a kill, until the first snapshot of a later run into
    // that folder finds it stale. A picture already under its name whose folder's
    // flush is held is traced as written with its folder not flushed.
    static constexpr uint32_t kStopDrainMs = 1500;

    // The write of one job. Returns as writeSnapshotJob does.
    using WriteFunction =
        std::function<bool(const SnapshotJob& job, const SnapshotStop& stop, SnapshotFileFailure& failure)>;
    // A text for the operator (a failed or refused snapshot); called on the writer's
    // or the submitting thread, it must return at once.
    using Report = std::function<void(const std::string& text)>;
    // A line for the trace log: every snapshot not written, and why. Called on the
    // writer's or the submitting thread.
    using Trace = std::function<void(const std::string& line)>;

    explicit SnapshotWriter(Report report, WriteFunction write = {}, Trace trace = {},
                            uint32_t stopDrainMs = kStopDrainMs);
    ~SnapshotWriter(); // stops
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    // Queues a snapshot and returns at once; false when it is refused (the writer is
    // full, stopped, or has no thread), which has then been reported and traced.
    bool submit(SnapshotJob job);
    // Reports and traces a snapshot that could not be handed over (no memory for the
    // copy of its picture): job names it, error (an errno value) says why.
    void refuse(const SnapshotJob& job, int error);
    // Ends the thread by its stop event: the snapshots already taken are written while
    // the stop's drain time lasts; then the one being written is given up and those
    // still waiting are dropped, each traced.
    void stop();
    // Waits until nothing is queued or being written (tests); false when the wait ran out.
    bool waitIdle(uint32_t timeoutMs);

private:
    // What the writer's thread uses, shared with it: at the program's end a thread
    // held by the disk past the stop wait is left running, and it still finds all of
    // it after the writer has gone.
    struct State;
    static void run(State& state);
    static void write(State& state, const SnapshotJob& job);
    void refuse(const SnapshotJob& job, const std::string& told, const std::string& traced);

    std::shared_ptr<State> state_;
    uint32_t stopDrainMs_;
    platform::Thread thread_;
};

} // namespace media
