#pragma once
// Vector versions of the hot 8-bit kernels, chosen at run time by the processor's
// features. Each computes exactly what the plain kernel of the same name computes
// (same integer arithmetic, same double-precision operations in the same order) and
// returns false when no vector version applies, leaving the work to the plain one.

#include "resample/AlignedBuffer.h"
#include "resample/RowDrivers.h"

#include <cstdint>

namespace resample::simd {

// Highest instruction set the vector kernels may use. The default is what the
// processor has; tests lower it to run the SSE2 and the plain paths on any machine.
enum class Level { Plain, Sse2, Avx2, Avx512 };
void setLevelLimit(Level limit);

// Nearest neighbour, 8u, packed three-channel pixels: the whole region.
bool nearestRows8uC3(const RowDriverArgs& a);

// Linear 8u: horizontal pass of one row (three channels), vertical blend of two rows.
// rightAvail: pixels from src to the image's right edge (the bytes it may read).
bool horLinear8uC3(const std::uint8_t* src, int dstWidth, int stride, int rightAvail, const std::int32_t* xOffsets,
                   const std::uint16_t* xWeights, std::uint16_t* rowOut);
bool verLinear8u(std::uint8_t* dst, int count, std::uint16_t w, const std::uint16_t* upper, const std::uint16_t* lower);

// Cubic 8u. CubicColumns holds what the AVX-512 horizontal pass needs for every row
// of one resize: per group of 16 output values (columns x channels) the byte that
// each of their four samples is in a 64-byte window of the source row, where the
// window starts, and the three coefficients of every value. build returns false
// (and the pass runs without it) when that level is not available or memory is short.
struct CubicColumns {
    bool build(int dstWidth, const std::int32_t* xOffsets, const float* xWeights, int leftAvail, int rightAvail);
    AlignedBuffer index;        // 64 bytes per group
    AlignedBuffer base;         // window start per group, element offset; kNoWindow: plain code
    AlignedBuffer coefficients; // c1[16], c2[16], c3[16] per group
    int groups = 0;
    bool ready = false;
    static constexpr std::int32_t kNoWindow = INT32_MIN;
};
bool horCubic8uC3(const std::uint8_t* src, int dstWidth, int stride, const std::int32_t* xOffsets,
                  const float* xWeights, float* rowOut, const CubicColumns& columns);
bool verCubic8u(std::uint8_t* dst, int count, float t, const float* r0, const float* r1, const float* r2,
                const float* r3);

// Lanczos 8u.
bool horLanczos8uC3(const std::uint8_t* src, int stride, const std::int32_t* xOffsets, const float* taps, float* rowOut,
                    int dstWidth, int leftAvail, int rightAvail);
bool verLanczos8u(std::uint8_t* dst, int count, const float* w, const float* const* rows);

// Super-sampling with fractional footprints: n samples times the row's weight w added
// to float sums in double precision, acc = float(sample * w + acc), or with 0 in place
// of acc (start).
bool addWeightedRow8u(const std::uint8_t* src, int n, double w, float* acc, bool start);

// One source column of a super-sampling footprint and its weight.
struct FootprintTap {
    std::int32_t index;
    float pad; // keeps the record 16 bytes with the weight aligned
    double weight;
};

// The destination pixels of one row from the float column sums (three channels,
// packed; one readable float past the last pixel's): per pixel and channel the
// footprint's weighted sum in double, rounded to float, times areaScale, rounded half
// up. Pixels whose coverage is not 1 are left to the caller; returns false when no
// vector version applies.
bool superSampleColumns8uC3(const float* acc, const FootprintTap* taps, const std::int32_t* first,
                            const double* coverage, double rowCoverage, double areaScale, int dstWidth,
                            std::uint8_t* dst);

// Super-sampling: adds n samples to 32-bit sums.
bool addRow8u(const std::uint8_t* src, int n, std::uint32_t* acc);

// Super-sampling of whole footprints: n samples into 16-bit sums, stored as they are
// (start) or added to the sums there.
bool addRow8u16(const std::uint8_t* src, int n, std::uint16_t* acc, bool start);

// Halving both ways, packed three-channel pixels, when every mean is (sum + 2) >> 2:
// the destination pixels of one row from the source rows r0 and r1, of which
// `srcElements` bytes may be read. Returns how many leading pixels it wrote (0 when
// no vector version applies); the caller does the rest.
int halve8uC3(const std::uint8_t* r0, const std::uint8_t* r1, int dstWidth, int srcElements, std::uint8_t* dst);

} // namespace resample::simd
