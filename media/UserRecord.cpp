#include "media/UserRecord.h"

namespace media {

CUserRecord::CUserRecord(PreRecordRing& ring, RecordContext context) : core_(ring, std::move(context), "Manual") {}

CUserRecord::~CUserRecord()
{
    CloseThread();
    std::lock_guard lock(core_.mutex);
    if (core_.fileOpen) {
        finishFile();
        markFinished();
    }
}

int CUserRecord::CreateResource()
{
    core_.createResources();
    return 1;
}

int CUserRecord::CloseResource()
{
    core_.closeResources();
    return 1;
}

int CUserRecord::CreateThread(platform::Event* sessionEnd)
{
    // A thread the program's end left running still has the recording.
    if (core_.thread.isStarted() || core_.leftRunning())
        return 0;
    return core_.startThread("Jpeg_User_Record_Thread", sessionEnd, [this] { Jpeg_User_Record_Thread(); }) ? 1 : 0;
}

int CUserRecord::CloseThread()
{
    core_.stopThread();
    return 1;
}

int CUserRecord::StartRecord(std::string& folder, int)
{
    folder = withTrailingSlash(folder);
    const std::string stem = "USER_MJPEG_" + recordTimeText(core_.context.now()) + "_UR";
    {
        std::lock_guard lock(core_.mutex);
        if (core_.fileOpen)
            return 1; // already recording
        // The record button shows string 4018 when this returns 0.
        if (!core_.createFile(folder, stem, 0, "Manual", false)) {
            lastError_ = core_.writer.lastError();
            return 0;
        }
        lastError_ = 0;
        // The operator's own recording: a write of it that fails is told, whatever
        // was told of an earlier one.
        core_.clearReportedFailure();
        core_.fileOpen = true;
    }
    core_.requestStart();
    return 1;
}

int CUserRecord::StopRecord()
{
    if (platform::Thread::programEnding()) {
        // Asked once; a second stop returns at once.
        if (!core_.programEndStop() || active_ || !core_.fileOpen)
            return 1;
        // No thread records it (a lost stream suspended it): a closer finishes it, and
        // the quit waits for that no longer than for a recorder's thread.
        core_.closer.start("Manual_Record_Close", [this] { finishHere(); });
        return 1;
    }
    if (finishHere())
        return 1;
    core_.requestStop();
    core_.waitStopped();
    return 1;
}

int CUserRecord::ResumeRecord()
{
    if (!core_.fileOpen)
        return 0;
    core_.startEvent.set();
    return 1;
}

bool CUserRecord::waitIdle(uint32_t timeoutMs) { return core_.idle.wait(timeoutMs); }

void CUserRecord::finishFile()
{
    core_.link.feeding = 0;
    const bool wasFailed = core_.writer.failed();
    if (core_.finishFile() && !wasFailed)
        core_.clearReportedFailure();
}

void CUserRecord::markFinished()
{
    core_.fileOpen = false;
    core_.link.firstFrame.id = 0xFF;
    core_.idle.set();
}

// Suspended (or not yet picked up): no thread will finish it, so it is done here, and
// a frame handed over before the feeding flag went down is given back. False when
// the thread records it.
bool CUserRecord::finishHere()
{
    {
        std::lock_guard lock(core_.mutex);
        if (active_)
            return false;
        if (!core_.fileOpen)
            return true;
        finishFile();
        markFinished();
    }
    core_.settleToken(false);
    return true;
}

void CUserRecord::Jpeg_User_Record_Thread()
{
    for (;;) {
        if (core_.waitRequest({&core_.startEvent}) != 0)
            return;
        {
            std::lock_guard lock(core_.mutex);
            if (!core_.fileOpen)
                continue;
            active_ = true;
            core_.link.feeding = 1;
        }
        // From here to the end of the close the thread has the recording: it writes
        // without the lock.
        bool held = false;
        bool ok = true;
        bool suspended = false;
        auto takeFrame = [&] {
            if (core_.writer.frameSequence() >= kMaxFramesPerFile) {
                const std::string path = core_.writer.path();
                const std::string folder = path.substr(0, path.rfind('/') + 1);
                if (core_.finishFile())
                    core_.clearReportedFailure();
                core_.link.firstFrame.id = 0xFF;
                ok = core_.createFile(folder, "USER_MJPEG_" + recordTimeText(core_.context.now()) + "_UR", 0, "Manual");
            }
            if (ok)
                ok = core_.writeSlot(core_.ring.newestSlot());
        };
        for (;;) {
            const int r =
                core_.waitRequest({core_.link.frameReady.get(), &core_.stopEvent}, &core_.link.frameReadyReleases);
            if (r == 0 && !core_.closing()) {
                held = true;
                takeFrame();
                if (!ok)
                    break;
                held = false;
                core_.link.releaseToken();
                continue;
            }
            if (r < 0 && !core_.closing()) {
                // Session end: keep the file open and the flag set for the next session.
                suspended = true;
                break;
            }
            // A stop. A frame handed over before it is still written, except at the
            // program's end, which drops the frames still queued.
            if (r == 0 || core_.link.frameReady->wait(0)) {
                held = true;
                if (!core_.closing())
                    takeFrame();
            }
            break;
        }

        if (suspended) {
            std::lock_guard lock(core_.mutex);
            active_ = false;
            return;
        }
        // The frame slot goes back before the file is finished: the decode thread
        // does not wait for the disk.
        core_.link.feeding = 0;
        core_.settleToken(held);
        if (!ok && core_.writer.failed()) {
            lastError_ = core_.writer.lastError();
            core_.reportWriteFailure();
        }
        finishFile();
        {
            std::lock_guard lock(core_.mutex);
            markFinished();
            active_ = false;
        }
        core_.stoppedEvent.set();
        // Ended by a failure rather than by a stop: the record button must not go on
        // showing a recording (isRecording is false by now).
        if (!ok)
            core_.context.endedByItself();
        if (core_.endRequested())
            return;
    }
}

} // namespace media
