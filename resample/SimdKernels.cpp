/*
 * Provides vector versions of the 8-bit resize and averaging kernels for x86-64, picked at run
 * time from what the processor supports and a process-wide level limit. The internal kernels work
 * in fixed-size blocks, and many return how far they got; the public functions then finish the
 * remainder with the plain kernel or a scalar loop. A false result means nothing was done and the
 * caller has to run its plain path, whereas halve8uC3 reports a pixel count instead. The
 * floating-point kernels keep the plain kernels' order of operations, because another order could
 * round to different samples. For other processors the same functions exist but decline all work.
 */
#include "resample/SimdKernels.h"

#include "resample/AlignedBuffer.h"
#include "resample/ResizeKernels.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// Selects the vector half of the file. SSE2 belongs to the x86-64 baseline, so only the functions
// using wider instructions carry a target attribute.
#define CORVEXA_SIMD 1
#endif

namespace resample::simd {

namespace {
// Shared by all threads, hence atomic. Starting at the highest level leaves the choice to the
// processor checks alone.
std::atomic<Level> levelLimit{Level::Avx512};
} // namespace

// The limit is read again at each kernel call, so a change made during a resize can take effect
// between two rows.
void setLevelLimit(Level limit) { levelLimit.store(limit); }

#ifdef CORVEXA_SIMD

namespace {

// The processor is asked once, in a static initialiser that the language makes thread-safe, while
// the limit is read on every call. The comparison relies on the Level values rising with
// capability.
bool hasAvx2()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2 && levelLimit.load(std::memory_order_relaxed) >= Level::Avx2;
}

// AVX-512 with byte, word, double-word and byte-permute instructions (the processor
// check includes the operating system's saving of the wide registers).
bool hasAvx512()
{
    // All five features are required because the AVX-512 kernels are compiled for exactly this
    // set; with one missing, they could execute an illegal instruction.
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
            && __builtin_cpu_supports("avx512vbmi");
    }();
    return avx512 && levelLimit.load(std::memory_order_relaxed) >= Level::Avx512;
}

// There is no processor check, since every x86-64 processor has SSE2; only the Plain limit turns
// it off.
bool hasSse2() { return levelLimit.load(std::memory_order_relaxed) != Level::Plain; }

// ---- Linear -------------------------------------------------------------------
// Vertical blend with pmaddwd: (upper, lower) pairs times (16384 - w, w); both
// intermediates are at most 16320 and the weights at most 16384, so the 16-bit
// signed operands and the 32-bit sums are exact.

inline __m128i blendSse2(__m128i u, __m128i l, __m128i weights, __m128i round)
{
    // Adding 2^19 before the shift by 20 rounds to nearest. At the top of the range, two
    // intermediates of 16320 give 16320 * 16384 = 255 * 2^20, which comes out as 255, so the
    // signed pack does not saturate.
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u, l), weights), round), 20);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u, l), weights), round), 20);
    return _mm_packs_epi32(a, b);
}

void verLinear8uSse2(std::uint8_t* dst, int count, std::uint16_t w, const std::uint16_t* upper,
                     const std::uint16_t* lower, int& done)
{
    // Each 32-bit lane holds 16384 - w in its low half and w in its high half, matching the unpack
    // order of upper first, lower second. The weight must not exceed 16384, or the subtraction
    // wraps.
    const __m128i weights = _mm_set1_epi32(static_cast<int>((16384u - w) | (static_cast<std::uint32_t>(w) << 16)));
    const __m128i round = _mm_set1_epi32(0x80000);
    int j = 0;
    // Only full blocks of 16 are handled, so nothing beyond count is read or written; done tells
    // the caller where to continue.
    for (; j + 16 <= count; j += 16) {
        const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + j));
        const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + j + 8));
        const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + j));
        const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + j + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                         _mm_packus_epi16(blendSse2(u0, l0, weights, round), blendSse2(u1, l1, weights, round)));
    }
    done = j;
}

// Lane-wise unpack and pack keep the element order within each 128-bit lane.
__attribute__((target("avx2"))) inline __m256i blendAvx2(__m256i u, __m256i l, __m256i weights, __m256i round)
{
    // In the low lane the low unpack carries elements 0 to 3 and the high unpack 4 to 7, so
    // packing the two results gives 0 to 7 in order again; the high lane does the same for 8 to
    // 15.
    const __m256i a =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u, l), weights), round), 20);
    const __m256i b =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u, l), weights), round), 20);
    return _mm256_packs_epi32(a, b);
}

__attribute__((target("avx2"))) void verLinear8uAvx2(std::uint8_t* dst, int count, std::uint16_t w,
                                                     const std::uint16_t* upper, const std::uint16_t* lower, int& done)
{
    const __m256i weights = _mm256_set1_epi32(static_cast<int>((16384u - w) | (static_cast<std::uint32_t>(w) << 16)));
    const __m256i round = _mm256_set1_epi32(0x80000);
    int j = 0;
    for (; j + 32 <= count; j += 32) {
        const __m256i u0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + j));
        const __m256i u1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + j + 16));
        const __m256i l0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + j));
        const __m256i l1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + j + 16));
        // This pack also works per lane, leaving the 8-byte groups in the order 0, 2, 1, 3. The
        // 0xD8 permute in the store swaps the middle two back; without it, bytes 8 to 15 and 16 to
        // 23 would change places.
        const __m256i bytes = _mm256_packus_epi16(blendAvx2(u0, l0, weights, round), blendAvx2(u1, l1, weights, round));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), _mm256_permute4x64_epi64(bytes, 0xD8));
    }
    done = j;
}

// Horizontal pass, three channels in 3-byte pixels, eight columns at a time. Each
// column's two pixels are the first six of 8 bytes read at its offset; four columns
// make one vector (two per 128-bit lane). Byte shuffles turn each channel's (left,
// right) samples into one 16-bit pair that pmaddwd multiplies with the column's
// (w0, w1): per lane, the first shuffle takes the first column's three channels and
// the second column's first, the second shuffle the second column's other two. Packing
// the two results puts the lane's six values in column order.
__attribute__((target("avx2"))) inline void horLinear4Columns(const std::uint8_t* src, const std::int32_t* o,
                                                              const std::uint16_t* xWeights, std::uint16_t* out)
{
    // An index with its top bit set makes the byte shuffle write zero, which widens each sample to
    // 16 bits.
    constexpr char Z = -128;
    // Within a lane the second column's bytes start at index 8, so the pairs are (0, 3), (1, 4),
    // (2, 5) for the first column and (8, 11) for the second column's first channel.
    const __m256i pickX = _mm256_setr_epi8(0, Z, 3, Z, 1, Z, 4, Z, 2, Z, 5, Z, 8, Z, 11, Z, 0, Z, 3, Z, 1, Z, 4, Z, 2,
                                           Z, 5, Z, 8, Z, 11, Z);
    const __m256i pickY = _mm256_setr_epi8(9, Z, 12, Z, 10, Z, 13, Z, Z, Z, Z, Z, Z, Z, Z, Z, 9, Z, 12, Z, 10, Z, 13, Z,
                                           Z, Z, Z, Z, Z, Z, Z, Z);
    const __m256i spreadX = _mm256_setr_epi32(0, 0, 0, 1, 2, 2, 2, 3);
    const __m256i spreadY = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    const __m256i round = _mm256_set1_epi32(128);
    std::int64_t q0, q1, q2, q3;
    // Eight bytes are read although six are used, so the caller must have checked that offset + 8
    // stays within the row.
    std::memcpy(&q0, src + o[0], 8);
    std::memcpy(&q1, src + o[1], 8);
    std::memcpy(&q2, src + o[2], 8);
    std::memcpy(&q3, src + o[3], 8);
    const __m256i v = _mm256_setr_epi64x(q0, q1, q2, q3);
    // The upper half of this vector is undefined after the cast. That does no harm, because the
    // spread indices run only from 0 to 3, the four weight pairs just loaded.
    const __m256i w = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xWeights)));
    const __m256i x = _mm256_madd_epi16(_mm256_shuffle_epi8(v, pickX), _mm256_permutevar8x32_epi32(w, spreadX));
    const __m256i y = _mm256_madd_epi16(_mm256_shuffle_epi8(v, pickY), _mm256_permutevar8x32_epi32(w, spreadY));
    // The sums cannot be negative, so a logical shift is enough. Samples 10 and 20 with weights
    // 8192 and 8192 give 245760; adding 128 and shifting by 8 yields 960, which is 15 times 64.
    const __m256i packed = _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(x, round), 8),
                                              _mm256_srli_epi32(_mm256_add_epi32(y, round), 8));
    // Six values per lane and two spare ones that the next store overwrites.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    // This store reaches two elements past the twelve results. The next four columns overwrite
    // them, and at the end of a row they land in the buffer's spare space.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 6), _mm256_extracti128_si256(packed, 1));
}

