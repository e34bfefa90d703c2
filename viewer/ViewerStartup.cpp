#include "viewer/ViewerStartup.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>

#include <cstring>

#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/BrennixApp.h"
#include "media/LivePipeline.h"
#include "viewer/BrennixDlg.h"
#include "viewer/MainCommands.h"
#include "viewer/model/LayoutTable.h"

namespace viewer {

ViewerHooksQt& ViewerHooksQt::instance()
{
    static ViewerHooksQt* hooks = new ViewerHooksQt; // never destroyed: threads may still hold it
    return *hooks;
}

void ViewerHooksQt::attach(CBrennixDlg* dialog)
{
    std::lock_guard lock(mutex_);
    dialog_ = dialog;
}

void ViewerHooksQt::detach(CBrennixDlg* dialog)
{
    std::unique_lock lock(mutex_);
    if (dialog_ == dialog)
        dialog_ = nullptr;
    // A paint that read the dialog before it was detached still runs: the window
    // stays until it has ended.
    idle_.wait(lock, [this] { return painting_ == 0; });
}

template <class F>
void ViewerHooksQt::queue(F&& f)
{
    std::lock_guard lock(mutex_);
    if (CBrennixDlg* d = dialog_)
        QMetaObject::invokeMethod(
            d, [d, f = std::forward<F>(f)] { f(*d); }, Qt::QueuedConnection);
}

void ViewerHooksQt::setStatusText(const std::string& text)
{
    queue([text](CBrennixDlg& d) { d.SetStatusText(text); });
}

void ViewerHooksQt::clearSecondaryStatusTexts()
{
    queue([](CBrennixDlg& d) { d.clearSecondaryStatusTexts(); });
}

void ViewerHooksQt::clearRateText()
{
    queue([](CBrennixDlg& d) { d.update(); });
}

void ViewerHooksQt::paintVideoFrame(core::AppKernel& k)
{
    // The painter runs here, on the kernel-message thread; what it hands over is
    // queued. The lock is held only to read the dialog and count the paint, so the
    // decode thread's channel update never waits for a paint; detach waits for the
    // count to drop before the window may go.
    CBrennixDlg* dialog = nullptr;
    {
        std::lock_guard lock(mutex_);
        dialog = dialog_;
        if (dialog)
            ++painting_;
    }
    if (!dialog) {
        core::setEvent(k.h_FinishShowImageJobEvent);
        return;
    }
    dialog->painter().PaintVideoFrame();
    {
        std::lock_guard lock(mutex_);
        --painting_;
    }
    idle_.notify_all();
}

void ViewerHooksQt::setMainButtonImage(uint32_t commandMask, int image)
{
    queue([commandMask, image](CBrennixDlg& d) { d.mainButtonBar().SetButtonImage(commandMask, image); });
}

void ViewerHooksQt::setControlImage(int controlId, int image)
{
    queue([controlId, image](CBrennixDlg& d) {
        if (CVtxButton* b = d.control(controlId))
            b->SetCurrentImage(image);
    });
}

void ViewerHooksQt::changeItemPositionForDeviceModified()
{
    queue([](CBrennixDlg& d) { d.ChangeItemPositionForDeviceModified(); });
}

void ViewerHooksQt::layoutControls()
{
    queue([](CBrennixDlg& d) { d.LayoutControls(); });
}

void ViewerHooksQt::repaintMainWindow(bool)
{
    queue([](CBrennixDlg& d) { d.update(); });
}

void ViewerHooksQt::reloadPanelLayout(core::PanelLayout layout)
{
    int slot = 0;
    switch (layout) {
    case core::PanelLayout::NtscVga: slot = 0; break;
    case core::PanelLayout::NtscQvga: slot = 1; break;
    case core::PanelLayout::PalVga: slot = 2; break;
    case core::PanelLayout::PalQvga: slot = 3; break;
    }
    queue([slot](CBrennixDlg& d) { d.ReloadPanelLayout(slot); });
}

void ViewerHooksQt::updateChannelButtons(uint8_t currentChannel)
{
    queue([currentChannel](CBrennixDlg& d) {
        d.channelBar().showChannelImages(currentChannel);
        d.ChangeItemPositionForDeviceModified();
    });
}

void ViewerHooksQt::placeChannelButtons()
{
    queue([](CBrennixDlg& d) { d.channelBar().PlaceButtons(); });
}

void ViewerHooksQt::closeMainWindow()
{
    queue([](CBrennixDlg& d) { d.DestroyWindow(); });
}

void ViewerHooksQt::showMessageBox(uint32_t stringId)
{
    queue([stringId](CBrennixDlg& d) { d.showMessageId(stringId); });
}

void ViewerHooksQt::showMessageText(const std::string& text)
{
    queue([text](CBrennixDlg& d) { d.showMessageText(QString::fromStdString(text)); });
}

void ViewerHooksQt::manualRecordingEnded()
{
    queue([](CBrennixDlg& d) { ShowRecordState(d); });
}

void ViewerHooksQt::setCurrentChannel(uint8_t view)
{
    std::lock_guard lock(mutex_);
    if (dialog_)
        dialog_->channelBar().SetCurrentChannel(view);
}

bool ViewerHooksQt::setChannelOnDevice(core::AppKernel& k, uint8_t channel)
{
    // The request blocks: it runs on the pipeline's channel worker, with the dialog
    // held only long enough to read what the request needs.
    {
        std::lock_guard lock(mutex_);
        if (!dialog_ || !dialog_->channelBar().enabled() || dialog_->channelBar().currentChannel() == channel)
            return true;
    }
    // The dialog is not touched while the request runs.
    return SendSetChannelRequest(k, channel) != 0;
}

namespace {

PainterSources pipelineSources()
{
    PainterSources s;
    s.alarmMask = [] { return media::LivePipeline::instance().parser().m_wAlarmData.load(); };
    s.titleText = [] {
        const media::RTPH_Struct record = media::LivePipeline::instance().parser().lastRecord();
        const auto& title = record.szTitle;
        const char* text = reinterpret_cast<const char*>(title);
        return std::string(text, strnlen(text, sizeof title));
    };
    return s;
}

} // namespace

void RunMainDialog(core::AppKernel& kernel, const MainDialogExtension& extend) { RunMainDialog(kernel, extend, {}); }

void RunMainDialog(core::AppKernel& kernel, const MainDialogExtension& extend,
                   const std::function<void(CBrennixDlg&)>& whileShown)
{
    CBrennixDlg dialog(kernel, pipelineSources());
    dialog.startPacingTimer = [](const std::string& product) {
        media::LivePipeline::instance().pacingTimer().Start(product);
    };
    dialog.lastFrameChannel = [] {
        return int(media::LivePipeline::instance().parser().lastRecord().byChannel & 0x0F);
    };
    kernel.C_ControlD.setToolTipSetter([&dialog](int controlId, const std::string& text) {
        QMetaObject::invokeMethod(
            &dialog,
            [&dialog, controlId, tip = QString::fromStdString(text)] {
                if (CVtxButton* b = dialog.control(controlId))
                    b->setToolTip(tip);
            },
            Qt::QueuedConnection);
    });
    if (extend)
        extend(dialog);
    ViewerHooksQt& hooks = ViewerHooksQt::instance();
    hooks.attach(&dialog);

    QEventLoop loop;
    bool finished = false;
    dialog.onFinished = [&] {
        finished = true;
        loop.quit();
    };
    dialog.OnInitDialog();
    if (!finished) {
        dialog.show();
        if (whileShown)
            whileShown(dialog);
        if (!finished)
            loop.exec();
    }
    // The threads that reach the window are stopped by its shut-down (or, after an
    // early stop, by the application's): from here on the hooks do nothing.
    hooks.detach(&dialog);
    kernel.C_ControlD.setToolTipSetter({});
}

void InstallViewer(core::CBrennixApp& app, MainDialogExtension extend)
{
    ViewerHooksQt& hooks = ViewerHooksQt::instance();
    core::setViewerHooks(&hooks);
    app.runMainDialog = [extend = std::move(extend)](core::AppKernel& k) { RunMainDialog(k, extend); };
    // The live pipeline's threads are what the window shows: register them with the
    // core's session hooks (the core starts and stops them).
    media::LivePipeline::instance().install();
    media::PipelineServices& services = media::LivePipeline::instance().services();
    services.setCurrentChannel = [](uint8_t view) { ViewerHooksQt::instance().setCurrentChannel(view); };
    services.setChannelOnDevice = [](core::AppKernel& k, uint8_t channel) {
        return ViewerHooksQt::instance().setChannelOnDevice(k, channel);
    };
}

} // namespace viewer
