// The program's start-up and shut-down in process, against the device simulator:
// a missing control file, a cancelled login, and a good login with and without a
// main viewer in the build.

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/Startup.h"
#include "app/TerminationSignals.h"
#include "connect/LoginDialog.h"
#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/BrennixApp.h"
#include "core/LoginReplies.h"
#include "core/SessionHooks.h"
#include "core/TraceLog.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/DevSim.h"
#include "fakes/FakeViewerHooks.h"
#include "fakes/QtTestApp.h"
#include "platform/Paths.h"

using connection::LoginDialog;
using testfakes::DevSim;

namespace {

const auto* const kQtEnvironment = testfakes::useQtApp();

size_t threadCount()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

class Startup : public ::testing::Test {
protected:
    // Pauses at full length unless a fixture shrinks them; the time-outs stay as in
    // production (the cancel test must see its login hang until cancelled).
    explicit Startup(double pauseScale = 1.0) : env(pauseScale) { core::resetSessionHooks(); }
    ~Startup() override
    {
        core::resetSessionHooks();
        core::g_szCookie.clear();
    }

    // A program folder with the skin, the control file (unless left out) and settings
    // that point at the simulator.
    void prepare(std::vector<std::string> simArgs, bool withControlFile = true)
    {
        sim = std::make_unique<DevSim>(std::move(simArgs));
        ASSERT_TRUE(sim->ok()) << sim->error();
        std::filesystem::create_directory_symlink(CORVEXA_BIN_DIR "/BMP", env.path("BMP"));
        if (withControlFile)
            std::filesystem::copy_file(CORVEXA_BIN_DIR "/CtrlFile.ini", env.path("CtrlFile.ini"));
        CoreTestEnvironment::writeFile(env.path("Setting.ini"),
                                       "[Corvexa]\r\nServer Name=127.0.0.1\r\nServerPort=" + std::to_string(sim->port())
                                           + "\r\nUsername=admin\r\n");
        startup::InstallStartup(theApp);
        const auto login = theApp.runLoginDialog;
        theApp.runLoginDialog = [this, login](core::AppKernel& k) {
            ++loginRuns;
            return login(k);
        };
    }

    // Runs action once on the login dialog after it shows, from its own event loop.
    void onLoginDialog(std::function<void(LoginDialog&)> action)
    {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
            if (auto* dialog = dynamic_cast<LoginDialog*>(QApplication::activeModalWidget());
                dialog != nullptr && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(*dialog);
            }
        });
        timer->start(10);
    }

    CoreTestEnvironment env;
    std::unique_ptr<DevSim> sim;
    core::CBrennixApp theApp;
    int loginRuns = 0;
};

TEST_F(Startup, MissingControlFileEndsTheStartupWith4094BeforeAnyNetworkTraffic)
{
    prepare({}, false);
    FakeViewerHooks viewer; // takes the message boxes
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(viewer.contains("message:4094"));
    EXPECT_EQ(loginRuns, 0);
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_EQ(theApp.ExitInstance(), 0);
    EXPECT_EQ(core::g_lpApp, nullptr);
}

// A control file of garbage: one message naming the file and its first bad line,
// then the start-up ends as for a missing file.
TEST_F(Startup, GarbageControlFileShowsOneMessageAndEndsTheStartup)
{
    prepare({}, false);
    std::filesystem::copy_file(CORVEXA_TEST_DATA "/viewer/ctrl_garbage.ini", env.path("CtrlFile.ini"));
    FakeViewerHooks viewer;
    EXPECT_FALSE(theApp.InitInstance());
    std::vector<std::string> shown;
    for (const auto& call : viewer.calls())
        if (call.rfind("message", 0) == 0)
            shown.push_back(call);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"messageText:Open device control file is failed\n" + env.path("CtrlFile.ini")
                                        + ", line 1: Web Server don't support this command!"}));
    EXPECT_EQ(loginRuns, 0);
    EXPECT_EQ(theApp.ExitInstance(), 0);
}

// Cancel while a login request hangs on a silent device: the dialog's threads end
// at once (the request is shut down), the start-up ends without a main dialog, and
// the shut-down leaves no thread, record or open log behind.
TEST_F(Startup, CancellingTheLoginEndsTheProgramWithEveryResourceReleased)
{
    int mainRuns = 0;
    theApp.runMainDialog = [&](core::AppKernel&) { ++mainRuns; };
    prepare({});
    ASSERT_GE(sim->setFault("stall-reply", "/Login.cgi", 1, {{"ms", "0"}}), 0);

    size_t baseline = 0;
    size_t duringLogin = 0;
    onLoginDialog([&](LoginDialog& dialog) {
        baseline = threadCount();
        dialog.edit(1043)->setText(QStringLiteral("admin"));
        dialog.OnConnectButton();
        ASSERT_TRUE(sim->waitForRequests(1, "/Login.cgi"));
        duringLogin = threadCount();
        dialog.button(connection::IDC_LOGIN_CANCEL)->click();
    });
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(loginRuns, 1);
    EXPECT_EQ(mainRuns, 0);
    EXPECT_EQ(duringLogin, baseline + 2); // the login and runner threads

    EXPECT_EQ(theApp.ExitInstance(), 0);
    EXPECT_EQ(core::g_lpApp, nullptr);
    EXPECT_EQ(threadCount(), baseline);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()
                || std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                                [](QWidget* w) { return w->isVisible(); }));
    // The trace log is closed: nothing more reaches it.
    core::TraceLogWrite("after the shut-down");
    EXPECT_EQ(CoreTestEnvironment::readFile(env.path("trace.log")).find("after the shut-down"), std::string::npos);
}