// Returns the number of columns written, a multiple of eight. The caller hands the rest to the
// plain kernel.
__attribute__((target("avx2"))) int horLinear8uC3Avx2(const std::uint8_t* src, int dstWidth, int readable,
                                                      const std::int32_t* xOffsets, const std::uint16_t* xWeights,
                                                      std::uint16_t* rowOut)
{
    int i = 0;
    const __m256i consecutive = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
    const __m256i leftOnly = _mm256_set1_epi32(16384); // pair {16384, 0}
    // The last offset at which an 8-byte read still ends inside the row, readable being the bytes
    // from the region's first column to the right edge.
    const __m256i lastStart = _mm256_set1_epi32(readable - 8);
    for (; i + 8 <= dstWidth; i += 8) {
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xOffsets + i));
        // Eight consecutive pixels each taken whole (factor 1 columns, the line
        // doubling's case): every value is the sample times 64, read straight from
        // the 24 bytes of those pixels.
        const __m256i wAll = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xWeights + 2 * i));
        const __m256i run = _mm256_add_epi32(_mm256_set1_epi32(xOffsets[i]), consecutive);
        // Both conditions must hold in all eight lanes: offsets rising by exactly 3, and a weight
        // pair that ignores the right-hand pixel.
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(o, run), _mm256_cmpeq_epi32(wAll, leftOnly));
        // This test comes before the bounds check because the path reads exactly 24 bytes, all
        // from pixels the columns use. It can therefore still handle the last pixels of a row,
        // where the 8-byte reads would not fit.
        if (_mm256_movemask_epi8(same) == -1) {
            const std::uint8_t* p = src + xOffsets[i];
            const __m256i first =
                _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), 6);
            const __m128i rest =
                _mm_slli_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16))), 6);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rowOut + 3 * i), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rowOut + 3 * i + 16), rest);
            continue;
        }
        // Every column's 8 bytes inside the row, else the plain kernel takes over.
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(o, lastStart)) != 0)
            break;
        // The order of the two calls matters: the first writes two spare zeros into the start of
        // the second group's output. Weights advance by eight for four columns because each column
        // has a pair.
        horLinear4Columns(src, xOffsets + i, xWeights + 2 * i, rowOut + 3 * i);
        horLinear4Columns(src, xOffsets + i + 4, xWeights + 2 * i + 8, rowOut + 3 * i + 12);
    }
    return i;
}

// ---- Cubic and Lanczos: double precision, four lanes -------------------------------
// Where a kernel works one column at a time, its three channels sit in lanes 0..2 of a
// 4-double vector; lane 3 is a neighbour's sample whose result is overwritten by the
// next column (intermediate rows have four spare columns).

__attribute__((target("avx2"))) inline __m256d loadPixel(const std::uint8_t* p)
{
    // Reads one byte more than the pixel has, so it suits only taps that are followed by another
    // pixel.
    int v;
    std::memcpy(&v, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
}

// The pixel at p read without touching the byte after it: bytes p-1..p+2, shifted.
__attribute__((target("avx2"))) inline __m256d loadLastPixel(const std::uint8_t* p)
{
    // The shift drops the byte before the pixel and leaves zero in lane 3. The byte at p - 1 must
    // be readable, which holds because a tap to the left precedes this one.
    int v;
    std::memcpy(&v, p - 1, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_epi32(_mm_cvtsi32_si128(v), 8)));
}

// Performs the operations of kernels::cubicValue in the same order, one value per lane. Regrouping
// the sums could change the last bit and with it a truncated sample.
__attribute__((target("avx2"))) inline __m256d cubicLanes(__m256d f0, __m256d f1, __m256d f2, __m256d f3, __m256d c1,
                                                          __m256d c2, __m256d c3)
{
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d d1 = _mm256_sub_pd(f1, f0);
    const __m256d d2 = _mm256_sub_pd(_mm256_sub_pd(f2, f1), d1);
    const __m256d d3 = _mm256_sub_pd(_mm256_add_pd(_mm256_sub_pd(f1, _mm256_mul_pd(two, f2)), f3), d2);
    return _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(f0, _mm256_mul_pd(c3, d3)), _mm256_mul_pd(c2, d2)),
                         _mm256_mul_pd(c1, d1));
}

// The first four bytes as doubles.
__attribute__((target("avx2"))) inline __m256d bytesToDoubles4(__m128i b)
{
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(b));
}

// Four columns' samples at one tap: four bytes read at each column's pointer plus
// `at`, of which `pick` keeps the pixel's three, as twelve bytes in row order.
__attribute__((target("avx2"))) inline __m128i cubicTapBytes(const std::uint8_t* const* s, int at, __m128i pick)
{
    // Copying through memcpy allows unaligned pointers. The tap offset is in bytes, so a step of
    // one pixel is 3.
    std::int32_t v0, v1, v2, v3;
    std::memcpy(&v0, s[0] + at, 4);
    std::memcpy(&v1, s[1] + at, 4);
    std::memcpy(&v2, s[2] + at, 4);
    std::memcpy(&v3, s[3] + at, 4);
    return _mm_shuffle_epi8(_mm_setr_epi32(v0, v1, v2, v3), pick);
}

