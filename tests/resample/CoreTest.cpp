// The general core beyond the entry's 8-bit three-channel path (other layouts,
// sample types and the factor-as-footprint reading), the kernels' worked values and
// the aligned working memory.

#include "resample/ResizeCore.h"
#include "resample/ResizeKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace resample;

namespace {

// ---- Aligned working memory ---------------------------------------------------------

TEST(AlignedMemory, AlignedWholeBlocksAndRefusals)
{
    // Counts 31, 32 and 33 straddle the alignment, so block sizes just under, at and just over 32
    // bytes are tried along with tiny ones. Even a one-byte block has to start on a 32-byte
    // boundary.
    for (std::int64_t count : {1, 3, 31, 32, 33, 1000}) {
        for (std::int32_t size : {1, 2, 4}) {
            void* p = alignedAlloc32(count, size);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
            std::memset(p, 0x5A, static_cast<size_t>(count * size)); // the whole block is usable
            alignedFree32(p);
        }
    }
    // An empty or negative request yields null instead of a minimal block, so a caller can't take
    // a non-null result for granted without checking its count.
    EXPECT_EQ(alignedAlloc32(0, 4), nullptr);
    EXPECT_EQ(alignedAlloc32(-5, 1), nullptr);
    // A size that does not fit the address space is refused instead of wrapping.
    EXPECT_EQ(alignedAlloc32(std::numeric_limits<std::int64_t>::max() / 2, 4), nullptr);
    // With a size of 1 the product itself still fits in 64 bits, so this request has to be refused
    // on other grounds than an overflowing multiplication.
    EXPECT_EQ(alignedAlloc32(std::numeric_limits<std::int64_t>::max(), 1), nullptr);
    // Freeing null must do nothing, which lets a caller release the result of a refused request
    // without a test.
    alignedFree32(nullptr);
}

// ---- Kernels ------------------------------------------------------------------------

TEST(LinearKernels, WorkedValues)
{
    // Two source pixels of three channels, (0, 255, 7) and (255, 0, 9). The offsets are all 0, so
    // each of the three outputs mixes this same pair and only the weights differ.
    const std::uint8_t src[] = {0, 255, 7, 255, 0, 9};
    const std::int32_t offsets[] = {0, 0, 0};
    // One (left, right) pair per output pixel, each adding up to 16384. The sum of products is
    // brought down by 256, which leaves results in units of 1/64: 255 * 16384 / 256 = 16320, well
    // within 16 bits.
    const std::uint16_t weights[] = {16384, 0, 8192, 8192, 0, 16384};
    std::uint16_t out[9] = {};
    kernels::horLinear<std::uint8_t, 3>(src, 3, 3, offsets, weights, out);
    EXPECT_EQ(out[0], 0);        // left sample x 64
    EXPECT_EQ(out[1], 16320);    // 255 stays in range
    EXPECT_EQ(out[3], 8160);     // halfway 0 / 255
    EXPECT_EQ(out[6], 255 * 64); // right sample
    // The destination has four elements per pixel but the intermediate row is packed with three,
    // so row[3] lands in dst[4]. The value 8160 is 127.5 in 1/64 units and must come out as 128,
    // so a half rounds up here.
    std::uint8_t dst[8] = {1, 2, 3, 44, 5, 6, 7, 88};
    const std::uint16_t row[6] = {8160, 16320, 0, 8160, 64, 128};
    kernels::verLinearAC4<std::uint8_t>(dst, 2, 0, row, row);
    EXPECT_EQ(dst[0], 128);
    EXPECT_EQ(dst[1], 255);
    EXPECT_EQ(dst[3], 44); // fourth element untouched
    EXPECT_EQ(dst[4], 128);
    EXPECT_EQ(dst[7], 88);
    // A width of zero must leave the destination untouched.
    std::uint8_t none[1] = {9};
    kernels::verLinear<std::uint8_t>(none, 0, 0, row, row);
    EXPECT_EQ(none[0], 9);
}

// The cubic passes through all four samples, with t measured from the second one: t = -1, 0, 1 and
// 2 give back f[0], f[1], f[2] and f[3]. At t = 0.5 the weights are -1/16, 9/16, 9/16, -1/16, so
// {255, 255, 255, 0} gives 255 * 17 / 16 = 270.9375. Unlike the linear pass, the 8-bit result is
// truncated, not rounded.
TEST(CubicKernels, WorkedValues)
{
    struct Sample {
        float f[4];
        float t;
        std::uint8_t expected;
    };
    const Sample samples[] = {
        {{0, 0, 255, 255}, 0.5f, 127},   // 127.5 truncated
        {{255, 255, 255, 0}, 0.5f, 255}, // 270.9375 clamped
        {{0, 0, 0, 255}, 0.5f, 0},       // -15.9375 clamped
        {{10, 20, 30, 45}, 0.0f, 20},    {{10, 20, 30, 45}, 1.0f, 30},  {{10, 20, 30, 45}, -1.0f, 10},
        {{10, 20, 30, 45}, 2.0f, 45},    {{3, 99, 17, 201}, 2.0f, 201},
    };
    for (const Sample& s : samples) {
        std::uint8_t out = 0;
        kernels::verCubic<std::uint8_t>(&out, 1, s.t, &s.f[0], &s.f[1], &s.f[2], &s.f[3]);
        EXPECT_EQ(out, s.expected) << s.f[0] << " " << s.f[1] << " " << s.f[2] << " " << s.f[3] << " t " << s.t;
    }
    // Float output keeps the overshoot that the 8-bit case above clamps to 255.
    float unclamped = 0;
    const float hi[4] = {255, 255, 255, 0};
    kernels::verCubic<float>(&unclamped, 1, 0.5f, &hi[0], &hi[1], &hi[2], &hi[3]);
    EXPECT_FLOAT_EQ(unclamped, 270.9375f);
}

// The table holds the three-lobed Lanczos window at 100 steps per sample of distance, so t[50] is
// the weight half a sample away. Whole distances are compared exactly: they must be true zeros, or
// a position that falls on a sample would pick up traces of its neighbours.
TEST(LanczosKernels, TableAndWeights)
{
    const float* t = lanczosKernelTable();
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[100], 0.0f);
    EXPECT_EQ(t[200], 0.0f);
    EXPECT_EQ(t[300], 0.0f);
    EXPECT_NEAR(t[1], 0.9998172, 1e-7);
    EXPECT_NEAR(t[50], 0.6079271, 1e-7);
    EXPECT_NEAR(t[137], -0.147255, 1e-6);
    EXPECT_NEAR(t[150], -0.1350949, 1e-7);
    EXPECT_NEAR(t[250], 0.02431709, 1e-7);
    EXPECT_NEAR(t[299], 0.00001118, 1e-7);

