// Frames from the device simulator over loopback to the main viewer window, the
// whole road: receive, decode, show, the painter on the kernel-message thread and
// the GUI thread putting the picture on the window. Per case it reports the frames
// the simulator sent, the frames painted per second, the frames dropped on the way
// (sent but never painted) and the program's CPU time (user + sys) per painted
// frame, beside the CPU time of decoding the same frame alone (on the decoding
// thread's own clock, while the stream goes on).
//
//   bench_viewer_road [--seconds 10] [--case NAME] [--sim-cpus LIST]
// Run under an X server (scripts/bench-viewer starts Xvfb); pin to one core with
// taskset for the one-core figures: the simulator then runs on the other processors
// (or on --sim-cpus), so the figure is the program's alone.

#include <QApplication>
#include <QElapsedTimer>

#include <sched.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ViewerRun.h"
#include "controls/SkinImage.h"
#include "core/AppKernel.h"
#include "fakes/DevSim.h"
#include "media/JpegCodec.h"
#include "tests/fakes/KernelRecord.h"
#include "viewer/BrennixDlg.h"

namespace {

using benchviewer::processCpuSeconds;
using benchviewer::threadCpuSeconds;

// The simulator's test-pattern JPEG quality.
constexpr int kSimulatorQuality = 60;

struct Case {
    const char* name;
    const char* model;
    const char* size;
    const char* fps;
    const char* videomode;
};

// CPU time of decoding one frame alone: the picture the window shows, brought back
// to the stream's frame size and encoded as the simulator encodes its frames. It is
// taken on this thread's own clock: the stream still runs meanwhile, and the
// program's other threads must not count.
double decodeCpuMs(const QImage& shown, int w, int h, int quality)
{
    const QImage frame = shown.scaled(w, h).convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> bgr(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = frame.constScanLine(y);
        uint8_t* d = &bgr[size_t(h - 1 - y) * size_t(w) * 3];
        for (int x = 0; x < w; ++x) {
            d[3 * x] = s[3 * x + 2];
            d[3 * x + 1] = s[3 * x + 1];
            d[3 * x + 2] = s[3 * x];
        }
    }
    std::string jpeg;
    media::EncodeBgrToJpeg(bgr.data(), w, h, jpeg, quality);
    std::vector<uint8_t> out(core::kImageBytes);
    const int n = 300;
    const double start = threadCpuSeconds();
    for (int i = 0; i < n; ++i) {
        uint16_t ow = 0, oh = 0;
        media::DecodeJpegToBgr(reinterpret_cast<const uint8_t*>(jpeg.data()), uint32_t(jpeg.size()), out.data(),
                               out.size(), &ow, &oh);
    }
    return (threadCpuSeconds() - start) * 1000.0 / n;
}

// The processors the simulator runs on: a list like "2-6" or "2,4", or, when empty
// and this process is pinned to one processor, every other processor, so that the
// device's own work (encoding the pattern) does not count against the one core.
bool simulatorCpus(const std::string& list, cpu_set_t& set)
{
    CPU_ZERO(&set);
    if (!list.empty()) {
        size_t i = 0;
        while (i < list.size()) {
            const size_t comma = std::min(list.find(',', i), list.size());
            const std::string item = list.substr(i, comma - i);
            const size_t dash = item.find('-');
            const int first = std::atoi(item.c_str());
            const int last = dash == std::string::npos ? first : std::atoi(item.c_str() + dash + 1);
            for (int c = first; c <= last && c < CPU_SETSIZE; ++c)
                CPU_SET(static_cast<size_t>(c), &set);
            i = comma + 1;
        }
        return CPU_COUNT(&set) > 0;
    }
    cpu_set_t mine;
    if (sched_getaffinity(0, sizeof mine, &mine) != 0 || CPU_COUNT(&mine) != 1)
        return false;
    for (int c = 0; c < get_nprocs_conf() && c < CPU_SETSIZE; ++c)
        if (!CPU_ISSET(static_cast<size_t>(c), &mine))
            CPU_SET(static_cast<size_t>(c), &set);
    return CPU_COUNT(&set) > 0;
}

void runCase(const Case& c, int seconds, const std::string& simCpuList)
{
    cpu_set_t simCpus;
    const bool moveSimulator = simulatorCpus(simCpuList, simCpus);
    benchviewer::watchWithProgram(
        {"--model", c.model, "--fps", c.fps, "--size", c.size, "--videomode", c.videomode, "--multich", "none"},
        moveSimulator ? &simCpus : nullptr, [&](viewer::CBrennixDlg& d, testfakes::DevSim& sim) {
            const long long sent0 = sim.stateValue("frames_sent");
            const uint64_t painted0 = d.framesPainted();
            const uint64_t offered0 = d.framesOffered();
            const uint64_t replaced0 = d.framesReplaced();
            const double cpu0 = processCpuSeconds();
            QElapsedTimer t;
            t.start();
            benchviewer::runEventsFor(seconds * 1000);
            const double wall = static_cast<double>(t.elapsed()) / 1000.0;
            const double cpu = processCpuSeconds() - cpu0;
            const long long sent = sim.stateValue("frames_sent") - sent0;
            const uint64_t painted = d.framesPainted() - painted0;
            const uint64_t offered = d.framesOffered() - offered0;
            const uint64_t replaced = d.framesReplaced() - replaced0;
            const int w = d.currentFrame().width(), h = d.currentFrame().height();
            const uint16_t fw = testfakes::kernelObject().w_FrameWidth, fh = testfakes::kernelObject().w_FrameHeight;
            // Dropped: frames the painter handed over that a newer one replaced before
            // the GUI thread took them, and frames sent that never reached the painter
            // (the latter includes the two or three still on their way when the
            // period ends).
            const long long beforePainter = sent - static_cast<long long>(offered);
            std::printf("%-22s frame %ux%u shown %dx%d | sent %6.1f/s painted %6.1f/s | dropped %6.1f/s "
                        "(window %llu, before the painter %lld) | CPU/painted frame %.3f ms, decode alone %.3f ms\n",
                        c.name, fw, fh, w, h, static_cast<double>(sent) / wall, static_cast<double>(painted) / wall,
                        (double(replaced) + double(std::max(0LL, beforePainter - 3))) / wall,
                        static_cast<unsigned long long>(replaced), beforePainter,
                        painted ? cpu * 1000.0 / static_cast<double>(painted) : 0.0,
                        decodeCpuMs(d.currentFrame(), fw, fh, kSimulatorQuality));
            std::fflush(stdout);
        });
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
    int seconds = 10;
    std::string only;
    std::string simCpuList;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--case") == 0)
            only = argv[i + 1];
        else if (std::strcmp(argv[i], "--sim-cpus") == 0)
            simCpuList = argv[i + 1];
    }
    controls::disableHighDpiScaling();
    useOffscreenWithoutDisplay();
    QApplication qapp(argc, argv);
    const Case cases[] = {
        {"640x240-doubled-25fps", "412E", "640x240", "25", "0"},
        {"704x576-25fps", "412E", "704x576", "25", "1"},
        {"640x240-doubled-full", "412E", "640x240", "0", "0"},
        {"704x576-full", "412E", "704x576", "0", "1"},
    };
    std::printf("viewer road, %s platform, %d s per case\n", qPrintable(QGuiApplication::platformName()), seconds);
    for (const Case& c : cases)
        if (only.empty() || only == c.name)
            runCase(c, seconds, simCpuList);
    return 0;
}
