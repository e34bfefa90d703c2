// The live pipeline at full speed: the simulator streams pre-encoded JPEG frames
// over loopback (no pacing: a 412E), through receive, decode and show, to a null
// painter; against that, bare TurboJPEG decoding of the same frames on one thread.
// Reports frames per second of both and their ratio, the time from the last byte
// of a frame received to the painter being handed its picture (less the decode),
// and the resident memory over a long stream.
//
// With --benchmark_out=FILE it also writes the figures as Google Benchmark JSON
// (items_per_second = frames per second), for the joined table of scripts/bench.
//
//   bench_media_pipeline [--seconds N] [--rss-seconds M] [--benchmark_out=FILE]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/KernelHandle.h"
#include "core/Timing.h"
#include "fakes/DevSim.h"
#include "fakes/ScratchFolder.h"
#include "media/JpegCodec.h"
#include "media/PipelineTestSupport.h"
#include "media/StreamFixtures.h"

using Clock = std::chrono::steady_clock;

namespace {

// Camera-like pictures: gradients, shapes and sensor noise, so the JPEG sizes are
// those of real scenes (tens of kilobytes), not of flat test patterns.
std::vector<std::string> makeFrames(int width, int height, int count)
{
    std::vector<std::string> frames;
    // The seed is fixed, so each run of the program builds the same noise and hence the same
    // pictures, which keeps figures from different runs comparable.
    std::mt19937 random(7);
    std::vector<uint8_t> pic(size_t(width) * size_t(height) * 3);
    for (int n = 0; n < count; ++n) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &pic[(size_t(y) * size_t(width) + size_t(x)) * 3];
                // A checkerboard of 64 by 48 pixel boxes that slides left by 8 pixels per frame:
                // at y = 0, x = 64 is bright in frame 0 (64 / 64 = 1, odd), and x = 0 becomes
                // bright in frame 8 (64 / 64 again).
                const int box = ((x + n * 8) / 64 + y / 48) % 2 ? 60 : 0;
                const int noise = int(random() % 24) - 12;
                // The clamp comes before the cast because the sum can leave the byte range: at x =
                // 639 of 640 the gradient is 254, and with 30 from the box and 11 of noise it
                // makes 295, which the cast alone would wrap to 39.
                p[0] = uint8_t(std::clamp(x * 255 / width + box / 2 + noise, 0, 255));
                p[1] = uint8_t(std::clamp(y * 255 / height + noise, 0, 255));
                p[2] = uint8_t(std::clamp(128 + box + noise + (x ^ y) % 32, 0, 255));
            }
        }
        std::string jpeg;
        media::EncodeBgrToJpeg(pic.data(), width, height, jpeg, 75);
        frames.push_back(testing_media::stripAppSegments(jpeg));
    }
    return frames;
}

// Reads the kernel's own figure in kB. The number starts after the six characters of the label;
// stol skips the blanks before it and stops at the unit. Gives -1 when the line is not found.
long residentKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The painter: takes the picture's time and signals the frame done at once.
class NullPainter final : public core::NullViewerHooks {
public:
    void paintVideoFrame(core::AppKernel& kernel) override
    {
        core::AppKernel* k = &kernel;
        // With the video stopped the frame is neither timed nor signalled.
        if (!k->dw_VideoRunning)
            return;
        // The raw tick count is used as nanoseconds, as steady_clock counts on Linux; the
        // subtraction below needs the pipeline's receive time to come from the same clock.
        const int64_t now = Clock::now().time_since_epoch().count();
        media::LivePipeline& p = media::LivePipeline::instance();
        const int64_t received = p.shownReceivedNs, decode = p.shownDecodeNs;
        // A receive time of 0 means there is nothing to measure from. Otherwise, received at 1 ms,
        // painted at 9 ms and decoded in 6 ms gives 2 ms, stored as 2000 us.
        if (received > 0 && recording) {
            std::lock_guard lock(mutex);
            latencyUs.push_back(double(now - received - decode) / 1000.0);
        }
        // Set whether or not the frame was recorded, and after the lock is released, so the
        // measuring does not hold it during the signal.
        core::setEvent(k->h_FinishShowImageJobEvent);
    }

    std::atomic<bool> recording{false};
    // Guards latencyUs, which the painting side appends to and runPipeline copies at the end of a
    // run.
    std::mutex mutex;
    std::vector<double> latencyUs;
};

// Takes its own copy, so sorting leaves the caller's samples in arrival order. The value is picked
// by index without interpolation: 200 samples at q = 0.5 give index 100, the upper of the two
// middle ones. The cap keeps q = 1 inside the array, and the empty case must leave first because
// size() - 1 would wrap.
double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// Decodes the frames in rotation until the time is up, so the list must not be empty (the index is
// taken modulo its size). A single output buffer serves the whole loop, which keeps allocation out
// of the figure.
double bareDecodeFps(const std::vector<std::string>& frames, double seconds)
{
    std::vector<uint8_t> slot(media::kShowSlotBytes);
    uint64_t n = 0;
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        const std::string& f = frames[n % frames.size()];
        uint16_t w, h;
        media::DecodeJpegToBgr(reinterpret_cast<const uint8_t*>(f.data()), uint32_t(f.size()), slot.data(), slot.size(),
                               &w, &h);
        ++n;
    }
    // Divides by the time really spent, since the last decode may end after the deadline.
    return double(n) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Results of one pipeline run. The defaults stay in place when the setup fails, so such a run