    // Each fraction yields six weights, so w holds 4 * 6 values. The third tap is the sample at
    // the position's whole part, hence the lone 1 there for fraction 0. A fraction a hair below
    // zero has to behave like 0 and not upset the table lookup.
    const float fractions[] = {0.0f, 0.5f, 0.25f, -1e-8f};
    float w[24];
    lanczosWeights(fractions, 4, w);
    EXPECT_EQ(std::vector<float>(w, w + 6), (std::vector<float>{0, 0, 1, 0, 0, 0}));
    // At one half the taps lie 2.5, 1.5, 0.5, 0.5, 1.5 and 2.5 samples away, so these are t[250],
    // t[150], t[50] and their mirror image.
    const double half[] = {0.024317, -0.135095, 0.607927, 0.607927, -0.135095, 0.024317};
    double sumHalf = 0, sumQuarter = 0;
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(w[6 + j], half[j], 1e-6);
        sumHalf += w[6 + j];
        sumQuarter += w[12 + j];
        EXPECT_NEAR(w[18 + j], j == 2 ? 1.0 : 0.0, 1e-6);
    }
    // The weights are deliberately checked as not normalised: they add up to 0.99430 at one half,
    // so a flat area comes out slightly darker than its source. Normalising them would change the
    // output.
    EXPECT_NEAR(sumHalf, 0.99430, 1e-5);
    EXPECT_NEAR(sumQuarter, 0.99697, 1e-5);
    float untouched = 7.0f;
    lanczosWeights(fractions, 0, &untouched);
    EXPECT_EQ(untouched, 7.0f);
}

