// A control-panel key press to the RS-485 request on the wire, and the live picture
// meanwhile.
//
// BM_PanelKeyToLastByte: the time from the press (the key's command dispatched on the
// user-interface thread) to the last byte of "/RS485Cmd.cgi" read by a loopback
// listener in this process, which then answers 200 (manual time: the press to the
// last byte; the reply's way back is not counted).
//
// --road SECONDS: then the whole road at 25 fps against the device simulator (412E,
// a pan-tilt camera of class 8 current): frames sent, painted and dropped per second,
// first without key presses and then with a LEFT press every 100 ms.
// Run under an X server for the road (xvfb-run), e.g.
//   xvfb-run -a build-bench/bench/viewer/bench_panel_key --road 10

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ViewerRun.h"
#include "controls/SkinImage.h"
#include "core/AppKernel.h"
#include "core/BrennixApp.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/SessionHooks.h"
#include "fakes/DevSim.h"
#include "fakes/ScratchFolder.h"
#include "tests/fakes/KernelRecord.h"
#include "viewer/BrennixDlg.h"
#include "viewer/CameraControlPanel.h"
#include "viewer/ViewerStartup.h"
#include "viewer/model/ControlFile.h"
#include "viewer/model/ControlProtocols.h"
#include "viewer/model/PanelTable.h"

namespace {

using Clock = std::chrono::steady_clock;

// Accepts one request per connection, notes when its last byte arrived, answers 200.
class LoopbackDevice {
public:
    // Once the constructor returns, the socket is already listening, so a client can connect at
    // once even if run() has not yet reached accept; such a connection waits in the queue of up to
    // 16.
    LoopbackDevice()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The zeroed address leaves the port at 0, which makes bind pick a free one. getsockname
        // below reads the chosen port back for port().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because run() uses the listening socket from its first step.
        thread_ = std::thread([this] { run(); });
    }
    // stop_ has to be set before the shutdown: the shutdown wakes a thread blocked in accept, and
    // run() then finds the flag set and leaves its loop. Without the wake-up the join could wait
    // for ever.
    ~LoopbackDevice()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    uint16_t port() const { return port_; }
    // Turns the stored tick count back into a time of the same steady clock the press is taken
    // from, so the two can be subtracted. Before the first request it is the clock's epoch.
    Clock::time_point lastByte() const { return Clock::time_point(Clock::duration(lastByte_.load())); }

private:
    // Serves one connection at a time: reads until the headers and the announced body are in,
    // stamps the time, then answers and closes.
    void run()
    {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            std::string in;
            char buf[4096];
            // npos means that the end of the headers has not been seen yet, so the total length is
            // still unknown.
            size_t need = std::string::npos;
            while (true) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                in.append(buf, size_t(n));
                const size_t end = in.find("\r\n\r\n");
                // Worked out once, when the blank line first appears. With the blank line at
                // offset 150 and "Content-Length: 20", need is 150 + 4 + 20 = 174 bytes. Without
                // that header the body counts as empty.
                if (end != std::string::npos && need == std::string::npos) {
                    size_t length = 0;
                    // The test against end keeps the same words inside a body from being taken for
                    // the header; 16 is the length of "Content-Length: ".
                    if (const size_t p = in.find("Content-Length: "); p != std::string::npos && p < end)
                        length = size_t(std::atoi(in.c_str() + p + 16));
                    need = end + 4 + length;
                }
                if (need != std::string::npos && in.size() >= need)
                    break;
            }
            // Stored before the reply goes out, so a caller that has received the answer finds the
            // stamp of its own request here.
            lastByte_ = Clock::now().time_since_epoch().count();
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    // Ticks of Clock since its epoch, written by the listener's thread and read by the
    // benchmark's.
    std::atomic<Clock::rep> lastByte_{0};
    std::thread thread_;
};

// A control file held in memory with a single key, so the timing does not depend on the
// CtrlFile.ini that road() copies.
const char* const kControlFile = "[DEVICE NUMBER]\n1\n[DEVICE NAME]\nPTZ\n"
                                 "[JOYSTICK_LEFT]\n0x07 0xFF 0x01 0x00 0x04 0x20 0x00 0x%2\n[EOF]\nEND\n";

// Dispatches the key on this thread and reads the listener's stamp as soon as the dispatch
// returns. The figure therefore counts on the request having been read in full by then.
void BM_PanelKeyToLastByte(benchmark::State& state)
{
    LoopbackDevice device;
    auto kernel = std::make_unique<core::AppKernel>();
    testfakes::useKernel(kernel.get());
    core::SetHostHeaderText("127.0.0.1");
    kernel->m_Settings.m_strServerName.set("127.0.0.1");
    kernel->m_Settings.m_wWebPort = device.port();
    kernel->str_ProductID.set("412E");
    kernel->w_UserLevel = 30;
    kernel->C_ControlD.Add(2400, 1, 8, core::kTargetMaster);
    viewer::ControlFile file;
    file.parse(kControlFile);
    viewer::ControlBindings bindings;
    // The bindings must be filled before the first press, and they live outside the dialog's block
    // because the panel's lambda below refers to them.
    viewer::BindControlProtocols(file, bindings);
    {
        viewer::CBrennixDlg dialog(*kernel);
        viewer::CameraControlPanel* panel = viewer::installCameraControl(dialog, *kernel);
        panel->bindings = [&] { return &bindings; };
        for (auto _ : state) {
            const Clock::time_point press = Clock::now();
            dialog.commands().dispatchCommand(8240);
            const double seconds = std::chrono::duration<double>(device.lastByte() - press).count();
            // If no new request was stamped, lastByte() is older than the press and the difference
            // is negative; it is entered as 0.
            state.SetIterationTime(seconds > 0 ? seconds : 0);
        }
    }
    // The dialog is gone by now, and the kernel is unregistered before its unique_ptr frees it.
    testfakes::useKernel(nullptr);
}
BENCHMARK(BM_PanelKeyToLastByte)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

