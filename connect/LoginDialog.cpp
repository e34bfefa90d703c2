#include "connect/LoginDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include <cstdlib>

#include "connect/FirmwareEntry.h"
#include "connect/StringText.h"
#include "controls/SkinImage.h"
#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"

namespace connection {

namespace {

// Wait of the stop rule for both login threads, in ms.
constexpr uint32_t kThreadStopWaitMs = 30;
// Period of the progress runner, in ms.
constexpr uint32_t kAnimatePeriodMs = 350;
// The runner's last position; the next step starts over at 0.
constexpr uint8_t kLastAnimStep = 17;
// Where the progress bar and the failure text stand.
constexpr int kBarLeft = 74;
constexpr int kBarTop = 245;
// Corner ellipse of the window outline (width and height).
constexpr int kCornerEllipse = 15;
// Version digits: first glyph's place and the glyph box.
constexpr int kVersionLeft = 182;
constexpr int kVersionTop = 13;
constexpr int kGlyphWidth = 10;
constexpr int kGlyphHeight = 20;
// The painter copies the version into a 10-byte buffer: at most 9 glyphs.
constexpr int kVersionMaxGlyphs = 9;

const QColor kBarColour(157, 216, 244);
const QColor kFailTextColour(0, 20, 255);

constexpr std::array<const char*, 11> kSkinFiles = {
    "BMP\\LOGIN\\spacer.bmp",       "BMP\\LOGIN\\left_top.bmp",    "BMP\\LOGIN\\right_top.bmp",
    "BMP\\LOGIN\\top_middle1.bmp",  "BMP\\LOGIN\\top_middle2.bmp", "BMP\\LOGIN\\left_middle.bmp",
    "BMP\\LOGIN\\right_middle.bmp", "BMP\\LOGIN\\left_down.bmp",   "BMP\\LOGIN\\right_down.bmp",
    "BMP\\LOGIN\\down_middle.bmp",  "BMP\\LOGIN\\running.bmp",
};
constexpr int kSpacer = 0, kLeftTop = 1, kRightTop = 2, kTopMiddle1 = 3, kTopMiddle2 = 4, kLeftMiddle = 5,
              kRightMiddle = 6, kLeftDown = 7, kRightDown = 8, kDownMiddle = 9, kRunning = 10;

constexpr std::array<const char*, 11> kDigitFiles = {
    "BMP\\LOGIN\\login_0.bmp", "BMP\\LOGIN\\login_1.bmp", "BMP\\LOGIN\\login_2.bmp",     "BMP\\LOGIN\\login_3.bmp",
    "BMP\\LOGIN\\login_4.bmp", "BMP\\LOGIN\\login_5.bmp", "BMP\\LOGIN\\login_6.bmp",     "BMP\\LOGIN\\login_7.bmp",
    "BMP\\LOGIN\\login_8.bmp", "BMP\\LOGIN\\login_9.bmp", "BMP\\LOGIN\\login_point.bmp",
};
constexpr int kDigitPoint = 10;

struct LoginButtonRow {
    int left, top, right, bottom;
    int id;
    int toolTipId;
    const char* normal;
    const char* over;
    const char* down;
    const char* disabled; // not loaded
    int kind;             // 0: normal/over/down as flat/focus/selected, VBS_PUSH_HOVER
};

constexpr std::array<LoginButtonRow, 7> LoginButtonTable = {{
    {30, 50, 64, 84, IDC_LOGIN_ADDRESS, IDC_LOGIN_ADDRESS, "BMP\\LOGIN\\address.bmp", "BMP\\LOGIN\\address_over.bmp",
     "BMP\\LOGIN\\address_down.bmp", "BMP\\LOGIN\\address.bmp", 0},
    {80, 50, 114, 84, IDC_LOGIN_SEARCH, IDC_LOGIN_SEARCH, "BMP\\LOGIN\\search.bmp", "BMP\\LOGIN\\search_over.bmp",
     "BMP\\LOGIN\\search_down.bmp", "BMP\\LOGIN\\search.bmp", 0},
    {130, 50, 164, 84, IDC_LOGIN_PLAYER, IDC_LOGIN_PLAYER, "BMP\\LOGIN\\player.bmp", "BMP\\LOGIN\\player_over.bmp",
     "BMP\\LOGIN\\player_down.bmp", "BMP\\LOGIN\\player.bmp", 0},
    {230, 50, 264, 84, IDC_LOGIN_UPGRADE, IDC_LOGIN_UPGRADE, "BMP\\LOGIN\\download.BMP",
     "BMP\\LOGIN\\download_over.bmp", "BMP\\LOGIN\\download_down.bmp", "BMP\\LOGIN\\download.bmp", 0},
    {180, 50, 214, 84, IDC_LOGIN_COPY, IDC_LOGIN_COPY, "BMP\\LOGIN\\copy.bmp", "BMP\\LOGIN\\copy_over.bmp",
     "BMP\\LOGIN\\copy_down.bmp", "BMP\\LOGIN\\copy.bmp", 0},
    {50, 275, 82, 307, IDC_LOGIN_CONNECT, IDC_LOGIN_CONNECT, "BMP\\LOGIN\\enter.bmp", "BMP\\LOGIN\\enter_over.bmp",
     "BMP\\LOGIN\\enter_down.bmp", "BMP\\LOGIN\\enter.bmp", 0},
    {215, 275, 247, 307, IDC_LOGIN_CANCEL, IDC_LOGIN_CANCEL, "BMP\\LOGIN\\cancel.bmp", "BMP\\LOGIN\\cancel_over.bmp",
     "BMP\\LOGIN\\cancel_down.bmp", "BMP\\LOGIN\\cancel.bmp", 0},
}};

// The skin writes "Connect" right of its icon and "Cancel" left of its icon (the words
// stand at x 89-135 and 170-207). A click on a word does what its icon does; the
// gap between the words stays free for a drag.
struct LoginWordRow {
    int left, top, right, bottom;
    int id; // the button whose command the word gives
};

constexpr std::array<LoginWordRow, 2> LoginWordTable = {{
    {82, 275, 142, 307, IDC_LOGIN_CONNECT},
    {164, 275, 215, 307, IDC_LOGIN_CANCEL},
}};

// A transparent area over a word of the skin: a click on it clicks its button, with
// the button's tool tip. It takes no focus, so the keyboard goes on as before.
class WordClickArea : public QAbstractButton {
public:
    WordClickArea(QAbstractButton& target, QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setToolTip(target.toolTip());
        QObject::connect(this, &QAbstractButton::clicked, &target, &QAbstractButton::click);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

struct LoginLabelRow {
    uint16_t left, top, right, bottom;
    uint16_t id;
    uint16_t toolTipId;
    const char* image;
    int index;
};

constexpr std::array<LoginLabelRow, 4> LoginLabelTable = {{
    {30, 100, 58, 128, 8528, 8528, "BMP\\LOGIN\\name.BMP", 0},
    {30, 136, 58, 164, 8529, 8529, "BMP\\LOGIN\\password.BMP", 1},
    {30, 172, 58, 200, 8530, 8530, "BMP\\LOGIN\\ip.BMP", 2},
    {30, 208, 58, 236, 8531, 8531, "BMP\\LOGIN\\port.BMP", 3},
}};

// Edit ids of the dialog template.
constexpr int IDC_EDIT_USER = 1040;
constexpr int IDC_EDIT_SERVER = 1042;
constexpr int IDC_EDIT_PASSWORD = 1043;
constexpr int IDC_EDIT_PORT = 1044;
constexpr int IDC_EDIT_BITRATE = 1376;

// The window outline: a rectangle with round corners (CreateRoundRectRgn with a
// 15 x 15 corner ellipse).
QPainterPath outlinePath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, LoginDialog::kWidth, LoginDialog::kHeight), kCornerEllipse / 2.0,
                        kCornerEllipse / 2.0);
    return path;
}

// Arial where installed, else its metric twin.
QFont dialogFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

bool holdsUnsendableCharacter(const QString& text)
{
    for (QChar c : text)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return true;
    return false;
}

} // namespace

