// A termination signal while a window waits for a device request: the request is
// shut down at once, not left to its time-out; while a window refuses a close: the
// window ends all the same; right after the live stream dropped: the program ends
// without waiting for the session's threads; and a second signal while the quit saves
// the session: it joins the quit, which saves the session and ends by itself. A write
// to a pipe or socket whose reader is gone fails and ends nothing. (The program's
// QApplication comes from StartupTest.cpp's environment.)

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <ostream>
#include <poll.h>
#include <string.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/Startup.h"
#include "app/TerminationSignals.h"
#include "config/gui/ConfigPage.h"
#include "config/gui/ServerLogDialogs.h"
#include "connect/LoginDialog.h"
#include "connect/SearchDialog.h"
#include "controls/NoWindowAfterQuit.h"
#include "core/AppKernel.h"
#include "core/BrennixApp.h"
#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/KernelThreads.h"
#include "core/ProcessResources.h"
#include "core/SettingINI.h"
#include "core/SysConfig.h"
#include "core/Timing.h"
#include "fakes/ChildWatchdog.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/DevSim.h"
#include "fakes/KernelRecord.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ShownWindows.h"
#include "guisupport/OffUiCall.h"
#include "platform/RegularFile.h"
#include "platform/Thread.h"
#include "viewer/ViewerStartup.h"

namespace {

// Far beyond any wait of the test: a request that ends did not time out.
constexpr uint16_t kLongSeconds = 3600;

// Runs in the death test's child (the quit cannot be taken back): 0 when the quit
// ended the stalled request and a request made after it never left.
int quitWhileAReadStalls()
{
    testfakes::DevSim sim({"--model", "412E", "--fps", "0"});
    if (!sim.ok()) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 2;
    }
    testfakes::OwnedKernel kernel;
    kernel->m_Settings.m_strServerName.set("127.0.0.1");
    kernel->m_Settings.m_wWebPort.store(sim.port());
    core::SetHostHeaderText("127.0.0.1");
    if (sim.setFault("stall-reply", "/GetSysCfg.cgi", 1, {{"ms", "0"}}) < 0)
        return 3;
    startup::TerminationSignals handlers;

    // The signal comes once the device holds the request, while the window waits.
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, [&sim, &quit] {
        if (sim.requests("/GetSysCfg.cgi").empty())
            return;
        quit.stop();
        ::raise(SIGTERM);
    });
    quit.start(10);
    const auto [read, cancelled] = controls::runOffUiThread([] {
        const std::string url = "/GetSysCfg.cgi?Option=ALL";
        std::vector<uint8_t> reply(core::kRequestBufferSize);
        uint32_t length = 0;
        const int ok =
            core::VardoSendCommand(core::kCgiGetSysCfg, url.c_str(), uint32_t(url.size()), nullptr, 0, nullptr, 0,
                                   reply.data(), uint32_t(reply.size()), &length, kLongSeconds, kLongSeconds, 0)
                .taken()
            ? 1
            : 0;
        return std::pair(ok, core::currentRequestCancelled());
    });
    if (read != 0 || !cancelled || !startup::quitRequested()) {
        std::fprintf(stderr, "read %d, cancelled %d, quit %d\n", read, int(cancelled), int(startup::quitRequested()));
        return 4;
    }
    // A request made after the quit fails at once: it never reaches the device.
    std::vector<uint8_t> sntp(core::DeviceConfigSections::size(core::kSysCfgSNTP));
    const int later = controls::runOffUiThread(
        [&sntp] { return core::GetSystemConfig(core::kSysCfgSNTP, sntp.data(), uint32_t(sntp.size())); });
    if (later != 0 || sim.requests("/GetSysCfg.cgi").size() != 1) {
        std::fprintf(stderr, "a request after the quit went out\n");
        return 5;
    }
    return 0;
}

TEST(TerminationSignalsDeathTest, TheQuitEndsARequestInFlightAtOnce)
{
    EXPECT_EXIT(std::_Exit(quitWhileAReadStalls()), ::testing::ExitedWithCode(0), "");
}

