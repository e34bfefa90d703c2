// The login window against the device simulator: the three failure texts, the
// session data of a good login, Enter from any control, the input the dialog refuses
// before sending, the progress runner, and a window whose skin is missing.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <filesystem>

#include "connect/LoginDialog.h"
#include "controls/SkinImage.h"
#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/SessionHooks.h"
#include "core/StringTable.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/DevSim.h"
#include "fakes/FakeWindowManagerMove.h"
#include "fakes/QtTestApp.h"
#include "fakes/XKeys.h"
#include "tests/fakes/KernelRecord.h"

using connection::LoginDialog;
using testfakes::DevSim;
using testfakes::pumpUntil;

namespace {

const auto* const kQtEnvironment = testfakes::useQtApp();

class LoginDialogTest : public ::testing::Test {
protected:
    explicit LoginDialogTest(bool withSkin = true) : env(1.0)
    {
        if (withSkin)
            std::filesystem::create_directory_symlink(CORVEXA_BIN_DIR "/BMP", env.path("BMP"));
        core::resetSessionHooks();
        core::InitKernelObject();
        testfakes::kernelObject().m_Settings.SettingsLoad();
    }
    ~LoginDialogTest() override { core::g_szCookie.clear(); }

    void startSim(std::vector<std::string> args)
    {
        sim = std::make_unique<DevSim>(std::move(args));
        ASSERT_TRUE(sim->ok()) << sim->error();
    }

    // A shown dialog with the typed values; message boxes are recorded.
    std::unique_ptr<LoginDialog> openDialog(const QString& user, const QString& password)
    {
        auto dialog = std::make_unique<LoginDialog>(app());
        dialog->showMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
        dialog->m_strServer = QStringLiteral("127.0.0.1");
        dialog->m_strPort = QString::number(sim ? sim->port() : 1);
        dialog->m_strUserName = user;
        dialog->m_strBitRate = QStringLiteral("1200");
        dialog->open();
        dialog->edit(1043)->setText(password);
        return dialog;
    }

    core::AppKernel& app() { return testfakes::kernelObject(); }

    CoreTestEnvironment env;
    std::unique_ptr<DevSim> sim;
    std::vector<std::string> messages;
};

struct FailureCase {
    const char* name;
    std::vector<std::string> simArgs;
    const char* password;
    const char* text;
};

class LoginFailure : public LoginDialogTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoginFailure, ShowsItsTextAndStaysOpenWithTheTypedValuesKept)
{
    const FailureCase& c = GetParam();
    startSim(c.simArgs);
    auto dialog = openDialog(QStringLiteral("admin"), QString::fromLatin1(c.password));
    dialog->OnConnectButton();
    ASSERT_TRUE(pumpUntil([&] { return dialog->hasLoginFailed(); }));

