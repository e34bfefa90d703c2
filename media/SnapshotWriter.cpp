#include "media/SnapshotWriter.h"

#include <cerrno>
#include <cstring>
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
std::string traceLine(const SnapshotJob& job, const char* what, const std::string& reason)
{
    std::string line = "Snapshot file " + snapshotJobName(job) + " " + what;
    if (!reason.empty())
        line += ": " + reason;
    return line;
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

bool writeSnapshotJob(const SnapshotJob& job, const std::function<bool()>& goOn, SnapshotFileFailure& failure)
{
    return writeSnapshotFileInPieces(snapshotJobName(job), job.picture.data(), job.width, job.height, job.jpeg ? 1 : 0,
                                     goOn, failure)
        == 1;
}

SnapshotWriter::SnapshotWriter(Report report, WriteFunction write, Trace trace, uint32_t stopDrainMs)
    : report_(std::move(report)), write_(std::move(write)), trace_(std::move(trace)), stopDrainMs_(stopDrainMs)
{
    if (!write_)
        write_ = [](const SnapshotJob& job, const SnapshotStop& stop, SnapshotFileFailure& failure) {
            return writeSnapshotJob(
                job, [&stop] { return !stop.cut.isSet(); }, failure);
        };
    if (!trace_)
        trace_ = [](const std::string& line) { core::TraceLogWrite(line); };
}

SnapshotWriter::~SnapshotWriter() { stop(); }

void SnapshotWriter::refuse(const SnapshotJob& job, const std::string& told, const std::string& traced)
{
    trace_(traceLine(job, "not written", traced));
    if (report_)
        report_(failureText(core::LoadResourceString(core::IDS_SNAPSHOT_FAILED), told));
}

void SnapshotWriter::refuse(const SnapshotJob& job, int error)
{
    const std::string reason = std::strerror(error);
    refuse(job, reason, reason);
}

bool SnapshotWriter::submit(SnapshotJob job)
{
    std::string reason;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            // The program is closing: told without a reason.
        } else if (pending_ >= kMaxPending) {
            reason = kTextSnapshotsStillWaiting;
        } else if (!thread_.isStarted() && !thread_.start("SnapshotWriter", [this] { run(); })) {
            reason = std::strerror(EAGAIN);
        } else {
            queue_.push_back(std::move(job));
            ++pending_;
            idle_.reset();
            work_.set();
            return true;
        }
    }
    refuse(job, reason, reason.empty() ? std::string(kTraceProgramClosing) : reason);
    return false;
}

void SnapshotWriter::write(const SnapshotJob& job)
{
    SnapshotFileFailure failure;
    const bool written = write_(job, SnapshotStop{stop_, cut_}, failure);
    {
        // No longer waiting before it is told: a press made on seeing the box finds
        // room for its snapshot.
        std::lock_guard lock(mutex_);
        --pending_;
    }
    if (!written) {
        const bool givenUp = failure.step == SnapshotFileFailure::Step::GivenUp;
        trace_(traceLine(job, failedStep(failure.step), givenUp ? std::string(kTraceProgramClosing) : failure.reason));
        // Once the program is closing there is no window left to tell it in.
        if (!givenUp && !stop_.isSet() && report_) {
            // The encoder's words when it failed, the system's for a create or write.
            const std::string_view title = core::LoadResourceString(core::IDS_SNAPSHOT_FAILED);
            report_(failure.reason.empty() ? failureText(title, failure.error) : failureText(title, failure.reason));
        }
    }
    std::lock_guard lock(mutex_);
    if (pending_ == 0)
        idle_.set();
}

void SnapshotWriter::run()
{
    for (;;) {
        std::optional<SnapshotJob> job;
        {
            std::lock_guard lock(mutex_);
            // Once stopped, what was taken before is still written, until the cut.
            if (cut_.isSet() || (stop_.isSet() && queue_.empty()))
                break;
            if (!queue_.empty()) {
                job = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (job)
            write(*job);
        else
            platform::waitAny({&stop_, &work_}, platform::kInfinite);
    }
    // Cut: the snapshots still waiting are not written.
    std::deque<SnapshotJob> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped.swap(queue_);
        pending_ -= dropped.size();
        if (pending_ == 0)
            idle_.set();
    }
    for (size_t i = 0; i < dropped.size(); ++i)
        trace_(kTraceSnapshotDropped);
}

void SnapshotWriter::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    if (!thread_.isStarted())
        return;
    // The snapshots already taken are written while the drain time lasts; then the
    // writer gives up (the cut), and the rest of the stop wait is left for the piece
    // it was writing.
    stop_.set();
    if (!thread_.waitFinished(stopDrainMs_))
        cut_.set();
    thread_.stop(&cut_, kStopWaitMs > stopDrainMs_ ? kStopWaitMs - stopDrainMs_ : 0);
}

bool SnapshotWriter::waitIdle(uint32_t timeoutMs) { return idle_.wait(timeoutMs); }

} // namespace media