// Runs in the death test's child: 0 when a termination signal right after the live
// stream dropped ends the whole program without waiting on. The signal comes once
// the tear-down of the dropped session has begun: the re-login that follows makes
// the next session while the window's close releases the session, and that
// session's receive thread waits for its start, deaf to the stop events the close
// set before it existed. From the signal on, the program's waits for other threads
// are stretched to hours, so that any wait the quit leaves standing holds the
// program past the watchdog.
int quitRightAfterTheStreamDrops()
{
    CoreTestEnvironment env(1.0); // the pauses as in production: the re-login's too
    testfakes::DevSim sim({"--model", "412E", "--fps", "25"});
    if (!sim.ok()) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 2;
    }
    std::filesystem::create_directory_symlink(CORVEXA_BIN_DIR "/BMP", env.path("BMP"));
    std::filesystem::copy_file(CORVEXA_BIN_DIR "/CtrlFile.ini", env.path("CtrlFile.ini"));
    CoreTestEnvironment::writeFile(env.path("Setting.ini"),
                                   "[Corvexa]\r\nServer Name=127.0.0.1\r\nServerPort=" + std::to_string(sim.port())
                                       + "\r\nUsername=admin\r\n");
    core::CBrennixApp theApp;
    viewer::InstallViewer(theApp, startup::attachConfigSheet);
    startup::InstallStartup(theApp);
    startup::TerminationSignals handlers;

    // Log in, let the stream flow, drop it, and signal once its tear-down has begun.
    enum class Step { Login, Stream, Drop, Signalled, Failed } step = Step::Login;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        core::AppKernel* k = core::g_lpApp;
        switch (step) {
        case Step::Login:
            if (auto* login = dynamic_cast<connection::LoginDialog*>(QApplication::activeModalWidget());
                login != nullptr && login->isVisible()) {
                step = Step::Stream;
                login->edit(1043)->setText(QStringLiteral("admin"));
                login->OnConnectButton();
            }
            return;
        case Step::Stream:
            if (k == nullptr || k->dw_StreamActive.load() == 0 || !core::SessionBuilt(*k))
                return;
            step = sim.setFault("frame-close", "/Getvideo.cgi", 1, {{"after", "3"}}) >= 0 ? Step::Drop : Step::Failed;
            break;
        case Step::Drop:
            if (core::SessionBuilt(*k))
                return;
            core::timing::setTimeOutScale(720.0);
            step = Step::Signalled;
            break;
        case Step::Signalled:
        case Step::Failed: return;
        }
        if (step == Step::Signalled || step == Step::Failed) {
            driver.stop();
            ::raise(SIGTERM);
        }
    });
    driver.start(5);
    {
        testfakes::ChildWatchdog watchdog("the program's end after the quit");
        theApp.InitInstance();
        theApp.ExitInstance();
    }
    if (step != Step::Signalled || sim.requests("/Getvideo.cgi").empty()) {
        std::fprintf(stderr, "the stream did not drop before the signal\n");
        return 3;
    }
    return 0;
}

TEST(TerminationSignalsDeathTest, TheQuitRightAfterTheStreamDroppedEndsTheProgramAtOnce)
{
    EXPECT_EXIT(std::_Exit(quitRightAfterTheStreamDrops()), ::testing::ExitedWithCode(0), "");
}

// A window whose close stops a worker that a disk call holds (a write to a stuck USB
// stick wakes on no event), as the backup page's close stops its download.
class WindowWithAHeldWorker final : public QDialog {
public:
    WindowWithAHeldWorker()
    {
        m_worker.start("HeldWorker", [release = m_release] { release->wait(kHeldMs); });
    }
    static constexpr uint32_t kHeldMs = 8000;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        m_worker.stop(nullptr, kStopWaitMs);
        QDialog::closeEvent(event);
    }

private:
    static constexpr uint32_t kStopWaitMs = 100;
    std::shared_ptr<platform::Event> m_release = std::make_shared<platform::Event>(platform::EventReset::Manual);
    platform::Thread m_worker;
};

// Runs in the death test's child: 0 when the quit by a signal ended a window whose
// close stops a held worker within the worker's stop wait, leaving the worker running
// to the process's end rather than waiting for its disk.
int quitWhileAWindowsWorkerIsHeld()
{
    startup::TerminationSignals handlers;
    WindowWithAHeldWorker window;
    std::chrono::steady_clock::time_point signalled;
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, [&] {
        if (!window.isVisible())
            return;
        quit.stop();
        signalled = std::chrono::steady_clock::now();
        ::raise(SIGTERM);
    });
    quit.start(10);
    {
        testfakes::ChildWatchdog watchdog("the window's loop after the quit");
        window.exec();
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count();
    if (took >= WindowWithAHeldWorker::kHeldMs / 2 || platform::Thread::abandonedRunning() != 1) {
        std::fprintf(stderr, "the close took %lld ms, %zu workers left running\n", static_cast<long long>(took),
                     platform::Thread::abandonedRunning());
        return 3;
    }
    return 0;
}