    EXPECT_EQ(dialog->failText().toStdString(), c.text);
    EXPECT_FALSE(dialog->isConnecting());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(app().w_LoginResult.load(), core::kLoginSuccess);
    EXPECT_EQ(sim->requests("/Login.cgi").size(), 1u);
    // The typed values are the session's login data, also after a failure.
    EXPECT_EQ(app().m_Settings.m_strServerName.get(), "127.0.0.1");
    EXPECT_EQ(app().m_Settings.m_wWebPort.load(), sim->port());
    EXPECT_EQ(app().m_Settings.m_strPassword.get(), c.password);
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LoginFailure,
    ::testing::Values(FailureCase{"WrongPassword", {}, "wrong", "Login procedure failed"},
                      FailureCase{"TooManyUsers", {"--too-many-users", "1"}, "admin", "Too many user"},
                      FailureCase{"UnsupportedProduct", {"--product", "430W"}, "admin", "No support this device"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(LoginDialogTest, UnsupportedProductKeepsTheCookieButDoesNotLogIn)
{
    startSim({"--product", "430W"});
    auto dialog = openDialog(QStringLiteral("admin"), QStringLiteral("admin"));
    dialog->OnConnectButton();
    ASSERT_TRUE(pumpUntil([&] { return dialog->hasLoginFailed(); }));
    EXPECT_EQ(core::CurrentCookie(), "3F2A9C0D5B7E41A8");
    EXPECT_EQ(app().str_ProductID.get(), "430W");
    EXPECT_EQ(dialog->result(), 0);
}

struct GoodLoginCase {
    const char* name;
    const char* mac;
    uint16_t mac1; // "Last Connection MAC1" / "MAC2" afterwards (255: untouched)
    uint16_t mac2;
};

class GoodLogin : public LoginDialogTest, public ::testing::WithParamInterface<GoodLoginCase> {};

// Enter pressed on the Cancel button logs in (Enter belongs to the dialog, whichever
// control has the focus); the session data land in the shared record.
TEST_P(GoodLogin, EnterOnAnyControlLogsInAndStoresTheSessionData)
{
    const GoodLoginCase& c = GetParam();
    startSim({"--model", "412E", "--mac", c.mac});
    auto dialog = openDialog(QStringLiteral("admin"), QStringLiteral("admin"));
    CVtxButton* cancel = dialog->button(connection::IDC_LOGIN_CANCEL);
    ASSERT_NE(cancel, nullptr);
    cancel->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(cancel, &enter);
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isVisible(); }));

    EXPECT_EQ(dialog->result(), connection::kLoginDialogOk);
    EXPECT_EQ(app().w_LoginResult.load(), core::kLoginSuccess);
    EXPECT_EQ(core::CurrentCookie(), "3F2A9C0D5B7E41A8");
    EXPECT_EQ(app().str_FWVersion.get(), "1013");
    EXPECT_EQ(app().str_ProductID.get(), "412E");
    EXPECT_EQ(app().sz_MacAddress.get(), std::string(c.mac).substr(0, 12));
    EXPECT_EQ(app().str_HostName.get(), "DEVSIM-412E");
    EXPECT_EQ(app().m_Settings.m_wLastConnectionMAC1.load(), c.mac1);
    EXPECT_EQ(app().m_Settings.m_wLastConnectionMAC2.load(), c.mac2);
    EXPECT_EQ(app().m_Settings.m_strUserName.get(), "admin");

    const auto logins = sim->requests("/Login.cgi");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].target, "/Login.cgi?Username=admin&Password=admin");
}