// prints as zeros.
struct Run {
    double fps = 0;
    std::vector<double> latencyUs;
    double decodeMs = 0;
    std::vector<long> rssKb;
};

// Runs one whole session against a fresh simulator and tears it down again. The fps text goes to
// the simulator as it is: "0" streams without pacing, "25" at 25 frames per second. With sampleRss
// the run collects memory samples in place of latencies.
Run runPipeline(const std::string& folder, double seconds, bool sampleRss, const char* fps = "0")
{
    Run result;
    testing_media::PipelineProcess process(1.0);
    NullPainter painter;
    // The hooks point at a local object, so both ways out of this function clear them before the
    // painter is destroyed.
    core::setViewerHooks(&painter);
    testfakes::DevSim sim({"--model", "412E", "--header", "B", "--fps", fps, "--jpeg-dir", folder});
    if (!sim.ok() || !process.ok()) {
        std::fprintf(stderr, "setup failed: %s\n", sim.error().c_str());
        core::setViewerHooks(nullptr);
        return result;
    }
    core::AppKernel& k = process.k();
    // The session takes its target from the kernel's settings, so the simulator's address, port
    // and model must be in place before startSession.
    k.m_Settings.m_strServerName.set("127.0.0.1");
    k.m_Settings.m_wWebPort = sim.port();
    k.str_ProductID.set("412E");
    std::atomic<int64_t> decodeNsSum{0};
    std::atomic<uint64_t> decodes{0};
    // The recorder callback serves here only as a per-frame tap for the decode times. It refers to
    // the two local counters, so it is installed before the session starts and they are read after
    // it has ended.
    process.pipeline().services().feedRecorders = [&](const media::FeedFrame&, platform::Event*) {
        decodeNsSum += process.pipeline().shownDecodeNs.load(); // of the frame before; an average is all we need
        ++decodes;
        return 1;
    };
    process.startSession();
    std::this_thread::sleep_for(std::chrono::seconds(1)); // warm-up
    painter.recording = !sampleRss;                       // the long run keeps nothing per frame
    // The counter is not reset; taking its value after the warm-up leaves the frames of the first
    // second out of the rate.
    const uint32_t shownBefore = k.dw_ShownFrames;
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(sampleRss ? 1000 : 100));
        if (sampleRss)
            result.rssKb.push_back(residentKb());
    }
    const uint32_t shown = k.dw_ShownFrames - shownBefore;
    // The elapsed time is measured again rather than taken from seconds, because the last sleep
    // can run past the deadline by up to a full step.
    result.fps = double(shown) / std::chrono::duration<double>(Clock::now() - start).count();
    // Switched off before the session ends, so frames painted during the shutdown do not enter the
    // latencies.
    painter.recording = false;
    process.endSession();
    {
        std::lock_guard lock(painter.mutex);
        result.latencyUs = painter.latencyUs;
    }
    // From a sum in nanoseconds to a mean in milliseconds; 0 when no frame reached the callback.
    result.decodeMs = decodes ? double(decodeNsSum) / double(decodes) / 1e6 : 0;
    core::setViewerHooks(nullptr);
    return result;
}

// The figures in the form Google Benchmark writes with --benchmark_out_format=json.
class JsonOut {
public:
    // Builds one benchmark entry as text. The names go in unescaped, so they must hold no quotes
    // or backslashes.
    void add(const std::string& name, double itemsPerSecond,
             const std::vector<std::pair<std::string, double>>& counters = {})
    {
        char line[512];
        // The time per item is derived from the rate and fills both time fields: 25 items per
        // second give 40 ms. A rate of 0 gives 0, as JSON has no way to write infinity.
        const double msPerItem = itemsPerSecond > 0 ? 1000.0 / itemsPerSecond : 0.0;
        std::snprintf(line, sizeof line,
                      "    {\"name\": \"%s\", \"run_name\": \"%s\", \"run_type\": \"iteration\", \"iterations\": 1, "
                      "\"real_time\": %.6f, \"cpu_time\": %.6f, \"time_unit\": \"ms\", \"items_per_second\": %.6f",
                      name.c_str(), name.c_str(), msPerItem, msPerItem, itemsPerSecond);
        // The object is still open here, so that the counters can be appended as further fields;
        // the closing brace comes last.
        std::string entry = line;
        for (const auto& [key, value] : counters) {
            std::snprintf(line, sizeof line, ", \"%s\": %.6f", key.c_str(), value);
            entry += line;
        }
        entries_.push_back(entry + "}");
    }
    bool write(const std::string& path) const
    {
        std::ofstream out(path);
        out << "{\n  \"context\": {\"executable\": \"bench_media_pipeline\"},\n  \"benchmarks\": [\n";
        // JSON allows no comma after the last element.
        for (size_t i = 0; i < entries_.size(); ++i)
            out << entries_[i] << (i + 1 < entries_.size() ? ",\n" : "\n");
        out << "  ]\n}\n";
        // A failed open leaves the stream in error through the writes, so this one test covers it
        // too.
        return bool(out);
    }

private:
    std::vector<std::string> entries_;
};

} // namespace

