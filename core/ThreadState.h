#pragma once
// The handles of the process and session threads with their events and semaphores,
// and the kernel mailbox. ProcessResources makes and releases them: a release step
// tests and clears each handle, so it may run twice. Every thread slot carries its
// own stop event besides the events below.
//
// Threading: the handles are made before the threads that wait on them start and
// closed after those threads have stopped; a thread body takes the events it waits
// on once, at its start. The mailbox fields are plain: the sender writes them while
// it holds h_MailboxFree, the kernel message thread reads them while it holds
// h_MailboxFull.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/KernelHandle.h"

namespace core {

struct ThreadState {
    ThreadSlot h_Process_KernelMessageThread;
    ThreadSlot h_Process_Terminate_Thread;
    ThreadSlot h_Process_Init_Thread;
    SemaphoreHandle h_MailboxFull; // (0, 1)
    SemaphoreHandle h_MailboxFree; // (1, 1)
    EventHandle h_Process_Notify_TerminateEvent;
    EventHandle h_Process_Reply_TerminateEvent;
    EventHandle h_Process_Notify_InitEvent;
    EventHandle h_Process_Reply_InitEvent;
    EventHandle h_NotifyGetJPEGImageThreadResetEvent;
    EventHandle h_FeedBackForNotifyResetEvent;
    ThreadSlot h_ConnectionThread;       // session lifetime
    ThreadSlot h_GetJpegImageThread;     // receive
    ThreadSlot h_ComposeImageDataThread; // decode
    ThreadSlot h_ShowImageDataThread;    // show
    ThreadSlot h_ReLoginThread;
    ThreadSlot h_UpgradeFirmwareThread; // firmware upload (connection dialogs)
    ThreadSlot h_PlayAudioWavThread;    // alarm-sound playing (viewer)
    EventHandle h_StartToGetJpegImageEvent;
    EventHandle h_EndofGetJpegImageEvent; // manual reset
    EventHandle h_StartToShowImageEvent;
    EventHandle h_EndofShowImageEvent;
    EventHandle h_FinishShowImageJobEvent;
    EventHandle h_TimerEvent; // nothing sets it: the schedule recorder's 1 s pause
    EventHandle h_LifeTimeStartEvent;
    EventHandle h_LifeTimeStopEvent;
    EventHandle h_AlarmAudioDoneEvent;
    EventHandle h_AlarmAudioStopEvent;

    // The program's end: the main dialog runs (its close saves the settings), and its
    // close steps (MainDialogCloseSteps) have begun / have ended. An end after the
    // display was lost waits for steps already under way instead of running them twice.
    std::atomic<bool> m_MainDialogRunning{false};
    std::atomic<bool> m_CloseStepsBegun{false};
    platform::Event m_CloseStepsDone{platform::EventReset::Manual, false};

    // Kernel mailbox (KernelThreads.h): code and parameters, guarded by the two
    // semaphores; the text parameter carries code 7's file path.
    uint32_t dw_MailboxCode = 0;
    uintptr_t dw_MailboxParam1 = 0;
    uintptr_t dw_MailboxParam2 = 0;
    std::string str_MailboxText;
};

} // namespace core