INSTANTIATE_TEST_SUITE_P(Mac, GoodLogin,
                         ::testing::Values(GoodLoginCase{"ParsedMac", "000E5C0A1B2C", 0x1B, 0x2C},
                                           // Not 12 hexadecimal digits: the two stored bytes stay.
                                           GoodLoginCase{"UnparseableMac", "00QE5C0A1B2C", 255, 255}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct RefusedCase {
    const char* name;
    QString user;
    QString password;
    const char* message; // prefix of the message box text
    QString server = QStringLiteral("127.0.0.1");
};

class RefusedInput : public LoginDialogTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedInput, ShowsAMessageAndSendsNothing)
{
    const RefusedCase& c = GetParam();
    startSim({});
    auto dialog = openDialog(c.user, c.password);
    dialog->edit(1042)->setText(c.server);
    const std::string server = app().m_Settings.m_strServerName.get();
    dialog->OnConnectButton();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
    EXPECT_FALSE(dialog->hasLoginFailed());
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_EQ(app().m_Settings.m_strServerName.get(), server) << "the session's server is not changed";
}

INSTANTIATE_TEST_SUITE_P(
    Input, RefusedInput,
    ::testing::Values(RefusedCase{"EmptyPassword", "admin", "", "Username or password is not correct"},
                      RefusedCase{"EmptyUser", "", "admin", "Username or password is not correct"},
                      RefusedCase{"LineBreakInPassword", "admin", QStringLiteral("ad\r\nHost: x"),
                                  "The user name and the password cannot contain line breaks"},
                      RefusedCase{"NulInUser", QString(QChar(u'a')) + QChar(0) + "b", "admin",
                                  "The user name and the password cannot contain line breaks"},
                      RefusedCase{"LineBreakInServer", "admin", "admin", "The server cannot contain line breaks",
                                  QStringLiteral("127.0.0.1\nRecord Path=/elsewhere")},
                      RefusedCase{"NulInServer", "admin", "admin", "The server cannot contain line breaks",
                                  QStringLiteral("127.0.0.1") + QChar(0)}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A Return held down logs in once, its repeats sent as the X server sends them.
// They reach the window after the box of an empty password has closed, or while and
// after the login it started runs: they neither bring the box up again nor start the
// login anew. A fresh press does.
TEST_F(LoginDialogTest, AReturnHeldDownLogsInOnce)
{
    using testfakes::XKeyboard;
    startSim({});
    {
        auto dialog = openDialog(QStringLiteral("admin"), QString());
        XKeyboard::press(dialog->edit(1043), Qt::Key_Return);
        XKeyboard::repeat(nullptr, Qt::Key_Return, 3);
        XKeyboard::release(nullptr, Qt::Key_Return);
        XKeyboard::deliver();
        EXPECT_EQ(messages, std::vector<std::string>{"Username or password is not correct"});
        XKeyboard::type(dialog->edit(1043), Qt::Key_Return);
        XKeyboard::deliver();
        EXPECT_EQ(messages.size(), 2u);
    }
    messages.clear();
    auto dialog = openDialog(QStringLiteral("admin"), QStringLiteral("wrong"));
    XKeyboard::press(dialog->edit(1043), Qt::Key_Return);
    XKeyboard::deliver();
    ASSERT_TRUE(pumpUntil([&] { return dialog->hasLoginFailed(); }));
    for (int i = 0; i < 3; ++i) {
        XKeyboard::repeat(nullptr, Qt::Key_Return);
        XKeyboard::deliver();
        ASSERT_TRUE(pumpUntil([&] { return dialog->hasLoginFailed() && !dialog->isConnecting(); }));
    }
    XKeyboard::release(nullptr, Qt::Key_Return);
    XKeyboard::deliver();
    EXPECT_EQ(sim->requests("/Login.cgi").size(), 1u);
    XKeyboard::type(dialog->edit(1043), Qt::Key_Return);
    XKeyboard::deliver();
    ASSERT_TRUE(pumpUntil([&] { return sim->requests("/Login.cgi").size() == 2u; }));
    ASSERT_TRUE(pumpUntil([&] { return dialog->hasLoginFailed() && !dialog->isConnecting(); }));
    EXPECT_TRUE(messages.empty());
}

TEST_F(LoginDialogTest, RunnerVisitsEighteenPositionsThenStartsOver)
{
    auto dialog = openDialog(QStringLiteral("admin"), QString());
    std::vector<int> steps;
    for (int i = 0; i < 19; ++i) {
        QApplication::postEvent(dialog.get(), new platform::AppMessageEvent(connection::WM_LOGIN_PROGRESS, 0, 0));
        QApplication::sendPostedEvents(dialog.get());
        steps.push_back(dialog->animStep());
    }
    std::vector<int> expected;
    for (int i = 1; i <= 17; ++i)
        expected.push_back(i);
    expected.push_back(0);
    expected.push_back(1);
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(dialog->isConnecting());
}

class LoginDialogWithoutSkin : public LoginDialogTest {
protected:
    LoginDialogWithoutSkin() : LoginDialogTest(false) {}
};

// A missing bitmap stops the set-up: no buttons or icons, but the edits, Enter and
// Escape still work.
TEST_F(LoginDialogWithoutSkin, OpensWithoutButtonsAndStillLogsInOnEnter)
{
    startSim({});
    auto dialog = openDialog(QStringLiteral("admin"), QStringLiteral("wrong"));
    EXPECT_FALSE(dialog->isSkinComplete());
    EXPECT_EQ(dialog->button(connection::IDC_LOGIN_CONNECT), nullptr);
    EXPECT_EQ(dialog->button(8528), nullptr);

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(dialog->edit(1043), &enter);
    ASSERT_TRUE(pumpUntil([&] { return dialog->hasLoginFailed(); }));
    EXPECT_EQ(sim->requests("/Login.cgi").size(), 1u);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), connection::kLoginDialogCancel);
}

// A skin that cannot be loaded (here no BMP folder at all): trace.log gets a line
// for every file the window lacks, and the operator is told once a program run,
// however many windows open, naming the skin folder and the first file that failed.
TEST_F(LoginDialogWithoutSkin, EveryMissingFileIsTracedAndTheOperatorIsToldOnce)
{
    std::vector<std::string> lines;
    std::vector<std::string> notices;
    controls::setSkinTraceSink([&lines](const std::string& line) { lines.push_back(line); });
    controls::setSkinFailureNotice([&notices](const std::string& text) { notices.push_back(text); });
    for (int window = 0; window < 2; ++window) {
        auto dialog = openDialog(QStringLiteral("admin"), QString());
        EXPECT_FALSE(dialog->isSkinComplete());
        EXPECT_TRUE(messages.empty()) << "the dialog's own boxes are for the login";
    }
    controls::setSkinTraceSink({});
    controls::setSkinFailureNotice({});

    const std::string folder = env.path("BMP/LOGIN/");
    // The background, the digits, the buttons' and the label icons' files, each once.
    for (const char* name :
         {"spacer.bmp", "running.bmp", "login_point.bmp", "enter.bmp", "cancel_down.bmp", "download.BMP", "port.BMP"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Skin bitmap " + folder + name + " could not be loaded"), 1)
            << name;
    EXPECT_EQ(lines.size(), 11u + 11u + 7u * 3u + 4u) << ::testing::PrintToString(lines);
    ASSERT_EQ(notices.size(), 1u) << ::testing::PrintToString(notices);
    EXPECT_NE(notices[0].find(folder), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("spacer.bmp"), std::string::npos) << notices[0];
}

// Every way out that is not a login ends the dialog with 2: the window manager's
// close (also Alt+F4) takes the same road as Cancel, so the start-up shuts down in
// order.
TEST_F(LoginDialogTest, WindowManagerCloseIsACancel)
{
    auto dialog = openDialog(QStringLiteral("admin"), QString());
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->close());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), connection::kLoginDialogCancel);
}