QString LoginFailText(int code)
{
    switch (code) {
    case kLoginFailedCode: return QStringLiteral("Login procedure failed");
    case kLoginTooManyUsersCode: return QStringLiteral("Too many user");
    case kLoginUnsupportedCode: return QStringLiteral("No support this device");
    case kLoginRefusedCode: return QStringLiteral("Line break in name or password");
    default: return {};
    }
}

LoginDialog::LoginDialog(core::AppKernel& kernel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_kernel(kernel), m_aSkinRects{{{0, 0, 304, 341},
                                                                                             {0, 0, 21, 34},
                                                                                             {278, 0, 304, 34},
                                                                                             {0, 319, 25, 341},
                                                                                             {280, 319, 304, 341},
                                                                                             {21, 0, 278, 12},
                                                                                             {21, 12, 278, 34}}},
      m_hStopEvent(std::make_unique<platform::Event>(platform::EventReset::Auto, false))
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Corvexa"));
    setFixedSize(kWidth, kHeight);
    // The corners outside the outline stay transparent where the window system
    // composes; elsewhere the mask cuts them off.
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(dialogFont(13));
    m_hWnd = platform::registerWindow(this);

    showMessage = [this](const QString& text) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvexa"), text, QMessageBox::Ok, this);
        box.exec();
    };

    auto makeEdit = [this](int id, const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setProperty("controlId", id);
        edit->setFont(dialogFont(14));
        edit->setFrame(false);
        edit->setStyleSheet(QStringLiteral(
            "QLineEdit { background: #ffffff; color: #10243e; border: 1px solid #7f9db9; border-radius: 3px;"
            " padding: 0 6px; selection-background-color: #3d7ad6; }"
            "QLineEdit:focus { border: 1px solid #2f6fcf; }"));
        return edit;
    };
    // Tab order as the template lists them: user name, password, server, port.
    m_editUser = makeEdit(IDC_EDIT_USER, "user");
    m_editPassword = makeEdit(IDC_EDIT_PASSWORD, "password");
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_editServer = makeEdit(IDC_EDIT_SERVER, "server");
    m_editPort = makeEdit(IDC_EDIT_PORT, "port");
    m_editBitRate = makeEdit(IDC_EDIT_BITRATE, "bitrate");
    m_editBitRate->setEnabled(false);
    m_editBitRate->hide();
    // Template places, used until the set-up moves the edits.
    m_editUser->setGeometry(93, 100, 180, 28);
    m_editPassword->setGeometry(93, 136, 180, 28);
    m_editServer->setGeometry(93, 172, 180, 28);
    m_editPort->setGeometry(93, 208, 100, 28);

    // Enter anywhere in the dialog starts a login, whichever control has the focus.
    qApp->installEventFilter(this);
}

