// The library against the plain reference over a table of sizes, regions, factors
// and modes, plus the worked values of the methods and every status.

#include "ResizeReference.h"

#include "resample/Resize.h"
#include "resample/ResizeCore.h"
#include "resample/ResizeDispatch.h"
#include "resample/SimdKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace resample;

namespace {

constexpr std::uint8_t kUntouched = 0xA5;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A source image in a buffer exactly as large as its rows, so that the sanitizer
// build catches any read past it.
struct Image {
    int width, height, step;
    std::vector<std::uint8_t> data;
    Image(int w, int h, unsigned seed, int pad = 0)
        : width(w), height(h), step(w * 3 + pad),
          data(static_cast<size_t>(step) * static_cast<size_t>(h - 1) + static_cast<size_t>(w * 3))
    {
        std::mt19937 rng(seed);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
    }
};

struct Case {
    const char* name;
    int srcW, srcH;
    ImageRect roi;
    ImageSize dst;
    double xFactor, yFactor;
    int interpolation;
};

void compareWithReference(const Case& c);

// Every vector level the processor may have, widest first, then plain code.
constexpr simd::Level kLevels[] = {simd::Level::Avx512, simd::Level::Avx2, simd::Level::Sse2, simd::Level::Plain};

std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

class AgainstReference : public testing::TestWithParam<Case> {};

// Compares status and the whole destination buffer (written part and untouched rest),
// with the vector kernels the processor allows, then each narrower level down to plain code.
TEST_P(AgainstReference, BitExact)
{
    for (simd::Level level : kLevels) {
        SCOPED_TRACE(static_cast<int>(level));
        simd::setLevelLimit(level);
        compareWithReference(GetParam());
        simd::setLevelLimit(simd::Level::Avx512);
        if (HasFatalFailure())
            return;
    }
}

void compareWithReference(const Case& c)
{
    const Image src(c.srcW, c.srcH, 7u + static_cast<unsigned>(c.srcW) * 31u + static_cast<unsigned>(c.srcH), 5);
    const int dstStep = c.dst.width * 3 + 7;
    std::vector<std::uint8_t> expected(static_cast<size_t>(dstStep) * static_cast<size_t>(c.dst.height), kUntouched);
    std::vector<std::uint8_t> actual = expected;
    const ImageSize srcSize{c.srcW, c.srcH};

    const ResizeStatus want = reference::resize(src.data.data(), srcSize, src.step, c.roi, expected.data(), dstStep,
                                                c.dst, c.xFactor, c.yFactor, c.interpolation);
    const ResizeStatus got = imageResize_8u_C3R(src.data.data(), srcSize, src.step, c.roi, actual.data(), dstStep,
                                                c.dst, c.xFactor, c.yFactor, c.interpolation);
    ASSERT_EQ(got, want);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << "byte " << i << " (row " << i / static_cast<size_t>(dstStep) << ", column "
                                          << (i % static_cast<size_t>(dstStep)) / 3 << ")";
}

constexpr int N = 1, L = 2, C = 4, S = 8, Z = 16;

const Case kCases[] = {
    // The painter's two uses.
    {"LineDoubling", 64, 24, {0, 0, 64, 24}, {64, 48}, 1.0, 2.0, L},
    {"FullScreenFit", 44, 36, {0, 0, 44, 36}, {120, 67}, 120.0 / 44, 67.0 / 36, N},
    // Every mode up, down, mixed and identity, with a region inside the image.
    {"NearestUp", 23, 17, {2, 3, 15, 11}, {80, 80}, 2.7, 3.1, N},
    {"NearestDown", 40, 30, {1, 2, 37, 27}, {80, 80}, 0.37, 0.29, N},
    {"NearestIdentity", 20, 10, {0, 0, 20, 10}, {20, 10}, 1.0, 1.0, N},
    // Rows long enough for whole-pixel moves and shuffled runs, up to the image's last byte.
    {"NearestUpToImageEdge", 40, 6, {20, 2, 20, 4}, {93, 20}, 4.6, 5.0, N},
    {"NearestDownWide", 200, 30, {0, 0, 200, 30}, {80, 80}, 1.0 / 3, 1.0 / 3, N},
    {"LinearUp", 23, 17, {2, 3, 15, 11}, {80, 80}, 2.7, 3.1, L},
    {"LinearDown", 40, 30, {1, 2, 37, 27}, {80, 80}, 0.37, 0.29, L},
    {"LinearMixed", 30, 20, {0, 0, 30, 20}, {80, 80}, 0.5, 2.5, L},
    {"LinearIdentity", 20, 10, {0, 0, 20, 10}, {20, 10}, 1.0, 1.0, L},
    // Rows long enough for the vector column pairs, up to the image's last byte.
    {"LinearDownWideToImageEdge", 200, 30, {20, 0, 180, 30}, {80, 80}, 1.0 / 3, 1.0 / 3, L},
    {"LinearUpWideToImageEdge", 60, 8, {10, 2, 50, 6}, {130, 20}, 2.5, 3.0, L},
    {"LinearRegionOnLastRow", 12, 9, {3, 8, 6, 1}, {30, 5}, 2.0, 4.0, L},
    {"LinearTinyFactor", 10, 10, {0, 0, 10, 10}, {5, 5}, 0.001, 1.0, L},
    {"CubicUp", 23, 17, {2, 3, 15, 11}, {80, 80}, 2.7, 3.1, C},
    {"CubicDown", 40, 30, {1, 2, 37, 27}, {80, 80}, 0.37, 0.29, C},
    {"CubicDownByFour", 60, 50, {0, 0, 60, 50}, {80, 80}, 0.2, 0.15, C},
    {"CubicWholeImage", 9, 7, {0, 0, 9, 7}, {40, 40}, 3.3, 4.9, C},
    {"CubicRegionAtEdges", 12, 11, {9, 8, 3, 3}, {40, 40}, 4.0, 5.0, C},
    // Rows long enough for the widest vectors, whole image and a region inside it.
    {"CubicUpWideToImageEdges", 60, 10, {0, 1, 60, 8}, {150, 30}, 2.5, 3.0, C},
    {"CubicDownWideRegion", 200, 30, {3, 2, 190, 26}, {80, 80}, 1.0 / 3, 1.0 / 3, C},
    {"LanczosUp", 23, 17, {2, 3, 15, 11}, {80, 80}, 2.7, 3.1, Z},
    {"LanczosDown", 40, 30, {1, 2, 37, 27}, {80, 80}, 0.37, 0.29, Z},
    {"LanczosDownFar", 80, 70, {0, 0, 80, 70}, {80, 80}, 0.11, 0.13, Z},
    {"LanczosSecondRow", 20, 20, {1, 1, 18, 18}, {50, 50}, 2.0, 2.5, Z},
    {"LanczosLastColumn", 20, 20, {19, 5, 1, 10}, {8, 30}, 5.0, 2.0, Z},
    {"LanczosIdentity", 20, 10, {0, 0, 20, 10}, {20, 10}, 1.0, 1.0, Z},
    {"LanczosRegionToEdge", 16, 14, {10, 9, 40, 40}, {60, 60}, 3.0, 2.0, Z},
    // Fall-backs judged on the image size.
    {"LanczosOn5WideRunsCubic", 5, 20, {0, 0, 5, 20}, {30, 40}, 4.0, 1.5, Z},
    {"LanczosOn3WideRunsLinear", 3, 20, {0, 0, 3, 20}, {30, 40}, 4.0, 1.5, Z},
    {"LanczosOn1WideRunsNearest", 1, 20, {0, 0, 1, 20}, {30, 40}, 4.0, 1.5, Z},
    {"CubicOn3HighRunsLinear", 20, 3, {0, 0, 20, 3}, {30, 40}, 1.5, 4.0, C},
    {"LinearOn1HighRunsNearest", 20, 1, {0, 0, 20, 1}, {30, 40}, 1.5, 4.0, L},
    // Clipping: region past the image, destination smaller than the scaled region.
    {"RegionClippedToImage", 64, 48, {50, 40, 100, 10}, {80, 80}, 1.5, 2.0, L},
    {"DestinationSmallerThanScaled", 30, 20, {0, 0, 30, 20}, {17, 9}, 2.0, 2.0, C},
    // Super-sampling: whole, fractional, split footprints and clipping.
    {"SuperHalf", 40, 30, {0, 0, 40, 30}, {80, 80}, 0.5, 0.5, S},
    {"SuperThird", 60, 33, {0, 0, 60, 33}, {80, 80}, 1.0 / 3, 1.0 / 3, S},
    {"SuperIdentity", 20, 10, {0, 0, 20, 10}, {20, 10}, 1.0, 1.0, S},
    // Whole footprints on rows long enough for the vector kernels and their tails.
    {"SuperHalfWideRegion", 230, 12, {3, 1, 221, 10}, {200, 80}, 0.5, 0.5, S},
    {"SuperThirdWideRegion", 200, 20, {1, 2, 190, 15}, {80, 80}, 1.0 / 3, 1.0 / 3, S},
    {"SuperQuarterByHalf", 130, 10, {0, 0, 130, 10}, {80, 80}, 0.25, 0.5, S},
    {"SuperFractionalWidth", 50, 20, {0, 0, 50, 20}, {80, 80}, 0.4, 1.0, S},
    {"SuperFractionalHeight", 20, 50, {0, 0, 20, 50}, {80, 80}, 0.5, 0.3, S},
    {"SuperFractionalBoth", 61, 47, {3, 2, 55, 40}, {80, 80}, 0.37, 0.29, S},
    {"SuperFractionalWideRegion", 230, 40, {5, 3, 220, 35}, {200, 80}, 0.55, 0.4, S},
    {"SuperThreeHalvesToRegionEnd", 200, 31, {8, 1, 192, 30}, {200, 80}, 2.0 / 3, 2.0 / 3, S},
    {"SuperRegionClipped", 40, 30, {30, 20, 40, 40}, {80, 80}, 0.5, 0.25, S},
    {"SuperDestinationSmall", 40, 30, {0, 0, 40, 30}, {7, 5}, 0.5, 0.5, S},
    {"SuperFootprintJustBelowWhole", 200, 8, {0, 0, 200, 8}, {80, 80}, 1.0 / 93, 1.0, S},
    {"SuperFactor27Of1323", 1323, 4, {0, 0, 1323, 4}, {40, 4}, 27.0 / 1323, 1.0, S},
    // Faults mended: sizes below one footprint or half a pixel read only the region.
    {"SuperRegionBelowFootprint", 12, 12, {10, 9, 2, 3}, {5, 5}, 0.25, 0.2, S},
    {"SuperRegionBelowFractionalFootprint", 12, 12, {9, 10, 3, 2}, {5, 5}, 0.3, 0.35, S},
    {"NearestBelowHalfPixel", 12, 12, {10, 10, 2, 2}, {5, 5}, 0.1, 0.2, N},
    {"NearestBelowHalfPixelInsideImage", 12, 12, {3, 4, 2, 2}, {5, 5}, 0.1, 0.2, N},
    // Region (600, 0, 100, 10) of a 640 x 480 image is 40 pixels wide: 60 columns at 1.5.
    {"RegionClippedBeforeScaling", 640, 480, {600, 0, 100, 10}, {200, 20}, 1.5, 1.0, L},
    // Statuses in their order of checks.
    {"RoiOriginOutsideX", 10, 10, {10, 0, 5, 5}, {5, 5}, 1.0, 1.0, L},
    {"RoiOriginOutsideY", 10, 10, {0, 10, 5, 5}, {5, 5}, 1.0, 1.0, N},
    {"RoiOutsideBeforeDestinationSize", 10, 10, {10, 0, 5, 5}, {0, 0}, 1.0, 1.0, L},
    {"NegativeRoiX", 10, 10, {-1, 0, 5, 5}, {5, 5}, 1.0, 1.0, L},
    {"EmptyRoi", 10, 10, {0, 0, 0, 5}, {5, 5}, 1.0, 1.0, L},
    {"EmptyDestination", 10, 10, {0, 0, 5, 5}, {5, 0}, 1.0, 1.0, L},
    {"ZeroFactor", 10, 10, {0, 0, 5, 5}, {5, 5}, 0.0, 1.0, L},
    {"NegativeYFactor", 10, 10, {0, 0, 5, 5}, {5, 5}, 1.0, -2.0, L},
    {"NaNFactor", 10, 10, {0, 0, 5, 5}, {5, 5}, kNaN, 1.0, L},
    {"SuperNaNFactor", 10, 10, {0, 0, 5, 5}, {5, 5}, kNaN, 0.5, S},
    {"Interpolation3", 10, 10, {0, 0, 5, 5}, {5, 5}, 1.0, 1.0, 3},
    {"SuperUpscaleRefused", 10, 10, {0, 0, 5, 5}, {5, 5}, 1.5, 1.0, S},
    {"SuperHalfWidth", 10, 10, {0, 0, 10, 10}, {5, 10}, 0.5, 1.0, S},
    {"SuperBadSizeBeforeFactor", 10, 10, {0, 0, 5, 5}, {0, 5}, 0.0, 0.5, S},
    {"EmptyRoiBeforeOutside", 10, 10, {10, 0, 0, 5}, {5, 5}, 1.0, 1.0, L},
    {"NegativeRoiYBeforeOutside", 10, 10, {10, -1, 5, 5}, {5, 5}, 1.0, 1.0, C},
    {"DestinationSizeBeforeFactor", 10, 10, {0, 0, 5, 5}, {5, 0}, 0.0, 1.0, Z},
    {"FactorBeforeInterpolation", 10, 10, {0, 0, 5, 5}, {5, 5}, 0.0, 1.0, 3},
    {"Interpolation0", 10, 10, {0, 0, 5, 5}, {5, 5}, 1.0, 1.0, 0},
    {"Interpolation32", 10, 10, {0, 0, 5, 5}, {5, 5}, 1.0, 1.0, 32},
    {"SuperRoiOriginOutside", 10, 10, {3, 10, 5, 5}, {0, 0}, 0.5, 0.5, S},
    {"SuperNegativeRoi", 10, 10, {-1, 0, 5, 5}, {5, 5}, 0.5, 0.5, S},
    {"SuperEmptyRoiBeforeOutside", 10, 10, {10, 0, 5, 0}, {5, 5}, 0.5, 0.5, S},
    {"SuperZeroFactor", 10, 10, {0, 0, 5, 5}, {5, 5}, 0.5, 0.0, S},
};

INSTANTIATE_TEST_SUITE_P(Resize, AgainstReference, testing::ValuesIn(kCases), caseName);

// ---- Statuses that need arguments the table cannot hold ---------------------------

TEST(ResizeStatus, PointersAndStepsInCheckOrder)
{
    const Image src(8, 8, 1);
    std::vector<std::uint8_t> dst(8 * 8 * 3, kUntouched);
    const ImageSize size{8, 8};
    const ImageRect roi{0, 0, 8, 8};
    // Null pointer comes first, even for super-sampling with a factor above 1.
    EXPECT_EQ(imageResize_8u_C3R(nullptr, size, 24, roi, dst.data(), 24, size, 1.5, 1.0, 8), ResizeNullPointer);
    // The same order on the general path (linear) and the super-sampling path.
    for (const auto& [mode, factor] : {std::pair{L, 1.0}, std::pair{S, 0.5}}) {
        SCOPED_TRACE(mode);
        const std::uint8_t* s = src.data.data();
        EXPECT_EQ(imageResize_8u_C3R(nullptr, {0, 0}, 0, {-1, 0, 0, 0}, dst.data(), 0, {0, 0}, 0.0, 0.0, mode),
                  ResizeNullPointer);
        EXPECT_EQ(imageResize_8u_C3R(s, size, 24, roi, nullptr, 24, size, factor, factor, mode), ResizeNullPointer);
        EXPECT_EQ(imageResize_8u_C3R(s, {0, 8}, 0, roi, dst.data(), 24, size, factor, factor, mode), ResizeBadSize);
        EXPECT_EQ(imageResize_8u_C3R(s, {8, -1}, 24, roi, dst.data(), 24, size, factor, factor, mode), ResizeBadSize);
        EXPECT_EQ(imageResize_8u_C3R(s, size, 0, roi, dst.data(), 24, size, factor, factor, mode), ResizeBadStep);
        EXPECT_EQ(imageResize_8u_C3R(s, size, 24, roi, dst.data(), -3, size, factor, factor, mode), ResizeBadStep);
        EXPECT_EQ(imageResize_8u_C3R(s, size, 24, {-1, 0, 8, 8}, dst.data(), 0, size, factor, factor, mode),
                  ResizeBadStep);
    }
    for (std::uint8_t b : dst)
        ASSERT_EQ(b, kUntouched);
}

// Every allocation of a call failing in turn: the call reports no memory, frees what
// it took (the sanitizer build checks for leaks) and leaves the destination alone.
TEST(ResizeStatus, NoMemoryLeavesTheDestinationUntouched)
{
    const Image src(30, 20, 4);
    for (int mode : {N, L, C, Z, S}) {
        SCOPED_TRACE(mode);
        const double factor = mode == S ? 0.4 : 1.7;
        std::vector<std::uint8_t> expected(40 * 30 * 3, kUntouched);
        ASSERT_EQ(imageResize_8u_C3R(src.data.data(), {30, 20}, src.step, {1, 1, 28, 18}, expected.data(), 120,
                                     {40, 30}, factor, factor, mode),
                  ResizeOk);
        int failures = 0;
        for (int n = 1;; ++n) {
            std::vector<std::uint8_t> dst(expected.size(), kUntouched);
            failAlignedAllocAfter(n);
            const ResizeStatus status = imageResize_8u_C3R(src.data.data(), {30, 20}, src.step, {1, 1, 28, 18},
                                                           dst.data(), 120, {40, 30}, factor, factor, mode);
            failAlignedAllocAfter(0);
            if (status == ResizeOk) {
                EXPECT_EQ(dst, expected);
                break;
            }
            ASSERT_EQ(status, ResizeNoMemory) << "allocation " << n;
            ASSERT_TRUE(std::all_of(dst.begin(), dst.end(), [](std::uint8_t b) { return b == kUntouched; }));
            ++failures;
        }
        EXPECT_GE(failures, mode == N ? 2 : mode == S ? 1 : 4);
    }
}

// ---- Worked values ------------------------------------------------------------------

std::vector<std::uint8_t> resizeGray(const std::vector<std::uint8_t>& gray, int w, int h, ImageSize dst, double xf,
                                     double yf, int mode)
{
    std::vector<std::uint8_t> src(gray.size() * 3);
    for (size_t i = 0; i < gray.size(); ++i)
        src[3 * i] = src[3 * i + 1] = src[3 * i + 2] = gray[i];
    std::vector<std::uint8_t> out(static_cast<size_t>(dst.width) * static_cast<size_t>(dst.height) * 3, kUntouched);
    EXPECT_EQ(imageResize_8u_C3R(src.data(), {w, h}, w * 3, {0, 0, w, h}, out.data(), dst.width * 3, dst, xf, yf, mode),
              ResizeOk);
    std::vector<std::uint8_t> result(out.size() / 3);
    for (size_t i = 0; i < result.size(); ++i) {
        EXPECT_EQ(out[3 * i], out[3 * i + 1]);
        EXPECT_EQ(out[3 * i], out[3 * i + 2]);
        result[i] = out[3 * i];
    }
    return result;
}

TEST(ResizeWorkedValues, LinearDoublingAcrossRowsAndColumns)
{
    EXPECT_EQ(resizeGray({0, 0, 255, 255}, 2, 2, {2, 4}, 1.0, 2.0, L),
              (std::vector<std::uint8_t>{0, 0, 85, 85, 170, 170, 255, 255}));
    EXPECT_EQ(resizeGray({0, 255, 0, 255}, 2, 2, {4, 2}, 2.0, 1.0, L),
              (std::vector<std::uint8_t>{0, 85, 170, 255, 0, 85, 170, 255}));
    // Halfway between 0 and 255 rounds up to 128.
    EXPECT_EQ(resizeGray({0, 255, 0, 255}, 2, 2, {3, 2}, 1.5, 1.0, L),
              (std::vector<std::uint8_t>{0, 128, 255, 0, 128, 255}));
}

TEST(ResizeWorkedValues, PainterLineDoublingKeepsFirstAndLastRows)
{
    const Image src(640, 240, 3);
    std::vector<std::uint8_t> dst(640 * 3 * 481, kUntouched);
    ASSERT_EQ(imageResize_8u_C3R(src.data.data(), {640, 240}, src.step, {0, 0, 640, 240}, dst.data(), 640 * 3,
                                 {640, 480}, 1.0, 2.0, L),
              ResizeOk);
    EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + 1920, src.data.begin()));
    EXPECT_TRUE(std::equal(dst.begin() + 479 * 1920, dst.begin() + 480 * 1920, src.data.begin() + 239 * src.step));
    EXPECT_EQ(dst[480 * 1920], kUntouched);
}