// The six taps run from two samples before the base sample to three after it. With the base at
// column 0 the two left taps fall off the image and repeat the 10, giving {10, 10, 10, 20, 40,
// 80}.
TEST(LanczosKernels, EdgeTapsTakeTheNearestSampleInside)
{
    const std::uint8_t row[] = {10, 20, 40, 80, 160, 200, 220, 250};
    const float taps[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    const std::int32_t first[] = {0};
    float out = 0;
    kernels::horLanczos<std::uint8_t, 1>(row, 1, first, taps, &out, 1, 0, 8);
    // The comparison is exact, so the expected value is added up in tap order in double and
    // narrowed to float once at the end. Another order or precision could differ in the last bit.
    auto sum = [&](const double(&s)[6]) {
        double v = s[0] * taps[0];
        for (int m = 1; m < 6; ++m)
            v = v + s[m] * taps[m];
        return static_cast<float>(v);
    };
    EXPECT_EQ(out, sum({10, 10, 10, 20, 40, 80}));
    // Region starting on the image's last column: three right taps repeat it.
    const std::int32_t last[] = {0};
    // The row pointer is already at the region's start, and the 7 tells how many columns lie
    // before it. The left taps may therefore reach outside the region into the image, to 200 and
    // 220; only the image's own edge makes samples repeat.
    kernels::horLanczos<std::uint8_t, 1>(row + 7, 1, last, taps, &out, 1, 7, 1);
    EXPECT_EQ(out, sum({200, 220, 250, 250, 250, 250}));
}

// ---- Layouts and sample types -------------------------------------------------------

constexpr int kW = 23, kH = 17;
// The region leaves a margin on all four sides: it ends before column 21 of 23 and before row 16
// of 17. A start or an extent taken from the whole image instead of the region would therefore
// show.
const ImageRect kRoi{2, 3, 19, 13};

// An interleaved four-channel 8u image and its planes.
struct Planes {
    // Both members hold the same samples, once interleaved and once split by channel. The layout
    // tests depend on that equality.
    std::vector<std::uint8_t> c4;
    std::vector<std::vector<std::uint8_t>> plane;
    Planes() : c4(kW * kH * 4), plane(4, std::vector<std::uint8_t>(kW * kH))
    {
        std::mt19937 rng(99);
        // One random draw fills both layouts, and the fixed seed makes a failure repeatable.
        for (size_t p = 0; p < kW * kH; ++p)
            for (size_t k = 0; k < 4; ++k)
                plane[k][p] = c4[4 * p + k] = static_cast<std::uint8_t>(rng());
    }
    // The first three channels of c4 repacked without the fourth, so C3 and AC4 calls start from
    // equal samples.
    std::vector<std::uint8_t> c3() const
    {
        std::vector<std::uint8_t> v(kW * kH * 3);
        for (size_t p = 0; p < kW * kH; ++p)
            for (size_t k = 0; k < 3; ++k)
                v[3 * p + k] = c4[4 * p + k];
        return v;
    }
};

// Super-sampling has an entry of its own that takes no shifts; the other modes get shifts of 0.
// Here stride is the number of elements per pixel and channels the number resampled, so 4 and 3
// mean AC4. The closing 1 reads the factors as destination pixels per source pixel.
ResizeStatus run(int mode, const void* src, int srcStep, void* dst, int dstStep, ImageSize dstSize, int stride,
                 int channels, int type, int planar, double xf, double yf)
{
    if (mode == ResizeSuperSample)
        return resizeSuperSample(src, {kW, kH}, srcStep, kRoi, dst, dstStep, dstSize, xf, yf, stride, channels, type,
                                 planar, 1);
    return resizeGeneral(src, {kW, kH}, srcStep, kRoi, dst, dstStep, dstSize, xf, yf, 0.0, 0.0, stride, channels, type,
                         planar, mode, 1);
}

// The parameter is the resize mode, so the layout tests below run once for each mode listed at the
// instantiation.
class Layouts : public testing::TestWithParam<int> {};

// Every channel is resampled on its own: C3, AC4, C4, C1 and planar results agree
// channel by channel, and AC4 leaves the fourth element of each pixel alone.
TEST_P(Layouts, ChannelsAgreeAcrossLayouts)
{
    const int mode = GetParam();
    // Super-sampling is given reducing factors; the other modes enlarge in x and reduce in y,
    // which exercises both directions in one call.
    const double xf = mode == ResizeSuperSample ? 0.6 : 1.7;
    const double yf = mode == ResizeSuperSample ? 0.45 : 0.8;
    // Larger than the scaled region, which is 19 * 1.7 = 32.3 by 13 * 0.8 = 10.4 pixels at most.
    // The rest of the buffer lets the final comparison also catch layouts that disagree on which
    // pixels are written.
    const ImageSize dst{40, 30};
    const Planes img;
    const auto c3 = img.c3();

    std::vector<std::uint8_t> outC3(40 * 30 * 3, 0xEE);
    ASSERT_EQ(run(mode, c3.data(), kW * 3, outC3.data(), 40 * 3, dst, 3, 3, Element8u, 0, xf, yf), ResizeOk);
    std::vector<std::uint8_t> outAC4(40 * 30 * 4, 0xEE);
    ASSERT_EQ(run(mode, img.c4.data(), kW * 4, outAC4.data(), 40 * 4, dst, 4, 3, Element8u, 0, xf, yf), ResizeOk);
    std::vector<std::uint8_t> outC4(40 * 30 * 4, 0xEE);
    ASSERT_EQ(run(mode, img.c4.data(), kW * 4, outC4.data(), 40 * 4, dst, 4, 4, Element8u, 0, xf, yf), ResizeOk);
    std::vector<std::vector<std::uint8_t>> outPlanes(4, std::vector<std::uint8_t>(40 * 30, 0xEE));
    // Planar calls pass arrays of plane pointers where the others pass a pixel pointer, and the
    // steps become those of a single plane: kW and 40 bytes.
    const void* srcPlanes[4] = {img.plane[0].data(), img.plane[1].data(), img.plane[2].data(), img.plane[3].data()};
    void* dstPlanes[4] = {outPlanes[0].data(), outPlanes[1].data(), outPlanes[2].data(), outPlanes[3].data()};
    ASSERT_EQ(run(mode, srcPlanes, kW, dstPlanes, 40, dst, 4, 4, Element8u, 1, xf, yf), ResizeOk);
    std::vector<std::uint8_t> outC1(40 * 30, 0xEE);
    ASSERT_EQ(run(mode, img.plane[1].data(), kW, outC1.data(), 40, dst, 1, 1, Element8u, 0, xf, yf), ResizeOk);

    // C3 is the reference for the first three channels. It has no fourth, so that one is compared
    // between C4 and its plane, and in AC4 it must still hold the fill value.
    for (size_t p = 0; p < 40 * 30; ++p) {
        for (size_t k = 0; k < 3; ++k) {
            ASSERT_EQ(outAC4[4 * p + k], outC3[3 * p + k]) << "pixel " << p;
            ASSERT_EQ(outC4[4 * p + k], outC3[3 * p + k]) << "pixel " << p;
            ASSERT_EQ(outPlanes[k][p], outC3[3 * p + k]) << "pixel " << p;
        }
        ASSERT_EQ(outAC4[4 * p + 3], 0xEE);
        ASSERT_EQ(outC4[4 * p + 3], outPlanes[3][p]);
        ASSERT_EQ(outC1[p], outPlanes[1][p]);
    }
}

// 16u and 32f samples: factors 1.0 reproduce the region in every mode; nearest copies
// samples at any factor.
TEST_P(Layouts, WideSamplesAtUnitFactorCopyTheRegion)
{
    const int mode = GetParam();
    std::vector<std::uint16_t> s16(kW * kH * 3);
    std::vector<float> s32(kW * kH * 3);
    std::mt19937 rng(5);
    // Dividing by 7 gives the floats fractional parts, so a float path that passed through
    // integers would be noticed.
    for (size_t i = 0; i < s16.size(); ++i) {
        s16[i] = static_cast<std::uint16_t>(rng());
        s32[i] = static_cast<float>(s16[i]) / 7.0f;
    }
    // The destination is exactly as large as the region. Steps are in bytes: three channels of 2
    // bytes make kW * 6, of 4 bytes kW * 12.
    std::vector<std::uint16_t> d16(static_cast<size_t>(kRoi.width * kRoi.height * 3));
    std::vector<float> d32(d16.size());
    ASSERT_EQ(run(mode, s16.data(), kW * 6, d16.data(), kRoi.width * 6, {kRoi.width, kRoi.height}, 3, 3, Element16u, 0,
                  1.0, 1.0),
              ResizeOk);
    ASSERT_EQ(run(mode, s32.data(), kW * 12, d32.data(), kRoi.width * 12, {kRoi.width, kRoi.height}, 3, 3, Element32f,
                  0, 1.0, 1.0),
              ResizeOk);
    for (int y = 0; y < kRoi.height; ++y)
        for (int e = 0; e < kRoi.width * 3; ++e) {
            // Index of the matching source element, counted in elements and not bytes. The
            // region's first one is 3 * 23 * 3 + 2 * 3 = 213. Exact equality holds even for floats
            // because at factor 1.0 each position falls on a sample, which then takes the whole
            // weight.
            const size_t from = static_cast<size_t>(kRoi.y + y) * kW * 3 + static_cast<size_t>(kRoi.x * 3 + e);
            ASSERT_EQ(d16[static_cast<size_t>(y * kRoi.width * 3 + e)], s16[from]);
            ASSERT_EQ(d32[static_cast<size_t>(y * kRoi.width * 3 + e)], s32[from]);
        }
}

INSTANTIATE_TEST_SUITE_P(Modes, Layouts,
                         testing::Values(ResizeNearest, ResizeLinear, ResizeCubic, ResizeLanczos, ResizeSuperSample));

// Three outputs over two samples put the middle one at (1 + 0.5) / 1.5 - 0.5 = 0.5, halfway
// between 0 and 65535. That is 32767.5 and must give 32768. The outer two fall beyond the samples
// and take the edge values. Both rows are equal, so the vertical pass can't affect the result.
TEST(CoreSampleTypes, SixteenBitLinearRoundsHalfUp)
{
    const std::uint16_t src[] = {0, 65535, 0, 65535};
    std::uint16_t dst[3] = {};
    ASSERT_EQ(resizeGeneral(src, {2, 2}, 4, {0, 0, 2, 2}, dst, 6, {3, 1}, 1.5, 0.5, 0.0, 0.0, 1, 1, Element16u, 0,
                            ResizeLinear, 1),
              ResizeOk);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 32768);
    EXPECT_EQ(dst[2], 65535);
}

