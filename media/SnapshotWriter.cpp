#include "media/SnapshotWriter.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/StringTable.h"
#include "core/TraceLog.h"
#include "media/JpegCodec.h"
#include "media/RecordContext.h"
#include "platform/Clock.h"

namespace media {

namespace {

constexpr const char* kTraceSnapshotDropped = "Snapshot not written: the program was closing";

} // namespace

bool writeSnapshotJob(const SnapshotJob& job, int& error)
{
    std::tm local{};
    localtime_r(&job.taken, &local);
    return WriteSnapshotFile(SnapshotFileName(job.folder, local, job.jpeg), job.picture.data(), job.width, job.height,
                             job.jpeg ? 1 : 0, nullptr, &error)
        == 1;
}

SnapshotWriter::SnapshotWriter(Report report, WriteFunction write, Trace trace, uint32_t stopDrainMs)
    : report_(std::move(report)), write_(std::move(write)), trace_(std::move(trace)), stopDrainMs_(stopDrainMs)
{
    if (!write_)
        write_ = [](const SnapshotJob& job, platform::Event&, int& error) { return writeSnapshotJob(job, error); };
    if (!trace_)
        trace_ = [](const std::string& line) { core::TraceLogWrite(line); };
}

SnapshotWriter::~SnapshotWriter() { stop(); }

void SnapshotWriter::refuse(const std::string& reason)
{
    if (report_)
        report_(failureText(core::LoadResourceString(core::IDS_SNAPSHOT_FAILED), reason));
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
    refuse(reason);
    return false;
}

void SnapshotWriter::run()
{
    bool stopping = false;
    uint32_t stopTick = 0;
    while (!stopping) {
        platform::waitAny({&stop_, &work_}, platform::kInfinite);
        for (;;) {
            if (!stopping && stop_.isSet()) {
                stopping = true;
                stopTick = platform::tickCount();
            }
            SnapshotJob job;
            {
                std::lock_guard lock(mutex_);
                // Once stopped, only within the drain time: the quit does not wait
                // for a slow disk to take every picture still waiting.
                if (queue_.empty() || (stopping && platform::tickCount() - stopTick >= stopDrainMs_))
                    break;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            int error = 0;
            if (!write_(job, stop_, error)) {
                if (stop_.isSet())
                    trace_(kTraceSnapshotDropped);
                else if (report_)
                    report_(failureText(core::LoadResourceString(core::IDS_SNAPSHOT_FAILED), error));
            }
            std::lock_guard lock(mutex_);
            if (--pending_ == 0)
                idle_.set();
        }
    }
    // Stopped: the snapshots still waiting are not written.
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
    thread_.stop(&stop_, kStopWaitMs);
}

bool SnapshotWriter::waitIdle(uint32_t timeoutMs) { return idle_.wait(timeoutMs); }

} // namespace media