TEST(ResizeWorkedValues, SuperSamplingMeans)
{
    // 2 x 2 blocks, rounded half up.
    EXPECT_EQ(resizeGray({1, 2, 1, 1, 1, 1, 2, 2, 2, 2, 1, 2}, 6, 2, {3, 1}, 0.5, 0.5, S),
              (std::vector<std::uint8_t>{2, 2, 1}));
    // Footprint 2.5: 0.4 (c0 + c1 + c2 / 2), 0.4 (c2 / 2 + c3 + c4), 0.4 (c5 + c6 + c7 / 2).
    std::vector<std::uint8_t> row{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    const auto out = resizeGray(row, 10, 1, {4, 1}, 0.4, 1.0, S);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{18, 42, 68, 92}));
    // Footprint 49.00000000000001: the last of 27 columns averages columns 1274..1322.
    std::vector<std::uint8_t> wide(1323);
    for (size_t i = 0; i < 1323; ++i)
        wide[i] = static_cast<std::uint8_t>(i < 1274 ? 0 : 200);
    const auto narrow = resizeGray(wide, 1323, 1, {40, 1}, 27.0 / 1323, 1.0, S);
    ASSERT_EQ(narrow.size(), 40u);
    EXPECT_EQ(narrow[25], 0);
    EXPECT_EQ(narrow[26], 200);
    EXPECT_EQ(narrow[27], kUntouched);
}

