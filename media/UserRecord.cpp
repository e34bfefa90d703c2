#include "media/UserRecord.h"

namespace media {

CUserRecord::CUserRecord(PreRecordRing& ring, RecordContext context) : core_(ring, std::move(context), "Manual") {}

CUserRecord::~CUserRecord()
{
    CloseThread();
    std::lock_guard lock(core_.mutex);
    finishLocked();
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
    if (core_.thread.isStarted())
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
        if (core_.writer.isOpen())
            return 1; // already recording
        // The record button shows string 4018 when this returns 0.
        if (!core_.createFile(folder, stem, 0, "Manual", false))
            return 0;
        // The operator's own recording: a write of it that fails is told, whatever
        // was told of an earlier one.
        core_.clearReportedFailure();
        core_.fileOpen = true;
    }
    core_.requestStart();
    return 1;
}

int CUserRecord::lastError()
{
    std::lock_guard lock(core_.mutex);
    return core_.writer.lastError();
}

int CUserRecord::StopRecord()
{
    {
        std::unique_lock lock(core_.mutex);
        if (!core_.writer.isOpen())
            return 1;
        if (active_) {
            core_.requestStop();
        } else {
            // Suspended (or not yet picked up): no thread will finish it, so do it here,
            // and give back a frame handed over before the feeding flag went down.
            finishLocked();
            lock.unlock();
            core_.settleToken(false);
            return 1;
        }
    }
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

// Finishes the open file and hands the slot token back. Caller holds the mutex.
void CUserRecord::finishLocked()
{
    if (!core_.writer.isOpen() && !core_.fileOpen)
        return;
    core_.link.feeding = 0;
    const bool wasFailed = core_.writer.failed();
    if (core_.finishFile() && !wasFailed)
        core_.clearReportedFailure();
    core_.fileOpen = false;
    core_.link.firstFrame.id = 0xFF;
    core_.idle.set();
}

void CUserRecord::Jpeg_User_Record_Thread()
{
    for (;;) {
        if (core_.waitRequest({&core_.startEvent}) != 0)
            return;
        {
            std::lock_guard lock(core_.mutex);
            if (!core_.writer.isOpen())
                continue;
            active_ = true;
            core_.link.feeding = 1;
        }
        bool held = false;
        bool ok = true;
        bool suspended = false;
        auto takeFrame = [&] {
            std::lock_guard lock(core_.mutex);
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
            if (r == 1) {
                // A frame handed over before the stop is still written.
                if (core_.link.frameReady->wait(0)) {
                    held = true;
                    takeFrame();
                }
                break;
            }
            if (r < 0) {
                // Session end: keep the file open and the flag set for the next session.
                suspended = true;
                break;
            }
            held = true;
            takeFrame();
            if (!ok)
                break;
            held = false;
            core_.link.releaseToken();
        }

        std::unique_lock lock(core_.mutex);
        active_ = false;
        if (suspended)
            return;
        if (!ok && core_.writer.failed())
            core_.reportWriteFailure();
        finishLocked();
        lock.unlock();
        core_.settleToken(held);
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