LoginDialog::~LoginDialog()
{
    qApp->removeEventFilter(this);
    StopThreads();
    platform::unregisterWindow(m_hWnd);
}

void LoginDialog::showEvent(QShowEvent* e)
{
    if (!m_fInitDone) {
        m_fInitDone = true;
        m_fSkinComplete = OnInitDialog();
        DoDataExchange(true);
        m_editPassword->setFocus();
        if (m_strUserName.isEmpty())
            m_editUser->setFocus();
    }
    QDialog::showEvent(e);
}

bool LoginDialog::OnInitDialog()
{
    // The window at the screen's top-left corner with its round outline.
    move(0, 0);
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) // it has no window shapes
        setMask(QRegion(outlinePath().toFillPolygon().toPolygon()));

    // Every bitmap is tried, so that the trace names each file the skin lacks (the
    // operator is told once, of the first); a window whose background or digits are
    // incomplete opens without its buttons and icons, whose files are tried for the
    // trace alone.
    bool complete = true;
    for (size_t i = 0; i < kSkinFiles.size(); ++i) {
        m_aSkinBitmaps[i].image = controls::loadSkinImage(kSkinFiles[i]);
        complete = m_aSkinBitmaps[i].loaded() && complete;
    }
    for (size_t i = 0; i < kDigitFiles.size(); ++i) {
        m_aDigitBitmaps[i].image = controls::loadSkinImage(kDigitFiles[i]);
        complete = m_aDigitBitmaps[i].loaded() && complete;
    }
    if (!complete) {
        for (const LoginButtonRow& row : LoginButtonTable)
            for (const char* file : {row.normal, row.over, row.down})
                controls::loadSkinImage(file);
        for (const LoginLabelRow& row : LoginLabelTable)
            controls::loadSkinImage(row.image);
        return false;
    }

    setToolTip(QStringLiteral("LOGIN"));
    for (size_t i = 0; i < LoginButtonTable.size(); ++i) {
        const LoginButtonRow& row = LoginButtonTable[i];
        auto* b = new CVtxButton(this);
        b->setObjectName(QStringLiteral("button%1").arg(row.id));
        b->setProperty("controlId", row.id);
        b->setGeometry(row.left, row.top, row.right - row.left, row.bottom - row.top);
        b->setFocusPolicy(Qt::TabFocus);
        b->setToolTip(stringText(static_cast<uint32_t>(row.toolTipId)));
        b->show();
        m_aButtons[i] = b;
    }
    for (size_t i = 0; i < LoginLabelTable.size(); ++i) {
        const LoginLabelRow& row = LoginLabelTable[i];
        auto* label = new CVtxButton(this);
        label->setObjectName(QStringLiteral("label%1").arg(row.id));
        label->setProperty("controlId", static_cast<int>(row.id));
        label->setGeometry(row.left, row.top, row.right - row.left, row.bottom - row.top);
        label->setFocusPolicy(Qt::NoFocus);
        label->setToolTip(stringText(row.toolTipId));
        label->LoadButtonBitmap(row.image, VBS_SINGLE);
        label->show();
        m_aLabelIcons[i] = label;
    }
    for (size_t i = 0; i < LoginButtonTable.size(); ++i) {
        const LoginButtonRow& row = LoginButtonTable[i];
        m_aButtons[i]->LoadButtonBitmap(row.normal, row.over, row.down, VBS_PUSH_HOVER);
    }
    using Handler = void (LoginDialog::*)();
    const std::array<std::pair<int, Handler>, 7> handlers = {{
        {IDC_LOGIN_ADDRESS, &LoginDialog::OnAddressButton},
        {IDC_LOGIN_SEARCH, &LoginDialog::OnSearchButton},
        {IDC_LOGIN_PLAYER, &LoginDialog::OnPlayerButton},
        {IDC_LOGIN_COPY, &LoginDialog::OnCopyProgramButton},
        {IDC_LOGIN_CONNECT, &LoginDialog::OnConnectButton},
        {IDC_LOGIN_CANCEL, &LoginDialog::OnCancelButton},
        {IDC_LOGIN_UPGRADE, &LoginDialog::OnUpgradeFirmwareButton},
    }};
    for (const auto& [id, handler] : handlers)
        QObject::connect(button(id), &QAbstractButton::clicked, this, [this, h = handler] { (this->*h)(); });
    for (const LoginWordRow& row : LoginWordTable) {
        auto* word = new WordClickArea(*button(row.id), this);
        word->setObjectName(QStringLiteral("word%1").arg(row.id));
        word->setGeometry(row.left, row.top, row.right - row.left, row.bottom - row.top);
        word->show();
    }

    m_editUser->setGeometry(93, 100, 180, 28);
    m_editPassword->setGeometry(93, 136, 180, 28);
    m_editServer->setGeometry(93, 172, 180, 28);
    m_editPort->setGeometry(93, 208, 100, 28);
    return true;
}