// The road at 25 fps with and without key presses.
void road(int seconds)
{
    namespace fs = std::filesystem;
    const testfakes::ScratchFolder program("corvexa-bench");
    const std::string dir = program.path();
    // BMP is only linked, while the control file is copied, so a write to that file stays in the
    // scratch folder.
    fs::create_directory_symlink(fs::path(CORVEXA_BIN_DIR) / "BMP", fs::path(dir) / "BMP");
    fs::copy_file(fs::path(CORVEXA_BIN_DIR) / "CtrlFile.ini", fs::path(dir) / "CtrlFile.ini");
    std::ofstream(fs::path(dir) / "Setting.ini") << "[Corvexa]\nImage Resolution=0\nSelected Channel=1\n";
    ::setenv("CORVEXA_PROGRAM_DIR", dir.c_str(), 1);
    testfakes::DevSim sim(
        {"--model", "412E", "--fps", "25", "--size", "640x240", "--videomode", "0", "--masters", "1:8,2:0"});
    if (!sim.ok()) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return;
    }
    core::CBrennixApp app;
    viewer::InstallViewer(app);
    viewer::installControlFileHooks(core::sessionHooks()); // as the program's start-up does
    const uint16_t port = sim.port();
    app.runLoginDialog = benchviewer::loginRunner(port);
    app.runMainDialog = [&](core::AppKernel& k) {
        viewer::RunMainDialog(k, {}, [&](viewer::CBrennixDlg& d) {
            // Waits in a nested event loop, so the window goes on receiving and painting; a plain
            // sleep would block this thread.
            auto wait = [](int ms) {
                QEventLoop l;
                QTimer::singleShot(ms, &l, &QEventLoop::quit);
                l.exec();
            };
            int messages = 0;
            // Prints the first message only; later ones are just counted.
            d.messageBoxHandler = [&messages](const QString& text) {
                if (messages++ == 0)
                    std::fprintf(stderr, "message: %s\n", qPrintable(text));
            };
            std::printf("current target class %d\n", int(k.C_ControlD.GetCurrentClass()));
            QElapsedTimer warm;
            warm.start();
            // Leaves the start of the stream out of the first pass, but gives up after 10 s if no
            // picture comes.
            while (d.framesPainted() < 10 && warm.elapsed() < 10000)
                wait(10);
            for (bool presses : {false, true}) {
                // The counters are running totals, so each pass takes its start values and reports
                // differences.
                const long long sent0 = sim.stateValue("frames_sent");
                const long long keys0 = sim.stateValue("rs485_commands");
                const uint64_t painted0 = d.framesPainted();
                const uint64_t replaced0 = d.framesReplaced();
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < seconds * 1000) {
                    if (presses)
                        d.commands().dispatchCommand(8240);
                    // The pause follows the dispatch, so presses are 100 ms apart plus the time a
                    // dispatch takes: at most about 100 in 10 s.
                    wait(100);
                }
                // The loop can overrun by a pause, so rates use the measured time: 250 frames in
                // 10.05 s give 24.88/s.
                const double wall = static_cast<double>(t.elapsed()) / 1000.0;
                const long long sent = sim.stateValue("frames_sent") - sent0;
                const uint64_t painted = d.framesPainted() - painted0;
                const uint64_t replaced = d.framesReplaced() - replaced0;
                std::printf("road 25 fps %-16s sent %6.2f/s painted %6.2f/s replaced in the window %llu | "
                            "key requests %lld\n",
                            presses ? "with presses" : "without presses", static_cast<double>(sent) / wall,
                            static_cast<double>(painted) / wall, static_cast<unsigned long long>(replaced),
                            sim.stateValue("rs485_commands") - keys0);
                std::fflush(stdout);
            }
            d.DestroyWindow();
        });
    };
    app.InitInstance();
    app.ExitInstance();
}

} // namespace

// Without a display (a terminal, CI) Qt cannot open its default platform and
// aborts: fall back to the off-screen one, which paints into memory alike.
static void useOffscreenWithoutDisplay()
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

int main(int argc, char* argv[])
{
    int roadSeconds = 0;
    // Looks only at arguments that have a value after them, so a trailing "--road" is left in
    // place.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--road") == 0) {
            // Text that is not a number gives 0, which skips the road. For {program, --road, 10,
            // x} the shift below leaves {program, x}, with the closing null pointer moved along.
            roadSeconds = std::atoi(argv[i + 1]);
            // Hide the pair from the benchmark library's flags.
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    // This and the next call come before QApplication, which chooses its platform when it is
    // constructed.
    controls::disableHighDpiScaling();
    useOffscreenWithoutDisplay();
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (roadSeconds > 0)
        road(roadSeconds);
    return 0;
}