// With the closing argument 0 a factor of 2.0 means two source pixels per destination pixel, so
// eight columns give four and the fifth output keeps its fill. The modes place their samples
// differently: nearest takes columns 1, 3, 5, 7, linear takes 0, 2, 4, 6, and super-sampling
// averages each pair, such as (0 + 10) / 2 = 5.
TEST(CoreFootprintReading, FactorsAsSourcePixelsPerDestinationPixel)
{
    const std::uint8_t row[8] = {0, 10, 20, 30, 40, 50, 60, 70};
    std::uint8_t two[16];
    std::memcpy(two, row, 8);
    std::memcpy(two + 8, row, 8);
    std::uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(resizeGeneral(two, {8, 2}, 8, {0, 0, 8, 2}, out, 8, {8, 1}, 2.0, 2.0, 0.0, 0.0, 1, 1, Element8u, 0,
                            ResizeNearest, 0),
              ResizeOk);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 5), (std::vector<std::uint8_t>{10, 30, 50, 70, 0xEE}));
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(resizeGeneral(two, {8, 2}, 8, {0, 0, 8, 2}, out, 8, {8, 1}, 2.0, 2.0, 0.0, 0.0, 1, 1, Element8u, 0,
                            ResizeLinear, 0),
              ResizeOk);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 5), (std::vector<std::uint8_t>{0, 20, 40, 60, 0xEE}));
    // Super-sampling with footprints of 2 x 2 source pixels.
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(resizeSuperSample(two, {8, 2}, 8, {0, 0, 8, 2}, out, 8, {8, 1}, 2.0, 2.0, 1, 1, Element8u, 0, 0),
              ResizeOk);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{5, 25, 45, 65}));
}

} // namespace

