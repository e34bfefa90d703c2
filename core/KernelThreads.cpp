/*
 * Carries messages through a mailbox with room for one message to the kernel-message thread, and
 * runs the threads that tear down, rebuild and time a session. Requests to the tear-down and
 * rebuild threads are events, answered by a reply event when the work succeeded. A lost stream
 * shows the path: its message leads to recoverLostStream, which asks for a tear-down, waits for
 * the answer and starts the re-login. Rebuilds are also counted under the lock of m_SessionStart,
 * so that a caller can wait until those asked for have run.
 */
#include "core/KernelThreads.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/AppKernel.h"
#include "core/DeviceRequest.h"
#include "core/ProcessResources.h"
#include "core/SessionHooks.h"
#include "core/StringTable.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"
#include "core/WindowMessages.h"

namespace core {

using platform::Event;
using platform::kInfinite;
using platform::kWaitTimeout;
using platform::waitAny;

namespace {
constexpr const char* kLifetimeUpText = "Life time is Up.Application shutdown later";

// Takes the free slot, fills the fields, then signals that the mailbox is full; the kernel-message
// thread goes the other way round. Returns false when a handle is empty or the stop event ends the
// wait, and the fields are then untouched.
bool post(AppKernel& k, uint32_t code, uintptr_t p1, uintptr_t p2, const std::string* text, Event* stop)
{
    auto freeSlot = k.h_MailboxFree.get();
    auto full = k.h_MailboxFull.get();
    if (!freeSlot || !full)
        return false;
    // Without a stop event the wait for the slot has no time limit.
    if (stop) {
        if (waitAny({freeSlot.get(), stop}, kInfinite) != 0)
            return false;
    } else if (!freeSlot->wait(kInfinite)) {
        return false;
    }
    // The slot is ours until the kernel-message thread has taken the message.
    k.dw_MailboxCode = code;
    k.dw_MailboxParam1 = p1;
    k.dw_MailboxParam2 = p2;
    k.str_MailboxText = text ? *text : std::string{};
    // Released last, so the receiver never wakes to a half-written message.
    full->release(1);
    return true;
}

// Mailbox code 1: the stream stopped. Ends an alarm recording, tears the session down
// and starts the re-login. A manual recording stays open for the re-login to resume.
void recoverLostStream(AppKernel& k)
{
    const SessionHooks& hooks = sessionHooks();
    if (hooks.alarmRecorder.stopRecording)
        hooks.alarmRecorder.stopRecording();
    if (hooks.scheduleRecorder.stopRecording)
        hooks.scheduleRecorder.stopRecording();
    TraceLogWrite("case Get_Image_TimeOut_Message");
    // The result is not used: the re-login starts even when the tear-down's reply did not come in
    // time. The mailbox is not served during this wait.
    RequestSessionTearDown(k);
    ViewerHooks& viewer = viewerHooks();
    viewer.setMainButtonImage(kButtonConnect, 1);
    viewer.clearSecondaryStatusTexts();
    if (!StartReLoginThread(k))
        TraceLogWrite("ReLoginThread could not be started");
}

void loadAlarmSound(AppKernel& k)
{
    const SessionHooks& hooks = sessionHooks();
    // Signalled before the handles are replaced, because a holder of the present stop event will
    // not see the one created below. If loading fails, the present events stay in place.
    setEvent(k.h_AlarmAudioStopEvent);
    const std::string path = k.m_Settings.m_strTriggerWavPath.get();
    if (!hooks.loadAlarmSound || !hooks.loadAlarmSound(path)) {
        viewerHooks().showMessageBox(IDS_ALARM_AUDIO_LOAD_FAILED);
        return;
    }
    k.h_AlarmAudioDoneEvent.close();
    k.h_AlarmAudioStopEvent.close();
    k.h_AlarmAudioDoneEvent.create(platform::EventReset::Auto, false);
    k.h_AlarmAudioStopEvent.create(platform::EventReset::Auto, false);
    // The hook was given the earlier done event, which the handle no longer holds, so it needs the
    // new one.
    if (hooks.setAlarmSoundDoneEvent)
        hooks.setAlarmSoundDoneEvent(k.h_AlarmAudioDoneEvent.get());
}

void startPlayer(AppKernel& k, const std::string& filePath)
{
    // Folder and name are joined as they stand, so the separator must already be part of one of
    // them.
    const std::string program = k.m_Settings.m_strProgramFolder.get() + kPlaybackProgramName;
    if (!StartPlaybackProgram(program, filePath)) {
        TraceLogWrite("Playback program could not be started: " + program);
        viewerHooks().showMessageBox(IDS_PLAYER_START_FAILED);
    }
}

// Waits up to ms on stop; true when stop was set.
bool pause(Event& stop, uint32_t ms) { return stop.wait(ms); }
} // namespace

bool PostKernelMessage(AppKernel& k, uint32_t code, uintptr_t param1, uintptr_t param2, Event* stop)
{
    return post(k, code, param1, param2, nullptr, stop);
}

bool PostStartPlayer(AppKernel& k, const std::string& filePath, Event* stop)
{
    return post(k, Kernel_StartPlayer, 0, 0, &filePath, stop);
}

// Starts the program detached, so it keeps running after this one ends. The arguments go as a
// list, which keeps a path with blanks in one piece. Returns the process id, or 0 on failure.
uint32_t LaunchPlaybackProgram(const std::string& programPath, const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& a : arguments)
        list << QString::fromStdString(a);
    qint64 pid = 0;
    if (!QProcess::startDetached(QString::fromStdString(programPath), list, QString(), &pid) || pid <= 0)
        return 0;
    return static_cast<uint32_t>(pid);
}

