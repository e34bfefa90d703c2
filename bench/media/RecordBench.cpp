// Recording throughput: 640x480 JPEG frames fed through the pre-alarm ring to the
// manual recorder as fast as it takes them, against plain sequential writes of the
// very same frame records (one write(2) per record, like the recorder's one
// pwritev(2)) in the same run, on the same file system.
//
// A round writes one full file of 6000 frames (the recorder's file limit) with each
// writer; the order of the writers alternates from round to round, and every
// round's files are deleted before the next, so both meet the same page-cache and
// write-back state. The figures are the medians over the rounds. A third line, one
// thread that copies each frame into a ring slot and writes it from there, shows
// what the ring copy alone costs without any thread hand-off. The last column
// tells the rounds in which the scheduler kept the two recording threads on one
// processor.
//
//   bench_media_record [rounds] [--benchmark_out=FILE] [--benchmark_out_format=json]
//     rounds                  default 11, plus one warm-up round
//     --benchmark_out=FILE    also writes every counted round's figures as Google
//                             Benchmark JSON (what scripts/bench passes), one record
//                             a writer and round: BM_ManualRecorder/640x480,
//                             BM_PlainWrites/640x480 and BM_RingCopyWrite/640x480 with
//                             items_per_second (frames/s) and bytes_per_second

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "media/PreRecordRing.h"
#include "media/RecordFile.h"
#include "media/UserRecord.h"
#include "tests/fakes/ScratchFolder.h"