namespace {

// Shifted positions are kept on the image (the sanitizer build checks the reads);
// an unknown sample type is refused.
TEST(CoreGuards, ShiftsStayOnTheImageAndUnknownTypesAreRefused)
{
    // In a flat image any position kept on the image gives about 77, whatever the shift. The
    // region touches the image's right and bottom edges, so a position that isn't held back there
    // leaves the buffer.
    std::vector<std::uint8_t> src(12 * 10 * 3, 77);
    std::vector<std::uint8_t> dst(30 * 30 * 3, 0);
    for (int mode : {ResizeNearest, ResizeLinear, ResizeCubic, ResizeLanczos})
        for (double shift : {-7.5, 3.25, 1000.0}) {
            ASSERT_EQ(resizeGeneral(src.data(), {12, 10}, 36, {2, 1, 10, 9}, dst.data(), 90, {30, 30}, 2.5, 3.0, shift,
                                    -shift, 3, 3, Element8u, 0, mode, 1),
                      ResizeOk);
            EXPECT_NEAR(dst[0], 77, 1);                // Lanczos weights sum a little below 1
            EXPECT_NEAR(dst[26 * 90 + 3 * 24], 77, 1); // last written pixel (25 x 27)
        }
    // Type 7 is none of the element types used here, and it is reported with the same status as a
    // bad size.
    EXPECT_EQ(resizeGeneral(src.data(), {12, 10}, 36, {0, 0, 12, 10}, dst.data(), 90, {30, 30}, 1.0, 1.0, 0.0, 0.0, 3,
                            3, 7, 0, ResizeLinear, 1),
              ResizeBadSize);
}

// The guard that keeps every offset within 32 bits works in 64 bits itself: a
// height or width near the 32-bit limit is refused, not wrapped past the guard (the
// sanitizer build reports such a wrap).
TEST(CoreGuards, HugeSizesAreRefusedWithoutOverflow)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Only four bytes stand behind the huge sizes, so the refusal has to come before any sample is
    // read. The 1 x 1 region and destination are fine by themselves, which leaves the image size
    // as the only reason to refuse.
    std::uint8_t src[4] = {1, 2, 3, 4};
    std::uint8_t dst[4] = {};
    for (const ImageSize size : {ImageSize{1, kMax}, ImageSize{kMax, 1}, ImageSize{kMax - 1, 1}})
        for (int mode : {ResizeNearest, ResizeLinear}) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " mode " << mode);
            EXPECT_EQ(resizeGeneral(src, size, 1, {0, 0, 1, 1}, dst, 4, {1, 1}, 1.0, 1.0, 0.0, 0.0, 1, 1, Element8u, 0,
                                    mode, 0),
                      ResizeBadSize);
        }
}

} // namespace