TEST(ResizeWorkedValues, SuperSamplingRegionBelowOneFootprintAveragesTheRegion)
{
    // A 2 x 2 region with a 4 x 5 footprint: the mean of its four pixels.
    const auto out = resizeGray({10, 20, 30, 41}, 2, 2, {3, 3}, 0.25, 0.2, S);
    EXPECT_EQ(out[0], 25);
    EXPECT_EQ(out[1], kUntouched);
    EXPECT_EQ(out[3], kUntouched);
}

TEST(ResizeWorkedValues, LanczosReproducesSamplesAndUndershootsFlatAreas)
{
    std::vector<std::uint8_t> flat(64, 255);
    // Positions on samples reproduce them.
    EXPECT_EQ(resizeGray(flat, 8, 8, {8, 8}, 1.0, 1.0, Z), flat);
    // Weights at fraction 0.5 sum to 0.99430: 253 in one direction, 252 in both.
    // 8 -> 15 columns puts every odd column halfway between two samples.
    const auto one = resizeGray(flat, 8, 8, {15, 8}, 15.0 / 8, 1.0, Z);
    EXPECT_EQ(one[1], 253);
    EXPECT_EQ(one[0], 255);
    const auto both = resizeGray(flat, 8, 8, {15, 15}, 15.0 / 8, 15.0 / 8, Z);
    EXPECT_EQ(both[15 + 1], 252);
}