namespace {

constexpr uint32_t kFramesPerRound = media::kMaxFramesPerFile;

// A handful of distinct 640x480 JPEG frames of a moving pattern (quality 80).
std::vector<std::vector<uint8_t>> makeFrames()
{
    std::vector<std::vector<uint8_t>> out;
    tjhandle tj = tjInitCompress();
    std::vector<uint8_t> rgb(640 * 480 * 3);
    for (int f = 0; f < 8; ++f) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                uint8_t* p = &rgb[static_cast<size_t>((y * 640 + x) * 3)];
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
}

media::FeedFrame feedFrame(const std::vector<uint8_t>& jpeg, uint32_t n)
{
    media::FeedFrame ff;
    ff.data = jpeg.data();
    ff.length = static_cast<uint32_t>(jpeg.size());
    ff.timeStamp = n * 33;
    ff.width = 640;
    ff.height = 480;
    return ff;
}

media::RecordFrameInfo frameInfo(const media::FeedFrame& ff, uint32_t sequence)
{
    media::RecordFrameInfo info;
    info.sequence = sequence;
    info.length = ff.length;
    info.width = ff.width;
    info.height = ff.height;
    info.timeStamp = ff.timeStamp;
    return info;
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Result {
    double seconds = 0;
    uint64_t bytes = 0;  // bytes of the frame records
    double switches = 0; // involuntary context switches of the process per frame
};

long involuntarySwitches()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_nivcsw;
}

// The manual recorder fed through the ring by this thread (the decode thread's role).
Result runRecorder(const std::vector<std::vector<uint8_t>>& jpegs)
{
    const testfakes::ScratchFolder scratch("corvexa-bench");
    const std::string folder = scratch.slashed();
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

    Result r;
    const long switches0 = involuntarySwitches();
    const auto t0 = Clock::now();
    for (uint32_t n = 0; n < kFramesPerRound; ++n) {
        const auto& j = jpegs[n % jpegs.size()];
        ring.FeedRecorders(feedFrame(j, n), &end);
        r.bytes += media::frameRecordSize(static_cast<uint32_t>(j.size()), false);
    }
    user.StopRecord();
    user.waitIdle(10000);
    r.seconds = secondsSince(t0);
    r.switches = double(involuntarySwitches() - switches0) / kFramesPerRound;
    end.set();
    user.CloseThread();
    user.CloseResource();
    return r;
}

// The same frame records, prepared beforehand, written with one write(2) each.
Result runPlain(const std::vector<std::vector<uint8_t>>& jpegs)
{
    const testfakes::ScratchFolder scratch("corvexa-bench");
    const std::string folder = scratch.slashed();
    std::vector<std::vector<uint8_t>> records;
    for (size_t k = 0; k < jpegs.size(); ++k) {
        std::vector<uint8_t> rec(media::kRecordBufferBytes);
        const auto ff = feedFrame(jpegs[k], static_cast<uint32_t>(k));
        rec.resize(media::buildFrameRecord(frameInfo(ff, 1), ff.data, ff.length, rec.data(), rec.size()));
        records.push_back(std::move(rec));
    }
    const int fd = ::open((folder + "plain.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Result r;
    const auto t0 = Clock::now();
    for (uint32_t n = 0; n < kFramesPerRound; ++n) {
        const auto& rec = records[n % records.size()];
        if (!media::writeAll(fd, rec.data(), rec.size()))
            std::perror("write");
        r.bytes += rec.size();
    }
    ::close(fd);
    r.seconds = secondsSince(t0);
    return r;
}

// One thread: copy each frame into the next of 21 ring-sized slots, then write the
// record from there with one pwritev(2) -- the recorder's work without hand-offs.
Result runCopyWrite(const std::vector<std::vector<uint8_t>>& jpegs)
{
    const testfakes::ScratchFolder scratch("corvexa-bench");
    const std::string folder = scratch.slashed();
    constexpr int kSlots = media::PreRecordRing::kPhysicalSlots;
    std::vector<uint8_t> ring(static_cast<size_t>(kSlots) * media::kRingSlotBytes);
    uint8_t head[media::kMaxFrameHeaderBytes];
    const int fd = ::open((folder + "copy.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Result r;
    uint64_t offset = 0;
    const auto t0 = Clock::now();
    for (uint32_t n = 0; n < kFramesPerRound; ++n) {
        const auto ff = feedFrame(jpegs[n % jpegs.size()], n);
        uint8_t* slot = ring.data() + static_cast<size_t>(n % kSlots) * media::kRingSlotBytes;
        std::memcpy(slot, ff.data, ff.length);
        const size_t headSize = media::buildFrameRecordHeader(frameInfo(ff, n + 1), ff.length, head);
        if (!media::pwriteRecord(fd, head, headSize, slot, ff.length, offset))
            std::perror("pwritev");
        offset += headSize + ff.length;
        r.bytes += headSize + ff.length;
    }
    ::close(fd);
    r.seconds = secondsSince(t0);
    return r;
}

// One counted round of one writer, for the JSON file.
struct RoundRecord {
    std::string name;
    Result result;
};

// A text as a JSON string's content: quotes, backslashes and control characters escaped.
std::string jsonText(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Writes the rounds as Google Benchmark JSON; false when the file cannot be written.
bool writeJson(const std::string& path, const char* program, int rounds, const std::vector<RoundRecord>& records)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    std::fprintf(out, "{\n  \"context\": {\"executable\": \"%s\", \"rounds\": %d, \"frames_per_round\": %u},\n",
                 jsonText(program).c_str(), rounds, kFramesPerRound);
    std::fprintf(out, "  \"benchmarks\": [\n");
    for (size_t i = 0; i < records.size(); ++i) {
        const Result& r = records[i].result;
        std::fprintf(out,
                     "    {\"name\": \"%s\", \"run_type\": \"iteration\", \"iterations\": %u, "
                     "\"real_time\": %.3f, \"time_unit\": \"ms\", \"items_per_second\": %.3f, "
                     "\"bytes_per_second\": %.3f}%s\n",
                     records[i].name.c_str(), kFramesPerRound, r.seconds * 1e3, kFramesPerRound / r.seconds,
                     static_cast<double>(r.bytes) / r.seconds, i + 1 < records.size() ? "," : "");
    }
    std::fprintf(out, "  ]\n}\n");
    return std::fclose(out) == 0;
}

int usage(const char* program)
{
    std::fprintf(stderr, "Usage: %s [rounds] [--benchmark_out=FILE] [--benchmark_out_format=json]\n", program);
    return 2;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 11;
    std::string jsonPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_out=", 0) == 0) {
            jsonPath = arg.substr(std::strlen("--benchmark_out="));
        } else if (arg.rfind("--benchmark_out_format=", 0) == 0) {
            if (arg != "--benchmark_out_format=json")
                return usage(argv[0]);
        } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
            rounds = std::max(1, std::atoi(arg.c_str()));
        } else {
            return usage(argv[0]);
        }
    }
    const auto jpegs = makeFrames();
    size_t jpegBytes = 0;
    for (const auto& j : jpegs)
        jpegBytes += j.size();
    std::printf("%u frames of 640x480 JPEG (%zu bytes on average) per writer and round, %d rounds\n", kFramesPerRound,
                jpegBytes / jpegs.size(), rounds);
    std::printf("%5s %22s %22s %22s %7s %9s\n", "round", "plain writes", "recorder", "copy+write 1 thread", "ratio",
                "sw/frame");

    std::vector<double> plainFps, recFps, copyFps, plainMBs, recMBs, copyMBs, ratios, apartRatios;
    std::vector<RoundRecord> records;
    for (int round = -1; round < rounds; ++round) { // round -1 warms up and is not counted
        Result plain, rec, copy;
        if (round % 2 == 0) {
            plain = runPlain(jpegs);
            rec = runRecorder(jpegs);
        } else {
            rec = runRecorder(jpegs);
            plain = runPlain(jpegs);
        }
        copy = runCopyWrite(jpegs);
        if (round < 0)
            continue;
        records.push_back({"BM_ManualRecorder/640x480", rec});
        records.push_back({"BM_PlainWrites/640x480", plain});
        records.push_back({"BM_RingCopyWrite/640x480", copy});
        auto fps = [](const Result& r) { return kFramesPerRound / r.seconds; };
        auto mbs = [](const Result& r) { return static_cast<double>(r.bytes) / r.seconds / 1e6; };
        plainFps.push_back(fps(plain));
        recFps.push_back(fps(rec));
        copyFps.push_back(fps(copy));
        plainMBs.push_back(mbs(plain));
        recMBs.push_back(mbs(rec));
        copyMBs.push_back(mbs(copy));
        ratios.push_back(fps(rec) / fps(plain));
        if (rec.switches < 0.1)
            apartRatios.push_back(ratios.back());
        std::printf("%5d %9.0f f/s %6.0f MB/s %9.0f f/s %6.0f MB/s %9.0f f/s %6.0f MB/s %6.0f%% %9.2f\n", round,
                    fps(plain), mbs(plain), fps(rec), mbs(rec), fps(copy), mbs(copy), 100 * ratios.back(),
                    rec.switches);
    }
    std::printf("%6s %9.0f f/s %6.0f MB/s %9.0f f/s %6.0f MB/s %9.0f f/s %6.0f MB/s %6.0f%%\n", "median",
                median(plainFps), median(plainMBs), median(recFps), median(recMBs), median(copyFps), median(copyMBs),
                100 * median(ratios));
    std::printf("recorder at %.0f%% of plain sequential writes (median of the per-round ratios; target 80%%)\n",
                100 * median(ratios));
    // sw/frame: the process's involuntary context switches per recorded frame. Near
    // 0 the feeding and the recording thread ran on processors of their own; near
    // 2 the scheduler kept them on one processor, where the ring copy and the write
    // take turns (the copy+write line is then the ceiling).
    if (!apartRatios.empty())
        std::printf("rounds with the two threads on separate processors: %zu of %zu, median ratio %.0f%%\n",
                    apartRatios.size(), ratios.size(), 100 * median(apartRatios));
    if (!jsonPath.empty() && !writeJson(jsonPath, argv[0], rounds, records)) {
        std::perror(jsonPath.c_str());
        return 1;
    }
    return 0;
}