// A press on the window's free area drags it; without a window manager that moves
// windows (here) the dialog moves itself with the mouse.
TEST_F(LoginDialogTest, PressOnTheFreeAreaDragsTheWindow)
{
    auto dialog = openDialog(QStringLiteral("admin"), QString());
    const QPoint start = dialog->pos();
    const QPoint grab(150, 330); // the bottom band: no control there
    ASSERT_EQ(dialog->childAt(grab), nullptr);
    const QPointF global = dialog->mapToGlobal(QPointF(grab));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(grab), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab) + QPointF(40, 25), global + QPointF(40, 25), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grab) + QPointF(40, 25), global + QPointF(40, 25),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &release);
    EXPECT_EQ(dialog->pos(), start + QPoint(40, 25));
    EXPECT_TRUE(dialog->isVisible());
}

// A quick click on the free area (press and release with no time between them, as a
// touchpad tap gives) starts no move: the window stays where it is when the pointer
// then moves, and the next click is the operator's. A press that travels hands the
// move to the window manager.
TEST_F(LoginDialogTest, QuickClickOnTheFreeAreaLeavesNoMoveRunning)
{
    testfakes::FakeWindowManagerMove manager;
    auto dialog = openDialog(QStringLiteral("admin"), QString());
    QWindow* window = dialog->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint start = dialog->pos();
    const QPoint grab(150, 330);
    ASSERT_EQ(dialog->childAt(grab), nullptr);

    QTest::mouseClick(window, Qt::LeftButton, {}, grab);
    QTest::mouseMove(window, grab + QPoint(60, 35));
    QApplication::processEvents();
    EXPECT_EQ(manager.starts, 0);
    EXPECT_FALSE(manager.moving());
    EXPECT_EQ(dialog->pos(), start);

    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    QTest::mouseMove(window, grab + QPoint(40, 25));
    QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(40, 25));
    EXPECT_EQ(manager.starts, 1);
}