TEST(ResizeWorkedValues, LanczosKernelTable)
{
    EXPECT_NEAR(reference::lanczosKernel(0.01), 0.9998172, 1e-7);
    EXPECT_NEAR(reference::lanczosKernel(0.5), 0.6079271, 1e-7);
    EXPECT_NEAR(reference::lanczosKernel(1.37), -0.147255, 1e-6);
    EXPECT_NEAR(reference::lanczosKernel(1.5), -0.1350949, 1e-7);
    EXPECT_NEAR(reference::lanczosKernel(2.5), 0.02431709, 1e-7);
    EXPECT_NEAR(reference::lanczosKernel(2.99), 0.00001118, 1e-7);
}

TEST(ResizeWorkedValues, UnitFactorsReproduceTheRegion)
{
    // Every mode lands on the samples at factors 1.0 (cubic moves its base at the
    // image's edges and still meets the sample exactly): a copy of the region.
    const Image src(19, 13, 21);
    const ImageRect roi{0, 2, 15, 11};
    for (int mode : {N, L, C, Z, S}) {
        SCOPED_TRACE(mode);
        std::vector<std::uint8_t> dst(15 * 3 * 11, kUntouched);
        ASSERT_EQ(
            imageResize_8u_C3R(src.data.data(), {19, 13}, src.step, roi, dst.data(), 45, {15, 11}, 1.0, 1.0, mode),
            ResizeOk);
        for (int y = 0; y < 11; ++y)
            ASSERT_TRUE(
                std::equal(dst.begin() + y * 45, dst.begin() + (y + 1) * 45, src.data.begin() + (roi.y + y) * src.step))
                << "row " << y;
    }
}

