#include "media/AlarmRecord.h"

#include <optional>
#include <utility>

namespace media {

CAlarmRecord::CAlarmRecord(PreRecordRing& ring, SystemConfig& database, RecordContext context)
    : core_(ring, std::move(context), "Alarm"), database_(database)
{}

CAlarmRecord::~CAlarmRecord()
{
    CloseThread();
    std::lock_guard lock(core_.mutex);
    if (core_.writer.isOpen())
        finishPart();
    enterAlarm();
}

int CAlarmRecord::CreateResource()
{
    if (core_.createResources())
        core_.stopEvent.reset();
    return 1;
}

int CAlarmRecord::CloseResource()
{
    core_.closeResources();
    return 1;
}

int CAlarmRecord::CreateThread(platform::Event* sessionEnd)
{
    // A thread the program's end left running still has the recording.
    if (core_.thread.isStarted() || core_.leftRunning())
        return 0;
    {
        std::lock_guard lock(core_.mutex);
        if (core_.writer.isOpen()) // begun while no thread ran: close it as an empty recording
            finishPart();
        enterAlarm();
        core_.fileOpen = false;
    }
    core_.link.feeding = 0;
    core_.link.firstFrame.id = 0xFF;
    core_.ring.resetPreRecordCount();
    quit_ = false;
    m_fAlarmRecording = 0;
    core_.idle.set();
    return core_.startThread("Alarm_Record_Thread", sessionEnd, [this] { Alarm_Record_Thread(); }) ? 1 : 0;
}

int CAlarmRecord::CloseThread()
{
    core_.stopThread();
    return 1;
}

int CAlarmRecord::StartRecord(std::string& folder, int)
{
    if (quit_)
        return 0;
    folder = withTrailingSlash(folder);
    // Under the lock, so that a recording the thread is just finishing is either
    // still running here (nothing to start) or done with entirely.
    std::lock_guard lock(core_.mutex);
    if (m_fAlarmRecording)
        return 1;
    if (!core_.createFile(folder, fileStem(), 1, "Alarm")) {
        // The operator has been told (once). The recording state stays set, so the
        // parser starts no further alarm recording in this session: the next
        // session's CreateThread clears it. No file was opened, none is touched.
        m_fAlarmRecording = 1;
        return 0;
    }
    alarmPath_ = core_.writer.path();
    alarmFrames_ = 0;
    core_.noteUnlisted(alarmPath_);
    stopAsked_ = false;
    core_.fileOpen = true;
    m_fAlarmRecording = 1;
    core_.requestStart();
    return 1;
}

// "ALARM_MJPEG_" + YYMMDD + "T" + hhmmss + "_" + the first 4 characters of the session cookie.
std::string CAlarmRecord::fileStem() const
{
    return "ALARM_MJPEG_" + recordTimeText(core_.context.now()) + "_"
        + fileNamePart(core_.context.session().substr(0, 4));
}

int CAlarmRecord::StopRecord()
{
    // The parser asks on every frame once the alarm is over: one wait for the file
    // is enough, a disk that takes longer does not hold every frame after it.
    if (!core_.fileOpen || stopAsked_.exchange(true))
        return 1;
    core_.requestStop();
    core_.waitStopped();
    return 1;
}

int CAlarmRecord::Quit()
{
    quit_ = true;
    if (platform::Thread::programEnding()) {
        core_.programEndStop();
    } else if (core_.fileOpen) {
        core_.requestStop();
        core_.waitStopped();
    }
    if (core_.context.clearAlarmState)
        core_.context.clearAlarmState();
    return 1;
}

bool CAlarmRecord::waitIdle(uint32_t timeoutMs) { return core_.idle.wait(timeoutMs); }

void CAlarmRecord::Alarm_Record_Thread()
{
    for (;;) {
        if (core_.waitRequest({&core_.startEvent}) != 0)
            return;
        recordOne();
        if (quit_ || core_.endRequested())
            return;
    }
}

// Finishes the open file and adds the frames it keeps to the alarm's. Caller holds
// the mutex, or the thread that has the recording.
void CAlarmRecord::finishPart()
{
    core_.finishFile();
    alarmFrames_ += core_.writer.frameSequence();
}

// Enters the alarm into the database once, however many files it was split into:
// the record names the first file (where the alarm and its pre-alarm frames begin,
// so Play shows it from its start), the time of the alarm's first frame and the
// frames of all its files. An alarm without frames is not entered. Caller holds
// the mutex, or the thread that has the recording.
void CAlarmRecord::enterAlarm()
{
    const uint32_t frames = std::exchange(alarmFrames_, 0);
    const std::string path = std::exchange(alarmPath_, std::string());
    if (frames == 0 || path.empty()) {
        core_.noteUnlisted({});
        return;
    }
    database_.AlarmDB_BeginRecord(path);
    database_.AlarmDB_SetAlarmTime(alarmTime_);
    std::string why;
    // Under the gate of the recording's entry: a quit that left this thread running
    // has closed it and traced what the entry had come to (not begun: it never will).
    const std::shared_ptr<platform::CommitGate> gate = core_.unlistedGate();
    bool entered = false;
    {
        std::optional<platform::CommitGateScope> scope;
        if (gate)
            scope.emplace(*gate);
        entered = database_.AlarmDB_Append(frames, core_.context.server(), &why);
    }
    core_.noteUnlisted({});
    if (entered) {
        unlistedTold_ = false; // the database takes records again: a new failure is told
        return;
    }
    if (gate && gate->closed())
        return; // the quit has traced it
    const std::string database = database_.databasePath();
    core_.context.traceLine("Alarm database " + database + " not updated for " + path + ": " + why);
    // The recording is there, but nothing lists it: said to the operator once, until
    // the database takes a record again (a database that takes no record fails every
    // alarm alike), also across the sessions that a lost stream's re-login or a
    // reconnection builds for the same login, often in the middle of one alarm.
    if (!unlistedTold_) {
        unlistedTold_ = true;
        core_.context.report(0,
                             "The alarm recording \"" + path + "\" was made, but the alarm database \"" + database
                                 + "\" could not take it (" + why + "): the Alarm List will not show it.");
    }
}

// A full file: finish it and go on in a new one. Caller has the recording.
bool CAlarmRecord::splitFile()
{
    finishPart();
    core_.link.firstFrame.id = 0xFF;
    const std::string folder = withTrailingSlash(core_.writer.path().substr(0, core_.writer.path().rfind('/') + 1));
    return core_.createFile(folder, fileStem(), 1, "Alarm");
}

void CAlarmRecord::recordOne()
{
    {
        std::lock_guard lock(core_.mutex);
        if (!core_.writer.isOpen()) {
            core_.fileOpen = false;
            m_fAlarmRecording = 0;
            core_.idle.set();
            core_.stoppedEvent.set();
            return;
        }
    }
    // From here until m_fAlarmRecording goes back to 0 the thread has the recording:
    // it writes without the lock.
    enum { Backup, Frame } state = Backup;
    bool held = false;
    bool ok = true;
    auto takeFrame = [&] {
        if (state == Backup) {
            // The first frame of the recording: its arrival is the alarm time.
            alarmTime_ = core_.link.firstFrame.firstFrameTime;
            for (int slot : core_.ring.preAlarmSlots()) {
                if (core_.closing())
                    break; // the program's end: the rest of the dump is not written
                if (core_.writer.frameSequence() >= kMaxFramesPerFile && !(ok = splitFile()))
                    break;
                if (!(ok = core_.writeSlot(slot)))
                    break;
            }
            state = Frame;
        } else {
            if (core_.writer.frameSequence() >= kMaxFramesPerFile)
                ok = splitFile();
            if (ok)
                ok = core_.writeSlot(core_.ring.newestSlot());
        }
    };
    core_.link.feeding = 1;
    for (;;) {
        // A pending stop wins over waiting; a frame handed over before it is still
        // written, except at the program's end, which drops the frames still queued.
        const bool stopping = core_.closing() || core_.stopEvent.wait(0)
            || core_.waitRequest({core_.link.frameReady.get(), &core_.stopEvent}, &core_.link.frameReadyReleases) != 0;
        if (stopping) {
            if (core_.link.frameReady && core_.link.frameReady->wait(0)) {
                held = true;
                if (!core_.closing())
                    takeFrame();
            }
            break;
        }
        held = true;
        if (core_.closing())
            break;
        takeFrame();
        if (!ok)
            break;
        held = false;
        core_.link.releaseToken();
    }

    // The frame slot goes back first: the decode thread waits neither for the file's
    // close nor for the alarm database.
    core_.link.feeding = 0;
    core_.settleToken(held);
    core_.link.firstFrame.id = 0xFF;
    if (!ok && core_.writer.failed())
        core_.reportWriteFailure();
    const bool clean = ok && !core_.writer.failed();
    finishPart();
    if (clean && !core_.writer.failed())
        core_.clearReportedFailure();
    {
        std::lock_guard lock(core_.mutex);
        core_.fileOpen = false;
    }
    // The stop is answered once the file is finished; the database may take longer
    // (another run can hold its lock).
    core_.stoppedEvent.set();
    enterAlarm();
    std::lock_guard lock(core_.mutex);
    m_fAlarmRecording = 0;
    core_.idle.set();
}

} // namespace media