// Twelve output values (four columns x three channels) as three full 4-double vectors:
// lanes {0.0 0.1 0.2 1.0}, {1.1 1.2 2.0 2.1}, {2.2 3.0 3.1 3.2} (column.channel), with
// each lane's coefficients spread from the four columns' by lane permutes.
__attribute__((target("avx2"))) void horCubic8uC3Avx2(const std::uint8_t* src, int dstWidth,
                                                      const std::int32_t* xOffsets, const float* xWeights,
                                                      float* rowOut)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d three = _mm256_set1_pd(3.0);
    constexpr char Z = -128;
    // pickLow keeps the first three bytes of each 4-byte read. pickHigh keeps the last three, for
    // reads that begin one byte before the pixel.
    const __m128i pickLow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, Z, Z, Z, Z);
    const __m128i pickHigh = _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, Z, Z, Z, Z);
    int i = 0;
    for (; i + 4 <= dstWidth; i += 4) {
        // The coefficients follow cubicCoefficients step by step. For t = 0.5 they are v1 = 1.5,
        // v2 = 0.5 * 1.5 * 0.5 = 0.375 and v3 = 0.375 * -0.5 / 3 = -0.0625.
        const __m256d td = _mm256_cvtps_pd(_mm_loadu_ps(xWeights + i));
        const __m256d v1 = _mm256_add_pd(td, one);
        const __m256d v2 = _mm256_mul_pd(_mm256_mul_pd(td, v1), half);
        const __m256d v3 = _mm256_div_pd(_mm256_mul_pd(v2, _mm256_sub_pd(td, one)), three);
        const std::uint8_t* s[4] = {src + xOffsets[i], src + xOffsets[i + 1], src + xOffsets[i + 2],
                                    src + xOffsets[i + 3]};
        // The last tap is read from one byte earlier so that no byte past its pixel is touched.
        const __m128i b0 = cubicTapBytes(s, -3, pickLow);
        const __m128i b1 = cubicTapBytes(s, 0, pickLow);
        const __m128i b2 = cubicTapBytes(s, 3, pickLow);
        // The read at +5 covers bytes 5 to 8, and pickHigh keeps 6 to 8, the pixel two to the
        // right of the base.
        const __m128i b3 = cubicTapBytes(s, 5, pickHigh);
        // Lanes {0 0 0 1}, {1 1 2 2}, {2 3 3 3} of the column coefficients.
        const __m256d first = cubicLanes(bytesToDoubles4(b0), bytesToDoubles4(b1), bytesToDoubles4(b2),
                                         bytesToDoubles4(b3), _mm256_permute4x64_pd(v1, 0x40),
                                         _mm256_permute4x64_pd(v2, 0x40), _mm256_permute4x64_pd(v3, 0x40));
        // Shifting by four bytes brings samples 4 to 7 to the front: channels 1 and 2 of the
        // second column, then 0 and 1 of the third. The 0xA5 permute repeats the coefficients to
        // match.
        const __m256d second = cubicLanes(
            bytesToDoubles4(_mm_srli_si128(b0, 4)), bytesToDoubles4(_mm_srli_si128(b1, 4)),
            bytesToDoubles4(_mm_srli_si128(b2, 4)), bytesToDoubles4(_mm_srli_si128(b3, 4)),
            _mm256_permute4x64_pd(v1, 0xA5), _mm256_permute4x64_pd(v2, 0xA5), _mm256_permute4x64_pd(v3, 0xA5));
        const __m256d third = cubicLanes(bytesToDoubles4(_mm_srli_si128(b0, 8)), bytesToDoubles4(_mm_srli_si128(b1, 8)),
                                         bytesToDoubles4(_mm_srli_si128(b2, 8)), bytesToDoubles4(_mm_srli_si128(b3, 8)),
                                         _mm256_permute4x64_pd(v1, 0xFE), _mm256_permute4x64_pd(v2, 0xFE),
                                         _mm256_permute4x64_pd(v3, 0xFE));
        // The three stores cover exactly twelve floats, so this loop does not spill into the next
        // columns.
        _mm_storeu_ps(rowOut + 3 * i, _mm256_cvtpd_ps(first));
        _mm_storeu_ps(rowOut + 3 * i + 4, _mm256_cvtpd_ps(second));
        _mm_storeu_ps(rowOut + 3 * i + 8, _mm256_cvtpd_ps(third));
    }
    // The last columns one at a time: a column's three channels in lanes 0..2; lane 3
    // is the next pixel's sample, its result overwritten by the next column (rows have
    // spare values at the end).
    for (; i < dstWidth; ++i) {
        // Using the plain coefficient function keeps these columns consistent with a fully scalar
        // pass.
        const kernels::CubicCoefficients c = kernels::cubicCoefficients(xWeights[i]);
        const std::uint8_t* s = src + xOffsets[i];
        const __m256d v = cubicLanes(loadPixel(s - 3), loadPixel(s), loadPixel(s + 3), loadLastPixel(s + 6),
                                     _mm256_set1_pd(c.c1), _mm256_set1_pd(c.c2), _mm256_set1_pd(c.c3));
        _mm_storeu_ps(rowOut + 3 * i, _mm256_cvtpd_ps(v));
    }
}

// AVX-512: sixteen output values (columns x channels, in row order) per group. One
// byte permute of the group's 64-byte source window gives the four samples of every
// value, 16 bytes each; eight values per 8-double vector, in the plain kernel's
// operations and order.
#define CORVEXA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi")))
// GCC 12's AVX-512 headers pass an undefined vector as the unused merge source of
// unmasked operations, which its own analysis reports as uninitialised.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Converts the first eight bytes and ignores the others; callers shift the upper half down when
// they need it.
CORVEXA_AVX512 inline __m512d bytesToDoubles(__m128i bytes) { return _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(bytes)); }

CORVEXA_AVX512 inline __m512d cubicLanes8(__m512d f0, __m512d f1, __m512d f2, __m512d f3, __m512d c1, __m512d c2,
                                          __m512d c3)
{
    // The eight-lane counterpart of cubicLanes, with the same grouping of the sums.
    const __m512d two = _mm512_set1_pd(2.0);
    const __m512d d1 = _mm512_sub_pd(f1, f0);
    const __m512d d2 = _mm512_sub_pd(_mm512_sub_pd(f2, f1), d1);
    const __m512d d3 = _mm512_sub_pd(_mm512_add_pd(_mm512_sub_pd(f1, _mm512_mul_pd(two, f2)), f3), d2);
    return _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(f0, _mm512_mul_pd(c3, d3)), _mm512_mul_pd(c2, d2)),
                         _mm512_mul_pd(c1, d1));
}

// One value the plain way: element e of the output row.
inline float cubicElement(const std::uint8_t* src, const std::int32_t* xOffsets, const float* xWeights, int e)
{
    // Element 17, for example, is channel 2 of column 5. The samples then lie 3 bytes apart,
    // starting one pixel to the left.
    const int column = e / 3;
    const std::uint8_t* s = src + xOffsets[column] + e % 3;
    const kernels::CubicCoefficients c = kernels::cubicCoefficients(xWeights[column]);
    return static_cast<float>(kernels::cubicValue(c, s[-3], s[0], s[3], s[6]));
}

// Depends on tables that CubicColumns::build made from the same offsets and weights. Output is
// handled in groups of 16 values, which do not line up with three-channel columns, so a group can
// end in the middle of a pixel.
CORVEXA_AVX512 void horCubic8uC3Avx512(const std::uint8_t* src, int dstWidth, const std::int32_t* xOffsets,
                                       const float* xWeights, float* rowOut, const CubicColumns& columns)
{
    const auto* index = columns.index.as<std::uint8_t>();
    const auto* base = columns.base.as<std::int32_t>();
    const auto* coefficients = columns.coefficients.as<double>();
    for (int g = 0; g < columns.groups; ++g) {
        float* out = rowOut + 16 * g;
        // The samples of this group did not fit in one readable 64-byte window, so its values are
        // computed singly.
        if (base[g] == CubicColumns::kNoWindow) {
            for (int e = 16 * g; e < 16 * g + 16; ++e)
                rowOut[e] = cubicElement(src, xOffsets, xWeights, e);
            continue;
        }
        // build accepted this base only after checking that all 64 bytes lie inside the image row.
        const __m512i window = _mm512_loadu_si512(src + base[g]);
        // After the permute, byte 16 * m + l is sample m of value l, so each 128-bit quarter holds
        // one tap for all sixteen values.
        const __m512i samples = _mm512_permutexvar_epi8(_mm512_loadu_si512(index + 64 * g), window);
        const double* c = coefficients + 48 * g;
        // Sixteen values need two vectors of eight doubles: the first round takes the low eight
        // bytes of each quarter, the second the high eight.
        for (int h = 0; h < 2; ++h) {
            const __m128i b0 = _mm512_castsi512_si128(samples);
            const __m128i b1 = _mm512_extracti32x4_epi32(samples, 1);
            const __m128i b2 = _mm512_extracti32x4_epi32(samples, 2);
            const __m128i b3 = _mm512_extracti32x4_epi32(samples, 3);
            const __m128i s0 = h == 0 ? b0 : _mm_srli_si128(b0, 8);
            const __m128i s1 = h == 0 ? b1 : _mm_srli_si128(b1, 8);
            const __m128i s2 = h == 0 ? b2 : _mm_srli_si128(b2, 8);
            const __m128i s3 = h == 0 ? b3 : _mm_srli_si128(b3, 8);
            // The coefficient block of a group is sixteen c1 values, then sixteen c2, then sixteen
            // c3, hence the offsets 0, 16 and 32.
            const __m512d v = cubicLanes8(bytesToDoubles(s0), bytesToDoubles(s1), bytesToDoubles(s2),
                                          bytesToDoubles(s3), _mm512_loadu_pd(c + 8 * h),
                                          _mm512_loadu_pd(c + 16 + 8 * h), _mm512_loadu_pd(c + 32 + 8 * h));
            _mm256_storeu_ps(out + 8 * h, _mm512_cvtpd_ps(v));
        }
    }
    // At most 15 values remain. A width of 10 has 30 values and one group, so this starts at
    // element 16, channel 1 of column 5.
    for (int e = 16 * columns.groups; e < 3 * dstWidth; ++e)
        rowOut[e] = cubicElement(src, xOffsets, xWeights, e);
}

