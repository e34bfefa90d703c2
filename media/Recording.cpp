#include "media/Recording.h"

#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/ReLogin.h"
#include "core/SessionHooks.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"
#include "media/LivePipeline.h"
#include "platform/Paths.h"
#include "platform/Thread.h"

namespace media {

namespace {

// The frame-header parser's last alarm mask: the painter shows its lowest bit as
// the alarm number, so clearing it also empties that text from the next frame on.
void clearParserAlarmMask() { LivePipeline::instance().parser().m_wAlarmData = 0; }

void destroyRecorders(KernelRecorders* recorders) noexcept { delete recorders; }

// One recorder session step of the record's recorders, under their session lock.
template <class Step>
bool sessionStep(Step step)
{
    KernelRecorders* r = kernelRecorders();
    if (!r)
        return false;
    std::lock_guard lock(r->m_RecorderSessionMutex);
    return step(*r);
}

// The recorder threads of a session wait on its end event; the hold keeps that
// event alive until the thread has been joined (see KernelRecorders).
template <class Recorder>
bool createRecorderThread(core::AppKernel& k, KernelRecorders& r, Recorder& recorder,
                          std::shared_ptr<platform::Event>& hold)
{
    std::lock_guard lock(r.m_RecorderSessionMutex);
    hold = k.h_EndofGetJpegImageEvent.get();
    return recorder.CreateThread(hold.get()) != 0;
}

template <class Recorder>
void closeRecorderThread(KernelRecorders& r, Recorder& recorder, std::shared_ptr<platform::Event>* hold = nullptr)
{
    std::lock_guard lock(r.m_RecorderSessionMutex);
    recorder.CloseThread();
    // At the program's end a thread that its disk held past the stop wait runs on:
    // its event stays with the record, which the program does not release then.
    if (hold && !platform::Thread::programEnding())
        hold->reset();
}

} // namespace

KernelRecorders::KernelRecorders(core::AppKernel& k)
    : m_AlarmDatabase(platform::programFolder()), m_PreRecordRing(MakeRecordContext(k)),
      m_AlarmRecord(m_PreRecordRing, m_AlarmDatabase, MakeRecordContext(k)),
      m_UserRecord(m_PreRecordRing, MakeRecordContext(k)), m_SchRecord(m_PreRecordRing, MakeRecordContext(k))
{
    m_PreRecordRing.attachRecorders(&m_AlarmRecord.link(), &m_UserRecord.link(), &m_SchRecord.link());
}

KernelRecorders::~KernelRecorders() = default;

KernelRecorders* kernelRecorders()
{
    core::AppKernel* k = core::KernelObject();
    return k ? k->m_Recorders.get() : nullptr;
}

RecordContext MakeRecordContext(core::AppKernel& k)
{
    RecordContext context;
    context.serverName = [&k] { return k.m_Settings.m_strServerName.get(); };
    context.userName = [&k] { return k.m_Settings.m_strUserName.get(); };
    context.sessionId = [] { return core::CurrentCookie(); };
    context.streamType = [&k] { return k.b_StreamType.load(); };
    context.trace = [](const std::string& line) { core::TraceLogWrite(line); };
    // The recorders give a string id with the text; the text is what they mean
    // (a failed write carries the create failure's id with its own text).
    context.messageBox = [](uint32_t stringId, const std::string& text) {
        if (!text.empty())
            core::viewerHooks().showMessageText(text);
        else
            core::viewerHooks().showMessageBox(stringId);
    };
    context.clearAlarmState = clearParserAlarmMask;
    context.recordingEnded = [] { core::viewerHooks().manualRecordingEnded(); };
    return context;
}

void InstallRecording()
{
    core::SessionHooks& hooks = core::sessionHooks();

    // The record's set-up builds the objects once the record exists.
    hooks.makeRecorders = [](core::AppKernel& k) {
        k.m_Recorders = core::RecordersPtr(new KernelRecorders(k), core::RecordersOwner{&destroyRecorders});
    };

    hooks.allocatePreRecordRing = [] {
        KernelRecorders* r = kernelRecorders();
        return r && r->m_PreRecordRing.Allocate() != 0;
    };
    hooks.freePreRecordRing = [] {
        if (KernelRecorders* r = kernelRecorders())
            r->m_PreRecordRing.Free();
    };
    hooks.freeAlarmDatabase = [] {
        if (KernelRecorders* r = kernelRecorders())
            r->m_AlarmDatabase.AlarmDB_FreeBuffer();
    };

    core::RecorderHooks& alarm = hooks.alarmRecorder;
    alarm.allocateBuffer = [] {
        KernelRecorders* r = kernelRecorders();
        return r && r->m_AlarmRecord.AllocateBuffer() != 0;
    };
    alarm.freeBuffer = [] {
        if (KernelRecorders* r = kernelRecorders())
            r->m_AlarmRecord.FreeBuffer();
    };
    alarm.createResource = [] {
        return sessionStep([](KernelRecorders& r) { return r.m_AlarmRecord.CreateResource() != 0; });
    };
    alarm.closeResource = [] { sessionStep([](KernelRecorders& r) { return r.m_AlarmRecord.CloseResource() != 0; }); };
    // A new session starts without an alarm: the parser's mask from the last one goes.
    alarm.createThread = [](uint8_t) {
        core::AppKernel* k = core::KernelObject();
        KernelRecorders* r = kernelRecorders();
        if (!k || !r)
            return false;
        clearParserAlarmMask();
        return createRecorderThread(*k, *r, r->m_AlarmRecord, r->m_AlarmRecordSessionEnd);
    };
    alarm.closeThread = [] {
        if (KernelRecorders* r = kernelRecorders())
            closeRecorderThread(*r, r->m_AlarmRecord, &r->m_AlarmRecordSessionEnd);
    };
    // A lost stream and the shut-down: finish a running recording (file and database
    // record) and refuse new ones until the next session's thread.
    alarm.stopRecording = [] {
        if (KernelRecorders* r = kernelRecorders())
            r->m_AlarmRecord.Quit();
    };

    core::RecorderHooks& user = hooks.userRecorder;
    user.allocateBuffer = [] {
        KernelRecorders* r = kernelRecorders();
        return r && r->m_UserRecord.AllocateBuffer() != 0;
    };
    user.freeBuffer = [] {
        if (KernelRecorders* r = kernelRecorders())
            r->m_UserRecord.FreeBuffer();
    };
    user.createResource = [] {
        return sessionStep([](KernelRecorders& r) { return r.m_UserRecord.CreateResource() != 0; });
    };
    user.closeResource = [] { sessionStep([](KernelRecorders& r) { return r.m_UserRecord.CloseResource() != 0; }); };
    user.createThread = [](uint8_t) {
        core::AppKernel* k = core::KernelObject();
        KernelRecorders* r = kernelRecorders();
        return k && r && createRecorderThread(*k, *r, r->m_UserRecord, r->m_UserRecordSessionEnd);
    };
    user.closeThread = [] {
        if (KernelRecorders* r = kernelRecorders())
            closeRecorderThread(*r, r->m_UserRecord, &r->m_UserRecordSessionEnd);
    };
    // Only the shut-down calls this (a lost stream leaves a manual recording open
    // for the re-login); it finishes the file also while no thread runs.
    user.stopRecording = [] {
        if (KernelRecorders* r = kernelRecorders())
            r->m_UserRecord.StopRecord();
    };

    // The schedule recorder is wired like the others, but nothing starts its thread.
    core::RecorderHooks& schedule = hooks.scheduleRecorder;
    schedule.allocateBuffer = [] {
        KernelRecorders* r = kernelRecorders();
        return r && r->m_SchRecord.AllocateBuffer() != 0;
    };
    schedule.freeBuffer = [] {
        if (KernelRecorders* r = kernelRecorders())
            r->m_SchRecord.FreeBuffer();
    };
    schedule.createResource = [] {
        return sessionStep([](KernelRecorders& r) { return r.m_SchRecord.CreateResource() != 0; });
    };
    schedule.closeResource = [] { sessionStep([](KernelRecorders& r) { return r.m_SchRecord.CloseResource() != 0; }); };
    schedule.closeThread = [] {
        if (KernelRecorders* r = kernelRecorders())
            closeRecorderThread(*r, r->m_SchRecord);
    };
    schedule.stopRecording = [] {
        if (KernelRecorders* r = kernelRecorders())
            r->m_SchRecord.StopRecord();
    };

    core::reLoginServices().resumeManualRecording = [] {
        KernelRecorders* r = kernelRecorders();
        return r && r->m_UserRecord.ResumeRecord() == 1;
    };

    PipelineServices& services = LivePipeline::instance().services();
    // The decode thread's call for every decoded (or black) frame; 0 when the
    // session's end event ended the wait for a recorder.
    services.feedRecorders = [](const FeedFrame& frame, platform::Event* endEvent) {
        KernelRecorders* r = kernelRecorders();
        return r ? r->m_PreRecordRing.FeedRecorders(frame, endEvent) : 0;
    };
    services.alarmRecording = [] {
        KernelRecorders* r = kernelRecorders();
        return r && r->m_AlarmRecord.m_fAlarmRecording.load() != 0;
    };
    services.startAlarmRecord = [] {
        core::AppKernel* k = core::KernelObject();
        KernelRecorders* r = kernelRecorders();
        if (k && r) {
            // StartRecord appends the missing trailing '/' to the "Record Path"
            // setting itself, which keeps it.
            const std::string setting = k->m_Settings.m_strRecordPath.get();
            std::string folder = setting;
            r->m_AlarmRecord.StartRecord(folder, 0);
            if (folder != setting)
                k->m_Settings.m_strRecordPath.update([&](std::string& value) {
                    if (value == setting) // not changed meanwhile by the local paths page
                        value = folder;
                });
        }
    };
    services.stopAlarmRecord = [] {
        if (KernelRecorders* r = kernelRecorders())
            r->m_AlarmRecord.StopRecord();
    };
}

} // namespace media
