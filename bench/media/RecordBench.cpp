// Recording throughput: 640x480 JPEG frames fed through the pre-alarm ring to the
// manual recorder as fast as it takes them, against plain sequential write(2)s of
// the same records in the same run. Prints the recorder's share of the plain rate.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <algorithm>
#include <map>
#include <unistd.h>

#include "media/PreRecordRing.h"
#include "media/RecordFile.h"
#include "media/UserRecord.h"

namespace {

// A handful of distinct 640x480 JPEG frames of a moving pattern (quality 80).
const std::vector<std::vector<uint8_t>>& frames()
{
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::vector<std::vector<uint8_t>> out;
        tjhandle tj = tjInitCompress();
        std::vector<uint8_t> rgb(640 * 480 * 3);
        for (int f = 0; f < 8; ++f) {
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    uint8_t* p = &rgb[(y * 640 + x) * 3];
                    p[0] = static_cast<uint8_t>(128 + 127 * std::sin((x + f * 9) / 23.0));
                    p[1] = static_cast<uint8_t>(128 + 127 * std::cos((y - f * 5) / 17.0));
                    p[2] = static_cast<uint8_t>((x * y + f * 31) >> 6);
                }
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            tjCompress2(tj, rgb.data(), 640, 0, 480, TJPF_RGB, &jpeg, &size, TJSAMP_420, 80, 0);
            out.emplace_back(jpeg, jpeg + size);
            tjFree(jpeg);
        }
        tjDestroy(tj);
        return out;
    }();
    return all;
}

std::string tempFolder()
{
    std::string templ = (std::filesystem::temp_directory_path() / "corvexa-bench-XXXXXX").string();
    return std::string(::mkdtemp(templ.data())) + "/";
}

void BM_ManualRecorder(benchmark::State& state)
{
    const std::string folder = tempFolder();
    media::PreRecordRing ring;
    ring.Allocate();
    media::CUserRecord user(ring, {});
    ring.attachRecorders(nullptr, &user.link(), nullptr);
    platform::Event end(platform::EventReset::Manual, false);
    user.CreateResource();
    user.CreateThread(&end);
    std::string f = folder;
    user.StartRecord(f);
    while (user.link().feeding.load() == 0)
        std::this_thread::yield();
    const auto& jpegs = frames();
    int64_t bytes = 0;
    uint32_t n = 0;
    for (auto _ : state) {
        const auto& j = jpegs[n % jpegs.size()];
        media::FeedFrame ff;
        ff.data = j.data();
        ff.length = static_cast<uint32_t>(j.size());
        ff.timeStamp = n * 33;
        ff.width = 640;
        ff.height = 480;
        ring.FeedRecorders(ff, &end);
        bytes += static_cast<int64_t>(j.size() + 31);
        ++n;
    }
    user.StopRecord();
    user.waitIdle(10000);
    end.set();
    user.CloseThread();
    user.CloseResource();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(bytes);
    std::filesystem::remove_all(folder);
}

void BM_PlainWrites(benchmark::State& state)
{
    const std::string folder = tempFolder();
    const auto& jpegs = frames();
    // The same bytes a record carries: 31 header bytes and the JPEG, one write each.
    std::vector<std::vector<uint8_t>> records;
    for (const auto& j : jpegs) {
        std::vector<uint8_t> r(31, 0x5A);
        r.insert(r.end(), j.begin(), j.end());
        records.push_back(std::move(r));
    }
    int fd = ::open((folder + "plain.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int64_t bytes = 0;
    uint32_t n = 0;
    uint32_t inFile = 0;
    for (auto _ : state) {
        const auto& r = records[n % records.size()];
        media::writeAll(fd, r.data(), r.size());
        bytes += static_cast<int64_t>(r.size());
        ++n;
        if (++inFile == media::kMaxFramesPerFile) { // same file sizes as the recorder
            ::close(fd);
            fd = ::open((folder + "plain" + std::to_string(n) + ".bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            inFile = 0;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(bytes);
    std::filesystem::remove_all(folder);
}


// Keeps the byte rates to print the ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end())
                rates[r.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    // Rounds of plain writes and recorder runs in turn, so both meet the same
    // page-cache and write-back state; the ratio is taken per round.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark(("PlainWrites/round" + std::to_string(round)).c_str(), BM_PlainWrites)
            ->MinTime(1.0)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ManualRecorder/round" + std::to_string(round)).c_str(), BM_ManualRecorder)
            ->MinTime(1.0)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    size_t jpegBytes = 0;
    for (const auto& j : frames())
        jpegBytes += j.size();
    std::printf("640x480 JPEG frames of %zu bytes on average\n", jpegBytes / frames().size());
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const double plain = reporter.rates["PlainWrites/round" + std::to_string(round) + "/min_time:1.000/real_time"];
        const double recorder = reporter.rates["ManualRecorder/round" + std::to_string(round) + "/min_time:1.000/real_time"];
        if (plain > 0 && recorder > 0) {
            ratios.push_back(recorder / plain);
            std::printf("round %d: recorder %.1f MB/s (%.0f frames/s), plain writes %.1f MB/s: %.0f%%\n", round,
                        recorder / 1e6, recorder / (jpegBytes / frames().size() + 31), plain / 1e6,
                        100.0 * recorder / plain);
        }
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        std::printf("median: recorder at %.0f%% of plain sequential writes\n", 100.0 * ratios[ratios.size() / 2]);
    }
    benchmark::Shutdown();
    return 0;
}