// The fall-back is judged on the whole image: a method too large for the image gives
// exactly what the simpler method gives; a small region of a large image keeps it.
TEST(ResizeWorkedValues, FallBacksFollowTheImageSize)
{
    struct FallBack {
        int w, h, mode, runs;
    };
    const FallBack fallBacks[] = {{5, 100, Z, C}, {100, 3, Z, L}, {1, 100, Z, N}, {3, 9, C, L},
                                  {9, 1, C, N},   {1, 7, L, N},   {6, 6, Z, Z},   {4, 4, C, C}};
    auto resize = [](const Image& src, ImageRect roi, int mode) {
        std::vector<std::uint8_t> dst(37 * 3 * 41, kUntouched);
        EXPECT_EQ(imageResize_8u_C3R(src.data.data(), {src.width, src.height}, src.step, roi, dst.data(), 37 * 3,
                                     {37, 41}, 2.3, 1.9, mode),
                  ResizeOk);
        return dst;
    };
    for (const FallBack& f : fallBacks) {
        SCOPED_TRACE(testing::Message() << f.w << "x" << f.h << " mode " << f.mode);
        const Image src(f.w, f.h, 17);
        const ImageRect roi{0, 0, f.w, f.h};
        const auto asked = resize(src, roi, f.mode);
        EXPECT_TRUE(asked == resize(src, roi, f.runs));
        // ... and not the method below it.
        if (f.runs != N) {
            EXPECT_FALSE(asked == resize(src, roi, f.runs == Z ? C : f.runs == C ? L : N));
        }
    }
    const Image large(20, 20, 18);
    const ImageRect small{8, 8, 3, 3};
    EXPECT_FALSE(resize(large, small, Z) == resize(large, small, C));
}

