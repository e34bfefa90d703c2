#include "app/Startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include <atomic>
#include <cstdio>

#include "config/gui/ConfigSheetController.h"
#include "connect/LoginStartup.h"
#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/BrennixApp.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/SessionHooks.h"
#include "core/StringTable.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"
#include "media/LivePipeline.h"
#include "viewer/BrennixDlg.h"
#include "viewer/ViewerStartup.h"
#include "viewer/model/ControlProtocols.h"
#include "viewer/model/PanelState.h"
#include "viewer/model/Rs485Sender.h"

namespace startup {

namespace {

std::atomic<bool> g_quitRequested{false}; // set from the signal handler too
static_assert(std::atomic<bool>::is_always_lock_free);

// The viewer hooks while no main dialog exists: message boxes only. On the GUI
// thread (the start-up's own steps, such as the control-file load) the box waits
// for the operator, since the start-up may end right after it; from a worker it is
// queued and shown without waiting. Every text also goes to stderr, and without a
// screen (the offscreen platform) nobody could close a box, so none is shown.
class StartupViewerHooks final : public core::NullViewerHooks {
public:
    void showMessageBox(uint32_t stringId) override
    {
        showMessageText(std::string(core::LoadResourceString(stringId)));
    }
    void showMessageText(const std::string& text) override
    {
        std::fprintf(stderr, "corvexa: %s\n", text.c_str());
        // Once the program is asked to end, no box may hold up the shut-down.
        if (qApp == nullptr || QGuiApplication::platformName() == QLatin1String("offscreen") || quitRequested())
            return;
        const QString message = QString::fromStdString(text);
        if (QThread::currentThread() == qApp->thread()) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvexa"), message, QMessageBox::Ok);
            box.exec();
            return;
        }
        QMetaObject::invokeMethod(
            qApp,
            [message] {
                auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvexa"), message, QMessageBox::Ok);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
            },
            Qt::QueuedConnection);
    }
};

StartupViewerHooks g_startupHooks;

} // namespace

// The main dialog's SYSTEM CONFIG command opens and closes the configuration sheet;
// the sheet's changes come back to the window through these hooks.
void attachConfigSheet(viewer::CBrennixDlg& dialog)
{
    auto* sheet = new config::ConfigSheetController(dialog.kernel(), &dialog);
    sheet->setObjectName(QStringLiteral("ConfigSheetController"));
    // The command has just read the sections into the shared record.
    dialog.openOrCloseConfigSheet = [sheet] { sheet->openOrClose(false); };
    sheet->onDeviceModified = [&dialog] { dialog.ChangeItemPositionForDeviceModified(); };
    sheet->onPtzFallback = [&dialog] {
        if (CVtxButton* key = dialog.control(viewer::kIdPtzPower)) {
            char on[core::kSplitTextSize], off[core::kSplitTextSize];
            core::SplitResourceString(viewer::kIdPtzPower, on, off);
            key->setToolTip(QString::fromUtf8(on));
            key->SetCurrentImage(0);
        }
    };
    sheet->onDeviceTitleChanged = [&dialog] { dialog.update(); };

    // The motion-area editor's live picture: the painter offers each picture it shows
    // while the editor asks for one (the offer never waits).
    dialog.painter().motionFrameSink = [sheet](const uint8_t* picture, int width, int height) {
        config::MotionFrameHandOff& frames = sheet->motionFrames();
        if (frames.wanted())
            frames.offer(picture, uint16_t(width), uint16_t(height));
    };
    // "Alarm Refresh" clears the alarm inputs the frame headers reported.
    sheet->resetAlarmState = [] { media::LivePipeline::instance().parser().ResetAlarmMask(); };
    // The detection editor brings its channel (1-based) onto the live view: by the
    // panel's key of the channel when the stream is not multi-channel or shows every
    // channel, else through the channel bar.
    // The sheet runs this off the user-interface thread: it only reads the target
    // list and the channel bar's current channel, both safe from any thread. The
    // panel command reports its own failures; 0 when the channel request got no
    // answer, -1 when the device refused it.
    sheet->showChannel = [&dialog](int channel) -> int {
        core::AppKernel& k = dialog.kernel();
        if (!k.C_ControlD.IsCurrentMaster() || !core::IsModel467Family(k.str_ProductID.get()) || channel < 1)
            return 1;
        if (k.b_MultiChannel.load() == 0 || dialog.channelBar().currentChannel() == 0) {
            viewer::SendPanelCommand(k, false, channel - 1);
            return 1;
        }
        core::ReplyStatus status;
        if (dialog.channelBar().SetChannelOnDevice(uint8_t(channel), &status) != 0)
            return 1;
        return status.httpStatus != 0 ? -1 : 0;
    };
    sheet->videoStandard = [&dialog] { return dialog.kernel().b_VideoMode.load(); };
}

bool quitRequested() { return g_quitRequested.load(); }

void requestQuit() { g_quitRequested.store(true); }

void InstallStartup(core::CBrennixApp& theApp)
{
    // What the viewer registered when it installed itself first: its hooks take over
    // from the start-up's when the main dialog runs.
    core::ViewerHooks* viewerHooks = &core::viewerHooks();
    std::function<void(core::AppKernel&)> runViewer = theApp.runMainDialog;

    viewer::installControlFileHooks(core::sessionHooks());
    core::setViewerHooks(&g_startupHooks);

    theApp.screenDpi = [](uint16_t& dpiX, uint16_t& dpiY) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            dpiX = static_cast<uint16_t>(screen->logicalDotsPerInchX());
            dpiY = static_cast<uint16_t>(screen->logicalDotsPerInchY());
        }
    };
    theApp.runLoginDialog = [](core::AppKernel& kernel) {
        if (quitRequested())
            return 2;
        return connection::RunLoginDialog(kernel);
    };
    theApp.runMainDialog = [viewerHooks, runViewer](core::AppKernel& kernel) {
        if (quitRequested())
            return;
        if (runViewer) {
            core::setViewerHooks(viewerHooks);
            runViewer(kernel);
            return;
        }
        // No viewer in this build: end as the main dialog's Close would, so the
        // session ends in order and the login data are saved.
        const char* text = "Logged in; this build has no main viewer window, the program ends";
        core::TraceLogWrite(text);
        std::fprintf(stderr, "corvexa: %s\n", text);
        core::MainDialogCloseSteps(kernel);
    };
}

} // namespace startup
