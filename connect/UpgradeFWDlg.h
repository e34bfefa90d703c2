#pragma once
// CUpgradeFWDlg: the modal dialog that sends new firmware to the device the
// connecting dialog has just logged in to. It finds what to send (a folder of files
// for the 467E family, one image of typed parts for the others), picks the upload
// method by model family and firmware version, runs it on a FirmwareUploader and
// shows its progress and end. The upload thread reaches the dialog only through
// posted messages.
//
// While an upload runs the dialog ends only through Cancel (also Escape and the
// window's close), which stops the thread before the dialog goes; Enter does nothing.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "connect/model/FirmwareUpload.h"
#include "platform/Messages.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace core {
struct AppKernel;
}

namespace connection {

class DialogUploadEvents;

// Messages of the upload threads (numbers relative to WM_USER); the first three are
// core::WM_UPGRADE_ENABLE, _DISABLE and _END. The other two carry what a thread asks
// of the dialog's widgets: the progress bar (wParam percent, lParam 1 shown / 0
// hidden) and a message box (wParam string id, lParam the upload's number; the
// thread waits for it to close, and the box of an upload stopped since is not shown).
inline constexpr uint32_t WM_UPGRADE_PROGRESS = platform::WM_USER + 44;
inline constexpr uint32_t WM_UPGRADE_MESSAGE = platform::WM_USER + 45;

// Control ids.
inline constexpr int IDC_UPGRADE_VERSION = 1385;
inline constexpr int IDC_UPGRADE_FIND = 1386;
inline constexpr int IDC_UPGRADE_PATH = 1387;
inline constexpr int IDC_UPGRADE_UPGRADE = 1388;
inline constexpr int IDC_UPGRADE_PROGRESS = 1389;
inline constexpr int IDC_UPGRADE_CANCEL = 1392;

class CUpgradeFWDlg : public QDialog {
public:
    // kernel: the connected device's identity and the upgrade paths of the settings.
    explicit CUpgradeFWDlg(core::AppKernel& kernel, QWidget* parent = nullptr);
    ~CUpgradeFWDlg() override;

    // The two exchanged texts.
    QString m_strPath;
    QString m_strVersion;

    // How the dialog shows a message box; tests replace it. Default: a modal box.
    std::function<void(const QString&)> showMessage;
    // Asks for an image file (image models) or a folder (467E family), starting at
    // `start`; empty when the operator cancelled. Tests replace it.
    std::function<QString(const QString& start)> chooseFile;
    std::function<QString(const QString& start)> chooseFolder;

    void OnFindButton();
    void OnUpgradeButton();
    void OnCancel();

    void DoDataExchange(bool toControls);

    UploadMethod method() const { return m_method; }
    bool isUploading() const;
    QPushButton* upgradeButton() const { return m_btnUpgrade; }
    QProgressBar* progressBar() const { return m_progress; }
    QLineEdit* pathEdit() const { return m_editPath; }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    core::AppKernel& m_kernel;
    bool OnInitDialog();
    void OnFwdlgUpgrade();
    void UpgradeFromFolder();
    void startUpload(FirmwareUploadJob job);
    FirmwareUploadJob baseJob(UploadMethod method) const;
    void message(uint32_t stringId);
    void stopUpload();

    platform::WindowHandle m_hWnd = 0;
    bool m_fInitDone = false;
    bool m_fFolderModel = false;
    UploadMethod m_method = UploadMethod::None;
    // The folder table of the product code (467E family).
    const FirmwareFileNames* m_pFileTable = nullptr;

    FirmwareUploader m_uploader;
    // The reports of the upload started last; none once the dialog stopped it.
    std::shared_ptr<DialogUploadEvents> m_events;
    intptr_t m_uploads = 0; // numbers the uploads

    QLabel* m_labelVersion = nullptr;
    QLineEdit* m_editPath = nullptr;
    QPushButton* m_btnFind = nullptr;
    QPushButton* m_btnUpgrade = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QComboBox* m_combo = nullptr;
};

// What the dialog reads of a folder: the rows of the table whose file could be read
// whole, in row order, each with its row number as type. total = the sum of their sizes.
struct LoadedFolder {
    FirmwareUploadJob job;
    int found = 0;
};
LoadedFolder LoadFirmwareFolder(const std::string& folder, const FirmwareFileNames& table);

// Reads an image file once and splits it into parts. result: 0 ok, 4047 the file
// cannot be opened, 4057 it cannot be read or its parts are malformed.
struct LoadedImage {
    uint32_t result = 0;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::vector<FirmwareImagePart> parts;
};
LoadedImage LoadFirmwareImage(const std::string& path);

} // namespace connection