// Many small cases drawn at random (fixed seed): image and region sizes, regions
// crossing the image, factors as ratios, reciprocals, whole numbers and anything in
// between, every mode, at every vector level.
TEST(AgainstReferenceSweep, RandomCasesBitExact)
{
    std::mt19937 rng(20240611);
    const int modes[] = {N, L, C, S, Z};
    for (int n = 0; n < 600; ++n) {
        Case c{"random", 1 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 40), {}, {}, 1.0, 1.0, 0};
        if (rng() % 4 == 0) {
            c.srcW = 1 + rng() % 8;
            c.srcH = 1 + rng() % 8;
        }
        c.roi = {static_cast<int>(rng() % static_cast<unsigned>(c.srcW)),
                 static_cast<int>(rng() % static_cast<unsigned>(c.srcH)),
                 1 + static_cast<int>(rng() % static_cast<unsigned>(c.srcW + 4)),
                 1 + static_cast<int>(rng() % static_cast<unsigned>(c.srcH + 4))};
        if (rng() % 3 == 0)
            c.roi = {0, 0, c.srcW, c.srcH};
        auto factor = [&] {
            switch (rng() % 5) {
            case 0: return static_cast<double>(1 + rng() % 60) / static_cast<double>(1 + rng() % 60);
            case 1: return 1.0 / static_cast<double>(1 + rng() % 12);
            case 2: return static_cast<double>(1 + rng() % 5);
            case 3: return std::exp(std::uniform_real_distribution<double>(-6.0, 3.0)(rng));
            default: return 1.0;
            }
        };
        c.xFactor = factor();
        c.yFactor = factor();
        c.interpolation = modes[rng() % 5];
        if (c.interpolation == S && rng() % 4 != 0) {
            c.xFactor = std::min(c.xFactor, 1.0 / c.xFactor);
            c.yFactor = std::min(c.yFactor, 1.0 / c.yFactor);
        }
        c.dst = {1 + static_cast<int>(rng() % 150), 1 + static_cast<int>(rng() % 100)};
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << c.srcW << "x" << c.srcH << " region " << c.roi.x
                                        << "," << c.roi.y << "," << c.roi.width << "," << c.roi.height
                                        << " destination " << c.dst.width << "x" << c.dst.height << " factors "
                                        << c.xFactor << ", " << c.yFactor << " mode " << c.interpolation);
        for (simd::Level level : kLevels) {
            simd::setLevelLimit(level);
            compareWithReference(c);
            simd::setLevelLimit(simd::Level::Avx512);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(ResizeWorkedValues, SuperSamplingHugeFootprintDoesNotOverflow)
{
    // A 4200 x 4200 image of 255 reduced to one pixel: 17.6 million samples per
    // footprint, more than a 32-bit sum of 8-bit samples holds. The rows overlap
    // (3 bytes apart), which keeps the buffer small; every sample is still 255.
    const int size = 4200;
    const std::vector<std::uint8_t> src(3 * (size - 1) + 3 * size, 255);
    std::vector<std::uint8_t> dst(6, kUntouched);
    ASSERT_EQ(imageResize_8u_C3R(src.data(), {size, size}, 3, {0, 0, size, size}, dst.data(), 6, {2, 2}, 1.0 / size,
                                 1.0 / size, S),
              ResizeOk);
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{255, 255, 255, kUntouched, kUntouched, kUntouched}));
}

