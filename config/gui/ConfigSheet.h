#pragma once
// The remote configuration sheet: the pages of the device's model family in a
// tree, the baseline taken when it opens, and EXIT, APPLY and REBOOT. Requests run
// off the user-interface thread; the sheet keeps painting meanwhile.

#include <QPushButton>

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "config/gui/ConfigPage.h"
#include "config/gui/TreePropSheet.h"
#include "config/model/Apply.h"
#include "config/model/MotionFrameSource.h"
#include "platform/Messages.h"

namespace core {
struct AppKernel;
}
namespace media {
class SystemConfig;
}

namespace config {

// Everything the sheet needs when it opens.
struct SheetSetup {
    DeviceIdentity device;
    std::string macAddress;
    SectionSet sections; // the sections read just before
    LocalSettings local; // the client's settings the pages edit
    bool linkedRecorder = false;
    float uiScale = 1.0f;

    // What the recorder, detection, alarm, account and online-user pages use.
    std::string loginName;                     // the client's own account (its level is kept)
    bool pal = false;                          // the video standard recorded at login is not NTSC
    bool multiChannel = false;                 // the device reports a multi-channel stream
    bool capability80 = false;                 // capability bit 0x80: alarm inputs N.O./N.C.
    bool alarmAutoSwitchVideo = false;         // "Alarm auto switch video" at opening
    MotionFrameSource* motionFrames = nullptr; // the painter's picture hand-over
    // A channel (from 1) onto the live view; blocks for its request (the sheet runs
    // it off the user-interface thread). 1 when shown; 0 when the device's channel
    // request got no answer; -1 when the device refused it.
    std::function<int(int channel)> showChannel;
    std::function<void()> resetAlarmState; // "Alarm Refresh"
    // A section read again while the sheet is open (ONLINE): into the shared record.
    std::function<void(const SectionSet& sections, int option)> storeSection;

    // What the alarm list, network backup and search list pages and the server log
    // use; without a kernel those three pages stay empty and the log is not offered.
    core::AppKernel* kernel = nullptr;
    media::SystemConfig* alarmDatabase = nullptr; // the one the alarm recorder appends through
    std::string programFolder;                    // ends with '/'
    std::function<void()> lowerMainWindow;        // under the playback program
};

// What APPLY leaves for the program once its requests ran.
struct ApplyResult {
    SectionSet sections; // the sections as the device holds them: what it took, not what it refused
    // The sections the program's copy takes from sections: those that differ from
    // the ones read at opening, and those a page wrote into the program's copy at
    // once (put back to what the device holds when it refused them).
    std::vector<int> changedSections;
    LocalSettings local;
    ApplyOutcome outcome;
    uint32_t deviceRowsChanged = 0;
    uint32_t peripheralChanged = 0;
};

class ConfigSheet : public TreePropSheet {
public:
    // End codes of the sheet.
    static constexpr int kExitCode = 0;
    static constexpr int kApplyCode = 3;

    ConfigSheet(const QString& caption, SheetSetup setup, QWidget* parent = nullptr);
    ~ConfigSheet() override;

    // APPLY's results, on the user-interface thread, before the sheet closes.
    std::function<void(const ApplyResult&)> onApplied;
    // The pause after the device took a changed IP section, run off the
    // user-interface thread: the scaled pause, which the program's quit ends.
    std::function<void(uint32_t ms)> addressChangePause;

    void exitSheet();
    void apply();
    void reboot();
    // WM_SYNC_TIME: SNTP is brought in line with the server time page's values
    // (sent when it changed) and, once the device took it, those values become the
    // page's baseline. A refusal is told; the section and the baseline then stay
    // as they were, so APPLY sends the values again. Nothing without that page.
    void syncTime();
    // Posts WM_SYNC_TIME to this sheet.
    void postSyncTime();
    // WM_SHOW_BACKUP_PAGE: the "Network Backup" page becomes the current page.
    void showBackupPage();

    // The address type the Network page shows (the DDNS page's AUTO depends on it).
    uint8_t addressType() const { return addressType_; }
    void setAddressType(uint8_t type) { addressType_ = type; }

    void disableSheetButtons() { setSheetButtonsEnabled(false); }
    void enableSheetButtons() { setSheetButtonsEnabled(true); }

    const std::vector<PageId>& pageIds() const { return pageIds_; }
    int indexOf(PageId id) const;
    // The page's model when its page was shown, else null.
    AnyPageModel* shownModel(PageId id) const;
    AnyPageModel* model(PageId id) const { return models_[size_t(id)].get(); }
    ConfigPage* page(PageId id) const;
    const SectionSet& sections() const { return sections_; }
    // A page's confirmed edit: write writes it into the sheet's section copy, and
    // the sections it names go into the program's shared copy at once.
    void writeSectionsAtOnce(const std::function<StoreResult(SectionSet&)>& write);
    const LocalSettings& localSettings() const { return local_; }
    LocalSettings& localSettings() { return local_; }
    const SheetSetup& setup() const { return setup_; }
    platform::WindowHandle handle() const { return handle_; }

    QPushButton* exitButton() const { return exit_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* rebootButton() const { return reboot_; }

    uint32_t m_fDeviceRowsChanged = 0;
    uint32_t m_fPeripheralChanged = 0;

protected:
    QWidget* createPage(int index) override;
    bool mayLeavePage(int index) override;
    void pageActivated(int index) override;
    void layoutBand() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setSheetButtonsEnabled(bool enabled);

    SheetSetup setup_;
    Family family_;
    SectionSet sections_;
    // The sections as the device holds them as far as the sheet knows: those read
    // at opening (as the baselines amended them) and what the device took since.
    // APPLY writes into a copy of these, not of sections_, which also holds what
    // pages wrote before sending.
    SectionSet deviceSections_;
    std::vector<int> writtenAtOnce_; // sections a page put into the program's copy before sending
    LocalSettings local_;
    std::vector<PageId> pageIds_;
    std::array<std::unique_ptr<AnyPageModel>, kPageCount> models_;
    uint8_t addressType_ = 0;
    QPushButton* exit_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* reboot_ = nullptr;
    platform::WindowHandle handle_ = 0;
};

} // namespace config