// Sixteen interpolated values to bytes by the rule of storeBytes8 below.
CORVEXA_AVX512 inline void storeBytes16(std::uint8_t* dst, __m512d a, __m512d b)
{
    const __m512d eps = _mm512_set1_pd(1e-7);
    const __m512d lo = _mm512_set1_pd(-1.0);
    const __m512d hi = _mm512_set1_pd(255.0);
    // The bound is the second operand of the maximum on purpose: for a NaN the instruction returns
    // that operand, giving -1 and finally 0, as storeInterpolated does.
    a = _mm512_min_pd(_mm512_max_pd(_mm512_add_pd(a, eps), lo), hi);
    b = _mm512_min_pd(_mm512_max_pd(_mm512_add_pd(b, eps), lo), hi);
    const __m512i n = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(a)), _mm512_cvttpd_epi32(b), 1);
    // The narrowing to bytes keeps only the low eight bits, so a -1 would become 255. Raising
    // negatives to zero first prevents that.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm512_cvtepi32_epi8(_mm512_max_epi32(n, _mm512_setzero_si512())));
}

CORVEXA_AVX512 inline __m512d cubicRows8(const float* r0, const float* r1, const float* r2, const float* r3, int j,
                                         __m512d c1, __m512d c2, __m512d c3)
{
    // The mask 0xFF selects all eight lanes, so every float is converted and none is zeroed.
    return cubicLanes8(_mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(r0 + j)),
                       _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(r1 + j)),
                       _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(r2 + j)),
                       _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(r3 + j)), c1, c2, c3);
}

// Returns the number of samples written, a multiple of 16; the rest is left to the caller.
CORVEXA_AVX512 int verCubic8uAvx512(std::uint8_t* dst, int count, float t, const float* r0, const float* r1,
                                    const float* r2, const float* r3)
{
    const kernels::CubicCoefficients k = kernels::cubicCoefficients(t);
    // One row has a single fraction, so its coefficients are spread across all lanes once, outside
    // the loop.
    const __m512d c1 = _mm512_set1_pd(k.c1), c2 = _mm512_set1_pd(k.c2), c3 = _mm512_set1_pd(k.c3);
    int j = 0;
    for (; j + 16 <= count; j += 16)
        storeBytes16(dst + j, cubicRows8(r0, r1, r2, r3, j, c1, c2, c3), cubicRows8(r0, r1, r2, r3, j + 8, c1, c2, c3));
    return j;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Eight interpolated values (two 4-double halves) to bytes: + 1e-7, truncation toward
// zero, 0..255. Values are first bounded to [-1, 255], which the truncation and the
// saturating packs then turn into exactly what the scalar rule gives.
__attribute__((target("avx2"))) inline void storeBytes8(std::uint8_t* dst, __m256d a, __m256d b)
{
    const __m256d eps = _mm256_set1_pd(1e-7);
    const __m256d lo = _mm256_set1_pd(-1.0);
    const __m256d hi = _mm256_set1_pd(255.0);
    // As in the scalar rule, a NaN ends up as 0, because the maximum returns its second operand,
    // -1. The small bias lifts a result such as 254.99999995 to 255 before truncation, while 254.5
    // still becomes 254.
    a = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(a, eps), lo), hi);
    b = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(b, eps), lo), hi);
    const __m128i ia = _mm256_cvttpd_epi32(a);
    const __m128i ib = _mm256_cvttpd_epi32(b);
    // The values are between -1 and 255 here. The first pack keeps them unchanged, and the second,
    // which saturates to unsigned bytes, turns -1 into 0.
    const __m128i words = _mm_packs_epi32(ia, ib);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(words, words));
}

__attribute__((target("avx2"))) inline __m256d cubicRows(const float* r0, const float* r1, const float* r2,
                                                         const float* r3, int j, __m256d c1, __m256d c2, __m256d c3)
{
    // Intermediate rows are stored as float but widened before any arithmetic, so the blend runs
    // in double as in the plain kernel.
    return cubicLanes(_mm256_cvtps_pd(_mm_loadu_ps(r0 + j)), _mm256_cvtps_pd(_mm_loadu_ps(r1 + j)),
                      _mm256_cvtps_pd(_mm_loadu_ps(r2 + j)), _mm256_cvtps_pd(_mm_loadu_ps(r3 + j)), c1, c2, c3);
}

// Returns the number of samples written, a multiple of eight. Each round makes two vectors of four
// doubles, which storeBytes8 joins.
__attribute__((target("avx2"))) int verCubic8uAvx2(std::uint8_t* dst, int count, float t, const float* r0,
                                                   const float* r1, const float* r2, const float* r3)
{
    const kernels::CubicCoefficients k = kernels::cubicCoefficients(t);
    const __m256d c1 = _mm256_set1_pd(k.c1), c2 = _mm256_set1_pd(k.c2), c3 = _mm256_set1_pd(k.c3);
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        storeBytes8(dst + j, cubicRows(r0, r1, r2, r3, j, c1, c2, c3), cubicRows(r0, r1, r2, r3, j + 4, c1, c2, c3));
    }
    return j;
}

__attribute__((target("avx2"))) inline __m256d lanczosRows(const float* const* rows, int j, const __m256d* wd)
{
    // The sum starts with tap 0 and adds the others in ascending order, as lanczosSum does;
    // pairing the taps differently could round differently.
    __m256d v = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(rows[0] + j)), wd[0]);
    for (int m = 1; m < 6; ++m)
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(rows[m] + j)), wd[m]));
    return v;
}

__attribute__((target("avx2"))) int verLanczos8uAvx2(std::uint8_t* dst, int count, const float* w,
                                                     const float* const* rows)
{
    // The six weights belong to the whole row, so they are widened and spread once instead of for
    // every block.
    __m256d wd[6];
    for (int m = 0; m < 6; ++m)
        wd[m] = _mm256_set1_pd(static_cast<double>(w[m]));
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        storeBytes8(dst + j, lanczosRows(rows, j, wd), lanczosRows(rows, j + 4, wd));
    }
    return j;
}