// ---- Dispatcher ---------------------------------------------------------------------

TEST(ResizeDispatch, EveryReachableSlotRunsTheOperation)
{
    const Image src(16, 12, 9);
    std::vector<std::uint8_t> expected(20 * 15 * 3, kUntouched);
    ASSERT_EQ(reference::resize(src.data.data(), {16, 12}, src.step, {0, 0, 16, 12}, expected.data(), 60, {20, 15},
                                1.25, 1.25, L),
              ResizeOk);
    const std::int32_t saved = resizeVariantIndex.load();
    const std::int32_t codes[] = {-1, 0, 5, 6, 8, 9, 16, 17, 32};
    const std::int32_t slots[] = {0, 1, 2, 3, 4, 3, 2, 2, 4};
    for (size_t n = 0; n < std::size(codes); ++n) {
        ASSERT_EQ(selectResizeVariantForCpu(codes[n]), ResizeOk);
        EXPECT_EQ(resizeVariantIndex.load(), slots[n]);
        std::vector<std::uint8_t> dst(expected.size(), kUntouched);
        EXPECT_EQ(imageResize_8u_C3R(src.data.data(), {16, 12}, src.step, {0, 0, 16, 12}, dst.data(), 60, {20, 15},
                                     1.25, 1.25, L),
                  ResizeOk);
        EXPECT_EQ(dst, expected) << "type code " << codes[n];
    }
    for (std::int32_t code : {-2, 10, 15, 18, 31, 33}) {
        EXPECT_EQ(selectResizeVariantForCpu(code), ResizeUnknownCpuType);
        EXPECT_EQ(resizeVariantIndex.load(), 4);
    }
    const ResizeStatus selected = selectResizeVariant();
    EXPECT_TRUE(selected == ResizeOk || selected == ResizeCpuNotSupported);
    if (selected == ResizeCpuNotSupported) {
        EXPECT_EQ(resizeVariantIndex.load(), 1);
    }
    resizeVariantIndex.store(saved);
}