namespace {

// Planar 16-bit data: each plane's region starts srcRoi.y rows and srcRoi.x samples
// (2 bytes each) into its plane, in the general core and in super-sampling.
TEST(CorePlanar, SixteenBitPlanesStartAtTheirRegion)
{
    // The step is 28 bytes, or 14 samples, for 12 visible ones. Confusing width with step would
    // shift each row by two samples.
    constexpr int w = 12, h = 7, step = w * 2 + 4; // padded rows, step in bytes
    const ImageRect roi{5, 2, 4, 3};
    std::vector<std::vector<std::uint16_t>> planes(3, std::vector<std::uint16_t>(step / 2 * h));
    // Neighbours differ by 37, rows by 14 * 37 = 518 and planes by 1000, so a wrong column, row or
    // plane shows up as a wrong value. The region's first sample in plane 0 has index 2 * 14 + 5 =
    // 33 and value 1221.
    for (size_t p = 0; p < 3; ++p)
        for (size_t i = 0; i < planes[p].size(); ++i)
            planes[p][i] = static_cast<std::uint16_t>(1000 * p + i * 37);
    const void* src[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    for (int mode : {ResizeNearest, ResizeLinear, ResizeCubic, ResizeLanczos, ResizeSuperSample}) {
        SCOPED_TRACE(mode);
        std::vector<std::vector<std::uint16_t>> out(
            3, std::vector<std::uint16_t>(static_cast<size_t>(roi.width * roi.height), 0xEEEE));
        void* dst[3] = {out[0].data(), out[1].data(), out[2].data()};
        const ResizeStatus status = mode == ResizeSuperSample
            ? resizeSuperSample(src, {w, h}, step, roi, dst, roi.width * 2, {roi.width, roi.height}, 1.0, 1.0, 0, 3,
                                Element16u, 1, 1)
            : resizeGeneral(src, {w, h}, step, roi, dst, roi.width * 2, {roi.width, roi.height}, 1.0, 1.0, 0.0, 0.0, 0,
                            3, Element16u, 1, mode, 1);
        ASSERT_EQ(status, ResizeOk);
        for (size_t p = 0; p < 3; ++p)
            for (int y = 0; y < roi.height; ++y)
                for (int x = 0; x < roi.width; ++x)
                    ASSERT_EQ(out[p][static_cast<size_t>(y * roi.width + x)],
                              planes[p][static_cast<size_t>((roi.y + y) * (step / 2) + roi.x + x)])
                        << "plane " << p << " at " << x << "," << y;
    }
}

// Overshoot at a sharp edge: 8u and 16u clamp it in the vertical pass, 32f keeps it.
TEST(CoreSampleTypes, LanczosAndCubicOvershootClampedOnlyForIntegers)
{
    constexpr int w = 8, h = 8;
    std::vector<std::uint8_t> s8(w * h);
    std::vector<std::uint16_t> s16(w * h);
    std::vector<float> s32(w * h);
    // The same vertical edge between columns 3 and 4 in each type. The floats use the 8-bit range,
    // so below 0 and above 255 mark the places where the integer outputs have to clamp.
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const bool high = x >= 4;
            s8[y * w + x] = high ? 255 : 0;
            s16[y * w + x] = high ? 65535 : 0;
            s32[y * w + x] = high ? 255.0f : 0.0f;
        }
    for (int mode : {ResizeCubic, ResizeLanczos}) {
        SCOPED_TRACE(mode);
        constexpr int dw = 29;
        std::vector<std::uint8_t> d8(dw * h);
        std::vector<std::uint16_t> d16(dw * h);
        std::vector<float> d32(dw * h);
        auto run = [&](const void* src, int esize, void* dst, int type) {
            // The factor 29 / 8 = 3.625 is exact in binary and fills all 29 columns. The vertical
            // factor of 1.0 keeps rows unmixed, so the overshoot comes from the horizontal pass.
            return resizeGeneral(src, {w, h}, w * esize, {0, 0, w, h}, dst, dw * esize, {dw, h}, dw / 8.0, 1.0, 0.0,
                                 0.0, 1, 1, type, 0, mode, 1);
        };
        ASSERT_EQ(run(s8.data(), 1, d8.data(), Element8u), ResizeOk);
        ASSERT_EQ(run(s16.data(), 2, d16.data(), Element16u), ResizeOk);
        ASSERT_EQ(run(s32.data(), 4, d32.data(), Element32f), ResizeOk);
        // Without a real overshoot on both sides the conditions in the loop below would never
        // hold, and the clamping would go unchecked.
        const auto [lo, hi] = std::minmax_element(d32.begin(), d32.end());
        EXPECT_LT(*lo, 0.0f);
        EXPECT_GT(*hi, 255.0f);
        for (size_t i = 0; i < dw * h; ++i) {
            if (d32[i] < 0.0f) {
                ASSERT_EQ(d8[i], 0) << i;
                ASSERT_EQ(d16[i], 0) << i;
            }
            if (d32[i] > 255.0f) {
                ASSERT_EQ(d8[i], 255) << i;
                ASSERT_EQ(d16[i], 65535) << i;
            }
        }
    }
}

} // namespace

