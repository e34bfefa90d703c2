// What watching the live stream costs the operator's machine: the program's main
// viewer window watching the simulator's 704x576 stream at 25 fps, against the
// minimal viewer (minimal_viewer: TurboJPEG straight into a QImage, one QPainter paint
// a frame) watching the same stream (the same model, size, rate and frames, from a
// simulator of its own) for the same time. The figure is the CPU time (user + sys of
// the process) per painted frame over the measured period, which starts two seconds
// after the tenth frame was painted (60 frames for the minimal viewer: the same
// moment), once start-up is over; the rounds alternate the two.
//
//   bench_viewer_watch [--seconds 10] [--rounds 3] [--benchmark_out=FILE]
//
// Run it under an X server (scripts/bench starts Xvfb when it can); the Qt platform
// it ran on is printed and ends the benchmark names of the JSON output
// (BM_ViewerWatch/704x576_25fps/xcb against BM_MinimalViewer/704x576_25fps/xcb).

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ViewerRun.h"
#include "controls/SkinImage.h"
#include "fakes/DevSim.h"
#include "viewer/BrennixDlg.h"

namespace {

// From the tenth frame painted to the start of the measured period.
constexpr int kSettleMs = 2000;

struct Figures {
    bool ok = false;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double painted = 0;
    double received = 0; // frames sent by the simulator (program) or decoded (minimal viewer)

    double cpuMsPerFrame() const { return painted > 0 ? cpuSeconds * 1000.0 / painted : 0.0; }
    double cpuPercent() const { return wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0.0; }
};

// The one stream both watch: what the program asks for (format-A headers, which a
// 412E of this firmware sends it) is fixed, so the minimal viewer reads the same bytes.
const std::vector<std::string> kStream = {"--model",     "412E", "--fps",     "25",   "--size",   "704x576",
                                          "--videomode", "1",    "--multich", "none", "--header", "A"};

Figures watchWithTheProgram(int seconds)
{
    Figures f;
    benchviewer::watchWithProgram(kStream, nullptr, [&](viewer::CBrennixDlg& d, testfakes::DevSim& sim) {
        benchviewer::runEventsFor(kSettleMs);
        const long long sent0 = sim.stateValue("frames_sent");
        const uint64_t painted0 = d.framesPainted();
        const double cpu0 = benchviewer::processCpuSeconds();
        QElapsedTimer t;
        t.start();
        benchviewer::runEventsFor(seconds * 1000);
        f.cpuSeconds = benchviewer::processCpuSeconds() - cpu0;
        f.wallSeconds = double(t.elapsed()) / 1000.0;
        f.painted = double(d.framesPainted() - painted0);
        f.received = double(sim.stateValue("frames_sent") - sent0);
        f.ok = true;
    });
    return f;
}

Figures watchWithTheMinimalViewer(int seconds)
{
    Figures f;
    testfakes::DevSim sim(kStream);
    if (!sim.ok()) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return f;
    }
    QProcess viewer;
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.start(QStringLiteral(CORVEXA_MINIMAL_VIEWER),
                 {"--port", QString::number(sim.port()), "--seconds", QString::number(seconds), "--warm-up",
                  QString::number(10 + kSettleMs / 40)});
    if (!viewer.waitForFinished((seconds + 60) * 1000) || viewer.exitCode() != 0) {
        std::fprintf(stderr, "minimal_viewer failed\n");
        viewer.kill();
        viewer.waitForFinished(5000);
        return f;
    }
    const QByteArray out = viewer.readAllStandardOutput();
    unsigned long long received = 0, painted = 0;
    if (std::sscanf(out.constData(), "cpu_s=%lf wall_s=%lf received=%llu painted=%llu", &f.cpuSeconds, &f.wallSeconds,
                    &received, &painted)
        != 4) {
        std::fprintf(stderr, "minimal_viewer: unexpected output %s\n", out.constData());
        return f;
    }
    f.received = double(received);
    f.painted = double(painted);
    f.ok = true;
    return f;
}

void print(const char* who, const Figures& f)
{
    std::printf("  %-15s CPU %5.2f %% = %.3f ms per painted frame | painted %5.1f/s, %s %5.1f/s\n", who, f.cpuPercent(),
                f.cpuMsPerFrame(), f.painted / f.wallSeconds, std::strcmp(who, "program") == 0 ? "sent" : "decoded",
                f.received / f.wallSeconds);
    std::fflush(stdout);
}

// One record in the form Google Benchmark writes with --benchmark_out_format=json.
std::string record(const std::string& name, const Figures& f)
{
    char line[512];
    std::snprintf(line, sizeof line,
                  "    {\"name\": \"%s\", \"run_name\": \"%s\", \"run_type\": \"iteration\", \"iterations\": 1, "
                  "\"real_time\": %.6f, \"cpu_time\": %.6f, \"time_unit\": \"ms\", \"cpu_ms_per_frame\": %.6f, "
                  "\"cpu_percent\": %.6f, \"painted_per_second\": %.6f}",
                  name.c_str(), name.c_str(), f.cpuMsPerFrame(), f.cpuMsPerFrame(), f.cpuMsPerFrame(), f.cpuPercent(),
                  f.painted / f.wallSeconds);
    return line;
}

} // namespace

int main(int argc, char* argv[])
{
    int seconds = 10, rounds = 3;
    std::string jsonPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_out=", 0) == 0)
            jsonPath = arg.substr(std::strlen("--benchmark_out="));
        else if (arg.rfind("--benchmark_", 0) == 0)
            continue; // the format (always JSON) and other options of the common command line
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    controls::disableHighDpiScaling();
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qapp(argc, argv);
    const std::string platform = QGuiApplication::platformName().toStdString();
    std::printf("watching 704x576 at 25 fps, %s platform, %d s per run, %d rounds\n", platform.c_str(), seconds,
                rounds);
    std::vector<std::string> records;
    int status = 0;
    for (int round = 1; round <= rounds; ++round) {
        std::printf(" round %d\n", round);
        const Figures ours = watchWithTheProgram(seconds);
        const Figures minimal = watchWithTheMinimalViewer(seconds);
        if (!ours.ok || !minimal.ok) {
            status = 1;
            continue;
        }
        print("program", ours);
        print("minimal viewer", minimal);
        std::printf("  ratio %.2f\n", ours.cpuMsPerFrame() / minimal.cpuMsPerFrame());
        records.push_back(record("BM_ViewerWatch/704x576_25fps/" + platform, ours));
        records.push_back(record("BM_MinimalViewer/704x576_25fps/" + platform, minimal));
    }
    if (!jsonPath.empty()) {
        std::ofstream out(jsonPath);
        out << "{\n  \"context\": {\"executable\": \"bench_viewer_watch\"},\n  \"benchmarks\": [\n";
        for (size_t i = 0; i < records.size(); ++i)
            out << records[i] << (i + 1 < records.size() ? ",\n" : "\n");
        out << "  ]\n}\n";
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", jsonPath.c_str());
            return 1;
        }
    }
    return status;
}