// Lanczos horizontal pass for the columns whose six taps all lie inside the image;
// returns false for a column that needs edge replication (left to the plain kernel).
__attribute__((target("avx2"))) inline void lanczosColumnAvx2(const std::uint8_t* s, const float* w, float* out)
{
    // The taps lie at -6 to +9 bytes from the base, in pixel steps of 3, and are summed in the
    // order of lanczosSum.
    __m256d v = _mm256_mul_pd(loadPixel(s - 6), _mm256_set1_pd(w[0]));
    v = _mm256_add_pd(v, _mm256_mul_pd(loadPixel(s - 3), _mm256_set1_pd(w[1])));
    v = _mm256_add_pd(v, _mm256_mul_pd(loadPixel(s), _mm256_set1_pd(w[2])));
    v = _mm256_add_pd(v, _mm256_mul_pd(loadPixel(s + 3), _mm256_set1_pd(w[3])));
    v = _mm256_add_pd(v, _mm256_mul_pd(loadPixel(s + 6), _mm256_set1_pd(w[4])));
    // The last tap may be the final pixel of the row, so it is read from one byte earlier instead
    // of one byte beyond.
    v = _mm256_add_pd(v, _mm256_mul_pd(loadLastPixel(s + 9), _mm256_set1_pd(w[5])));
    // Writes four floats for three results; the extra one falls into the next column's place or
    // the spare end of the row.
    _mm_storeu_ps(out, _mm256_cvtpd_ps(v));
}

__attribute__((target("avx2"))) void horLanczos8uC3Avx2(const std::uint8_t* src, const std::int32_t* xOffsets,
                                                        const float* taps, float* rowOut, int dstWidth, int leftAvail,
                                                        int rightAvail)
{
    // Taken as given, without the cap of 2 that horLanczos applies, so the driver passes a value
    // that is already capped.
    const int firstPixel = -leftAvail;
    const int lastPixel = rightAvail - 1;
    // Columns must run from left to right, because each vector store spills one float into the
    // column that follows.
    for (int i = 0; i < dstWidth; ++i) {
        const int p = xOffsets[i] / 3;
        // With rightAvail = 10 the last pixel is 9. A base of 6 uses pixels 4 to 9 and takes the
        // vector path; a base of 7 would need pixel 10, so the plain kernel repeats pixel 9 for
        // it.
        if (p - 2 >= firstPixel && p + 3 <= lastPixel) {
            lanczosColumnAvx2(src + xOffsets[i], taps + 6 * i, rowOut + 3 * i);
        } else {
            // Edge column: the plain kernel for this one column. Its three values are
            // written after the vector store of the column before, so nothing is lost.
            kernels::horLanczos<std::uint8_t, 3>(src, 3, xOffsets + i, taps + 6 * i, rowOut + 3 * i, 1, leftAvail,
                                                 rightAvail);
        }
    }
}

// ---- Super-sampling -------------------------------------------------------------

__attribute__((target("avx2"))) int addRow8uAvx2(const std::uint8_t* src, int n, std::uint32_t* acc)
{
    // Adds bytes to 32-bit sums in blocks of 16 and returns the number of elements done; the
    // caller adds the rest.
    int e = 0;
    for (; e + 16 <= n; e += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + e));
        auto* a = reinterpret_cast<__m256i*>(acc + e);
        _mm256_storeu_si256(a, _mm256_add_epi32(_mm256_loadu_si256(a), _mm256_cvtepu8_epi32(bytes)));
        // The upper eight bytes are shifted down because the widening conversion reads only the
        // low eight.
        _mm256_storeu_si256(
            a + 1, _mm256_add_epi32(_mm256_loadu_si256(a + 1), _mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8))));
    }
    return e;
}

int addRow8uSse2(const std::uint8_t* src, int n, std::uint32_t* acc)
{
    // Interleaving with zero widens without sign extension, first from bytes to 16 bits and then
    // to 32, so one block fills four accumulator vectors.
    const __m128i zero = _mm_setzero_si128();
    int e = 0;
    for (; e + 16 <= n; e += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + e));
        const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
        const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        auto* a = reinterpret_cast<__m128i*>(acc + e);
        _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm_unpacklo_epi16(lo, zero)));
        _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1), _mm_unpackhi_epi16(lo, zero)));
        _mm_storeu_si128(a + 2, _mm_add_epi32(_mm_loadu_si128(a + 2), _mm_unpacklo_epi16(hi, zero)));
        _mm_storeu_si128(a + 3, _mm_add_epi32(_mm_loadu_si128(a + 3), _mm_unpackhi_epi16(hi, zero)));
    }
    return e;
}

__attribute__((target("avx2"))) int addRow8u16Avx2(const std::uint8_t* src, int n, std::uint16_t* acc, bool start)
{
    int e = 0;
    // The first row of a sum overwrites the accumulator, so it need not be cleared beforehand.
    // Later rows are added in 16 bits: 257 rows of 255 make 65535 and still fit, while one more
    // could wrap.
    if (start) {
        for (; e + 16 <= n; e += 16)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + e),
                                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + e))));
    } else {
        for (; e + 16 <= n; e += 16) {
            auto* a = reinterpret_cast<__m256i*>(acc + e);
            _mm256_storeu_si256(
                a,
                _mm256_add_epi16(_mm256_loadu_si256(a),
                                 _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + e)))));
        }
    }
    return e;
}

int addRow8u16Sse2(const std::uint8_t* src, int n, std::uint16_t* acc, bool start)
{
    const __m128i zero = _mm_setzero_si128();
    int e = 0;
    for (; e + 16 <= n; e += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + e));
        __m128i lo = _mm_unpacklo_epi8(bytes, zero);
        __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        auto* a = reinterpret_cast<__m128i*>(acc + e);
        // When start is set, the old accumulator contents are not read at all, so they may be
        // uninitialised.
        if (!start) {
            lo = _mm_add_epi16(lo, _mm_loadu_si128(a));
            hi = _mm_add_epi16(hi, _mm_loadu_si128(a + 1));
        }
        _mm_storeu_si128(a, lo);
        _mm_storeu_si128(a + 1, hi);
    }
    return e;
}

// 48 source bytes (16 pixels) of two rows give 24 destination bytes (8 pixels). For
// every element e the sum of e and e + 3 in both rows is formed, rounded and packed;
// the bytes of the elements that start a pair (e mod 6 < 3) are then gathered with
// byte shuffles. Reads 3 bytes past the 48.
__attribute__((target("avx2"))) inline __m128i halveChunk(const std::uint8_t* r0, const std::uint8_t* r1)
{
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0)));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 3)));
    const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1)));
    const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 3)));
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(a, b), _mm256_add_epi16(c, d));
    // Adding 2 before dividing by 4 rounds the mean to nearest, with halves going up. Samples 10,
    // 11, 12 and 14 sum to 47, and 49 >> 2 is 12. The largest sum, 1022, is far below the 16-bit
    // limit.
    const __m256i mean = _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(2)), 2);
    return _mm_packus_epi16(_mm256_castsi256_si128(mean), _mm256_extracti128_si256(mean, 1));
}

