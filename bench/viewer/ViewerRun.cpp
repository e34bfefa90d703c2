/*
 * Runs the program's own start-up against a device simulator, so that a benchmark can measure the
 * live window from inside it. watchWithProgram first prepares the scratch folder and the
 * simulator, then puts its own functions in place of the login and main dialogs; these must be set
 * before InitInstance. The measuring callback runs nested inside the main dialog function, and the
 * outcome comes back through a captured flag.
 */
#include "ViewerRun.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/AppKernel.h"
#include "core/BrennixApp.h"
#include "core/LoginReplies.h"
#include "fakes/DevSim.h"
#include "fakes/ScratchFolder.h"
#include "viewer/BrennixDlg.h"
#include "viewer/ViewerStartup.h"

namespace benchviewer {

std::function<int(core::AppKernel&)> loginRunner(uint16_t port)
{
    return [port](core::AppKernel& k) {
        k.m_Settings.m_strServerName.set("127.0.0.1");
        k.m_Settings.m_wWebPort = port;
        if (core::RunLoginExchange("admin", "admin", core::ReplyExchange::LoginDialog) != core::LoginOutcome::Success)
            return 0;
        k.w_LoginResult = core::kLoginSuccess;
        return 1;
    };
}

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // The whole seconds and the microseconds are summed apart: 1 s 250000 us of user time and 0 s
    // 500000 us of system time give 1 + 0.75 = 1.75.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void runEventsFor(int ms)
{
    // A loop of its own lets the caller wait in straight-line code while painting and timers go
    // on. The timer is set first because exec blocks until quit.
    QEventLoop l;
    QTimer::singleShot(ms, &l, &QEventLoop::quit);
    l.exec();
}

bool watchWithProgram(const std::vector<std::string>& simArgs, const cpu_set_t* simCpus,
                      const std::function<void(viewer::CBrennixDlg&, testfakes::DevSim&)>& measure)
{
    namespace fs = std::filesystem;
    // Declared before the simulator and the application, so it is destroyed after both.
    const testfakes::ScratchFolder program("corvexa-bench");
    const std::string dir = program.path();
    fs::create_directory_symlink(fs::path(CORVEXA_BIN_DIR) / "BMP", fs::path(dir) / "BMP");
    fs::copy_file(fs::path(CORVEXA_BIN_DIR) / "CtrlFile.ini", fs::path(dir) / "CtrlFile.ini");
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the application starts.
    std::ofstream(fs::path(dir) / "Setting.ini") << "[Corvexa]\nImage Resolution=0\n";
    ::setenv("CORVEXA_PROGRAM_DIR", dir.c_str(), 1);

    // The simulator inherits the affinity of the thread that starts it: widen it for
    // the start only, so every thread of the program stays where it was.
    cpu_set_t mine;
    sched_getaffinity(0, sizeof mine, &mine);
    if (simCpus)
        sched_setaffinity(0, sizeof *simCpus, simCpus);
    testfakes::DevSim sim(simArgs);
    if (simCpus)
        sched_setaffinity(0, sizeof mine, &mine);
    if (!sim.ok()) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return false;
    }

    bool measured = false;
    core::CBrennixApp app;
    viewer::InstallViewer(app);
    const uint16_t port = sim.port();
    app.runLoginDialog = loginRunner(port);
    app.runMainDialog = [&](core::AppKernel& k) {
        viewer::RunMainDialog(k, {}, [&](viewer::CBrennixDlg& d) {
            // Warm up until frames flow, then measure.
            QElapsedTimer warm;
            warm.start();
            // Short slices let the window paint between two looks at the count; the time limit
            // ends the wait when no picture comes.
            while (d.framesPainted() < 10 && warm.elapsed() < 10000)
                runEventsFor(10);
            if (d.framesPainted() >= 10) {
                measure(d, sim);
                measured = true;
            } else {
                std::fprintf(stderr, "no frames painted within 10 s\n");
            }
            d.DestroyWindow();
        });
    };
    app.InitInstance();
    app.ExitInstance();
    return measured;
}

} // namespace benchviewer