TEST(TerminationSignalsDeathTest, TheQuitWaitsForAHeldWorkerNoLongerThanItsStopWait)
{
    EXPECT_EXIT(std::_Exit(quitWhileAWindowsWorkerIsHeld()), ::testing::ExitedWithCode(0), "");
}

// A loopback UDP port that nobody holds right now.
uint16_t freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Windows that refuse a close by the window manager, shown modally as the program
// shows them: the search dialog while it searches (here a search that nobody
// answers and that would go on for an hour), and the server log list that only
// its OK ends.
enum class RefusingWindow { SearchInProgress, ServerLogList };

// Runs in the death test's child: 0 when the quit, signalled once the window is up
// (and searching), ended the window's modal loop and the window then ended whole.
int quitWhileAWindowRefusesTheClose(RefusingWindow which)
{
    startup::TerminationSignals handlers;
    core::CSettingINI settings;
    std::unique_ptr<QDialog> window;
    std::function<bool()> busy = [] { return true; };
    if (which == RefusingWindow::SearchInProgress) {
        connection::discovery::Endpoints ep;
        ep.targetAddress = "127.0.0.1";
        ep.targetPort = freeUdpPort();
        ep.localAddress = "127.0.0.1";
        ep.sendPort = 0;
        ep.replyBindAddress = "127.0.0.1";
        ep.replyPort = freeUdpPort();
        ep.searchWindowMs = 3600 * 1000;
        ep.receiveWaitMs = 3600 * 1000;
        auto search = std::make_unique<connection::SearchDialog>(settings, nullptr, ep);
        search->showMessage = [](const QString& text) { std::fprintf(stderr, "box: %s\n", qPrintable(text)); };
        busy = [dialog = search.get()] { return dialog->isSearching(); };
        window = std::move(search);
    } else {
        window = std::make_unique<config::gui::ServerLogListDialog>();
    }

    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, [&] {
        if (!window->isVisible() || !busy())
            return;
        quit.stop();
        ::raise(SIGTERM);
    });
    quit.start(10);
    {
        testfakes::ChildWatchdog watchdog("the window's loop after the quit");
        window->exec();
    }
    if (!startup::quitRequested() || window->isVisible()) {
        std::fprintf(stderr, "quit %d, visible %d\n", int(startup::quitRequested()), int(window->isVisible()));
        return 3;
    }
    // The search dialog stops its search thread as it goes.
    testfakes::ChildWatchdog watchdog("the window's end");
    window.reset();
    return 0;
}

class RefusedCloseDeathTest : public ::testing::TestWithParam<RefusingWindow> {};

TEST_P(RefusedCloseDeathTest, TheQuitEndsTheWindowAllTheSame)
{
    EXPECT_EXIT(std::_Exit(quitWhileAWindowRefusesTheClose(GetParam())), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Windows, RefusedCloseDeathTest,
                         ::testing::Values(RefusingWindow::SearchInProgress, RefusingWindow::ServerLogList),
                         [](const auto& paramInfo) {
                             return paramInfo.param == RefusingWindow::SearchInProgress
                                 ? std::string("SearchInProgress")
                                 : std::string("ServerLogList");
                         });

// One byte over a pipe between the test and the program's run in its child; false when
// none came within the bound.
bool sayByte(int fd, char byte) { return ::write(fd, &byte, 1) == 1; }
bool awaitByte(int fd, char expected, int boundMs = 60000)
{
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, boundMs) == 1 && ::read(fd, &byte, 1) == 1 && byte == expected;
}

// The session's own setting, which only the quit's save puts into Setting.ini.
constexpr int kSessionTurboStep = 17;