// Returns the number of destination pixels written, a multiple of eight, and leaves the rest to
// the caller.
__attribute__((target("avx2"))) int halve8uC3Avx2(const std::uint8_t* r0, const std::uint8_t* r1, int dstWidth,
                                                  int srcElements, std::uint8_t* dst)
{
    constexpr char Z = -128; // pshufb: a zero byte
    // The masks gather source elements 0-2, 6-8, 12-14 and so on from three 16-byte results.
    // Element 18 is byte 2 of the second result, and element 36 is byte 4 of the third. The pixel
    // that starts at element 30 straddles the first output vector and the second.
    const __m128i m0 = _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, Z, Z, Z, Z, Z, Z, Z);
    const __m128i m1 = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, 2, 3, 4, 8, 9, 10, 14);
    const __m128i m2 = _mm_setr_epi8(15, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
    const __m128i m3 = _mm_setr_epi8(Z, 0, 4, 5, 6, 10, 11, 12, Z, Z, Z, Z, Z, Z, Z, Z);
    int j = 0;
    // A round uses 48 source bytes but reads 51. With 96 source elements and 16 destination pixels
    // the first round fits, the second would need 99, and the function returns 8.
    for (; j + 8 <= dstWidth && 6 * j + 51 <= srcElements; j += 8) {
        const std::uint8_t* p0 = r0 + 6 * j;
        const std::uint8_t* p1 = r1 + 6 * j;
        const __m128i b0 = halveChunk(p0, p1);
        const __m128i b1 = halveChunk(p0 + 16, p1 + 16);
        const __m128i b2 = halveChunk(p0 + 32, p1 + 32);
        const __m128i first = _mm_or_si128(_mm_shuffle_epi8(b0, m0), _mm_shuffle_epi8(b1, m1));
        const __m128i second = _mm_or_si128(_mm_shuffle_epi8(b1, m2), _mm_shuffle_epi8(b2, m3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * j), first);
        // Storing only eight bytes completes the 24 of this round without touching the pixel after
        // it.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * j + 16), second);
    }
    return j;
}

__attribute__((target("avx2"))) int addWeightedRow8uAvx2(const std::uint8_t* src, int n, double w, float* acc,
                                                         bool start)
{
    const __m256d weight = _mm256_set1_pd(w);
    int e = 0;
    for (; e + 8 <= n; e += 8) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + e)));
        // The products are formed in double and each running sum is rounded back to float, as in
        // the scalar loop that finishes the row.
        const __m256d lo = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), weight);
        const __m256d hi = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)), weight);
        const __m256d zero = _mm256_setzero_pd();
        // With start set the accumulator is not loaded, so a first row needs no clearing and
        // leftover values cannot leak into the sum.
        const __m256d prevLo = start ? zero : _mm256_cvtps_pd(_mm_loadu_ps(acc + e));
        const __m256d prevHi = start ? zero : _mm256_cvtps_pd(_mm_loadu_ps(acc + e + 4));
        _mm_storeu_ps(acc + e, _mm256_cvtpd_ps(_mm256_add_pd(lo, prevLo)));
        _mm_storeu_ps(acc + e + 4, _mm256_cvtpd_ps(_mm256_add_pd(hi, prevHi)));
    }
    return e;
}

__attribute__((target("avx2"))) void superSampleColumns8uC3Avx2(const float* acc, const FootprintTap* taps,
                                                                const std::int32_t* first, const double* coverage,
                                                                double rowCoverage, double areaScale, int dstWidth,
                                                                std::uint8_t* dst)
{
    const __m256d scale = _mm256_set1_pd(areaScale);
    const __m256d half = _mm256_set1_pd(0.5);
    for (int j = 0; j < dstWidth; ++j) {
        // Columns that are not fully covered are skipped and their destination bytes stay as they
        // were, so the caller has to fill them in. The comparison is exact: a product that is only
        // nearly 1 is skipped as well.
        if (coverage[j] * rowCoverage != 1.0)
            continue;
        __m256d sum = _mm256_setzero_pd();
        // The taps of column j run from first[j] up to first[j + 1], so first needs dstWidth + 1
        // entries. Each load takes four floats for three channels, so the accumulator must have
        // one float after its last pixel.
        for (std::int32_t t = first[j]; t < first[j + 1]; ++t)
            sum = _mm256_add_pd(
                sum,
                _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(acc + 3 * taps[t].index)), _mm256_set1_pd(taps[t].weight)));
        // The sum is rounded to float before it is scaled. Staying in double throughout could push
        // a value near a half to the other side and change the byte.
        const __m256d value = _mm256_add_pd(_mm256_mul_pd(scale, _mm256_cvtps_pd(_mm256_cvtpd_ps(sum))), half);
        // Means of 8-bit samples: 0..255 after truncation, so the packs keep them.
        const __m128i n = _mm256_cvttpd_epi32(value);
        const __m128i words = _mm_packs_epi32(n, n);
        const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        // Exactly three bytes are copied. A fourth would damage the next pixel, which this loop
        // may skip and so not write again.
        std::memcpy(dst + 3 * j, &bytes, 3);
    }
}

// ---- Nearest --------------------------------------------------------------------
// Five destination pixels (15 bytes) whose source pixels lie within 16 bytes of the
// first one are one byte shuffle of those 16 bytes; the 16th byte stored is the next
// pixel's first, written again by that pixel.

__attribute__((target("avx2"))) inline void nearestChunk(const std::uint8_t* s, const std::uint8_t* mask,
                                                         std::uint8_t* d)
{
    // The mask is read with an aligned load, so it must start on a 16-byte boundary. Masks lie 16
    // bytes apart, so an aligned buffer start is enough.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(mask))));
}

__attribute__((target("avx2"))) void nearestRowShuffled(const std::uint8_t* src, std::uint8_t* d,
                                                        const std::int32_t* xo, int dstWidth, std::int64_t readable,
                                                        const std::uint8_t* masks, const std::uint8_t* chunkOk)
{
    const int chunks = dstWidth / 5;
    int j = 0;
    while (j < dstWidth) {
        // Shuffled groups start only at multiples of five. When a group is marked unusable, its
        // five pixels are copied one by one and the test succeeds again at the next multiple.
        if (j % 5 == 0 && j / 5 < chunks && chunkOk[j / 5]) {
            nearestChunk(src + xo[j], masks + 16 * (j / 5), d + 3 * j);
            j += 5;
            continue;
        }
        // One pixel: four bytes where the source and the row both have a byte after it.
        if (xo[j] + 4 <= readable && j + 1 < dstWidth)
            std::memcpy(d + 3 * j, src + xo[j], 4);
        else
            std::memcpy(d + 3 * j, src + xo[j], 3);
        ++j;
    }
}

// Pixels copied as 4-byte moves: the first `wide` pixels have a source byte and a
// destination byte after them; the rest take three bytes.
inline void nearestRowWide(const std::uint8_t* src, std::uint8_t* d, const std::int32_t* xo, int dstWidth, int wide)
{
    // Pixels must be written from left to right, because the fourth byte of each move is wrong
    // until the next pixel replaces it.
    int j = 0;
    for (; j + 4 <= wide; j += 4) {
        std::uint32_t v0, v1, v2, v3;
        std::memcpy(&v0, src + xo[j], 4);
        std::memcpy(&v1, src + xo[j + 1], 4);
        std::memcpy(&v2, src + xo[j + 2], 4);
        std::memcpy(&v3, src + xo[j + 3], 4);
        // The stores overlap by one byte, so their order matters: each one repairs the byte the
        // previous one spilled.
        std::memcpy(d + 3 * j, &v0, 4);
        std::memcpy(d + 3 * j + 3, &v1, 4);
        std::memcpy(d + 3 * j + 6, &v2, 4);
        std::memcpy(d + 3 * j + 9, &v3, 4);
    }
    for (; j < wide; ++j)
        std::memcpy(d + 3 * j, src + xo[j], 4);
    // Three-byte copies for the end of the row, where a fourth byte could lie outside the source
    // or the destination row.
    for (; j < dstWidth; ++j)
        std::memcpy(d + 3 * j, src + xo[j], 3);
}

} // namespace

