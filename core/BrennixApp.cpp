#include "core/BrennixApp.h"

#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/ProcessResources.h"
#include "core/SessionHooks.h"
#include "core/TraceLog.h"
#include "platform/Thread.h"

namespace core {

namespace {
// The recorders first, in this order: the alarm recorder quits (and enters its
// recording into the alarm database), the manual and the schedule recorders stop.
// At the program's end a stop only asks, so that every recorder is asked at once:
// each thread drops the frames still queued and finishes its file, and the release
// of the session (the recorders' closeThread) waits for all of them until one
// deadline, platform::kProgramEndWaitMs after these requests. A second call asks no
// more and returns at once.
void stopRecorders()
{
    const SessionHooks& hooks = sessionHooks();
    for (const RecorderHooks* r : {&hooks.alarmRecorder, &hooks.userRecorder, &hooks.scheduleRecorder})
        if (r->stopRecording)
            r->stopRecording();
}
} // namespace

bool CBrennixApp::InitInstance()
{
    // A worker that overruns its stop wait leaves a line in the trace log.
    platform::Thread::setOverrunReporter([](const std::string& name, uint32_t waitMs) {
        TraceLogWrite(name + " did not end within " + std::to_string(waitMs) + " ms");
    });

    // GetLocalHostName: the PC's own address, the Host header of every device request.
    HostHeaderText();

    if (!InitKernelObject()) {
        TraceSink("InitKernelObject failed\n");
        return false;
    }
    AppKernel& k = *g_lpApp;
    k.w_LanguageId = 1033;
    k.dw_HasMmx = static_cast<uint32_t>(HasMmx());

    uint16_t dpiX = 96, dpiY = 96;
    if (screenDpi)
        screenDpi(dpiX, dpiY);
    k.w_DpiX = dpiX;
    k.w_DpiY = dpiY;
    k.f_UiScale = static_cast<float>(dpiX / 96.0);

    if (!AllocateSystemBuffer(k)) {
        TraceSink("AllocateSystemBuffer failed\n");
        return false;
    }
    InitialSemaphore(k);
    k.m_Settings.SettingsLoad();
    const std::string folder = k.m_Settings.m_strProgramFolder.get();
    TraceLogOpen(kTraceLogLines, folder);
    for (const std::string& note : k.m_Settings.takeLoadNotes())
        TraceLogWrite(note);
    k.m_DebugTraceLog.Open(folder);

    // The login dialog, again after every failed login.
    if (!runLoginDialog)
        return false;
    for (;;) {
        if (runLoginDialog(k) != 1)
            return false;
        if (k.w_LoginResult != kLoginFailed)
            break;
    }

    if (!InitProcessResource(k)) {
        TraceSink("InitProcessResource failed\n");
        return false;
    }
    if (!InitLoginResource(k)) {
        TraceSink("InitLoginResource failed\n");
        return false;
    }
    if (isLoggedInResult(k.w_LoginResult) && runMainDialog)
        runMainDialog(k);
    return false;
}

int CBrennixApp::ExitInstance()
{
    // A start-up that ended before the shared record existed left nothing to release.
    if (AppKernel* k = g_lpApp) {
        // The program's end: a worker that the disk holds past its stop wait is left
        // running, not waited for.
        platform::Thread::beginProgramEnd();
        // Recorders left running by a start-up that ended early (the main dialog's
        // Close has stopped them already; a second stop does nothing).
        stopRecorders();
        if (!ExitLoginResource(*k) || !ExitProcessResource(*k))
            return 0;
        if (platform::Thread::abandonedRunning() > 0) {
            // A worker left running may still use the shared record, its buffers and
            // semaphores: they stay for the process's end (main ends it without
            // releasing anything). trace.log is complete.
            TraceLogClose();
            return 0;
        }
        if (!FreeSystemBuffer(*k) || !FreeSemaphore(*k))
            return 0;
        k->h_LanguageLibrary.reset();
        TraceLogClose();
        DeleteKernelObject();
    }
    platform::Thread::setOverrunReporter({});
    return 0;
}

void MainDialogCloseSteps(AppKernel& k)
{
    // The window's close ends the program: from here a worker that the disk holds past
    // its stop wait (a recorder closing its file, the snapshot writer flushing a
    // picture) is left running and the quit goes on.
    platform::Thread::beginProgramEnd();
    stopRecorders();
    {
        // The window's close ends the program: its release of the session waits for
        // no thread's answer to the stop request, as after the program's quit. Right
        // after a lost stream the re-login can make a new session while the release
        // runs, whose receive thread waits for its start and never answers; every
        // thread still gets its stop event and its stop wait, in order.
        RequestCancel closing;
        closing.cancel();
        RequestCancelScope scope(closing);
        if (!ExitLoginResource(k))
            TraceSink("ExitLoginResource failed\n");
    }
    if (!ExitProcessResource(k))
        TraceSink("ExitProcessResource failed\n");
    k.m_Settings.SettingsSave();
}

int AdvanceTriState(TriStateRecord& r)
{
    const bool first = (r.request & 1) != 0;
    const bool second = (r.request & 2) != 0;
    auto moveTo = [&r](uint16_t state) {
        r.state = state;
        return 1;
    };
    if (r.mode == 0)
        return r.state == 15 ? moveTo(0) : 0;
    switch (r.state) {
    case 0: return first ? moveTo(1) : second ? moveTo(2) : 1;
    case 1: return second && !first ? moveTo(2) : 0;
    case 2: return first ? moveTo(1) : 0;
    default: return 0;
    }
}

} // namespace core