namespace {

// The footprints of one axis as the stepping rule lays them down, without any
// bound: (index, weight) per destination pixel. A weight at or past `limit` falls
// outside the region.
std::vector<std::vector<std::pair<int, double>>> plainFootprints(int count, double footprint)
{
    // Weights up to this size count as rounding noise and are not laid down; the same tolerance
    // lets a value just short of a whole number count as whole.
    constexpr double eps = 1e-7;
    std::vector<std::vector<std::pair<int, double>>> out(static_cast<size_t>(count));
    const int whole = static_cast<int>(std::floor(footprint));
    const double fraction = footprint - whole;
    int position = 0;
    // The part of the source pixel at `position` that the previous destination pixel has used.
    // With a footprint of 2.5 the first output takes pixels 0 and 1 whole and half of pixel 2,
    // leaving 0.5 here.
    double remainder = fraction;
    for (size_t j = 0; j < out.size(); ++j) {
        if (fraction == 0.0) {
            for (int k = 0; k < whole; ++k)
                out[j].push_back({position++, 1.0});
        } else if (j == 0) {
            for (int k = 0; k < whole; ++k)
                out[j].push_back({position++, 1.0});
            out[j].push_back({position, fraction});
        } else {
            // Continuing with 2.5: the second output takes the other half of pixel 2, then x = 2.0
            // gives pixels 3 and 4 whole and a remainder of 0, so the third starts afresh at pixel
            // 5.
            const double left = 1.0 - remainder;
            const double x = footprint - left;
            const double taken = std::floor(x + eps);
            remainder = x - taken;
            if (left > eps)
                out[j].push_back({position, left});
            // The shared pixel is used up even if its leftover was too small to record, so the
            // position has to advance either way.
            ++position;
            for (int k = 0; k < static_cast<int>(taken); ++k)
                out[j].push_back({position++, 1.0});
            if (remainder > eps)
                out[j].push_back({position, remainder});
        }
    }
    return out;
}

} // namespace