bool StartPlaybackProgram(const std::string& programPath, const std::string& filePath)
{
    return LaunchPlaybackProgram(programPath, {filePath, "CONVERT=0"}) != 0;
}

void Process_KernelMessageThread(AppKernel& k, Event& stop)
{
    auto full = k.h_MailboxFull.get();
    auto freeSlot = k.h_MailboxFree.get();
    if (!full || !freeSlot)
        return;
    for (;;) {
        // The result is the index in the list: 0 is a message, 1 the stop event. Other results
        // wait again.
        const int r = waitAny({full.get(), &stop}, kInfinite);
        if (r == 1)
            return;
        if (r != 0)
            continue;
        // Read while the slot is still taken, since a sender may overwrite the fields once it is
        // free.
        const uint32_t code = k.dw_MailboxCode;
        const std::string text = k.str_MailboxText;
        switch (code) {
        case Get_Image_TimeOut_Message: recoverLostStream(k); break;
        case Kernel_PaintFrame: viewerHooks().paintVideoFrame(k); break;
        case Kernel_AlarmSoundLoad: loadAlarmSound(k); break;
        case Kernel_AlarmSoundStop:
            // The exchange clears the flag as it reads it, so one request sets the event once;
            // with the flag at 0 the message has no effect.
            if (k.dw_AlarmAudioStopFlag.exchange(0) != 0)
                setEvent(k.h_AlarmAudioStopEvent);
            break;
        case Kernel_End: return; // the mailbox stays taken
        case Kernel_StartPlayer: startPlayer(k, text); break;
        default: break;
        }
        // The slot is freed only after the handler returns, so messages are handled one at a time.
        // A handler must not post a message and wait for room here, as this release comes after
        // it.
        freeSlot->release(1);
    }
}

// Asks the tear-down thread to work and waits a limited time for its reply. False means no
// confirmation: a handle was empty or the time ran out, and the tear-down may still finish later.
bool RequestSessionTearDown(AppKernel& k)
{
    auto reply = k.h_Process_Reply_TerminateEvent.get();
    if (!setEvent(k.h_Process_Notify_TerminateEvent) || !reply)
        return false;
    return reply->wait(timing::scaledTimeOut(timing::kTearDownReplyWaitMs));
}

// A failed rebuild sends no reply, so the caller then waits the full time before getting false.
bool RequestSessionRebuild(AppKernel& k)
{
    auto reply = k.h_Process_Reply_InitEvent.get();
    if (!AskSessionRebuild(k) || !reply)
        return false;
    return reply->wait(timing::scaledTimeOut(timing::kRebuildReplyWaitMs));
}

bool AskSessionRebuild(AppKernel& k)
{
    SessionStartState& s = k.m_SessionStart;
    {
        // Counted before the event is set: the run that the event wakes answers it.
        std::lock_guard lock(s.mutex);
        ++s.rebuildsAsked;
    }
    if (setEvent(k.h_Process_Notify_InitEvent))
        return true;
    // Nobody will answer this request, so the count is taken back. With 3 run and 4 asked a waiter
    // is blocked; going back to 3 satisfies it, hence the notify.
    std::lock_guard lock(s.mutex);
    --s.rebuildsAsked;
    s.rebuildsRanTo.notify_all();
    return false;
}

// Returns the condition's value when the time runs out or the token is stopped. True means the
// rebuilds asked for have run, not that they succeeded, because failed runs are counted too.
bool WaitForSessionRebuilds(AppKernel& k, uint32_t ms)
{
    SessionStartState& s = k.m_SessionStart;
    const CancelStopToken cancel;
    std::unique_lock lock(s.mutex);
    return s.rebuildsRanTo.wait_for(lock, cancel.token(), std::chrono::milliseconds(ms),
                                    [&s] { return s.rebuildsRun >= s.rebuildsAsked; });
}

namespace {

// A service thread's loop: on each request runs serve, until the stop event is set
// or serve fails (the thread then ends without answering).
template <typename Serve>
void serveRequests(const std::shared_ptr<Event>& notify, Event& stop, Serve serve)
{
    if (!notify)
        return;
    for (;;) {
        const int r = waitAny({notify.get(), &stop}, kInfinite);
        if (r == 1)
            return;
        if (r == 0 && !serve())
            return;
    }
}

} // namespace

