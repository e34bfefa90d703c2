/*
 * Runs the life of one kdx recording for a recorder that owns this object: create a file, write
 * ring slots into it, finish or remove it, and report what fails. Session set-up makes the
 * resources first and then the thread, and tear-down goes the other way round. Two kinds of state
 * cross threads: events and atomics steer the worker, while the notes under notesMutex_ let a
 * quitting program say what a stuck worker leaves behind. Once leftRunning_ is set it stays set,
 * and the resources are no longer touched.
 */
#include "media/RecorderCore.h"

#include "core/StringTable.h"

#include <algorithm>
#include <cstring>

namespace media {

RecorderCore::RecorderCore(PreRecordRing& r, RecordContext c, std::string n)
    : ring(r), context(std::move(c)), name(std::move(n))
{
    // Room for two request objects plus the exit and end events.
    waitObjects_.reserve(4);
}

// With showBox false, failureReported_ is neither read nor set, so a failure answered by the
// caller does not silence a later one of the recorder's own.
bool RecorderCore::createFile(const std::string& folder, const std::string& stem, uint8_t recordingType,
                              const char* what, bool showBox)
{
    KdxWriter::Identity id;
    id.recordingType = recordingType;
    id.address = addressBytes(context.server());
    id.userName = context.user();
    if (writer.create(folder, stem, id, context.now())) {
        noteOpenFile(writer.path());
        return true;
    }
    const std::string line = std::string(what) + " record file " + folder + stem
        + ".kdx create failed: " + std::strerror(writer.lastError());
    if (!showBox) {
        context.traceLine(line); // the caller answers the operator's own request
    } else if (!failureReported_) {
        failureReported_ = true;
        context.traceLine(line);
        context.report(core::IDS_RECORD_FILE_FAILED, failureText(kTextCreateRecordFileFailed, writer.lastError()));
    }
    return false;
}

// WriteFrame returns false both for a frame that does not fit and for a failed write; failed()
// tells them apart. True therefore does not prove that the frame is in the file.
bool RecorderCore::writeSlot(int slot)
{
    const RecordFrameInfo& info = ring.info(slot);
    if (writer.WriteFrame(info, ring.slotData(slot), info.length))
        return true;
    return !writer.failed(); // a frame that fits no record is skipped, the file goes on
}

// Shares its flag with createFile: after a reported create failure, a write failure stays silent
// until clearReportedFailure.
void RecorderCore::reportWriteFailure()
{
    if (failureReported_)
        return;
    failureReported_ = true;
    context.traceLine(name + " record file " + writer.path() + " write failed after "
                      + std::to_string(writer.frameSequence()) + " frames: " + std::strerror(writer.lastError()));
    context.report(core::IDS_RECORD_FILE_FAILED, failureText(kTextWriteRecordFileFailed, writer.lastError()));
}

int RecorderCore::waitRequest(std::initializer_list<platform::Waitable*> objects, const std::atomic<uint32_t>* hint)
{
    const size_t n = objects.size();
    // The caller's objects come first so that their indexes match the result. With two objects, 0
    // and 1 are returned as they are, while 2 (exit) and 3 (end) become -1.
    waitObjects_.assign(objects);
    waitObjects_.push_back(&exitEvent);
    if (platform::Event* end = endEvent.load())
        waitObjects_.push_back(end);
    const int r = RecorderLink::waitBriefSpin(waitObjects_, hint, &link.frameReadyCpu);
    return (r >= 0 && static_cast<size_t>(r) < n) ? r : -1;
}

bool RecorderCore::endRequested() const
{
    platform::Event* end = endEvent.load();
    return exitEvent.isSet() || (end && end->isSet());
}

bool RecorderCore::finishFile()
{
    if (!writer.isOpen())
        return true;
    // A copy, because path() returns a reference into the writer and the name is still needed
    // after the file is closed or discarded.
    const std::string path = writer.path();
    if (writer.frameSequence() == 0) {
        // Nothing to keep: the file goes without an index being written to it.
        const bool ok = !writer.failed();
        writer.discard();
        noteOpenFile({});
        context.traceLine(name + " record file " + path + " removed: it holds no frame");
        return ok;
    }
    const bool ok = writer.finish();
    noteOpenFile({});
    if (!ok)
        reportWriteFailure();
    if (const uint32_t dropped = writer.droppedFrames())
        context.traceLine(name + " record file " + path + ": last " + std::to_string(dropped)
                          + " frame(s) cut off to make room for the index (" + std::strerror(writer.lastError()) + ")");
    // Asked a second time because finish may have given up every record for the index. The result
    // stays that of finish.
    if (writer.frameSequence() == 0) {
        writer.discard();
        context.traceLine(name + " record file " + path + " removed: no frame is left in it ("
                          + std::strerror(writer.lastError()) + ")");
    }
    return ok;
}

// Releases only a token that is held or was reclaimed. When the reclaim fails nothing is released,
// as that would add a token nobody had taken.
void RecorderCore::settleToken(bool held)
{
    if (!held)
        held = link.reclaimToken(endEvent.load());
    if (held)
        link.releaseToken();
}

// A thread the program's end left running still waits on the link's semaphores and
// the session's events: a session's release or a new session's set-up leaves them to
// it, as they are.
bool RecorderCore::createResources()
{
    if (leftRunning_.load())
        return false;
    link.createSemaphores();
    // A start left pending by the last session would otherwise set the new thread recording at
    // once.
    startEvent.reset();
    stoppedEvent.reset();
    return true;
}

void RecorderCore::closeResources()
{
    if (!leftRunning_.load())
        link.dropSemaphores();
}

bool RecorderCore::startThread(const char* threadName, platform::Event* sessionEnd, std::function<void()> body)
{
    // Both events are settled before the thread starts, since its first wait looks at them: a
    // manual-reset exit event still set would end that wait with -1.
    endEvent = sessionEnd;
    exitEvent.reset();
    return thread.start(threadName, std::move(body));
}

void RecorderCore::stopThread()
{
    if (!thread.isStarted() && !closer.isStarted())
        return;
    bool ended = thread.stop(&exitEvent, stopWaitMs());
    // The wait is worked out afresh: with 3000 ms left at the program's end and 2000 used by the
    // thread, the closer gets 1000. The call stands before the && so that the closer is waited for
    // even when the thread overran.
    ended = closer.stop(nullptr, stopWaitMs()) && ended;
    if (!ended && platform::Thread::programEnding()) {
        // Left running: its events stay as they are, the thread still waits on them.
        leftRunning_ = true;
        traceLeftUnfinished();
        return;
    }
    exitEvent.reset();
    endEvent = nullptr;
}

bool RecorderCore::programEndStop()
{
    // The exchange lets one caller through. closing_ and the deadline are both stored before
    // stopEvent is set, so a thread woken by it already sees closing() true.
    if (closing_.exchange(true))
        return false;
    // The program's end deadline, less the share of the settings save that comes after
    // the recorders (asked outside the program's end: a stop wait from now).
    auto deadline = platform::Thread::programEndDeadline(platform::kProgramEndSaveReserveMs);
    if (!platform::Thread::programEnding())
        deadline = Clock::now() + std::chrono::milliseconds(platform::kProgramEndWaitMs);
    programEndDeadline_ = deadline.time_since_epoch().count();
    stopEvent.set();
    return true;
}

uint32_t RecorderCore::stopWaitMs() const
{
    const Clock::rep deadline = programEndDeadline_.load();
    if (deadline == 0)
        return kCloseWaitMs;
    const auto left = Clock::time_point(Clock::duration(deadline)) - Clock::now();
    // Rounded up, so 0.4 ms left still waits 1 ms. A passed deadline gives 0; a negative count
    // cast to unsigned would become a very long wait.
    return static_cast<uint32_t>(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

void RecorderCore::noteOpenFile(const std::string& path)
{
    std::lock_guard lock(notesMutex_);
    openFile_ = path;
}

void RecorderCore::noteUnlisted(const std::string& path)
{
    // Path and gate change under one lock, so a reader gets a matching pair. Each noted recording
    // has its own new gate, as a closed one cannot serve the next.
    std::lock_guard lock(notesMutex_);
    unlisted_ = path;
    unlistedGate_ = path.empty() ? nullptr : std::make_shared<platform::CommitGate>();
}

std::shared_ptr<platform::CommitGate> RecorderCore::unlistedGate()
{
    std::lock_guard lock(notesMutex_);
    return unlistedGate_;
}

// The thread that the quit leaves may never get to it: the quit tells what it leaves.
void RecorderCore::traceLeftUnfinished()
{
    std::string file, unlisted;
    std::shared_ptr<platform::CommitGate> gate;
    {
        // Copies are taken so that the lock is not held while tracing.
        std::lock_guard lock(notesMutex_);
        file = openFile_;
        unlisted = unlisted_;
        gate = unlistedGate_;
    }
    if (!file.empty())
        context.traceLine(name + " record file " + file
                          + " not finished: the program was closing (it has no index yet; the frames written to it"
                            " can still be read)");
    if (unlisted.empty())
        return;
    // The entry is given up on here: one that has not begun never will.
    switch (gate ? gate->close() : platform::CommitGate::Stage::Open) {
    // In both stages the entry had not begun when the gate was closed, so the trace can say so for
    // certain.
    case platform::CommitGate::Stage::Open:
    case platform::CommitGate::Stage::Closed:
        context.traceLine(name + " recording " + unlisted
                          + " not entered into the alarm database: the program was closing");
        break;
    case platform::CommitGate::Stage::Renaming:
        context.traceLine(name + " recording " + unlisted
                          + " was being entered into the alarm database when the program was closing: the Alarm"
                            " List may or may not show it");
        break;
    case platform::CommitGate::Stage::Renamed:
        context.traceLine(name + " recording " + unlisted
                          + " entered into the alarm database while the program was closing");
        break;
    }
}

void RecorderCore::requestStart()
{
    // The start is raised last because the thread may act on it at once: a stale stop would end
    // the new recording, and a stale stopped event would let waitStopped return too early.
    idle.reset();
    stopEvent.reset();
    stoppedEvent.reset();
    startEvent.set();
}

} // namespace media
