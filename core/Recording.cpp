#include "core/Recording.h"

#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/ReLogin.h"
#include "core/SessionHooks.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"
#include "media/LivePipeline.h"

namespace core {

namespace {

// The frame-header parser's last alarm mask: the painter shows its lowest bit as
// the alarm number, so clearing it also empties that text from the next frame on.
void clearParserAlarmMask()
{
    media::LivePipeline::instance().parser().m_wAlarmData = 0;
}

// One recorder session step of g_lpApp, under the recorders' session lock.
template <class Step>
bool sessionStep(Step step)
{
    AppKernel* k = g_lpApp;
    if (!k)
        return false;
    std::lock_guard lock(k->m_RecorderSessionMutex);
    return step(*k);
}

// The recorder threads of a session wait on its end event; the hold keeps that
// event alive until the thread has been joined (see AppKernel).
template <class Recorder>
bool createRecorderThread(AppKernel& k, Recorder& recorder, std::shared_ptr<platform::Event>& hold)
{
    std::lock_guard lock(k.m_RecorderSessionMutex);
    hold = k.h_EndofGetJpegImageEvent.get();
    return recorder.CreateThread(hold.get()) != 0;
}

template <class Recorder>
void closeRecorderThread(AppKernel& k, Recorder& recorder, std::shared_ptr<platform::Event>* hold = nullptr)
{
    std::lock_guard lock(k.m_RecorderSessionMutex);
    recorder.CloseThread();
    if (hold)
        hold->reset();
}

} // namespace

media::RecordContext MakeRecordContext(AppKernel& k)
{
    media::RecordContext context;
    context.serverName = [&k] { return k.m_Settings.m_strServerName.get(); };
    context.userName = [&k] { return k.m_Settings.m_strUserName.get(); };
    context.sessionId = [] { return CurrentCookie(); };
    context.streamType = [&k] { return k.b_StreamType.load(); };
    context.trace = [](const std::string& line) { TraceLogWrite(line); };
    // The recorders give a string id with the text; the text is what they mean
    // (a failed write carries the create failure's id with its own text).
    context.messageBox = [](uint32_t stringId, const std::string& text) {
        if (!text.empty())
            viewerHooks().showMessageText(text);
        else
            viewerHooks().showMessageBox(stringId);
    };
    context.clearAlarmState = clearParserAlarmMask;
    return context;
}

void InstallRecording()
{
    SessionHooks& hooks = sessionHooks();

    hooks.allocatePreRecordRing = [] { return g_lpApp && g_lpApp->m_PreRecordRing.Allocate() != 0; };
    hooks.freePreRecordRing = [] {
        if (g_lpApp)
            g_lpApp->m_PreRecordRing.Free();
    };
    hooks.freeAlarmDatabase = [] {
        if (g_lpApp)
            g_lpApp->m_AlarmDatabase.AlarmDB_FreeBuffer();
    };

    RecorderHooks& alarm = hooks.alarmRecorder;
    alarm.allocateBuffer = [] { return g_lpApp && g_lpApp->m_AlarmRecord.AllocateBuffer() != 0; };
    alarm.freeBuffer = [] {
        if (g_lpApp)
            g_lpApp->m_AlarmRecord.FreeBuffer();
    };
    alarm.createResource = [] { return sessionStep([](AppKernel& k) { return k.m_AlarmRecord.CreateResource() != 0; }); };
    alarm.closeResource = [] { sessionStep([](AppKernel& k) { return k.m_AlarmRecord.CloseResource() != 0; }); };
    // A new session starts without an alarm: the parser's mask from the last one goes.
    alarm.createThread = [](uint8_t) {
        AppKernel* k = g_lpApp;
        if (!k)
            return false;
        clearParserAlarmMask();
        return createRecorderThread(*k, k->m_AlarmRecord, k->m_AlarmRecordSessionEnd);
    };
    alarm.closeThread = [] {
        if (AppKernel* k = g_lpApp)
            closeRecorderThread(*k, k->m_AlarmRecord, &k->m_AlarmRecordSessionEnd);
    };
    // A lost stream and the shut-down: finish a running recording (file and database
    // record) and refuse new ones until the next session's thread.
    alarm.stopRecording = [] {
        if (g_lpApp)
            g_lpApp->m_AlarmRecord.Quit();
    };

    RecorderHooks& user = hooks.userRecorder;
    user.allocateBuffer = [] { return g_lpApp && g_lpApp->m_UserRecord.AllocateBuffer() != 0; };
    user.freeBuffer = [] {
        if (g_lpApp)
            g_lpApp->m_UserRecord.FreeBuffer();
    };
    user.createResource = [] { return sessionStep([](AppKernel& k) { return k.m_UserRecord.CreateResource() != 0; }); };
    user.closeResource = [] { sessionStep([](AppKernel& k) { return k.m_UserRecord.CloseResource() != 0; }); };
    user.createThread = [](uint8_t) {
        AppKernel* k = g_lpApp;
        return k && createRecorderThread(*k, k->m_UserRecord, k->m_UserRecordSessionEnd);
    };
    user.closeThread = [] {
        if (AppKernel* k = g_lpApp)
            closeRecorderThread(*k, k->m_UserRecord, &k->m_UserRecordSessionEnd);
    };
    // Only the shut-down calls this (a lost stream leaves a manual recording open
    // for the re-login); it finishes the file also while no thread runs.
    user.stopRecording = [] {
        if (g_lpApp)
            g_lpApp->m_UserRecord.StopRecord();
    };

    // The schedule recorder is wired like the others, but nothing starts its thread.
    RecorderHooks& schedule = hooks.scheduleRecorder;
    schedule.allocateBuffer = [] { return g_lpApp && g_lpApp->m_SchRecord.AllocateBuffer() != 0; };
    schedule.freeBuffer = [] {
        if (g_lpApp)
            g_lpApp->m_SchRecord.FreeBuffer();
    };
    schedule.createResource = [] { return sessionStep([](AppKernel& k) { return k.m_SchRecord.CreateResource() != 0; }); };
    schedule.closeResource = [] { sessionStep([](AppKernel& k) { return k.m_SchRecord.CloseResource() != 0; }); };
    schedule.closeThread = [] {
        if (AppKernel* k = g_lpApp)
            closeRecorderThread(*k, k->m_SchRecord);
    };
    schedule.stopRecording = [] {
        if (g_lpApp)
            g_lpApp->m_SchRecord.StopRecord();
    };

    reLoginServices().resumeManualRecording = [] { return g_lpApp && g_lpApp->m_UserRecord.ResumeRecord() == 1; };

    media::PipelineServices& services = media::LivePipeline::instance().services();
    // The decode thread's call for every decoded (or black) frame; 0 when the
    // session's end event ended the wait for a recorder.
    services.feedRecorders = [](const media::FeedFrame& frame, platform::Event* endEvent) {
        return g_lpApp ? g_lpApp->m_PreRecordRing.FeedRecorders(frame, endEvent) : 0;
    };
    services.alarmRecording = [] { return g_lpApp && g_lpApp->m_AlarmRecord.m_fAlarmRecording.load() != 0; };
    services.startAlarmRecord = [] {
        if (AppKernel* k = g_lpApp) {
            // StartRecord appends the missing trailing '/' to the "Record Path"
            // setting itself, which keeps it.
            const std::string setting = k->m_Settings.m_strRecordPath.get();
            std::string folder = setting;
            k->m_AlarmRecord.StartRecord(folder, 0);
            if (folder != setting)
                k->m_Settings.m_strRecordPath.update([&](std::string& value) {
                    if (value == setting) // not changed meanwhile by the local paths page
                        value = folder;
                });
        }
    };
    services.stopAlarmRecord = [] {
        if (g_lpApp)
            g_lpApp->m_AlarmRecord.StopRecord();
    };
}

} // namespace core