// Whole pixels copied as one 4-byte move each (the fourth byte is the next pixel's,
// overwritten by it), or five at a time by a byte shuffle where the AVX2 level allows.
// Rows taken from the same source row as the row before are copied whole.
bool nearestRows8uC3(const RowDriverArgs& a)
{
    // Declines before anything is written, so the caller can still produce the whole region
    // itself.
    if (!hasSse2() || a.pixelStride != 3)
        return false;
    const auto* src = static_cast<const std::uint8_t*>(a.src);
    auto* dst = static_cast<std::uint8_t*>(a.dst);
    const std::int32_t* xo = a.xOffsets;
    const int w = a.dstWidth;
    // Bytes of a source row from the region's first pixel to the image's right edge.
    const std::int64_t readable = static_cast<std::int64_t>(a.rightAvail) * 3;
    // Without this the copy from the previous row could overlap the row being written.
    const bool packed = a.dstStep >= w * 3;

    const int chunks = w / 5;
    AlignedBuffer maskBuffer;
    // Each group of five pixels takes 16 mask bytes and one flag, 17 in all, with the flags after
    // all the masks. A width of 12 has two groups, so the flags begin at byte 32. Without AVX2 or
    // a full group the buffer stays empty and the 4-byte copies are used.
    if (hasAvx2() && chunks > 0)
        maskBuffer = AlignedBuffer(static_cast<std::int64_t>(chunks) * 17, 1);
    auto* masks = maskBuffer.as<std::uint8_t>();
    std::uint8_t* chunkOk = masks ? masks + 16 * static_cast<std::int64_t>(chunks) : nullptr;
    bool anyChunk = false;
    for (int c = 0; masks && c < chunks; ++c) {
        const int j = 5 * c;
        // Both the 16-byte load and the 16-byte store must fit. With a width of 10 the second
        // group would write bytes 15 to 30 of a 30-byte row, so it is left to the single-pixel
        // path.
        bool ok = xo[j] + 16 <= readable && 3 * j + 16 <= 3 * w;
        for (int k = 0; k < 5 && ok; ++k) {
            const std::int32_t rel = xo[j + k] - xo[j];
            // An offset of up to 13 from the group's first pixel keeps all three channels within
            // the 16 loaded bytes. Offsets 0, 3, 3, 6, 9 give the mask 0 1 2, 3 4 5, 3 4 5, 6 7 8,
            // 9 10 11.
            ok = rel >= 0 && rel <= 13;
            for (int ch = 0; ch < 3 && ok; ++ch)
                masks[16 * c + 3 * k + ch] = static_cast<std::uint8_t>(rel + ch);
        }
        // Makes the shuffle write a zero in the sixteenth byte, which the following pixel
        // replaces. The destination check above makes sure there is such a pixel.
        masks[16 * c + 15] = 0x80;
        chunkOk[c] = ok ? 1 : 0;
        anyChunk = anyChunk || ok;
    }
    // Offsets grow along the row, so the pixels with a byte after them come first.
    int wide = 0;
    // The bound wide + 1 < w keeps the last pixel out of the 4-byte moves. For four pixels at
    // offsets 0, 3, 6, 9 and 12 readable bytes, wide becomes 3. A falling offset also ends the
    // run, since later pixels are not checked one by one.
    while (wide + 1 < w && xo[wide] + 4 <= readable && xo[wide] <= xo[wide + 1])
        ++wide;

    for (int i = 0; i < a.dstHeight; ++i) {
        std::uint8_t* d = dst + static_cast<std::int64_t>(i) * a.dstStep;
        // The masks and wide depend only on the horizontal offsets and serve every row, while a
        // repeated source row skips even the shuffles.
        if (packed && i > 0 && a.yOffsets[i] == a.yOffsets[i - 1]) {
            std::memcpy(d, d - a.dstStep, static_cast<std::size_t>(w) * 3);
            continue;
        }
        const std::uint8_t* s = src + a.yOffsets[i];
        if (anyChunk)
            nearestRowShuffled(s, d, xo, w, readable, masks, chunkOk);
        else
            nearestRowWide(s, d, xo, w, wide);
    }
    return true;
}

bool horLinear8uC3(const std::uint8_t* src, int dstWidth, int stride, int rightAvail, const std::int32_t* xOffsets,
                   const std::uint16_t* xWeights, std::uint16_t* rowOut)
{
    // The size limit keeps 3 * rightAvail within 32 bits, with a margin for the 8-byte reads;
    // wider rows go to the plain kernel.
    if (stride != 3 || !hasAvx2() || rightAvail > (INT32_MAX - 8) / 3)
        return false;
    const int done = horLinear8uC3Avx2(src, dstWidth, 3 * rightAvail, xOffsets, xWeights, rowOut);
    // Continues at the first column not yet done. Weights advance by two per column and output by
    // three; if nothing remains, the count is 0 and the kernel writes nothing.
    kernels::horLinear<std::uint8_t, 3>(src, dstWidth - done, 3, xOffsets + done, xWeights + 2 * done,
                                        rowOut + 3 * done);
    return true;
}

bool verLinear8u(std::uint8_t* dst, int count, std::uint16_t w, const std::uint16_t* upper, const std::uint16_t* lower)
{
    if (!hasSse2())
        return false;
    // Each vector version sets done to the elements it finished. Integer arithmetic makes both
    // agree exactly with the plain kernel, so the switch within a row leaves no seam.
    int done = 0;
    if (hasAvx2())
        verLinear8uAvx2(dst, count, w, upper, lower, done);
    else
        verLinear8uSse2(dst, count, w, upper, lower, done);
    kernels::verLinear<std::uint8_t>(dst + done, count - done, w, upper + done, lower + done);
    return true;
}

bool CubicColumns::build(int dstWidth, const std::int32_t* xOffsets, const float* xWeights, int leftAvail,
                         int rightAvail)
{
    // Cleared first, so that any early return, including a failed allocation, leaves the tables
    // marked as unusable.
    ready = false;
    if (!hasAvx512())
        return false;
    const std::int64_t values = 3 * static_cast<std::int64_t>(dstWidth);
    // Only full groups of 16 values get tables; horCubic8uC3Avx512 computes the rest singly. A
    // width under 6 has no full group and needs no tables.
    groups = static_cast<int>(values / 16);
    if (groups == 0)
        return false;
    // Per group there are 64 index bytes (four samples for each of sixteen values), one window
    // start and 48 coefficients (three for each value).
    index = AlignedBuffer(64 * static_cast<std::int64_t>(groups), 1);
    base = AlignedBuffer(groups, 4);
    coefficients = AlignedBuffer(48 * static_cast<std::int64_t>(groups), 8);
    if (!index || !base || !coefficients)
        return false;
    auto* idx = index.as<std::uint8_t>();
    auto* start = base.as<std::int32_t>();
    auto* coef = coefficients.as<double>();
    // Readable bytes relative to the row pointer. The lower end is zero or negative because image
    // columns to the left of the region may be used.
    const std::int64_t firstReadable = -3 * static_cast<std::int64_t>(leftAvail);
    const std::int64_t endReadable = 3 * static_cast<std::int64_t>(rightAvail);
    for (int g = 0; g < groups; ++g) {
        // Sample m of value e is at byte offset(e) + 3 (m - 1) of the row.
        std::int64_t low = INT64_MAX, high = INT64_MIN;
        for (int l = 0; l < 16; ++l) {
            const int e = 16 * g + l;
            // The byte offset of the value's base sample, formed in 64 bits so that the window
            // limits below cannot overflow.
            const std::int64_t at = static_cast<std::int64_t>(xOffsets[e / 3]) + e % 3;
            low = std::min(low, at - 3);
            high = std::max(high, at + 6);
            const kernels::CubicCoefficients c = kernels::cubicCoefficients(xWeights[e / 3]);
            // Coefficients are stored per value, not per column, so the three channels of a pixel
            // repeat them and a group can be loaded without any spreading.
            coef[48 * g + l] = c.c1;
            coef[48 * g + 16 + l] = c.c2;
            coef[48 * g + 32 + l] = c.c3;
        }
        // The window must span at most 64 bytes, and the full 64-byte load must stay inside the
        // image, even where only part of it is used. With columns 12 bytes apart, the first group
        // runs from -3 to 60 + 6 = 66, a distance of 69, and is rejected.
        if (high - low > 63 || low < firstReadable || low + 64 > endReadable) {
            start[g] = kNoWindow;
            continue;
        }
        start[g] = static_cast<std::int32_t>(low);
        for (int l = 0; l < 16; ++l) {
            const int e = 16 * g + l;
            // Now relative to the window start, so the four indices fall within 0 to 63. If low is
            // -3, the value at offset 0 gets at = 3 and the indices 0, 3, 6 and 9.
            const std::int64_t at = static_cast<std::int64_t>(xOffsets[e / 3]) + e % 3 - low;
            for (int m = 0; m < 4; ++m)
                idx[64 * g + 16 * m + l] = static_cast<std::uint8_t>(at + 3 * (m - 1));
        }
    }
    // Set only after every group is filled in, since the horizontal pass trusts the tables once
    // this is true.
    ready = true;
    return true;
}