int main(int argc, char** argv)
{
    double seconds = 5, rssSeconds = 0;
    std::string jsonPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Must come before the general prefix test, which would match this option as well and drop
        // the path.
        if (arg.rfind("--benchmark_out=", 0) == 0)
            jsonPath = arg.substr(std::strlen("--benchmark_out="));
        else if (arg.rfind("--benchmark_", 0) == 0)
            continue; // the format (always JSON) and other options of the common command line
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--rss-seconds" && i + 1 < argc)
            rssSeconds = std::atof(argv[++i]);
    }
    JsonOut json;
    // Lives outside the loop so that the frame files remain on disk for the simulators started
    // below.
    const testfakes::ScratchFolder scratch("corvexa-bench-frames");
    const std::filesystem::path root = scratch.fsPath();
    struct Size {
        int w, h;
    };
    for (Size s : {Size{640, 480}, Size{704, 576}, Size{352, 240}}) {
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        const std::filesystem::path folder = root / size;
        std::filesystem::create_directories(folder);
        const std::vector<std::string> frames = makeFrames(s.w, s.h, 30);
        size_t bytes = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%03zu.jpg", i);
            // The temporary stream closes at the end of the statement, so each file is complete
            // before a simulator is pointed at the folder.
            std::ofstream(folder / name, std::ios::binary) << frames[i];
            bytes += frames[i].size();
        }
        // Bare decoding before and after the pipeline run; the better of the two counts.
        const double bareBefore = bareDecodeFps(frames, seconds);
        const Run run = runPipeline(folder.string(), seconds, false);
        // The higher bare figure gives the stricter ratio: 189 fps against 180 and 210 counts as
        // 90 %, not 105 %.
        const double bare = std::max(bareBefore, bareDecodeFps(frames, seconds));
        std::printf("%dx%d (mean JPEG %zu bytes): pipeline %.1f fps, bare decode %.1f fps, ratio %.1f%%\n", s.w, s.h,
                    bytes / frames.size(), run.fps, bare, bare > 0 ? 100.0 * run.fps / bare : 0.0);
        std::printf(
            "  full speed: last byte received -> painter, less decode: median %.0f us, p99 %.0f us, max %.0f us "
            "(%zu frames; mean decode %.2f ms)\n",
            percentile(run.latencyUs, 0.5), percentile(run.latencyUs, 0.99),
            run.latencyUs.empty() ? 0.0 : *std::max_element(run.latencyUs.begin(), run.latencyUs.end()),
            run.latencyUs.size(), run.decodeMs);
        // The same at the devices' own pace (25 fps), where frames do not queue.
        const Run paced = runPipeline(folder.string(), seconds, false, "25");
        std::printf("  at 25 fps: last byte received -> painter, less decode: median %.0f us, p99 %.0f us, max %.0f us "
                    "(%zu frames)\n",
                    percentile(paced.latencyUs, 0.5), percentile(paced.latencyUs, 0.99),
                    paced.latencyUs.empty() ? 0.0 : *std::max_element(paced.latencyUs.begin(), paced.latencyUs.end()),
                    paced.latencyUs.size());
        // Shows each size's figures as soon as they are ready, even when the output goes to a pipe
        // or file.
        std::fflush(stdout);
        json.add("BM_BareDecode/" + size, bare);
        json.add(
            "BM_LivePipeline/" + size, run.fps,
            {{"latency_p50_us", percentile(run.latencyUs, 0.5)}, {"latency_p99_us", percentile(run.latencyUs, 0.99)}});
        json.add("BM_LivePipeline25fps/" + size, paced.fps,
                 {{"latency_p50_us", percentile(paced.latencyUs, 0.5)},
                  {"latency_p99_us", percentile(paced.latencyUs, 0.99)}});
        // The long memory run is optional, done for one size only, and reported as text without a
        // JSON entry.
        if (rssSeconds > 0 && s.w == 704) {
            const Run longRun = runPipeline(folder.string(), rssSeconds, true);
            // front, back and max_element need at least one sample, and a run whose setup failed
            // has none.
            if (!longRun.rssKb.empty()) {
                std::printf("  RSS over %.0f s of streaming at %.1f fps: first %ld kB, last %ld kB, max %ld kB\n",
                            rssSeconds, longRun.fps, longRun.rssKb.front(), longRun.rssKb.back(),
                            *std::max_element(longRun.rssKb.begin(), longRun.rssKb.end()));
            }
        }
    }
    if (!jsonPath.empty() && !json.write(jsonPath)) {
        std::fprintf(stderr, "cannot write %s\n", jsonPath.c_str());
        return 1;
    }
    return 0;
}