// The centres of the two words the skin writes between the Connect and the Cancel
// icon, as the window draws them: the light columns of the icons' row, split at the
// widest gap between them.
std::pair<QPoint, QPoint> wordCentres(LoginDialog& dialog)
{
    const QImage shot = dialog.grab().toImage();
    const QRect connect = dialog.button(connection::IDC_LOGIN_CONNECT)->geometry();
    const QRect cancel = dialog.button(connection::IDC_LOGIN_CANCEL)->geometry();
    std::vector<int> lit;
    int top = connect.bottom(), bottom = connect.top();
    for (int x = connect.right() + 1; x < cancel.left(); ++x)
        for (int y = connect.top(); y <= connect.bottom(); ++y)
            if (QColor(shot.pixel(x, y)).lightness() > 150) {
                if (lit.empty() || lit.back() != x)
                    lit.push_back(x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (lit.size() < 2)
        return {};
    size_t split = 1;
    for (size_t i = 1; i < lit.size(); ++i)
        if (lit[i] - lit[i - 1] > lit[split] - lit[split - 1])
            split = i;
    const int y = (top + bottom) / 2;
    return {QPoint((lit.front() + lit[split - 1]) / 2, y), QPoint((lit[split] + lit.back()) / 2, y)};
}

// A click on the word "Connect" beside its icon starts the login, one on "Cancel"
// closes the window, as their icons do.
TEST_F(LoginDialogTest, AClickOnTheWordBesideAnIconDoesWhatTheIconDoes)
{
    startSim({});
    auto dialog = openDialog(QStringLiteral("admin"), QStringLiteral("wrong"));
    ASSERT_TRUE(dialog->isSkinComplete());
    QWindow* window = dialog->windowHandle();
    ASSERT_NE(window, nullptr);
    const auto [connectWord, cancelWord] = wordCentres(*dialog);
    ASSERT_GT(cancelWord.x(), connectWord.x() + 20) << "two words between the icons";

    QTest::mouseClick(window, Qt::LeftButton, {}, connectWord);
    ASSERT_TRUE(pumpUntil([&] { return dialog->hasLoginFailed(); }));
    EXPECT_EQ(sim->requests("/Login.cgi").size(), 1u);
    EXPECT_TRUE(dialog->isVisible());

    QTest::mouseClick(window, Qt::LeftButton, {}, cancelWord);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), connection::kLoginDialogCancel);
    EXPECT_EQ(sim->requests("/Login.cgi").size(), 1u);
}

// Each command button and label icon carries the tool tip of its control id.
TEST_F(LoginDialogTest, ButtonsAndIconsCarryTheirToolTips)
{
    auto dialog = openDialog(QStringLiteral("admin"), QString());
    ASSERT_TRUE(dialog->isSkinComplete());
    const std::pair<int, const char*> tips[] = {
        {8440, "Address"}, {8441, "Search"},           {8442, "Player"},    {8443, "Copy"},     {8444, "Connect"},
        {8445, "Cancel"},  {8527, "Upgrade Firmware"}, {8528, "User Name"}, {8529, "Password"}, {8530, "IP"},
        {8531, "Port"}};
    for (const auto& [id, tip] : tips) {
        SCOPED_TRACE(id);
        CVtxButton* b = dialog->button(id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolTip().toStdString(), tip);
        EXPECT_TRUE(b->imagesLoaded());
    }
    EXPECT_EQ(dialog->toolTip().toStdString(), "LOGIN");
}

} // namespace