void Process_Terminate_Thread(AppKernel& k, Event& stop)
{
    serveRequests(k.h_Process_Notify_TerminateEvent.get(), stop, [&k] {
        // The running flag and the end events come before the release calls, so that the session's
        // users are told to finish before its resources go.
        k.dw_VideoRunning = 0;
        k.i_LifeTime = -1;
        setEvent(k.h_EndofShowImageEvent);
        setEvent(k.h_EndofGetJpegImageEvent);
        setEvent(k.h_LifeTimeStopEvent);
        // A failure in either step sends no reply and ends this thread; FreeSemaphore is not tried
        // when ExitLoginResource fails.
        if (!ExitLoginResource(k) || !FreeSemaphore(k))
            return false;
        setEvent(k.h_Process_Reply_TerminateEvent);
        return true;
    });
}

void Process_Init_Thread(AppKernel& k, Event& stop)
{
    serveRequests(k.h_Process_Notify_InitEvent.get(), stop, [&k] {
        // This run answers every rebuild asked for until its event woke it; one asked
        // for meanwhile sets the event again and gets a run of its own.
        SessionStartState& s = k.m_SessionStart;
        uint64_t answering = 0;
        {
            std::lock_guard lock(s.mutex);
            // If 5 were asked for by now, this run answers 5. A sixth asked for during the run
            // keeps waiters blocked until the next run.
            answering = s.rebuildsAsked;
        }
        // The ring positions go back to 0 before the steps below build the new session's
        // resources.
        k.m_SocketRing.writeIndex = 0;
        k.m_SocketRing.readIndex = 0;
        k.m_ShowRing.writeIndex = 0;
        k.m_ShowRing.readIndex = 0;
        const bool built = InitialSemaphore(k) && InitLoginResource(k);
        if (built) {
            // A tear-down sets h_EndofShowImageEvent; left set, it could end the new session's
            // work at once.
            resetEvent(k.h_NotifyGetJPEGImageThreadResetEvent);
            resetEvent(k.h_EndofShowImageEvent);
        }
        {
            std::lock_guard lock(s.mutex);
            // Done for a failed build as well, so waiters are not held until their time-out. The
            // max keeps the count from going backwards.
            s.rebuildsRun = std::max(s.rebuildsRun, answering);
            s.rebuildsRanTo.notify_all();
        }
        if (built)
            setEvent(k.h_Process_Reply_InitEvent);
        return built;
    });
}

// Counts the steps of a session with limited time and asks the main dialog to close when the time
// is used up. The stop event or the session's end finishes it early, without a message.
void SessionLifetimeThread(AppKernel& k, Event& stop)
{
    k.dw_LifeTimeSeconds = 0;
    // The events of this session, taken once: the release step may close the handles.
    auto start = k.h_LifeTimeStartEvent.get();
    auto lifeStop = k.h_LifeTimeStopEvent.get();
    auto sessionEnd = k.h_EndofGetJpegImageEvent.get();
    if (!start || !lifeStop || !sessionEnd)
        return;
    // The count starts once the device-information reply has given the lifetime; the
    // session's end also ends the wait.
    if (waitAny({start.get(), &stop, sessionEnd.get()}, kInfinite) != 0)
        return;
    if (pause(stop, timing::scaledPause(timing::kLifetimeStepMs)))
        return;
    const int32_t lifetime = k.i_LifeTime;
    if (lifetime == -1)
        return; // unlimited
    // The pause above was the first step, so the count begins at 1.
    k.dw_LifeTimeSeconds = 1;
    for (;;) {
        // Only a time-out counts as a step; a set event ends the thread.
        if (waitAny({lifeStop.get(), &stop, sessionEnd.get()}, timing::scaledPause(timing::kLifetimeStepMs))
            != kWaitTimeout)
            return;
        // A lifetime of 2 ends the loop at count 120, after 119 passes. If a tear-down writes -1
        // meanwhile, the product wraps to 4294967236, so the session does not appear expired.
        const uint32_t seconds = ++k.dw_LifeTimeSeconds;
        // Minutes granted, compared as unsigned seconds.
        if (seconds >= static_cast<uint32_t>(k.i_LifeTime.load()) * 60u)
            break;
    }
    // Expired: stop the stream, tell the operator, and close the main dialog.
    setEvent(k.h_NotifyGetJPEGImageThreadResetEvent);
    // The wait is limited and its result unused, so the operator is told even when the stream
    // gives no answer. A stop that ends it is noticed by the pause below.
    if (auto feedback = k.h_FeedBackForNotifyResetEvent.get())
        waitAny({feedback.get(), &stop}, timing::scaledTimeOut(timing::kLifetimeStreamStopWaitMs));
    ViewerHooks& viewer = viewerHooks();
    viewer.clearSecondaryStatusTexts();
    viewer.setStatusText(kLifetimeUpText);
    // Leaves the text on show for a while before the dialog is asked to close.
    if (pause(stop, timing::scaledPause(timing::kLifetimeCloseDelayMs)))
        return;
    platform::PostMessage(k.h_MainDialogHandle, WM_LIFETIME_CLOSE);
}

} // namespace core
