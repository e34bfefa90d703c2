#pragma once
// LoginDialog: the program's first window. A caption-less, round-cornered 304 x 341
// window painted from the bitmaps under "BMP\LOGIN\" with the program version in
// digit bitmaps, seven skinned command buttons, four label icons, the four edits
// (user name, password, server, port), a progress runner while a login runs and the
// failure text of the last login.
//
// A login runs on LoginThread (one "/Login.cgi" request) while AnimateThread drives
// the runner; both reach the dialog only through posted messages
// (WM_LOGIN_FAILED, WM_LOGIN_PROGRESS, WM_LOGIN_SUCCESS) and stop on m_hStopEvent.
// The dialog ends with 1 after a successful login (w_LoginResult is then 30 and the
// session data are in AppKernel), with 2 on Cancel, Escape or a close of the window.

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "connect/FirmwareEntry.h"
#include "controls/FramelessDrag.h"
#include "core/DeviceRequest.h"
#include "platform/Messages.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

class CVtxButton;
class QLineEdit;

namespace core {
struct AppKernel;
}

namespace connection {

// The dialog's own messages (numbers relative to WM_USER).
inline constexpr uint32_t WM_LOGIN_FAILED = platform::WM_USER + 15;
inline constexpr uint32_t WM_LOGIN_PROGRESS = platform::WM_USER + 16;
inline constexpr uint32_t WM_LOGIN_ENTER = platform::WM_USER + 33;
inline constexpr uint32_t WM_LOGIN_SUCCESS = platform::WM_USER + 34;

// WM_LOGIN_FAILED codes.
inline constexpr int kLoginFailedCode = 1;       // no usable reply
inline constexpr int kLoginTooManyUsersCode = 2; // HTTP status 202
inline constexpr int kLoginUnsupportedCode = 3;  // product code not accepted
inline constexpr int kLoginRefusedCode = 4;      // name or password cannot be sent

// The failure text shown for a WM_LOGIN_FAILED code (empty for an unknown code).
QString LoginFailText(int code);

// Control ids.
inline constexpr int IDC_LOGIN_ADDRESS = 8440;
inline constexpr int IDC_LOGIN_SEARCH = 8441;
inline constexpr int IDC_LOGIN_PLAYER = 8442;
inline constexpr int IDC_LOGIN_COPY = 8443;
inline constexpr int IDC_LOGIN_CONNECT = 8444;
inline constexpr int IDC_LOGIN_CANCEL = 8445;
inline constexpr int IDC_LOGIN_UPGRADE = 8527;

// Results of exec().
inline constexpr int kLoginDialogOk = 1;
inline constexpr int kLoginDialogCancel = 2;

class LoginDialog : public QDialog {
public:
    static constexpr int kWidth = 304;
    static constexpr int kHeight = 341;

    // kernel: the record the login fills (settings, login result) and the dialog's
    // commands read.
    explicit LoginDialog(core::AppKernel& kernel, QWidget* parent = nullptr);
    ~LoginDialog() override;

    // The texts exchanged with the edits (DoDataExchange). Set before exec().
    QString m_strServer;
    QString m_strUserName;
    QString m_strPassword;
    QString m_strPort;
    QString m_strBitRate;

    // How the dialog shows a message box; tests replace it. Default: a modal box.
    std::function<void(const QString&)> showMessage;
    // How the firmware command runs its connecting and upgrade dialogs.
    FirmwareEntryHooks firmwareEntry;

    core::AppKernel& kernel() const { return m_kernel; }

    // Command handlers (also reachable through the buttons).
    void OnConnectButton();
    void OnCancelButton();
    void OnAddressButton();
    void OnSearchButton();
    void OnPlayerButton();
    void OnCopyProgramButton();
    void OnUpgradeFirmwareButton();

    // State, for the painter and for tests.
    bool isConnecting() const { return m_fConnecting.load() != 0; }
    bool hasLoginFailed() const { return m_fLoginFailed; }
    const QString& failText() const { return m_strFailText; }
    uint8_t animStep() const { return m_byAnimStep; }
    // false when a skin or digit bitmap was missing: the window then opens as far as
    // it was built (no command buttons, label icons or tool tips). Every missing file
    // is traced; the skin's notice tells the operator (controls/SkinImage.h).
    bool isSkinComplete() const { return m_fSkinComplete; }
    CVtxButton* button(int controlId) const;
    QLineEdit* edit(int controlId) const;

    // Moves the texts into the edits (toEdits) or the edits into the texts.
    void DoDataExchange(bool toEdits);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    struct SkinImage {
        QImage image;
        bool loaded() const { return !image.isNull(); }
    };

    bool OnInitDialog();
    void OnLoginFailed(int code);
    void OnLoginProgress();
    void OnLoginSuccess();
    void StopThreads();
    QRect progressBarRect() const;
    void message(const QString& text);

    // Thread bodies; they take copies of what they need at their start.
    struct LoginJob {
        std::string server, user, password, port;
    };
    static void LoginThread(core::AppKernel& app, platform::WindowHandle dialog, LoginJob job,
                            platform::Event& stopEvent, std::atomic<uint32_t>& connecting);
    static void AnimateThread(platform::WindowHandle dialog, platform::Event& stopEvent);

    core::AppKernel& m_kernel;
    platform::WindowHandle m_hWnd = 0;
    std::array<SkinImage, 11> m_aSkinBitmaps;
    std::array<SkinImage, 11> m_aDigitBitmaps;
    struct Rect16 {
        uint16_t left, top, right, bottom;
    };
    std::array<Rect16, 7> m_aSkinRects;

    platform::Thread m_hLoginThread;
    platform::Thread m_hAnimateThread;
    std::unique_ptr<platform::Event> m_hStopEvent;
    // Ends a login request in flight at once when the dialog stops the login thread.
    std::shared_ptr<core::RequestCancel> m_loginCancel;

    bool m_fLoginFailed = false;
    QString m_strFailText;
    std::atomic<uint32_t> m_fConnecting{0};
    uint8_t m_byAnimStep = 0;
    bool m_fSkinComplete = false;
    bool m_fInitDone = false;

    std::array<CVtxButton*, 7> m_aButtons{};
    std::array<CVtxButton*, 4> m_aLabelIcons{};
    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QLineEdit* m_editServer = nullptr;
    QLineEdit* m_editPort = nullptr;
    QLineEdit* m_editBitRate = nullptr;

    // A press on the free area drags the frameless window.
    controls::FramelessDrag m_drag{*this};
};

} // namespace connection
