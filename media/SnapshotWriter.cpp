#include "media/SnapshotWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "core/StringTable.h"
#include "core/TraceLog.h"
#include "media/RecordContext.h"

namespace media {

namespace {

constexpr const char* kTraceProgramClosing = "the program was closing";
constexpr const char* kTraceSnapshotDropped = "Snapshot not written: the program was closing";

// The trace line of a snapshot not written, in the form of the recorders' lines:
// "Snapshot file <name> create failed: No such file or directory".
std::string traceLine(const std::string& name, const char* what, const std::string& reason)
{
    std::string line = "Snapshot file " + name + " " + what;
    if (!reason.empty())
        line += ": " + reason;
    return line;
}

// The name a picture for path is to take: path or, where something stands there,
// the first free of "<name>_2.jpg", "<name>_3.jpg", ..., as the write puts it in
// place. A snapshot of a burst takes the name after the one its forerunner of the
// same second took, and what is traced about it names it so.
std::string freeSnapshotName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate = n == 1 ? path : stem + "_" + std::to_string(n) + extension;
        struct stat standing;
        if (::lstat(candidate.c_str(), &standing) != 0)
            return candidate; // nothing there, or nothing the write could see either
    }
    return path;
}

const char* failedStep(SnapshotFileFailure::Step step)
{
    switch (step) {
    case SnapshotFileFailure::Step::Encode: return "encode failed";
    case SnapshotFileFailure::Step::Create: return "create failed";
    case SnapshotFileFailure::Step::GivenUp: return "not finished";
    case SnapshotFileFailure::Step::None:
    case SnapshotFileFailure::Step::Write: break;
    }
    return "write failed";
}

} // namespace

std::string snapshotJobName(const SnapshotJob& job)
{
    std::tm local{};
    localtime_r(&job.taken, &local);
    return SnapshotFileName(job.folder, local, job.jpeg);
}

bool writeSnapshotJob(const SnapshotJob& job, const std::function<bool()>& goOn, SnapshotFileFailure& failure,
                      const std::function<void(const std::string& name)>& placed)
{
    return writeSnapshotFileInPieces(snapshotJobName(job), job.picture.data(), job.width, job.height, job.jpeg ? 1 : 0,
                                     goOn, failure, nullptr, placed)
        == 1;
}

struct SnapshotWriter::State {
    Report report;
    WriteFunction write;
    Trace trace;
    platform::Event stop{platform::EventReset::Manual, false};
    platform::Event cut{platform::EventReset::Manual, false};
    platform::Event work{platform::EventReset::Auto, false};
    platform::Event idle{platform::EventReset::Manual, true};
    std::mutex mutex;
    std::deque<SnapshotJob> queue;
    size_t pending = 0;  // queued and being written
    std::string writing; // the name of the picture being written; empty between two
    std::string placed;  // the name it stands whole under, its folder's flush still to come
    bool stopped = false;
    bool leftRunning = false; // the stop no longer waits for the thread: it traced what is left
};

SnapshotWriter::SnapshotWriter(Report report, WriteFunction write, Trace trace, uint32_t stopDrainMs)
    : state_(std::make_shared<State>()), stopDrainMs_(stopDrainMs)
{
    state_->report = std::move(report);
    state_->write = std::move(write);
    state_->trace = std::move(trace);
    if (!state_->write)
        state_->write = [](const SnapshotJob& job, const SnapshotStop& stop, SnapshotFileFailure& failure) {
            return writeSnapshotJob(
                job, [&stop] { return !stop.cut.isSet(); }, failure, stop.placed);
        };
    if (!state_->trace)
        state_->trace = [](const std::string& line) { core::TraceLogWrite(line); };
}

SnapshotWriter::~SnapshotWriter() { stop(); }

void SnapshotWriter::refuse(const SnapshotJob& job, const std::string& told, const std::string& traced)
{
    state_->trace(traceLine(snapshotJobName(job), "not written", traced));
    if (state_->report)
        state_->report(failureText(core::LoadResourceString(core::IDS_SNAPSHOT_FAILED), told));
}

void SnapshotWriter::refuse(const SnapshotJob& job, int error)
{
    const std::string reason = std::strerror(error);
    refuse(job, reason, reason);
}

bool SnapshotWriter::submit(SnapshotJob job)
{
    State& s = *state_;
    std::string reason;
    {
        std::lock_guard lock(s.mutex);
        if (s.stopped) {
            // The program is closing: told without a reason.
        } else if (s.pending >= kMaxPending) {
            reason = kTextSnapshotsStillWaiting;
        } else if (!thread_.isStarted() && !thread_.start("SnapshotWriter", [state = state_] { run(*state); })) {
            reason = std::strerror(EAGAIN);
        } else {
            s.queue.push_back(std::move(job));
            ++s.pending;
            s.idle.reset();
            s.work.set();
            return true;
        }
    }
    refuse(job, reason, reason.empty() ? std::string(kTraceProgramClosing) : reason);
    return false;
}

