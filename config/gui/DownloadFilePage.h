#pragma once
// The "Network Backup" page and its progress dialog.
//
//   auto* page = new config::gui::DownloadFilePage(context, kernel, config::sharedPlayerCoupling());
//
// The page asks for the disk list when first shown, takes a recording handed over
// by the search list (PendingBackupRequest) whenever it is shown, and on "Start"
// downloads into the next free "CHnn_nnnn.dvr" of the chosen folder.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "config/gui/ConfigPage.h"
#include "config/model/NetworkBackup.h"
#include "core/RequestResult.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace core {
struct AppKernel;
}

namespace config::gui {

class BackupProgressDialog : public QDialog, public BackupObserver {
public:
    static constexpr int kPlayResult = 255;
    // cancelRequest: sends "/CancelNB.cgi" where the device takes it and gives what
    // the device made of it (may be empty).
    BackupProgressDialog(PlayerCoupling& coupling, BackupJob job, std::function<core::RequestResult()> cancelRequest,
                         QWidget* parent = nullptr);
    ~BackupProgressDialog() override;

    QString statusText() const;
    void setSheetProgress(std::function<void(int, int)> progress) { sheetProgress_ = std::move(progress); }

    // Cancel, "Exit" and Escape. A cancel of a running download that the device did
    // not take is told in the dialog, which stays open; the next press closes it.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void backupStatus(int code, int percent) override;
    void sheetProgress(int command, int value) override;
    void backupFailed(const std::string& text) override;
    void onStatus(int code, int percent);

    PlayerCoupling& coupling_;
    std::function<core::RequestResult()> cancelRequest_;
    std::function<void(int, int)> sheetProgress_;
    std::unique_ptr<BackupSession> session_;
    QString failure_;         // shown for status 2 or 3 when the download told one
    bool ended_ = false;      // the download told how it ended
    bool cancelTold_ = false; // a cancel the device did not take was told
    QLabel* status_;
    QProgressBar* bar_;
    QPushButton* play_;
    QPushButton* cancel_;
};

class DownloadFilePage : public ConfigPage {
public:
    DownloadFilePage(const PageContext& context, core::AppKernel& kernel, PlayerCoupling& coupling,
                     QWidget* parent = nullptr);
    void applyLocal() override { applySettings(); }
    // A disk list the page could not read is told the first time the page is current.
    void activated() override;

    // Reads the disk list and fills the controls (the page's first showing runs it).
    void initialise();
    // The sheet's Apply: the chosen folder into "Network File Directory".
    void applySettings();
    // Lowers the main window under the player (set by the sheet; may stay empty).
    void setLowerMainWindow(std::function<void()> f) { lowerMainWindow_ = std::move(f); }
    void setSheetProgress(std::function<void(int, int)> f) { sheetProgress_ = std::move(f); }

    // The steps of "Start" (also for tests); returns what the progress dialog ended with.
    void start();
    QString fileName() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshFileName();
    void chooseFolder();
    void takePendingRequest();

    core::AppKernel& kernel_;
    NetworkBackupModel model_;
    PlayerCoupling& coupling_;
    std::function<void()> lowerMainWindow_;
    std::function<void(int, int)> sheetProgress_;
    std::string playedFile_;
    bool initialised_ = false;
    bool disksUnread_ = false;     // "/GetDvrHDD.cgi" failed and the operator was not told yet
    bool diskListMissing_ = false; // "/GetDvrHDD.cgi" failed: the page has no disk list

    QComboBox* disk_;
    QDateEdit* date_;
    QTimeEdit* time_;
    QSpinBox* size_;
    QSpinBox* channel_;
    QLineEdit* file_;
    QCheckBox* dynamic_;
};

} // namespace config::gui