class StartupAfterLogin : public Startup, public ::testing::WithParamInterface<bool> {
protected:
    // The session's stop waits scaled down (the request time-outs stay far above a
    // loopback reply).
    StartupAfterLogin() : Startup(0.05) {}
};

// After a good login the start-up builds the process and session resources and runs
// the viewer's main dialog with the viewer's hooks registered again; a build without
// a viewer ends as the main dialog's Close would, saving the login data.
TEST_P(StartupAfterLogin, RunsTheMainDialogWhenPresentElseEndsInOrder)
{
    const bool withViewer = GetParam();
    // The viewer installs itself before the start-up: its hooks and its main dialog.
    FakeViewerHooks viewer;
    int mainRuns = 0;
    uint16_t resultSeen = 0;
    bool viewerHooksRegistered = false;
    if (withViewer)
        theApp.runMainDialog = [&](core::AppKernel& k) {
            ++mainRuns;
            resultSeen = k.w_LoginResult.load();
            viewerHooksRegistered = &core::viewerHooks() == &viewer;
        };
    prepare({"--model", "412E"});
    EXPECT_NE(&core::viewerHooks(), &viewer); // the start-up's message boxes until then
    onLoginDialog([this](LoginDialog& dialog) {
        // Filled from the settings; the password is always typed.
        EXPECT_EQ(dialog.edit(1042)->text().toStdString(), "127.0.0.1");
        EXPECT_EQ(dialog.edit(1040)->text().toStdString(), "admin");
        EXPECT_EQ(dialog.edit(1044)->text().toStdString(), std::to_string(sim->port()));
        EXPECT_EQ(dialog.m_strBitRate.toStdString(), "1200");
        EXPECT_TRUE(dialog.edit(1043)->text().isEmpty());
        dialog.edit(1043)->setText(QStringLiteral("admin"));
        dialog.OnConnectButton();
    });
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(loginRuns, 1);
    EXPECT_EQ(sim->requests("/Login.cgi").size(), 1u);
    if (withViewer) {
        EXPECT_EQ(mainRuns, 1);
        EXPECT_EQ(resultSeen, core::kLoginSuccess);
        EXPECT_TRUE(viewerHooksRegistered);
    } else {
        EXPECT_NE(CoreTestEnvironment::readFile(env.path("trace.log")).find("no main viewer"), std::string::npos);
        const std::string settings = CoreTestEnvironment::readFile(env.path("Setting.ini"));
        EXPECT_NE(settings.find("Last Connection MAC1=27"), std::string::npos) << settings; // 0x1B
    }
    EXPECT_EQ(theApp.ExitInstance(), 0);
    EXPECT_EQ(core::g_lpApp, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Viewer, StartupAfterLogin, ::testing::Bool(),
                         [](const auto& paramInfo) { return paramInfo.param ? "Registered" : "Absent"; });

// The session's stop waits scaled down, as above; the build has no viewer.
class StartupAfterLoginWithoutViewer : public Startup {
protected:
    StartupAfterLoginWithoutViewer() : Startup(0.05) {}
};

// A settings file that cannot be read: one message before the login window, which
// shows the defaults; the end of the session saves nothing into the file, also when
// the operator has put it right meanwhile.
TEST_F(StartupAfterLoginWithoutViewer, UnreadableSettingsFileIsToldOnceAndNotSavedAtTheEnd)
{
    prepare({"--model", "412E"});
    const std::string path = env.path("Setting.ini");
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    const std::string own = "[Corvexa]\r\nServer Name=10.9.8.7\r\n; put right\r\n";
    FakeViewerHooks viewer; // takes the message boxes
    auto messages = [&viewer] {
        std::vector<std::string> shown;
        for (const auto& call : viewer.calls())
            if (call.rfind("message", 0) == 0)
                shown.push_back(call);
        return shown;
    };
    std::vector<std::string> shownBeforeLogin;
    onLoginDialog([&](LoginDialog& dialog) {
        shownBeforeLogin = messages();
        EXPECT_EQ(dialog.edit(1042)->text().toStdString(), core::CSettingINI::kDefaultServer);
        std::filesystem::remove(path);
        CoreTestEnvironment::writeFile(path, own);
        dialog.edit(1042)->setText(QStringLiteral("127.0.0.1"));
        dialog.edit(1044)->setText(QString::number(sim->port()));
        dialog.edit(1040)->setText(QStringLiteral("admin"));
        dialog.edit(1043)->setText(QStringLiteral("admin"));
        dialog.OnConnectButton();
    });
    EXPECT_FALSE(theApp.InitInstance()); // no viewer: ends as the main dialog's Close would
    EXPECT_EQ(sim->requests("/Login.cgi").size(), 1u);
    EXPECT_EQ(shownBeforeLogin,
              std::vector<std::string>{"messageText:The settings file \"" + path
                                       + "\" cannot be read (Is a directory). The program runs on its default "
                                         "settings and leaves the file as it is."});
    EXPECT_EQ(messages(), shownBeforeLogin);
    EXPECT_EQ(CoreTestEnvironment::readFile(path), own);
    EXPECT_EQ(theApp.ExitInstance(), 0);
}

} // namespace

