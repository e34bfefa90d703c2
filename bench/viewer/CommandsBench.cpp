// The main window's commands: the alarm sound thread's CPU while it plays and the
// time from the alarm message's handler to the first buffer queued, and the frames
// painted per second at 25 fps while a command request stalls for 5 s (the program
// against the device simulator over loopback; run under an X server or with
// QT_QPA_PLATFORM=offscreen).
//
//   bench_viewer_commands [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "ViewerTestSupport.h"
#include "core/AppKernel.h"
#include "fakes/DevSim.h"
#include "fakes/ScratchFolder.h"
#include "media/WaveOut.h"
#include "viewer/model/AlarmSoundPlayer.h"
#include "viewer/model/PanelState.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double threadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

std::string alarmWav(size_t n)
{
    std::string fmt = le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
    std::string data(n, '\x10');
    std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(uint32_t(n), 4) + data;
    return "RIFF" + le(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// A device that plays in real time: each 8,000-byte buffer takes 0.5 s at 16,000
// bytes a second; notes when the first buffer arrived.
class RealTimeOut final : public media::WaveOut {
public:
    std::atomic<int64_t> firstWriteNs{0};

    bool open(const media::WaveFormat&, Callback cb) override
    {
        callback_ = std::move(cb);
        stop_ = false;
        player_ = std::thread([this] { play(); });
        return true;
    }
    bool write(media::WaveHeader* h) override
    {
        if (firstWriteNs.load() == 0)
            firstWriteNs = Clock::now().time_since_epoch().count();
        std::lock_guard lock(mutex_);
        queue_.push_back(h);
        cv_.notify_all();
        return true;
    }
    void reset() override
    {
        std::lock_guard lock(mutex_);
        for (auto* h : queue_)
            done(h);
        queue_.clear();
    }
    void close() override
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            cv_.notify_all();
        }
        if (player_.joinable())
            player_.join();
    }
    ~RealTimeOut() override { close(); }

private:
    void done(media::WaveHeader* h)
    {
        h->flags.fetch_or(media::kWhdrDone);
        if (callback_)
            callback_(media::WOM_DONE, h);
    }
    void play()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (queue_.empty()) {
                cv_.wait(lock);
                continue;
            }
            if (cv_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_; }))
                break;
            if (!queue_.empty()) {
                done(queue_.front());
                queue_.pop_front();
            }
        }
    }
    Callback callback_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<media::WaveHeader*> queue_;
    bool stop_ = false;
    std::thread player_;
};

struct WavFile {
    WavFile()
    {
        path = folder.file("alarm.wav");
        std::ofstream(path, std::ios::binary) << alarmWav(24000);
    }
    testfakes::ScratchFolder folder{"corvexa-bench"};
    std::string dir = folder.path(), path;
};

// From the alarm message's handler ("on") to the first buffer on the device: the
// sound loaded, the events made, the thread started and the eight buffers filled.
void BM_AlarmOnToFirstBuffer(benchmark::State& state)
{
    WavFile wav;
    core::AppKernel k;
    k.m_Settings.m_strTriggerWavPath.set(wav.path);
    RealTimeOut* out = nullptr;
    viewer::AlarmSoundPlayer player(
        k,
        [&out] {
            auto o = std::make_unique<RealTimeOut>();
            out = o.get();
            return o;
        },
        wav.dir);
    double worstMs = 0;
    for (auto _ : state) {
        out = nullptr;
        const auto start = Clock::now();
        player.on();
        while (!(out && out->firstWriteNs.load() != 0))
            std::this_thread::yield();
        const double ms = double(out->firstWriteNs.load() - start.time_since_epoch().count()) / 1e6;
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1000.0);
        player.off();
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_AlarmOnToFirstBuffer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The process's CPU while the sound plays for 5 s (the playing thread and the
// device's own thread of this stand-in), as a share of one core.
void BM_AlarmThreadCpuWhilePlaying(benchmark::State& state)
{
    WavFile wav;
    core::AppKernel k;
    k.m_Settings.m_strTriggerWavPath.set(wav.path);
    viewer::AlarmSoundPlayer player(
        k, [] { return std::make_unique<RealTimeOut>(); }, wav.dir);
    for (auto _ : state) {
        player.on();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double cpu0 = threadCpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu = threadCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        player.off();
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(BM_AlarmThreadCpuWhilePlaying)->Iterations(1)->Unit(benchmark::kSecond);

// Frames painted per second at 25 fps while the quality command's request stalls
// for 5 s on the simulator (the window keeps painting during the wait).
void BM_FramesPaintedWhileARequestStalls(benchmark::State& state)
{
    for (auto _ : state) {
        viewertest::ProgramFolder folder;
        testfakes::DevSim sim({"--model", "412E", "--fps", "25"});
        if (!sim.ok()) {
            state.SkipWithError("simulator did not start");
            return;
        }
        double fps = 0, waitSeconds = 0;
        viewertest::runProgram(sim.port(), [&](viewer::CBrennixDlg& d) {
            viewertest::waitUntil([&] { return viewertest::framesShown(d, 25); });
            sim.setFault("stall-reply", "/Setquality.cgi", 1, {{"ms", "5000"}});
            const uint64_t before = d.framesPainted();
            const auto t0 = Clock::now();
            d.commands().dispatchCommand(viewer::kIdQuality);
            waitSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
            fps = double(d.framesPainted() - before) / waitSeconds;
            d.DestroyWindow();
        });
        state.counters["painted_fps_during_stall"] = fps;
        state.counters["stall_s"] = waitSeconds;
    }
}
BENCHMARK(BM_FramesPaintedWhileARequestStalls)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// Without a display (a terminal, CI) Qt cannot open its default platform and
// aborts: fall back to the off-screen one, which paints into memory alike.
static void useOffscreenWithoutDisplay()
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

int main(int argc, char** argv)
{
    useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
