// CONNECT/DISCONNECT (1002) and the reconnect message nothing posts.

#include <QMetaObject>
#include <QTimer>

#include "core/DeviceRequest.h"
#include "core/KernelHandle.h"
#include "core/KernelThreads.h"
#include "core/ProcessResources.h"
#include "core/Timing.h"
#include "core/WindowMessages.h"
#include "platform/Clock.h"
#include "viewer/BrennixDlg.h"
#include "viewer/CommandSupport.h"
#include "viewer/MainCommands.h"

namespace viewer {

namespace {

constexpr uint32_t kConnectMask = 0x01;

void disconnect(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    // The configuration sheet goes first.
    if (k.dw_SheetOpen.load() != 0 && d.openOrCloseConfigSheet)
        d.openOrCloseConfigSheet();
    d.mainButtonBar().SetButtonImage(kConnectMask, 1);
    d.SetStatusText("DISCONNECT!!");
    // The waits for the threads run off the GUI thread: the window keeps painting.
    // Each of them ends with the program's quit.
    controls::runOffUiThread([&k] {
        core::StopReLoginThread(k);
        // A rebuild the re-login asked for may still be making the session (it can
        // answer after the re-login stopped waiting for it): it runs to its end
        // first, so that the session it makes is torn down below instead of standing
        // unstarted behind the DISCONNECT (its start went with the re-login), where
        // the next rebuild would fail on its threads.
        core::WaitForSessionRebuilds(k, core::timing::scaledTimeOut(core::timing::kDisconnectRebuildEndWaitMs));
        // A stream that flows is first asked to stop between two frames (a receive
        // thread whose stream has just dropped never replies).
        const bool streaming = k.dw_StreamActive.load() != 0;
        if (streaming) {
            core::setEvent(k.h_NotifyGetJPEGImageThreadResetEvent);
            if (auto fed = k.h_FeedBackForNotifyResetEvent.get())
                core::WaitUnlessCancelled(*fed,
                                          core::timing::scaledTimeOut(core::timing::kDisconnectReceiveStopWaitMs));
        }
        // A session that exists is torn down even when no frame has come yet (the
        // receive thread still connecting, or a rebuilt session not started yet):
        // left standing, its stream could still start after the DISCONNECT, and the
        // next CONNECT's rebuild would find its threads in the way.
        if (streaming || core::SessionBuilt(k)) {
            core::setEvent(k.h_Process_Notify_TerminateEvent);
            if (auto replied = k.h_Process_Reply_TerminateEvent.get())
                core::WaitUnlessCancelled(*replied, core::timing::scaledTimeOut(core::timing::kTearDownReplyWaitMs));
        }
    });
    k.dw_ReceiveStarted = 0;
    // Frames painted while the stream was being stopped put their rates over the text,
    // and the last of them may still wait in the queue: the line says DISCONNECT again
    // now and once more behind them.
    d.SetStatusText("DISCONNECT!!");
    QMetaObject::invokeMethod(
        &d, [&d] { d.SetStatusText("DISCONNECT!!"); }, Qt::QueuedConnection);
    d.clearSecondaryStatusTexts();
}

void connect(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    if (!controls::runOffUiThread([&k] { return core::StartReLoginThread(k); }))
        return;
    d.SetStatusText("CONNECT!!");
    d.mainButtonBar().SetButtonImage(kConnectMask, 0);
}

} // namespace

void OnLogin(CBrennixDlg& d)
{
    if (d.kernel().dw_ReceiveStarted.load() != 0)
        disconnect(d);
    else
        connect(d);
}

void registerConnectCommand(CBrennixDlg& d)
{
    d.commands().addCommand(kIdConnect, [&d](int) { OnLogin(d); });
    // After (tick count modulo 2000) ms the command runs twice.
    d.commands().addMessage(core::WM_RECONNECT, [&d](uint32_t, uintptr_t, intptr_t) {
        QTimer::singleShot(int(platform::tickCount() % 2000), &d, [&d] {
            OnLogin(d);
            OnLogin(d);
        });
    });
}

} // namespace viewer