// The program's run in a child of the test, as main runs it, until its quit: it logs
// in to the simulator and says 'S' on told once the stream shows; the quit's save of
// Setting.ini then says 'H' as its file reaches the disk's flush, which the disk holds
// until the test answers on answer. Its exit code: 0 once the program has ended by
// its own way.
int runTheProgramUntilItsQuit(int told, int answer)
{
    core::CBrennixApp theApp;
    viewer::InstallViewer(theApp, startup::attachConfigSheet);
    startup::InstallStartup(theApp);
    startup::TerminationSignals handlers;
    platform::FileWriteSeams seams;
    seams.synced = [told, answer](const std::string& name) {
        static bool held = false;
        if (held || !startup::quitRequested() || name.find("/Setting.ini.tmp-") == std::string::npos)
            return;
        held = true;
        sayByte(told, 'H');
        awaitByte(answer, 'A', 20000);
    };
    platform::setFileWriteSeamsForTests(seams);

    bool loggingIn = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        core::AppKernel* k = core::g_lpApp;
        if (!loggingIn) {
            if (auto* login = dynamic_cast<connection::LoginDialog*>(QApplication::activeModalWidget());
                login != nullptr && login->isVisible()) {
                loggingIn = true;
                login->edit(1043)->setText(QStringLiteral("admin"));
                login->OnConnectButton();
            }
            return;
        }
        if (k == nullptr || k->dw_StreamActive.load() == 0 || !core::SessionBuilt(*k))
            return;
        driver.stop();
        k->m_Settings.turboStep() = kSessionTurboStep;
        sayByte(told, 'S');
    });
    driver.start(5);
    {
        testfakes::ChildWatchdog watchdog("the program's end after the quit");
        theApp.InitInstance();
        theApp.ExitInstance();
    }
    std::fflush(nullptr);
    return 0;
}

// The pipes of the program's run that SecondSignal starts ("told answer"), in the
// environment of the new process that runs it.
constexpr const char* kProgramRunPipes = "CORVEXA_TEST_PROGRAM_RUN_PIPES";

// The program's run for SecondSignal, in a process of its own: started only by it.
TEST(ProgramRun, DISABLED_UntilItsQuit)
{
    const char* pipes = std::getenv(kProgramRunPipes);
    ASSERT_NE(pipes, nullptr) << "run by SecondSignal only";
    int told = -1, answer = -1;
    ASSERT_EQ(std::sscanf(pipes, "%d %d", &told, &answer), 2);
    std::fflush(nullptr);
    std::_Exit(runTheProgramUntilItsQuit(told, answer));
}

// Two signals the operator sends one after the other: the first asks for the quit, the
// second comes while the quit saves the session.
struct SignalPair {
    int first;
    int second;
};
void PrintTo(const SignalPair& pair, std::ostream* os)
{
    *os << sigabbrev_np(pair.first) << " then " << sigabbrev_np(pair.second);
}

class SecondSignal : public ::testing::TestWithParam<SignalPair> {};