bool horCubic8uC3(const std::uint8_t* src, int dstWidth, int stride, const std::int32_t* xOffsets,
                  const float* xWeights, float* rowOut, const CubicColumns& columns)
{
    if (stride != 3 || !hasAvx2())
        return false;
    // The level is checked again as well as ready, because the limit may have been lowered since
    // the tables were built. Both branches complete the whole row, so no remainder follows.
    if (columns.ready && hasAvx512())
        horCubic8uC3Avx512(src, dstWidth, xOffsets, xWeights, rowOut, columns);
    else
        horCubic8uC3Avx2(src, dstWidth, xOffsets, xWeights, rowOut);
    return true;
}

bool verCubic8u(std::uint8_t* dst, int count, float t, const float* r0, const float* r1, const float* r2,
                const float* r3)
{
    if (!hasAvx2())
        return false;
    // Both versions stop at a multiple of their block size, and the plain kernel finishes the row
    // from there with the same fraction.
    const int done =
        hasAvx512() ? verCubic8uAvx512(dst, count, t, r0, r1, r2, r3) : verCubic8uAvx2(dst, count, t, r0, r1, r2, r3);
    kernels::verCubic<std::uint8_t>(dst + done, count - done, t, r0 + done, r1 + done, r2 + done, r3 + done);
    return true;
}

bool horLanczos8uC3(const std::uint8_t* src, int stride, const std::int32_t* xOffsets, const float* taps, float* rowOut,
                    int dstWidth, int leftAvail, int rightAvail)
{
    if (stride != 3 || !hasAvx2())
        return false;
    // No remainder step is needed: the loop inside visits every column and sends edge columns to
    // the plain kernel itself.
    horLanczos8uC3Avx2(src, xOffsets, taps, rowOut, dstWidth, leftAvail, rightAvail);
    return true;
}

bool verLanczos8u(std::uint8_t* dst, int count, const float* w, const float* const* rows)
{
    if (!hasAvx2())
        return false;
    const int done = verLanczos8uAvx2(dst, count, w, rows);
    // The plain kernel counts from zero, so each of the six row pointers is moved forward by the
    // samples already written. The caller's array stays unchanged.
    const float* rest[6];
    for (int m = 0; m < 6; ++m)
        rest[m] = rows[m] + done;
    kernels::verLanczos<std::uint8_t>(dst + done, count - done, w, rest);
    return true;
}

bool addRow8u(const std::uint8_t* src, int n, std::uint32_t* acc)
{
    if (!hasSse2())
        return false;
    // Both versions work in blocks of 16, so at most 15 elements are left for the scalar loop.
    const int done = hasAvx2() ? addRow8uAvx2(src, n, acc) : addRow8uSse2(src, n, acc);
    for (int e = done; e < n; ++e)
        acc[e] += src[e];
    return true;
}

bool addRow8u16(const std::uint8_t* src, int n, std::uint16_t* acc, bool start)
{
    if (!hasSse2())
        return false;
    const int done = hasAvx2() ? addRow8u16Avx2(src, n, acc, start) : addRow8u16Sse2(src, n, acc, start);
    // The sum is cut back to 16 bits, so an overflow wraps here just as it does in the vector
    // additions.
    for (int e = done; e < n; ++e)
        acc[e] = static_cast<std::uint16_t>(start ? src[e] : acc[e] + src[e]);
    return true;
}

bool addWeightedRow8u(const std::uint8_t* src, int n, double w, float* acc, bool start)
{
    if (!hasAvx2())
        return false;
    // The loop starts at the count the vector part returns. The parentheses matter: product first,
    // then the old sum in double, then one rounding to float.
    for (int e = addWeightedRow8uAvx2(src, n, w, acc, start); e < n; ++e)
        acc[e] = static_cast<float>(static_cast<double>(src[e]) * w + (start ? 0.0 : static_cast<double>(acc[e])));
    return true;
}

// A true result does not mean that every column was written: those without full coverage remain
// for the caller.
bool superSampleColumns8uC3(const float* acc, const FootprintTap* taps, const std::int32_t* first,
                            const double* coverage, double rowCoverage, double areaScale, int dstWidth,
                            std::uint8_t* dst)
{
    if (!hasAvx2())
        return false;
    superSampleColumns8uC3Avx2(acc, taps, first, coverage, rowCoverage, areaScale, dstWidth, dst);
    return true;
}

int halve8uC3(const std::uint8_t* r0, const std::uint8_t* r1, int dstWidth, int srcElements, std::uint8_t* dst)
{
    // The result is a count of finished pixels, so 0 stands for no work done, and the caller
    // continues from whatever is returned.
    return hasAvx2() ? halve8uC3Avx2(r0, r1, dstWidth, srcElements, dst) : 0;
}

#else

// On other processors each function keeps its signature but reports that it did nothing, so
// callers need no conditional code and take their plain paths.
bool nearestRows8uC3(const RowDriverArgs&) { return false; }
bool horLinear8uC3(const std::uint8_t*, int, int, int, const std::int32_t*, const std::uint16_t*, std::uint16_t*)
{
    return false;
}
bool verLinear8u(std::uint8_t*, int, std::uint16_t, const std::uint16_t*, const std::uint16_t*) { return false; }
bool CubicColumns::build(int, const std::int32_t*, const float*, int, int) { return false; }
bool horCubic8uC3(const std::uint8_t*, int, int, const std::int32_t*, const float*, float*, const CubicColumns&)
{
    return false;
}
bool verCubic8u(std::uint8_t*, int, float, const float*, const float*, const float*, const float*) { return false; }
bool horLanczos8uC3(const std::uint8_t*, int, const std::int32_t*, const float*, float*, int, int, int)
{
    return false;
}
bool verLanczos8u(std::uint8_t*, int, const float*, const float* const*) { return false; }
bool addRow8u(const std::uint8_t*, int, std::uint32_t*) { return false; }
bool addRow8u16(const std::uint8_t*, int, std::uint16_t*, bool) { return false; }
bool addWeightedRow8u(const std::uint8_t*, int, double, float*, bool) { return false; }
bool superSampleColumns8uC3(const float*, const FootprintTap*, const std::int32_t*, const double*, double, double, int,
                            std::uint8_t*)
{
    return false;
}
// Zero finished pixels sends the whole row to the caller's own loop.
int halve8uC3(const std::uint8_t*, const std::uint8_t*, int, int, std::uint8_t*) { return 0; }

#endif

} // namespace resample::simd