CVtxButton* LoginDialog::button(int controlId) const
{
    for (CVtxButton* b : m_aButtons)
        if (b != nullptr && b->property("controlId").toInt() == controlId)
            return b;
    for (CVtxButton* b : m_aLabelIcons)
        if (b != nullptr && b->property("controlId").toInt() == controlId)
            return b;
    return nullptr;
}

QLineEdit* LoginDialog::edit(int controlId) const
{
    for (QLineEdit* e : {m_editUser, m_editPassword, m_editServer, m_editPort, m_editBitRate})
        if (e->property("controlId").toInt() == controlId)
            return e;
    return nullptr;
}

void LoginDialog::DoDataExchange(bool toEdits)
{
    if (toEdits) {
        m_editServer->setText(m_strServer);
        m_editUser->setText(m_strUserName);
        m_editPassword->setText(m_strPassword);
        m_editPort->setText(m_strPort);
        m_editBitRate->setText(m_strBitRate);
    } else {
        m_strServer = m_editServer->text();
        m_strUserName = m_editUser->text();
        m_strPassword = m_editPassword->text();
        m_strPort = m_editPort->text();
        m_strBitRate = m_editBitRate->text();
    }
}

void LoginDialog::message(const QString& text)
{
    if (showMessage)
        showMessage(text);
}