TEST(ResizeDispatch, RecordIsRegistered)
{
    const DispatchEntry& entry = resizeDispatchEntry();
    EXPECT_EQ(*entry.id, 105);
    EXPECT_STREQ(entry.name, "imageResize_8u_C3R");
    EXPECT_EQ(entry.variants, resizeVariantTable);
    bool found = false;
    for (DispatchEntry* e = dispatchListHead.load(); e; e = e->next)
        found = found || e == &entry;
    EXPECT_TRUE(found);
}

// ---- Several threads at once ------------------------------------------------------

TEST(ResizeThreads, ConcurrentCallsGiveTheSingleThreadResult)
{
    const Image src(96, 64, 11);
    const int modes[] = {N, L, C, Z, S};
    std::vector<std::vector<std::uint8_t>> expected;
    for (int mode : modes) {
        std::vector<std::uint8_t> dst(70 * 50 * 3, kUntouched);
        imageResize_8u_C3R(src.data.data(), {96, 64}, src.step, {0, 0, 96, 64}, dst.data(), 210, {70, 50}, 0.7, 0.75,
                           mode);
        expected.push_back(dst);
    }
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const int m = (t + round) % 5;
                std::vector<std::uint8_t> dst(70 * 50 * 3, kUntouched);
                imageResize_8u_C3R(src.data.data(), {96, 64}, src.step, {0, 0, 96, 64}, dst.data(), 210, {70, 50}, 0.7,
                                   0.75, modes[m]);
                mismatches[static_cast<size_t>(t)] += dst != expected[static_cast<size_t>(m)];
            }
        });
    for (auto& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

} // namespace