void SnapshotWriter::write(State& s, const SnapshotJob& job)
{
    // The picture is named by its second until the look-up of the name it is to take
    // returns (a disk that holds the look-up holds the write too).
    std::string pictureName = snapshotJobName(job);
    {
        std::lock_guard lock(s.mutex);
        s.writing = pictureName;
    }
    pictureName = freeSnapshotName(pictureName);
    {
        std::lock_guard lock(s.mutex);
        s.writing = pictureName;
    }
    SnapshotFileFailure failure;
    const auto placed = [&s](const std::string& name) {
        std::lock_guard lock(s.mutex);
        s.placed = name;
    };
    const bool written = s.write(job, SnapshotStop{s.stop, s.cut, placed}, failure);
    bool leftRunning = false;
    {
        // No longer waiting before it is told: a press made on seeing the box finds
        // room for its snapshot.
        std::lock_guard lock(s.mutex);
        --s.pending;
        s.writing.clear();
        s.placed.clear();
        leftRunning = s.leftRunning;
    }
    if (!written && !leftRunning) {
        const bool givenUp = failure.step == SnapshotFileFailure::Step::GivenUp;
        s.trace(traceLine(pictureName, failedStep(failure.step),
                          givenUp ? std::string(kTraceProgramClosing) : failure.reason));
        // Once the program is closing there is no window left to tell it in.
        if (!givenUp && !s.stop.isSet() && s.report) {
            // The encoder's words when it failed, the system's for a create or write.
            const std::string_view title = core::LoadResourceString(core::IDS_SNAPSHOT_FAILED);
            s.report(failure.reason.empty() ? failureText(title, failure.error) : failureText(title, failure.reason));
        }
    }
    std::lock_guard lock(s.mutex);
    if (s.pending == 0)
        s.idle.set();
}

void SnapshotWriter::run(State& s)
{
    for (;;) {
        std::optional<SnapshotJob> job;
        {
            std::lock_guard lock(s.mutex);
            // Once stopped, what was taken before is still written, until the cut.
            if (s.cut.isSet() || (s.stop.isSet() && s.queue.empty()))
                break;
            if (!s.queue.empty()) {
                job = std::move(s.queue.front());
                s.queue.pop_front();
            }
        }
        if (job)
            write(s, *job);
        else
            platform::waitAny({&s.stop, &s.work}, platform::kInfinite);
    }
    // Cut: the snapshots still waiting are not written.
    std::deque<SnapshotJob> dropped;
    {
        std::lock_guard lock(s.mutex);
        s.stopped = true;
        dropped.swap(s.queue);
        s.pending -= dropped.size();
        if (s.pending == 0)
            s.idle.set();
    }
    for (size_t i = 0; i < dropped.size(); ++i)
        s.trace(kTraceSnapshotDropped);
}

void SnapshotWriter::stop()
{
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.stopped = true;
    }
    if (!thread_.isStarted())
        return;
    // The snapshots already taken are written while the drain time lasts; then the
    // writer gives up (the cut), and the rest of the stop wait is left for the piece
    // it was writing.
    // At the program's end both end by its deadline less the share of the trace's last
    // lines (the writer stops with its window, after the settings save).
    const uint32_t stopWaitMs = platform::Thread::programEndWaitMs(kStopWaitMs, platform::kProgramEndTraceReserveMs);
    const uint32_t drainMs = std::min(stopDrainMs_, stopWaitMs);
    s.stop.set();
    if (!thread_.waitFinished(drainMs))
        s.cut.set();
    if (thread_.stop(&s.cut, stopWaitMs - drainMs) || !platform::Thread::programEnding())
        return;
    // The program ends without waiting for the disk: the picture it holds is not
    // finished (its temporary stays, as after a kill), or, when it stands under its
    // name already, its folder is not flushed; those still waiting are dropped. The
    // thread, should the disk ever answer, tells nothing more.
    std::string writing, placed;
    std::deque<SnapshotJob> dropped;
    {
        std::lock_guard lock(s.mutex);
        s.leftRunning = true;
        writing.swap(s.writing);
        placed.swap(s.placed);
        dropped.swap(s.queue);
        s.pending -= dropped.size();
    }
    if (!placed.empty())
        s.trace("Snapshot file " + placed
                + " written, but its folder was not flushed to the disk: " + kTraceProgramClosing);
    else if (!writing.empty())
        s.trace("Snapshot file " + writing + " not finished: " + kTraceProgramClosing);
    for (size_t i = 0; i < dropped.size(); ++i)
        s.trace(kTraceSnapshotDropped);
}

bool SnapshotWriter::waitIdle(uint32_t timeoutMs) { return state_->idle.wait(timeoutMs); }

} // namespace media