// ---- Login

void LoginDialog::OnConnectButton()
{
    DoDataExchange(false);
    if (m_strUserName.isEmpty() || m_strPassword.isEmpty()) {
        message(stringText(core::IDS_WRONG_USER_OR_PASSWORD));
        return;
    }
    // The two texts travel unescaped in the request line: a line break or NUL would
    // end the request early or smuggle header lines into it.
    if (holdsUnsendableCharacter(m_strUserName) || holdsUnsendableCharacter(m_strPassword)) {
        message(QStringLiteral("The user name and the password cannot contain line breaks or NUL characters."));
        return;
    }
    // The server text becomes the session's server and is saved as "Server Name",
    // one line of the settings file: it is refused the same way.
    if (holdsUnsendableCharacter(m_strServer)) {
        message(QStringLiteral("The server cannot contain line breaks or NUL characters."));
        return;
    }

    m_fLoginFailed = false;
    m_fConnecting = 0;
    m_byAnimStep = 0;

    StopThreads();
    m_hStopEvent = std::make_unique<platform::Event>(platform::EventReset::Auto, false);
    m_loginCancel = std::make_shared<core::RequestCancel>();

    LoginJob job{m_strServer.toStdString(), m_strUserName.toStdString(), m_strPassword.toStdString(),
                 m_strPort.toStdString()};
    const platform::WindowHandle hwnd = m_hWnd;
    platform::Event& stop = *m_hStopEvent;
    std::atomic<uint32_t>& connecting = m_fConnecting;
    std::shared_ptr<core::RequestCancel> cancel = m_loginCancel;
    core::AppKernel& app = m_kernel;
    const bool loginStarted = m_hLoginThread.start("LoginThread", [&app, hwnd, job, &stop, &connecting, cancel] {
        core::RequestCancelScope scope(*cancel);
        LoginThread(app, hwnd, job, stop, connecting);
    });
    if (loginStarted)
        m_hAnimateThread.start("AnimateThread", [hwnd, &stop] { AnimateThread(hwnd, stop); });
    update();
}

void LoginDialog::StopThreads()
{
    // The stop rule: stop event, a short wait, then the join. A login request in
    // flight is shut down so that the join does not wait for its time-out.
    if (m_loginCancel)
        m_loginCancel->cancel();
    if (m_hLoginThread.isStarted())
        m_hLoginThread.stop(m_hStopEvent.get(), kThreadStopWaitMs);
    if (m_hAnimateThread.isStarted())
        m_hAnimateThread.stop(m_hStopEvent.get(), kThreadStopWaitMs);
    m_loginCancel.reset();
}

