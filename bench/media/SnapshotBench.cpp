// A snapshot written by the snapshot writer's write (in 64 KiB pieces, the stop
// looked at before each, one flush before the rename) against the plain way, the
// writer before pieces: the picture encoded and written in one write, flushed and
// renamed into place (platform::NewFile). Both encode the same picture into the same
// folder on the disk of the temporary folder, each file removed (outside the timing)
// before the next, so both meet the same folder. Pictures of one piece (a camera's
// picture, about 20 kB) and of two pieces (noise, 64-128 kB).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fakes/ScratchFolder.h"
#include "media/JpegCodec.h"
#include "platform/RegularFile.h"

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

void run(benchmark::State& state, const std::function<bool(const std::string& path, const Picture& p)>& write)
{
    const Picture p = picture(int(state.range(0)));
    testfakes::ScratchFolder folder("corvexa-bench-snapshot");
    const std::string path = folder.file("060705T090304.jpg");
    for (auto _ : state) {
        if (!write(path, p))
            state.SkipWithError("the snapshot was not written");
        state.PauseTiming();
        ::unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Ours: the snapshot writer's write, asking the stop before every piece.
void BM_SnapshotWrite(benchmark::State& state)
{
    run(state, [](const std::string& path, const Picture& p) {
        media::SnapshotFileFailure failure;
        return media::writeSnapshotFileInPieces(
                   path, p.pixels.data(), kWidth, p.height, 1, [] { return true; }, failure)
            == 1;
    });
}

// The plain way: encode, one write, flush, rename.
void BM_PlainSnapshotWrite(benchmark::State& state)
{
    run(state, [](const std::string& path, const Picture& p) {
        std::string jpeg;
        if (!media::EncodeBgrToJpeg(p.pixels.data(), kWidth, p.height, jpeg))
            return false;
        platform::NewFile file(path, "Snapshot");
        return file.write(jpeg) && file.publish();
    });
}

} // namespace

// 200 snapshots a run, the same for both.
BENCHMARK(BM_SnapshotWrite)->Arg(1)->Arg(2)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSnapshotWrite)->Arg(1)->Arg(2)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
