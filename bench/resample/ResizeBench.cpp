// Time per call of imageResize_8u_C3R and of cv::resize (one thread) on the same
// 24-bit images and output sizes. Results differ in detail (different mapping and
// weights); the work per call is the same.

#include "resample/Resize.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A frame-like picture: smooth gradients with noise, so no method meets flat data only.
cv::Mat makeFrame(int width, int height)
{
    cv::Mat m(height, width, CV_8UC3);
    std::mt19937 rng(12345);
    for (int y = 0; y < height; ++y) {
        auto* row = m.ptr<std::uint8_t>(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>((x * 255 / width + (rng() & 15)) & 0xFF);
            row[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / height + (rng() & 15)) & 0xFF);
            row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) * 3 + (rng() & 31)) & 0xFF);
        }
    }
    return m;
}

struct Pair {
    int srcW, srcH, dstW, dstH;
    int ourMode;
    int cvMode;
};

void runOurs(benchmark::State& state, Pair p)
{
    const cv::Mat src = makeFrame(p.srcW, p.srcH);
    cv::Mat dst(p.dstH, p.dstW, CV_8UC3);
    const double xf = static_cast<double>(p.dstW) / p.srcW;
    const double yf = static_cast<double>(p.dstH) / p.srcH;
    for (auto _ : state) {
        const auto status =
            resample::imageResize_8u_C3R(src.data, {p.srcW, p.srcH}, static_cast<int>(src.step), {0, 0, p.srcW, p.srcH},
                                         dst.data, static_cast<int>(dst.step), {p.dstW, p.dstH}, xf, yf, p.ourMode);
        if (status != resample::ResizeOk) {
            state.SkipWithError("resize failed");
            break;
        }
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
}

void runOpenCv(benchmark::State& state, Pair p)
{
    cv::setNumThreads(1);
    const cv::Mat src = makeFrame(p.srcW, p.srcH);
    cv::Mat dst(p.dstH, p.dstW, CV_8UC3);
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(p.dstW, p.dstH), 0, 0, p.cvMode);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
}

#define RESIZE_PAIR(name, ...)                                                                                         \
    BENCHMARK_CAPTURE(runOurs, name, Pair{__VA_ARGS__})->Unit(benchmark::kMillisecond)->MinTime(0.5);                  \
    BENCHMARK_CAPTURE(runOpenCv, name, Pair{__VA_ARGS__})->Unit(benchmark::kMillisecond)->MinTime(0.5)

// The painter's two uses.
RESIZE_PAIR(linear_640x240_to_640x480, 640, 240, 640, 480, 2, cv::INTER_LINEAR);
RESIZE_PAIR(nearest_704x576_to_1920x1080, 704, 576, 1920, 1080, 1, cv::INTER_NEAREST);
// The other modes the entry accepts.
RESIZE_PAIR(linear_1920x1080_to_2560x1440, 1920, 1080, 2560, 1440, 2, cv::INTER_LINEAR);
RESIZE_PAIR(cubic_1920x1080_to_640x360, 1920, 1080, 640, 360, 4, cv::INTER_CUBIC);
RESIZE_PAIR(cubic_1920x1080_to_2560x1440, 1920, 1080, 2560, 1440, 4, cv::INTER_CUBIC);
RESIZE_PAIR(lanczos_1920x1080_to_640x360, 1920, 1080, 640, 360, 16, cv::INTER_LANCZOS4);
RESIZE_PAIR(lanczos_1920x1080_to_2560x1440, 1920, 1080, 2560, 1440, 16, cv::INTER_LANCZOS4);
RESIZE_PAIR(supersample_1920x1080_to_640x360, 1920, 1080, 640, 360, 8, cv::INTER_AREA);
// Every mode down and up at the camera sizes: halving, fractional and whole
// footprints for super-sampling, and the interpolating modes both ways.
RESIZE_PAIR(supersample_704x576_to_352x288, 704, 576, 352, 288, 8, cv::INTER_AREA);
RESIZE_PAIR(supersample_1920x1080_to_960x540, 1920, 1080, 960, 540, 8, cv::INTER_AREA);
RESIZE_PAIR(supersample_1280x720_to_640x360, 1280, 720, 640, 360, 8, cv::INTER_AREA);
RESIZE_PAIR(supersample_1920x1080_to_704x576, 1920, 1080, 704, 576, 8, cv::INTER_AREA);
RESIZE_PAIR(supersample_1920x1080_to_1280x720, 1920, 1080, 1280, 720, 8, cv::INTER_AREA);
RESIZE_PAIR(linear_1920x1080_to_640x360, 1920, 1080, 640, 360, 2, cv::INTER_LINEAR);
RESIZE_PAIR(cubic_704x576_to_1920x1080, 704, 576, 1920, 1080, 4, cv::INTER_CUBIC);
RESIZE_PAIR(cubic_704x576_to_1408x1152, 704, 576, 1408, 1152, 4, cv::INTER_CUBIC);
RESIZE_PAIR(nearest_1920x1080_to_640x360, 1920, 1080, 640, 360, 1, cv::INTER_NEAREST);

} // namespace

BENCHMARK_MAIN();