void LoginDialog::LoginThread(core::AppKernel& app, platform::WindowHandle dialog, LoginJob job,
                              platform::Event& stopEvent, std::atomic<uint32_t>& connecting)
{
    auto fail = [&](int code) {
        connecting = 0;
        stopEvent.set();
        platform::PostMessage(dialog, WM_LOGIN_FAILED, static_cast<uintptr_t>(code), 0);
    };
    // The typed values become the session's login data, also when the login fails.
    core::CSettingINI& settings = app.m_Settings;
    settings.m_strServerName.set(job.server);
    settings.m_strUserName.set(job.user);
    settings.m_strPassword.set(job.password);
    settings.m_wWebPort.store(static_cast<uint16_t>(std::atoi(job.port.c_str())));

    switch (core::RunLoginExchange(job.user, job.password, core::ReplyExchange::LoginDialog)) {
    case core::LoginOutcome::Success:
        app.w_LoginResult.store(core::kLoginSuccess);
        platform::PostMessage(dialog, WM_LOGIN_SUCCESS, 0, 0);
        return;
    case core::LoginOutcome::TooManyUsers: fail(kLoginTooManyUsersCode); return;
    case core::LoginOutcome::UnsupportedProduct: fail(kLoginUnsupportedCode); return;
    case core::LoginOutcome::Refused: fail(kLoginRefusedCode); return;
    case core::LoginOutcome::Failed: break;
    }
    fail(kLoginFailedCode);
}

void LoginDialog::AnimateThread(platform::WindowHandle dialog, platform::Event& stopEvent)
{
    do {
        platform::PostMessage(dialog, WM_LOGIN_PROGRESS, 0, 0);
    } while (!stopEvent.wait(kAnimatePeriodMs));
}

void LoginDialog::OnLoginProgress()
{
    // A step the runner posted before the login failed arrives after the failure:
    // the bar stays down until the next login.
    if (m_fLoginFailed)
        return;
    m_fConnecting = 1;
    m_byAnimStep = m_byAnimStep >= kLastAnimStep ? 0 : static_cast<uint8_t>(m_byAnimStep + 1);
    update(progressBarRect().adjusted(0, 0, m_aSkinBitmaps[kRunning].image.width(), 0));
}

void LoginDialog::OnLoginFailed(int code)
{
    const QString text = LoginFailText(code);
    if (!text.isEmpty()) {
        m_strFailText = text;
        m_fLoginFailed = true;
        // The failure text takes the bar's place; a runner step handled after the
        // login thread lowered the flag must not bring the bar back under the text.
        m_fConnecting = 0;
    }
    update();
}

void LoginDialog::OnLoginSuccess() { done(kLoginDialogOk); }

void LoginDialog::OnCancelButton() { done(kLoginDialogCancel); }

// The address book, search, player and copy buttons are in LoginTools.cpp.
void LoginDialog::OnUpgradeFirmwareButton() { RunFirmwareUpgrade(*this); }

QRect LoginDialog::progressBarRect() const
{
    const QImage& runner = m_aSkinBitmaps[kRunning].image;
    const int step = runner.width() / 2;
    return QRect(QPoint(kBarLeft, kBarTop), QSize(step * (kLastAnimStep + 1), runner.height()));
}

// ---- Events

bool LoginDialog::event(QEvent* e)
{
    if (e->type() == platform::AppMessageEvent::eventType()) {
        auto* m = static_cast<platform::AppMessageEvent*>(e);
        switch (m->message()) {
        case WM_LOGIN_FAILED: OnLoginFailed(static_cast<int>(m->wParam())); return true;
        case WM_LOGIN_PROGRESS: OnLoginProgress(); return true;
        case WM_LOGIN_ENTER: OnConnectButton(); return true;
        case WM_LOGIN_SUCCESS: OnLoginSuccess(); return true;
        default: return true;
        }
    }
    return QDialog::event(e);
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && isVisible()) {
        auto* key = static_cast<QKeyEvent*>(e);
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool ours = widget != nullptr && (widget == this || isAncestorOf(widget));
        if (ours && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // The repeats of a Return held down never get here (guisupport/HeldKeys.h).
            platform::PostMessage(m_hWnd, WM_LOGIN_ENTER, 0, 0);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void LoginDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        done(kLoginDialogCancel);
        return;
    }
    QDialog::keyPressEvent(e);
}

