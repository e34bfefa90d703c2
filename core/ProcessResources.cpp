#include "core/ProcessResources.h"

#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "core/AppKernel.h"
#include "core/DeviceRequest.h"
#include "core/KernelThreads.h"
#include "core/SessionHooks.h"
#include "core/Timing.h"
#include "core/TraceLog.h"

namespace core {

using platform::Event;
using platform::EventReset;
using platform::Semaphore;

namespace {
std::unique_ptr<uint8_t[]> allocateBlock(size_t bytes)
{
    try {
        return std::make_unique<uint8_t[]>(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <class F, class... A>
bool callOr(const F& f, bool fallback, A&&... args)
{
    return f ? static_cast<bool>(f(std::forward<A>(args)...)) : fallback;
}

template <class F>
void callIf(const F& f)
{
    if (f)
        f();
}

bool createEvent(EventHandle& h, EventReset reset = EventReset::Auto) { return h.create(reset, false); }

// Starts body(k, stop) on slot; the body of an empty hook ends at once.
bool startThread(ThreadSlot& slot, AppKernel& k, const char* name, const std::function<void(AppKernel&, Event&)>& body)
{
    return slot.start(name, [&k, body](Event& stop) {
        if (body)
            body(k, stop);
    });
}

// A set-up step reports a failure as 0: memory that runs out on the way (a
// thread's records, an event, a hook's own allocation) is one too.
template <class Step>
int setUpStep(const char* name, Step step)
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        TraceSink("%s: out of memory\n", name);
        return 0;
    }
}
} // namespace

int AllocateSystemBuffer(AppKernel& k)
{
    return setUpStep("AllocateSystemBuffer", [&]() -> int {
        k.m_SocketRing.data = allocateBlock(size_t{kSocketRingSlots} * kSocketSlotBytes);
        k.lp_ComposeBuffer = allocateBlock(kImageBytes);
        k.m_ShowRing.data = allocateBlock(size_t{kShowRingSlots} * kImageBytes);
        k.m_SocketRing.slotHeaders = allocateBlock(size_t{kSocketRingSlots} * kSlotHeaderBytes);
        k.lp_PaintScaleBuffer = allocateBlock(kImageBytes);
        k.m_MotionSetupFrame.lp_Buffer = allocateBlock(kImageBytes);
        if (!k.m_SocketRing.data || !k.lp_ComposeBuffer || !k.m_ShowRing.data || !k.m_SocketRing.slotHeaders
            || !k.lp_PaintScaleBuffer || !k.m_MotionSetupFrame.lp_Buffer)
            return 0;

        const SessionHooks& hooks = sessionHooks();
        if (!callOr(hooks.allocatePreRecordRing, true) || !callOr(hooks.alarmRecorder.allocateBuffer, true)
            || !callOr(hooks.userRecorder.allocateBuffer, true) || !callOr(hooks.scheduleRecorder.allocateBuffer, true))
            return 0;

        k.m_SocketRing.slotCount = kSocketRingSlots;
        k.m_ShowRing.slotCount = kShowRingSlots;
        k.m_SocketRing.writeIndex = 0;
        k.m_SocketRing.readIndex = 0;
        k.m_ShowRing.writeIndex = 0;
        k.m_ShowRing.readIndex = 0;
        return 1;
    });
}

int FreeSystemBuffer(AppKernel& k)
{
    k.lp_ComposeBuffer.reset();
    k.m_ShowRing.data.reset();
    k.lp_PaintImage = nullptr;
    k.lp_PainterBuffer.reset();
    k.m_SocketRing.data.reset();
    k.m_SocketRing.slotHeaders.reset();
    k.m_MotionSetupFrame.lp_Buffer.reset();
    const SessionHooks& hooks = sessionHooks();
    callIf(hooks.freePreRecordRing);
    callIf(hooks.alarmRecorder.freeBuffer);
    callIf(hooks.userRecorder.freeBuffer);
    callIf(hooks.scheduleRecorder.freeBuffer);
    callIf(hooks.freeAlarmDatabase);
    k.lp_PaintScaleBuffer.reset();
    return 1;
}

int InitialSemaphore(AppKernel& k)
{
    return setUpStep("InitialSemaphore", [&]() -> int {
        const long n = kSocketRingSlots;
        const long m = kShowRingSlots;
        if (!k.m_SocketRing.freeSlots.create(n - 1, n - 1) || !k.m_SocketRing.filledSlots.create(0, n - 1)
            || !k.m_ShowRing.freeSlots.create(m, m) || !k.m_ShowRing.h_JPEGImageBufferRelSem.create(0, m)
            || !k.m_MotionSetupFrame.h_FrameReady.create(0, 1))
            return 0;
        const SessionHooks& hooks = sessionHooks();
        if (!callOr(hooks.alarmRecorder.createResource, true) || !callOr(hooks.userRecorder.createResource, true)
            || !callOr(hooks.scheduleRecorder.createResource, true))
            return 0;
        return 1;
    });
}

int FreeSemaphore(AppKernel& k)
{
    k.m_SocketRing.freeSlots.close();
    k.m_SocketRing.filledSlots.close();
    k.m_ShowRing.freeSlots.close();
    k.m_ShowRing.h_JPEGImageBufferRelSem.close();
    k.m_MotionSetupFrame.h_FrameReady.close();
    const SessionHooks& hooks = sessionHooks();
    callIf(hooks.alarmRecorder.closeResource);
    callIf(hooks.userRecorder.closeResource);
    callIf(hooks.scheduleRecorder.closeResource);
    return 1;
}

int InitProcessResource(AppKernel& k)
{
    return setUpStep("InitProcessResource", [&]() -> int {
        // The mailbox: without it every poster would wait for ever.
        if (!k.h_MailboxFull.create(0, 1) || !k.h_MailboxFree.create(1, 1))
            return 0;
        if (!createEvent(k.h_Process_Notify_TerminateEvent) || !createEvent(k.h_Process_Reply_TerminateEvent)
            || !createEvent(k.h_Process_Notify_InitEvent) || !createEvent(k.h_Process_Reply_InitEvent)
            || !createEvent(k.h_NotifyGetJPEGImageThreadResetEvent) || !createEvent(k.h_FeedBackForNotifyResetEvent)
            || !createEvent(k.h_TimerEvent))
            return 0;
        if (!startThread(k.h_Process_Terminate_Thread, k, "Process_Terminate_Thread", Process_Terminate_Thread))
            return 0;
        if (!startThread(k.h_Process_Init_Thread, k, "Process_Init_Thread", Process_Init_Thread))
            return 0;
        if (!startThread(k.h_Process_KernelMessageThread, k, "Process_KernelMessageThread",
                         Process_KernelMessageThread))
            return 0;
        return 1;
    });
}

int ExitProcessResource(AppKernel& k)
{
    const SessionHooks& hooks = sessionHooks();
    // Tear down in the reverse order of the set-up: first stop the pacing timer.
    callIf(hooks.stopPacingTimer);
    // Mailbox code 6 ends the kernel-message thread (only a running one can take it).
    if (k.h_MailboxFree && k.h_Process_KernelMessageThread.isRunning())
        PostKernelMessage(k, Kernel_End);
    // Drop the control-file records.
    k.dw_ControlDeviceCount = 0;
    k.lp_ControlDevices.reset();
    // Stop the firmware-upload, kernel-message and re-login threads.
    k.h_UpgradeFirmwareThread.stop(stopwait::kUpgradeFirmware);
    k.h_Process_KernelMessageThread.stop(stopwait::kKernelMessage);
    StopReLoginThread(k);
    // Release the painter's drawing context.
    k.h_PainterContext.reset();
    // Close the process events and the mailbox.
    k.h_Process_Notify_TerminateEvent.close();
    k.h_Process_Reply_TerminateEvent.close();
    k.h_Process_Notify_InitEvent.close();
    k.h_Process_Reply_InitEvent.close();
    k.h_NotifyGetJPEGImageThreadResetEvent.close();
    k.h_FeedBackForNotifyResetEvent.close();
    k.h_TimerEvent.close();
    k.h_MailboxFull.close();
    k.h_MailboxFree.close();
    // Stop the rebuild and tear-down threads.
    k.h_Process_Init_Thread.stop(stopwait::kRebuild);
    k.h_Process_Terminate_Thread.stop(stopwait::kTearDown);
    // Close the network-backup file mutex last.
    k.h_BackupFileMutex.close();
    return 1;
}

int InitLoginResource(AppKernel& k)
{
    return setUpStep("InitLoginResource", [&]() -> int {
        const SessionHooks& hooks = sessionHooks();
        if (!createEvent(k.h_StartToGetJpegImageEvent) || !createEvent(k.h_EndofGetJpegImageEvent, EventReset::Manual)
            || !createEvent(k.h_LifeTimeStartEvent) || !createEvent(k.h_LifeTimeStopEvent))
            return 0;
        if (!startThread(k.h_ConnectionThread, k, "SessionLifetimeThread", SessionLifetimeThread))
            return 0;
        if (!createEvent(k.h_StartToShowImageEvent) || !createEvent(k.h_EndofShowImageEvent)
            || !createEvent(k.h_FinishShowImageJobEvent))
            return 0;
        k.b_StreamType = kStreamJpeg;
        // The receive and show threads are meant to run at the highest priority; an
        // unprivileged process cannot raise a thread above the normal class here.
        if (!startThread(k.h_GetJpegImageThread, k, "Jpeg_TCP_Get_Image_Data_Thread", hooks.receiveThread))
            return 0;
        if (!startThread(k.h_ComposeImageDataThread, k, "Jpeg_Compose_Image_Data_Thread", hooks.decodeThread))
            return 0;
        if (!startThread(k.h_ShowImageDataThread, k, "Jpeg_Show_Image_Data_Thread", hooks.showThread))
            return 0;
        const uint8_t streamType = k.b_StreamType;
        callOr(hooks.alarmRecorder.createThread, true, streamType);
        callOr(hooks.userRecorder.createThread, true, streamType);
        // The session exists: run the start that was asked for before it did.
        std::lock_guard lock(k.m_SessionStart.mutex);
        k.m_SessionStart.built = true;
        std::vector<std::function<void()>> pending;
        pending.swap(k.m_SessionStart.pending);
        for (const auto& start : pending)
            start();
        return 1;
    });
}

int ExitLoginResource(AppKernel& k)
{
    std::lock_guard release(k.m_SessionRelease);
    const SessionHooks& hooks = sessionHooks();
    {
        // A start from now on waits for the next session.
        std::lock_guard lock(k.m_SessionStart.mutex);
        k.m_SessionStart.built = false;
    }
    // Ask the stream threads to stop and give them a moment.
    setEvent(k.h_NotifyGetJPEGImageThreadResetEvent);
    setEvent(k.h_EndofShowImageEvent);
    setEvent(k.h_EndofGetJpegImageEvent);
    std::this_thread::sleep_for(std::chrono::milliseconds(timing::scaledPause(timing::kSessionStopSettleMs)));
    // Stop the alarm-sound playing thread, then the lifetime thread.
    k.h_PlayAudioWavThread.stop(stopwait::kPlayAudio);
    k.h_ConnectionThread.stop(stopwait::kLifetime);
    // The receive thread answers the stop request first; then the decode thread stops.
    // A receive thread that ends without answering (it was still waiting for its
    // start) ends the wait as well, and so does the program's quit: a receive thread
    // may never answer, such as one of a session that the rebuild made after the
    // stop events above (a re-login after a lost stream), which waits for its start
    // and has seen none of them. Its stop event then ends it.
    if (k.h_GetJpegImageThread.isStarted()) {
        const auto ended = k.h_GetJpegImageThread.finishedEvent();
        if (auto reply = k.h_FeedBackForNotifyResetEvent.get(); reply && ended)
            WaitAnyUnlessCancelled({reply.get(), ended.get()}, timing::scaledTimeOut(timing::kReceiveStopReplyWaitMs));
        k.h_GetJpegImageThread.stop(stopwait::kReceive);
    }
    k.h_ComposeImageDataThread.stop(stopwait::kDecode);
    // Close the receive events.
    k.h_StartToGetJpegImageEvent.close();
    resetEvent(k.h_EndofGetJpegImageEvent);
    k.h_EndofGetJpegImageEvent.close();
    // Stop the show thread.
    k.h_ShowImageDataThread.stop(stopwait::kShow);
    // Close the recorder threads.
    callIf(hooks.alarmRecorder.closeThread);
    callIf(hooks.userRecorder.closeThread);
    callIf(hooks.scheduleRecorder.closeThread);
    // Close the remaining session events.
    k.h_StartToShowImageEvent.close();
    k.h_EndofShowImageEvent.close();
    k.h_FinishShowImageJobEvent.close();
    k.h_LifeTimeStartEvent.close();
    k.h_LifeTimeStopEvent.close();
    k.h_AlarmAudioDoneEvent.close();
    k.h_AlarmAudioStopEvent.close();
    return 1;
}

bool SessionBuilt(AppKernel& k)
{
    std::lock_guard lock(k.m_SessionStart.mutex);
    return k.m_SessionStart.built;
}

void RunWhenSessionBuilt(AppKernel& k, std::function<void()> start)
{
    // Under the lock, so that a start never runs before one kept earlier, and never
    // falls between the rebuild's look at what is kept and its marking the session.
    std::lock_guard lock(k.m_SessionStart.mutex);
    if (k.m_SessionStart.built)
        start();
    else
        k.m_SessionStart.pending.push_back(std::move(start));
}

void StopReLoginThread(AppKernel& k)
{
    k.h_ReLoginThread.stop(stopwait::kReLogin);
    // What the stopped thread asked for is withdrawn with it.
    std::lock_guard lock(k.m_SessionStart.mutex);
    k.m_SessionStart.pending.clear();
}

bool StartReLoginThread(AppKernel& k)
{
    StopReLoginThread(k);
    const auto& body = sessionHooks().reLoginThread;
    if (!body)
        return false; // no re-login is built into this program
    return startThread(k.h_ReLoginThread, k, "ReLoginThread", body);
}

} // namespace core
