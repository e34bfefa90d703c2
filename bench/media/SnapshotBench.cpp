// A snapshot written by the snapshot writer's write (in 64 KiB pieces, the stop
// looked at before each, one flush before the rename, the folder flushed after it)
// against a careful plain write of the same picture: encoded, written to a new
// temporary file in one write, flushed, renamed into place and the folder flushed,
// by bare system calls. Both encode the same picture into the same folder on the
// disk of the temporary folder, in turns within every iteration, so both meet the
// same disk and folder. Pictures of one piece (a camera's picture, about 20 kB) and
// of two pieces (noise, 64-128 kB), into an empty folder and into one that holds
// 20,000 pictures already (an operator's snapshot folder after a while).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/ScratchFolder.h"
#include "media/JpegCodec.h"

namespace {

constexpr int kWidth = 640;

struct Picture {
    std::vector<uint8_t> pixels;
    int height = 0;
};

// A smooth picture for one piece; noise of as many rows as make two pieces.
Picture picture(int pieces)
{
    Picture p;
    if (pieces == 1) {
        p.height = 456;
        p.pixels.resize(size_t(kWidth) * size_t(p.height) * 3);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* px = &p.pixels[(size_t(y) * kWidth + size_t(x)) * 3];
                px[0] = uint8_t(x / 3);
                px[1] = uint8_t(y / 2);
                px[2] = uint8_t((x + y) / 5);
            }
        return p;
    }
    std::mt19937 random(11);
    for (p.height = 16;; p.height += 16) {
        p.pixels.resize(size_t(kWidth) * size_t(p.height) * 3);
        for (uint8_t& byte : p.pixels)
            byte = uint8_t(random());
        std::string jpeg;
        media::EncodeBgrToJpeg(p.pixels.data(), kWidth, p.height, jpeg);
        if (jpeg.size() > media::kSnapshotPieceBytes + media::kSnapshotPieceBytes / 4)
            return p;
    }
}

using Write = std::function<bool(const std::string& path, const Picture& p)>;

// Ours: the snapshot writer's write, asking the stop before every piece.
bool writeInPieces(const std::string& path, const Picture& p)
{
    media::SnapshotFileFailure failure;
    return media::writeSnapshotFileInPieces(
               path, p.pixels.data(), kWidth, p.height, 1, [] { return true; }, failure)
        == 1;
}

// The careful plain way: encode; one write to a new temporary file beside the
// picture, flush, rename into place, flush the folder.
bool writePlain(const std::string& path, const Picture& p)
{
    std::string jpeg;
    if (!media::EncodeBgrToJpeg(p.pixels.data(), kWidth, p.height, jpeg))
        return false;
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, jpeg.data(), jpeg.size()) == ssize_t(jpeg.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const bool flushed = ::fsync(folderFd) == 0;
    ::close(folderFd);
    return flushed;
}

// The folder of 20,000 pictures (small files named as snapshots are), made once for
// the whole program and shared by its cases.
const testfakes::ScratchFolder& fullFolder()
{
    static const std::unique_ptr<testfakes::ScratchFolder> folder = [] {
        auto made = std::make_unique<testfakes::ScratchFolder>("corvexa-bench-snapshots-full");
        constexpr std::string_view kPicture = "a picture taken earlier";
        for (int i = 0; i < 20000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "0607%02dT%06d.jpg", 1 + i / 1000, i);
            const int fd = ::open(made->file(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(fd, kPicture.data(), kPicture.size());
                ::close(fd);
            }
        }
        return made;
    }();
    return *folder;
}

// Every iteration writes one snapshot each way, in turns first and second, and
// counts the time of measured only: both ways meet the same disk at the same time
// (a disk shared with other work answers a flush in a few to tens of milliseconds).
// state.range(0): pieces of the picture; state.range(1): pictures in the folder
// before (0 or 20,000).
void run(benchmark::State& state, const Write& measured, const Write& other)
{
    const Picture p = picture(int(state.range(0)));
    std::unique_ptr<testfakes::ScratchFolder> empty;
    if (state.range(1) == 0)
        empty = std::make_unique<testfakes::ScratchFolder>("corvexa-bench-snapshot");
    const testfakes::ScratchFolder& folder = empty ? *empty : fullFolder();
    const std::string path = folder.file("060705T090304.jpg");
    const std::string otherPath = folder.file("060705T090305.jpg");
    bool otherFirst = false;
    for (auto _ : state) {
        if (otherFirst && !other(otherPath, p))
            state.SkipWithError("the other snapshot was not written");
        const auto start = std::chrono::steady_clock::now();
        const bool written = measured(path, p);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!written)
            state.SkipWithError("the snapshot was not written");
        if (!otherFirst && !other(otherPath, p))
            state.SkipWithError("the other snapshot was not written");
        otherFirst = !otherFirst;
        ::unlink(path.c_str());
        ::unlink(otherPath.c_str());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SnapshotWrite(benchmark::State& state) { run(state, writeInPieces, writePlain); }

void BM_PlainSnapshotWrite(benchmark::State& state) { run(state, writePlain, writeInPieces); }

} // namespace

// 200 snapshots a case each way, in 10 rounds of 20 that take turns with the other
// way's (the table takes the median of the rounds). The names end in the pieces and
// the pictures the folder held: BM_SnapshotWrite/1/20000.
int main(int argc, char** argv)
{
    for (int round = 0; round < 10; ++round)
        for (int files : {0, 20000})
            for (int pieces : {1, 2}) {
                benchmark::RegisterBenchmark("BM_SnapshotWrite", BM_SnapshotWrite)
                    ->Args({pieces, files})
                    ->Iterations(20)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime();
                benchmark::RegisterBenchmark("BM_PlainSnapshotWrite", BM_PlainSnapshotWrite)
                    ->Args({pieces, files})
                    ->Iterations(20)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime();
            }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