void LoginDialog::closeEvent(QCloseEvent* e)
{
    // A close by the window manager (or Alt+F4) is a cancel: the start-up then ends
    // the program through its ordered shut-down.
    e->accept();
    if (isVisible())
        done(kLoginDialogCancel);
}

void LoginDialog::mousePressEvent(QMouseEvent* e)
{
    // A press on the free area drags the window.
    if (m_drag.press(*e)) {
        e->accept();
        return;
    }
    QDialog::mousePressEvent(e);
}

void LoginDialog::mouseMoveEvent(QMouseEvent* e)
{
    if (m_drag.move(*e)) {
        e->accept();
        return;
    }
    QDialog::mouseMoveEvent(e);
}

void LoginDialog::mouseReleaseEvent(QMouseEvent* e)
{
    m_drag.release();
    QDialog::mouseReleaseEvent(e);
}

void LoginDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipPath(outlinePath());

    auto blit = [&p](const SkinImage& s, const QRect& target) {
        if (s.loaded())
            p.drawImage(target, s.image);
    };
    auto skinRect = [this](int i) {
        const Rect16& r = m_aSkinRects[static_cast<size_t>(i)];
        return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    };

    if (!m_aSkinBitmaps[kSpacer].loaded())
        p.fillRect(rect(), QColor(0xd8, 0xe4, 0xf0)); // a window whose skin failed to load
    blit(m_aSkinBitmaps[kSpacer], QRect(0, 0, kWidth, kHeight));
    blit(m_aSkinBitmaps[kLeftTop], skinRect(1));
    blit(m_aSkinBitmaps[kRightTop], skinRect(2));
    blit(m_aSkinBitmaps[kLeftDown], skinRect(3));
    blit(m_aSkinBitmaps[kRightDown], skinRect(4));
    blit(m_aSkinBitmaps[kTopMiddle1], skinRect(5));
    blit(m_aSkinBitmaps[kTopMiddle2], skinRect(6));
    blit(m_aSkinBitmaps[kLeftMiddle], QRect(0, 34, 21, 285));
    blit(m_aSkinBitmaps[kRightMiddle], QRect(278, 34, 26, 285));
    blit(m_aSkinBitmaps[kDownMiddle], QRect(25, 319, 255, 22));

    // The program version in digit bitmaps; a dot (or any other character) is the point.
    std::string version = m_kernel.str_ProgramVersion.get();
    if (version.size() > static_cast<size_t>(kVersionMaxGlyphs))
        version.resize(kVersionMaxGlyphs);
    for (size_t i = 0; i < version.size(); ++i) {
        const char c = version[i];
        const int glyph = c >= '0' && c <= '9' ? c - '0' : kDigitPoint;
        blit(m_aDigitBitmaps[static_cast<size_t>(glyph)],
             QRect(kVersionLeft + kGlyphWidth * static_cast<int>(i), kVersionTop, kGlyphWidth, kGlyphHeight));
    }

    if (m_fConnecting.load() != 0 && m_aSkinBitmaps[kRunning].loaded()) {
        const QImage& runner = m_aSkinBitmaps[kRunning].image;
        const int step = runner.width() / 2;
        const QRect bar = progressBarRect();
        p.setPen(kBarColour);
        p.setBrush(kBarColour);
        p.drawRect(bar.adjusted(0, 0, -1, -1));
        p.drawImage(QRect(QPoint(kBarLeft + m_byAnimStep * step, kBarTop), runner.size()), runner);
    }
    if (m_fLoginFailed) {
        p.setPen(kFailTextColour);
        p.setFont(dialogFont(13, true));
        const QFontMetrics metrics(p.font());
        p.drawText(QPoint(kBarLeft, kBarTop + metrics.ascent()), m_strFailText);
    }
}

} // namespace connection
