#include "core/BrennixApp.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/ProcessResources.h"
#include "core/SessionHooks.h"
#include "core/TraceLog.h"
#include "platform/Clock.h"
#include "platform/CommitGate.h"
#include "platform/Thread.h"

namespace core {

namespace {
// The recorders first, in this order: the alarm recorder quits (and enters its
// recording into the alarm database), the manual and the schedule recorders stop.
// At the program's end a stop only asks, so that every recorder is asked at once:
// each thread drops the frames still queued and finishes its file, and the release
// of the session (the recorders' closeThread) waits for all of them until the
// program's end deadline less the settings save's share
// (platform::kProgramEndSaveReserveMs). A second call asks no more and returns at
// once.
void stopRecorders()
{
    const SessionHooks& hooks = sessionHooks();
    for (const RecorderHooks* r : {&hooks.alarmRecorder, &hooks.userRecorder, &hooks.scheduleRecorder})
        if (r->stopRecording)
            r->stopRecording();
}

// What an end after the lost display waits at most for close steps already under
// way on another thread: they end their waits by the program's end deadline (the
// save last), and a thread slow to be scheduled gets its grace after that.
uint32_t closeStepsWaitMs()
{
    return platform::Thread::programEndWaitMs(platform::kProgramEndWaitMs) + platform::kProgramEndGraceMs;
}

// The save's own share of the program's end, counted from its start (its share less
// the trace's). A build with a sanitizer (the tests' sanitizer trees) runs the save
// several times slower, and on a busy machine schedules its thread late: there it gets
// three times as long.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVEXA_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVEXA_SANITIZED_BUILD 1
#endif
#ifdef CORVEXA_SANITIZED_BUILD
constexpr uint32_t kSaveOwnShareMs = 3 * (platform::kProgramEndSaveReserveMs - platform::kProgramEndTraceReserveMs);
#else
constexpr uint32_t kSaveOwnShareMs = platform::kProgramEndSaveReserveMs - platform::kProgramEndTraceReserveMs;
#endif

// The quit's save of the settings, on a thread of its own: the quit waits for it until
// the program's end deadline less the share of the trace's last lines
// (platform::kProgramEndTraceReserveMs), whether a stuck disk holds its flush or
// another run holds the file's lock; the lock's own wait ends before that
// (platform::FileLock), so that such a save fails by itself and says why. A save that
// has not ended by then never puts its file in place (its commit gate closes):
// Setting.ini stays as it was, whole, and trace.log says so. Returns the text for
// the operator when the save failed or was given up, empty when it went well.
std::string saveSettingsAtProgramEnd(CSettingINI& settings)
{
    struct Save {
        platform::CommitGate gate;
        std::string failure; // written by the saver before it ends
    };
    auto save = std::make_shared<Save>();
    platform::Thread saver;
    // The settings object stays with the record, which the program does not release
    // while a thread it left running may use it (platform::Thread::abandonedRunning).
    const bool started = saver.start("SettingsSave", [save, &settings] {
        const platform::CommitGateScope scope(save->gate);
        settings.SettingsSave();
        save->failure = settings.takeSaveFailure();
    });
    if (!started) {
        settings.SettingsSave();
        return settings.takeSaveFailure();
    }
    // Until the deadline less the trace's share, but never less than the save's own
    // share: the ordinary steps before it may have run past the recorders' share.
    const uint32_t waitMs =
        std::max(platform::Thread::programEndWaitMs(platform::kProgramEndWaitMs, platform::kProgramEndTraceReserveMs),
                 kSaveOwnShareMs);
    if (saver.stop(nullptr, waitMs))
        return save->failure;
    const std::string path = settings.settingsFilePath();
    switch (save->gate.close()) {
    case platform::CommitGate::Stage::Open:
    case platform::CommitGate::Stage::Closed: break;
    case platform::CommitGate::Stage::Renaming:
        TraceLogWrite("The settings file \"" + path
                      + "\" was being replaced when the program ended: it holds the settings of this session "
                        "or those it held before, whole.");
        return {};
    case platform::CommitGate::Stage::Renamed:
        TraceLogWrite("The settings file \"" + path
                      + "\" was saved, but its folder had not reached the disk when the program ended.");
        return {};
    }
    const std::string text = "The settings file \"" + path + "\" could not be saved (the save did not end within "
        + platform::waitText(std::chrono::milliseconds(platform::kProgramEndWaitMs))
        + " of the program's close). The settings of this session are not kept; the file is left as it was.";
    TraceLogWrite(text);
    return text;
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
    if (isLoggedInResult(k.w_LoginResult) && runMainDialog) {
        k.m_MainDialogRunning = true;
        runMainDialog(k);
    }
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

std::string MainDialogCloseSteps(AppKernel& k)
{
    // The window's close ends the program: from here a worker that the disk holds past
    // its stop wait (a recorder closing its file, the snapshot writer flushing a
    // picture) is left running and the quit goes on.
    platform::Thread::beginProgramEnd();
    if (k.m_CloseStepsBegun.exchange(true)) {
        // Under way on another thread (the end after a lost display): wait for them.
        k.m_CloseStepsDone.wait(closeStepsWaitMs());
        return {};
    }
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
    std::string saveFailure = saveSettingsAtProgramEnd(k.m_Settings);
    k.m_CloseStepsDone.set();
    return saveFailure;
}

void EndWithoutDisplay()
{
    platform::Thread::beginProgramEnd();
    AppKernel* k = g_lpApp;
    if (k == nullptr)
        return;
    TraceLogWrite("The connection to the display was lost: the program ends");
    if (k->m_MainDialogRunning.load()) {
        MainDialogCloseSteps(*k);
        // Steps under way that did not end in time: the process ends without them.
        if (!k->m_CloseStepsDone.isSet()) {
            TraceLogClose();
            return;
        }
    }
    // What ExitInstance releases before it frees the record; the record itself stays,
    // as the process ends right after this.
    stopRecorders();
    {
        RequestCancel closing;
        closing.cancel();
        RequestCancelScope scope(closing);
        ExitLoginResource(*k);
        ExitProcessResource(*k);
    }
    // The lines still waiting for another run's lock get their last try, as at the end
    // of ExitInstance.
    TraceLogClose();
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