// A second SIGTERM, a second Ctrl+C, or a SIGTERM after Ctrl+C, while the quit saves
// the session on a slow disk: the second signal joins the quit and changes nothing. The program ends by
// its own way, not by the signal, with the session's settings saved.
TEST_P(SecondSignal, JoinsTheQuitWhichSavesTheSessionAndEndsByItself)
{
    CoreTestEnvironment env(1.0);
    testfakes::DevSim sim({"--model", "412E", "--fps", "25"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::filesystem::create_directory_symlink(CORVEXA_BIN_DIR "/BMP", env.path("BMP"));
    std::filesystem::copy_file(CORVEXA_BIN_DIR "/CtrlFile.ini", env.path("CtrlFile.ini"));
    CoreTestEnvironment::writeFile(env.path("Setting.ini"),
                                   "[Corvexa]\r\nServer Name=127.0.0.1\r\nServerPort=" + std::to_string(sim.port())
                                       + "\r\nUsername=admin\r\n");
    int told[2], answer[2];
    ASSERT_EQ(::pipe(told), 0);
    ASSERT_EQ(::pipe(answer), 0);
    // The program runs in a new process of this test program, as a process of its own
    // starts (a child forked from this one would inherit the workers, guards and
    // flags that earlier cases of the same process left).
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(told[0]);
        ::close(answer[1]);
        const std::string pipes = std::to_string(told[1]) + " " + std::to_string(answer[0]);
        ::setenv(kProgramRunPipes, pipes.c_str(), 1);
        // The one case runs whole in the new process, whichever shard this one is.
        for (const char* sharding : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE"})
            ::unsetenv(sharding);
        char self[] = "/proc/self/exe";
        char filter[] = "--gtest_filter=ProgramRun.DISABLED_UntilItsQuit";
        char disabled[] = "--gtest_also_run_disabled_tests";
        char* argv[] = {self, filter, disabled, nullptr};
        ::execv(self, argv);
        std::_Exit(127);
    }
    ASSERT_GT(child, 0);
    ::close(told[1]);
    ::close(answer[0]);
    // A run that ended early makes the answer below fail, not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    const bool streaming = awaitByte(told[0], 'S');
    ::kill(child, GetParam().first);
    const bool saving = streaming && awaitByte(told[0], 'H');
    ::kill(child, GetParam().second);
    sayByte(answer[1], 'A');
    int status = 0;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(told[0]);
    ::close(answer[1]);
    EXPECT_TRUE(streaming) << "the program did not show the stream";
    EXPECT_TRUE(saving) << "the quit did not reach the save of the settings";
    ASSERT_NE(ended, 0) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string saved = CoreTestEnvironment::readFile(env.path("Setting.ini"));
    EXPECT_NE(saved.find("Turbo repeat step=" + std::to_string(kSessionTurboStep)), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondSignal,
                         ::testing::Values(SignalPair{SIGTERM, SIGTERM}, SignalPair{SIGINT, SIGINT},
                                           SignalPair{SIGINT, SIGTERM}),
                         [](const auto& paramInfo) {
                             return std::string(sigabbrev_np(paramInfo.param.first)) + "Then"
                                 + sigabbrev_np(paramInfo.param.second);
                         });

// Runs in the death test's child, with the program's signal set-up: 0 when a write to a
// socket and to a pipe whose readers are gone fails with EPIPE and the process goes on,
// and a program started from here (the playback stand-in's way) gets the default
// disposition of SIGPIPE back.
int writeWhereNobodyReads()
{
    startup::setProcessSignals();
    const char byte = 1;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 2;
    ::close(pair[1]);
    if (::write(pair[0], &byte, 1) != -1 || errno != EPIPE)
        return 3;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return 2;
    ::close(pipeEnds[0]);
    if (::write(pipeEnds[1], &byte, 1) != -1 || errno != EPIPE)
        return 4;

    testfakes::ScratchFolder folder("corvexa-sigpipe");
    const std::string status = folder.file("status");
    if (core::LaunchPlaybackProgram(
            "/bin/sh",
            {"-c", "grep SigIgn /proc/self/status > " + status + ".part && mv " + status + ".part " + status})
        == 0)
        return 5;
    std::string line;
    for (int i = 0; i < 600 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        line = CoreTestEnvironment::readFile(status);
    }
    const size_t hex = line.find_first_of("0123456789abcdef", line.find(':'));
    if (hex == std::string::npos) {
        std::fprintf(stderr, "no SigIgn line from the started program: %s\n", line.c_str());
        return 6;
    }
    const unsigned long long ignored = std::stoull(line.substr(hex), nullptr, 16);
    if ((ignored & (1ULL << (SIGPIPE - 1))) != 0) {
        std::fprintf(stderr, "the started program ignores SIGPIPE: %s\n", line.c_str());
        return 7;
    }
    return 0;
}

TEST(TerminationSignalsDeathTest, AWriteWhereNobodyReadsFailsAndEndsNothing)
{
    EXPECT_EXIT(std::_Exit(writeWhereNobodyReads()), ::testing::ExitedWithCode(0), "");
}

// Runs in the death test's child, with the quit's guards installed as main installs
// them: 0 when a SIGTERM while a box is up ended the box, and the window that the code
// after the box opens next (the General page's server log viewer after its "fewer
// entries than announced" box) never reached the screen and held nothing.
int quitWhileABoxIsUpBeforeAViewer()
{
    startup::TerminationSignals handlers;
    controls::openNoWindowAfterQuit(*qApp, &startup::quitRequested);
    testfakes::ShownWindows shown;
    const QString boxTitle = QStringLiteral("box before the viewer");
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, [&] {
        const QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || !box->isVisible() || !shown.titles().contains(boxTitle))
            return;
        quit.stop();
        ::raise(SIGTERM);
    });
    quit.start(10);
    {
        testfakes::ChildWatchdog watchdog("the windows after the quit");
        QWidget page;
        page.setWindowTitle(boxTitle);
        config::showConfigMessage(&page, QStringLiteral("The device announced 60 log entries but sent only 30"));
        config::gui::showServerLogViewer(&page, "412E", "cookie", std::vector<config::LogEntry>(30));
    }
    if (!startup::quitRequested() || shown.titles() != QStringList{boxTitle}) {
        std::fprintf(stderr, "quit %d, windows on screen: %s\n", int(startup::quitRequested()),
                     qPrintable(shown.titles().join(", ")));
        return 3;
    }
    return 0;
}

TEST(TerminationSignalsDeathTest, NoWindowOpensAfterTheQuitClosedTheBoxInFrontOfIt)
{
    EXPECT_EXIT(std::_Exit(quitWhileABoxIsUpBeforeAViewer()), ::testing::ExitedWithCode(0), "");
}

} // namespace
