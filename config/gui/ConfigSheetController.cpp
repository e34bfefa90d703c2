/*
 * Opens, places and closes the configuration sheet beside the main window, and writes what the
 * sheet applied into the shared kernel record. openOrClose reads the device's sections, gathers
 * everything the sheet needs into a SheetSetup and creates the sheet. Each applied result comes
 * back through store, which updates the record and the settings first and raises the owner's
 * callbacks afterwards. dw_SheetOpen decides whether the command opens or closes, while sheet_ may
 * still hold a sheet whose window is already closed.
 */
#include "config/gui/ConfigSheetController.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include "config/model/LoadConfig.h"
#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"
#include "media/Recording.h"

namespace config {

ConfigSheetController::ConfigSheetController(core::AppKernel& kernel, QWidget* mainWindow)
    : QObject(mainWindow), kernel_(kernel), mainWindow_(mainWindow)
{}

// Also takes the sheet's address out of the kernel record, so that no pointer to it stays there
// after the controller is gone.
ConfigSheetController::~ConfigSheetController() { closeSheet(); }

void ConfigSheetController::closeSheet()
{
    motionFrames_.cancel();
    // The delayed deletion gets its own QPointer by value and does not use this, so it may run
    // after the controller's destruction. Should the main window delete the sheet first, the
    // pointer turns null and the delete does nothing.
    QPointer<ConfigSheet> sheet = sheet_;
    sheet_.clear();
    kernel_.lp_ConfigSheet.store(nullptr);
    kernel_.dw_SheetOpen.exchange(0);
    // A request of the sheet or of one of its pages may be waiting further up this
    // thread's stack (the close came while it waited): the sheet goes once that wait
    // has returned, not under the request's feet.
    controls::afterOffUiWaits([sheet] { delete sheet.data(); });
}

// The checks run before anything is built: no running video or a failed read ends with a message
// and leaves no sheet behind.
void ConfigSheetController::openOrClose(bool readSections)
{
    if (kernel_.dw_SheetOpen.load() != 0) {
        closeSheet();
        return;
    }
    if (sheet_ != nullptr)
        closeSheet(); // the window of an earlier opening is already closed

    if (kernel_.dw_VideoRunning.load() == 0) {
        showConfigMessage(mainWindow_, core::IDS_CONNECT_FIRST);
        return;
    }
    // Taken once, so that reading, decoding and the later storeSection calls all use the same
    // product and firmware.
    const DeviceIdentity device{kernel_.str_ProductID.get(), kernel_.str_FWVersion.get()};
    // The lambda may capture device by reference because the call hands back the loader's result,
    // so this frame is still there while the loader runs.
    if (readSections
        && !controls::runOffUiThread([this, &device] { return loadDeviceConfig(device, kernel_.m_DeviceConfig); })) {
        showConfigMessage(mainWindow_, core::IDS_GET_CONFIG_FAILED);
        return;
    }

    SheetSetup setup;
    setup.device = device;
    setup.macAddress = kernel_.sz_MacAddress.get();
    // The sheet works on this decoded copy; the shared m_DeviceConfig changes only through
    // storeSection and store.
    setup.sections = SectionSet::fromDevice(kernel_.m_DeviceConfig, device);
    setup.local.recordPath = kernel_.m_Settings.m_strRecordPath.get();
    setup.local.snapshotPath = kernel_.m_Settings.m_strSnapshotPath.get();
    setup.local.alarmSoundPath = kernel_.m_Settings.m_strTriggerWavPath.get();
    // The record counts the turbo step from 1 and the sheet from 0: a stored 3 becomes index 2. A
    // stored 0 becomes -1, which store leaves unwritten.
    setup.local.turboStepIndex = int(kernel_.b_TurboStep.load()) - 1;
    setup.local.alarmTriggerRecord = kernel_.m_Settings.m_bAlarmTriggerRecord.load();
    setup.linkedRecorder = kernel_.C_ControlD.HasKrvDvrMaster();
    setup.uiScale = kernel_.f_UiScale.load();
    setup.loginName = kernel_.m_Settings.m_strUserName.get();
    setup.pal = videoStandard && videoStandard() != 0;
    setup.multiChannel = kernel_.b_MultiChannel.load() != 0;
    setup.capability80 =
        core::TestDeviceCapability(core::kCapabilityDnsMotion, kernel_.DeviceCapabilityMask.load()) != 0;
    setup.alarmAutoSwitchVideo = kernel_.m_Settings.m_bAlarmAutoSwitchVideo.load() != 0;
    setup.motionFrames = &motionFrames_;
    // The member is looked up at each call, so a callback assigned after the sheet opened is still
    // used. Without one the answer is 1, "shown", and the Detection page reports no error.
    setup.showChannel = [this](int channel) { return showChannel ? showChannel(channel) : 1; };
    setup.resetAlarmState = [this] {
        if (resetAlarmState)
            resetAlarmState();
    };
    // Writes one section at once, ahead of APPLY; the device identity is captured by value because
    // this call's local is gone by then.
    setup.storeSection = [this, device](const SectionSet& sections, int option) {
        sections.toDevice(kernel_.m_DeviceConfig, device, {option});
    };
    setup.kernel = &kernel_;
    if (media::KernelRecorders* recorders = media::kernelRecorders())
        setup.alarmDatabase = &recorders->m_AlarmDatabase;
    setup.programFolder = kernel_.m_Settings.m_strProgramFolder.get();
    // Copies the QPointer, not the bare address, so the null check also holds after the main
    // window was deleted.
    setup.lowerMainWindow = [window = mainWindow_] {
        if (window != nullptr)
            window->lower();
    };

    const auto caption = core::LoadResourceString(3027);
    sheet_ = new ConfigSheet(QString::fromUtf8(caption.data(), int(caption.size())), setup, mainWindow_);
    sheet_->setWindowFlag(Qt::Window, true);
    sheet_->setModal(false);
    sheet_->onApplied = [this](const ApplyResult& result) { store(result); };
    // Closing the dialog clears only the flag. If sheet_ is still set, the next openOrClose
    // disposes of that old sheet before it opens a new one.
    connect(sheet_, &QDialog::finished, this, [this] { kernel_.dw_SheetOpen.exchange(0); });
    kernel_.lp_ConfigSheet.store(sheet_.data());
    // Positioned before it is shown, so that it does not appear elsewhere first and then jump.
    place();
    sheet_->show();
    kernel_.dw_SheetOpen.exchange(1);
}

// Tries three layouts in turn: the sheet right of the main window, both windows centred as a pair,
// or the sheet alone centred. With a 1920 wide area starting at 0, a main window 1200 wide at 100
// and a sheet of 500, the sum is 1800, so the sheet goes to 1298. With the main window at 400 the
// sum is 2100, but the pair still fits: the main window moves to 110 and the sheet to 1308.
void ConfigSheetController::place()
{
    if (mainWindow_ == nullptr || sheet_ == nullptr)
        return;
    const QScreen* screen = mainWindow_->screen() ? mainWindow_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect a = screen->availableGeometry();
    const QRect m = mainWindow_->frameGeometry();
    const QSize s = sheet_->frameGeometry().size();
    // QRect::right() is left + width - 1, hence the + 1 to get the true edge.
    if (m.left() + m.width() + s.width() <= a.right() + 1) {
        sheet_->move(m.left() + m.width() - 2, m.top());
    } else if (m.width() + s.width() <= a.width()) {
        const int x = a.left() + (a.width() - m.width() - s.width()) / 2;
        const int y = a.top() + (a.height() - m.height()) / 2;
        mainWindow_->move(x, y);
        sheet_->move(x + m.width() - 2, y);
    } else {
        // The lower bound of 0 keeps the top of a sheet taller than the area on the screen: 900 in
        // 700 gives 0, not -100.
        sheet_->move(a.left() + (a.width() - s.width()) / 2, a.top() + std::max(0, (a.height() - s.height()) / 2));
    }
}

// The record and the settings are complete before the first callback, so a handler that reads them
// finds the new values.
void ConfigSheetController::store(const ApplyResult& result)
{
    const DeviceIdentity device{kernel_.str_ProductID.get(), kernel_.str_FWVersion.get()};
    // Only what the sheet wrote: other sections may have changed in the shared copy
    // since the sheet opened.
    result.sections.toDevice(kernel_.m_DeviceConfig, device, result.changedSections);

    auto& settings = kernel_.m_Settings;
    settings.m_strRecordPath.set(result.local.recordPath);
    settings.m_strSnapshotPath.set(result.local.snapshotPath);
    settings.m_strTriggerWavPath.set(result.local.alarmSoundPath);
    settings.m_bAlarmTriggerRecord.store(result.local.alarmTriggerRecord);
    // The optional fields below are written only when they hold a value; an empty one leaves the
    // setting as it was.
    const LocalSettings& local = result.local;
    if (local.alarmAutoSwitchVideo)
        settings.m_bAlarmAutoSwitchVideo.store(*local.alarmAutoSwitchVideo);
    if (local.dynamicDownloadOption)
        settings.m_dwDynamicDownloadOption.store(*local.dynamicDownloadOption);
    if (local.searchListHdd)
        settings.m_wSearchListHDD.store(*local.searchListHdd);
    if (local.searchListType)
        settings.m_bSearchListType.store(*local.searchListType);
    if (local.searchListMaxNumber)
        settings.m_wSearchListMaxNumber.store(*local.searchListMaxNumber);
    // The client's own account was edited: its next logins use the new name and password.
    if (local.loginName)
        settings.m_strUserName.set(*local.loginName);
    if (local.loginPassword)
        settings.m_strPassword.set(*local.loginPassword);
    // Reverse of the shift made at opening: index 2 is stored as 3, and -1 keeps the recorded
    // step.
    if (result.local.turboStepIndex >= 0)
        kernel_.b_TurboStep.store(uint8_t(result.local.turboStepIndex + 1));
    // One folder level each; a failure (an existing folder included) is ignored.
    for (const std::string& folder : {result.local.recordPath, result.local.snapshotPath})
        if (!folder.empty())
            QDir().mkdir(QString::fromStdString(folder));

    if (result.outcome.newDeviceTitle) {
        kernel_.str_DeviceName.set(*result.outcome.newDeviceTitle);
        if (onDeviceTitleChanged)
            onDeviceTitleChanged();
    }
    if (result.peripheralChanged)
        rebuildTargetsFromPeri(kernel_.C_ControlD, result.sections.span(core::kSysCfgPERI),
                               settings.m_bSelectedChannel.load());
    if (result.deviceRowsChanged) {
        const bool multiChannel = familyOf(device.productId) == Family::A && kernel_.b_MultiChannel.load() != 0;
        // The rebuild is the left operand and so runs whether or not onPtzFallback is set; only
        // the notification depends on both.
        if (rebuildTargetsFromRs485(kernel_.C_ControlD, result.sections.span(core::kSysCfgRS485), multiChannel)
            && onPtzFallback)
            onPtzFallback();
    }
    // Comes after both rebuilds, so the handler sees the final target list, and is raised once
    // even when both kinds of rows changed.
    if ((result.peripheralChanged || result.deviceRowsChanged) && onDeviceModified)
        onDeviceModified();
}

} // namespace config