// A region of 10 x 10 reduced by a factor just under 0.3: the size rule keeps three
// pixels a side, and the stepping puts a weight of a few 1e-7 on column (row) 10,
// just past the region. That weight is dropped: nothing past the region is read,
// and every output is the area-scaled sum of the weights inside it (no pixel is
// scaled up to make the dropped part good).
TEST(SuperSample, WeightJustPastTheRegionIsDropped)
{
    // A region inside a larger image, so a read past the region would see 255s.
    constexpr int kImg = 12;
    // These two counters prove that the test exercises what it claims; they are checked after all
    // factors have run.
    int casesPastRegion = 0;
    int scaledUpWouldDiffer = 0;
    // The first two factors make three footprints reach about 3e-7 and 1.7e-7 past column 10, more
    // than the tolerance of 1e-7. The third overshoots by only some 3e-9, so it lays down no such
    // weight and serves as the contrast.
    for (double f : {0.299999991, 0.299999995, 0.2999999999}) {
        // The tolerance in the size rule is what keeps the third pixel: 2.99999991 + 1e-7
        // truncates to 3, where 2.99999991 alone would give 2.
        const int n = std::max(1, static_cast<int>(std::trunc(f * 10 + 1e-7)));
        ASSERT_EQ(n, 3) << f;
        const auto taps = plainFootprints(3, 1.0 / f);
        // Sum of the weights inside the region for each output. Region and factor are the same on
        // both axes, so taps and kept serve rows and columns alike.
        double kept[3] = {0, 0, 0};
        bool pastRegion = false;
        for (size_t j = 0; j < 3; ++j)
            for (const auto& t : taps[j]) {
                pastRegion = pastRegion || t.first >= 10;
                if (t.first < 10)
                    kept[j] += t.second;
            }
        casesPastRegion += pastRegion;
        for (unsigned seed = 0; seed < 300; ++seed) {
            std::vector<std::uint8_t> src(kImg * kImg * 3, 255);
            std::mt19937 rng(seed);
            // Weights close to thirds on both axes make the scaled sums fall close to multiples of
            // 0.01. Some land almost exactly on a half, where even a change of a few 1e-7 alters
            // the rounded result.
            for (size_t y = 0; y < 10; ++y)
                for (size_t x = 0; x < 30; ++x)
                    src[y * kImg * 3 + x] = static_cast<std::uint8_t>(rng() % 8);
            std::vector<std::uint8_t> dst(3 * 3 * 3, 0xEE);
            ASSERT_EQ(resizeSuperSample(src.data(), {kImg, kImg}, kImg * 3, {0, 0, 10, 10}, dst.data(), 9, {3, 3}, f, f,
                                        3, 3, Element8u, 0, 1),
                      ResizeOk);
            for (size_t i = 0; i < 3; ++i)
                for (size_t j = 0; j < 3; ++j)
                    for (size_t c = 0; c < 3; ++c) {
                        // Column sums over the footprint's rows in float, then the columns.
                        double sum = 0.0;
                        for (const auto& rx : taps[j]) {
                            if (rx.first >= 10)
                                continue;
                            // The narrowing to float after each row is part of the expected
                            // result. Near a rounding boundary, a sum kept in double could give
                            // another byte.
                            float column = 0.0f;
                            for (const auto& ry : taps[i])
                                if (ry.first < 10)
                                    column = static_cast<float>(
                                        src[static_cast<size_t>(ry.first * kImg * 3 + rx.first * 3) + c] * ry.second
                                        + column);
                            sum += column * rx.second;
                        }
                        const double value = f * f * static_cast<float>(sum);
                        const int dropped = static_cast<int>(value + 0.5);
                        // As the footprint is 1 / f, f * kept is 1 when nothing was dropped and
                        // slightly less otherwise. Dividing by it gives the result of the rejected
                        // alternative, for comparison only.
                        const int scaledUp = static_cast<int>(value / (f * kept[j]) / (f * kept[i]) + 0.5);
                        scaledUpWouldDiffer += dropped != scaledUp;
                        ASSERT_EQ(dst[i * 9 + j * 3 + c], dropped)
                            << "factor " << f << " seed " << seed << " pixel " << i << "," << j << " channel " << c
                            << (pastRegion ? " (a weight past the region)" : "");
                    }
        }
    }
    // If either count were zero, the equality above would pass without telling the two treatments
    // apart.
    EXPECT_GT(casesPastRegion, 0) << "no factor put a weight past the region";
    EXPECT_GT(scaledUpWouldDiffer, 0) << "no case tells dropping the weight from scaling the rest up";
}