// The program itself, with a desktop that asks every program for double size: the
// skins stay 1:1 (the login window's picture is 304 x 341 pixels), and a termination
// signal ends the program through its ordered shut-down.
TEST(Program, SkinsStayOneToOneUnderADesktopScaleFactor)
{
    CoreTestEnvironment env;
    std::filesystem::create_directory_symlink(CORVEXA_BIN_DIR "/BMP", env.path("BMP"));
    std::filesystem::copy_file(CORVEXA_BIN_DIR "/CtrlFile.ini", env.path("CtrlFile.ini"));
    const std::string grab = env.path("login.png");
    QProcess program;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("CORVEXA_PROGRAM_DIR", QString::fromStdString(env.programFolder()));
    e.insert("XDG_DESKTOP_DIR", QString::fromStdString(env.desktopFolder()));
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("QT_SCALE_FACTOR", "2");
    e.insert("QT_SCREEN_SCALE_FACTORS", "2");
    e.insert("QT_ENABLE_HIGHDPI_SCALING", "1");
    e.insert("CORVEXA_SCREENSHOT", QString::fromStdString(grab));
    program.setProcessEnvironment(e);
    program.start(QStringLiteral(CORVEXA_BIN_DIR "/corvexa"), {});
    ASSERT_TRUE(program.waitForStarted(60000)) << program.errorString().toStdString();
    for (int i = 0; i < 600 && !platform::fileExists(grab) && program.state() == QProcess::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The grab is written after the file is complete: give it a moment to be renamed
    // into place by a slow writer.
    for (int i = 0; i < 100 && QImage(QString::fromStdString(grab)).isNull(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const QImage image(QString::fromStdString(grab));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(LoginDialog::kWidth, LoginDialog::kHeight));
}

// The program under a file-size limit (a shell's "ulimit -f"): a write past it is a
// write that fails, told as such, never the end of the program. The login window's
// grab is larger than the limit; the settings file fits.
TEST(Program, AFileSizeLimitFailsTheWriteAndTheProgramGoesOn)
{
    CoreTestEnvironment env;
    std::filesystem::create_directory_symlink(CORVEXA_BIN_DIR "/BMP", env.path("BMP"));
    std::filesystem::copy_file(CORVEXA_BIN_DIR "/CtrlFile.ini", env.path("CtrlFile.ini"));
    QProcess program;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("CORVEXA_PROGRAM_DIR", QString::fromStdString(env.programFolder()));
    e.insert("XDG_DESKTOP_DIR", QString::fromStdString(env.desktopFolder()));
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("CORVEXA_SCREENSHOT", QString::fromStdString(env.path("login.png")));
    program.setProcessEnvironment(e);
    program.setChildProcessModifier([] {
        const rlimit limit{16384, 16384};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    program.start(QStringLiteral(CORVEXA_BIN_DIR "/corvexa"), {});
    ASSERT_TRUE(program.waitForStarted(60000)) << program.errorString().toStdString();
    QByteArray said;
    for (int i = 0; i < 1200 && !said.contains("window grab") && program.state() == QProcess::Running; ++i) {
        program.waitForReadyRead(50);
        said += program.readAllStandardError();
    }
    EXPECT_TRUE(said.contains("cannot write the window grab")) << said.toStdString();
    ASSERT_EQ(program.state(), QProcess::Running) << "ended by the limit";
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

// A termination signal asks the program to end at once, also while no event loop
// runs (a start-up step in progress): the next step sees the request.
TEST(TerminationSignalsDeathTest, SignalRequestsTheQuitWithoutAnEventLoop)
{
    EXPECT_EXIT(
        {
            startup::TerminationSignals handlers;
            ::raise(SIGTERM);
            std::_Exit(startup::quitRequested() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
