#pragma once
// The general resize machinery behind imageResize_8u_C3R. The entry only ever asks
// for 8-bit, three interleaved channels; the core also serves 16-bit and float
// samples, one, three (in 3- or 4-element pixels) and four channels, planar images,
// and the reading of the factors as source pixels per destination pixel.

#include "resample/FloatRules.h"
#include "resample/Resize.h"

#include <cstdint>

namespace resample {

// Sample types of the core.
enum ElementType : std::int32_t {
    Element8u = 0,
    Element16u = 1,
    Element32f = 2,
};

// 32-byte aligned working memory. Returns null when count is not positive, when
// count x elementSize does not fit the address space, or when the allocator fails.
void* alignedAlloc32(std::int64_t count, std::int32_t elementSize);
void alignedFree32(void* p);

// Makes the n-th following call of alignedAlloc32 on the calling thread fail as if
// memory had run out; 0 switches it off. Lets tests reach every out-of-memory path.
void failAlignedAllocAfter(std::int32_t n);

// Every resize but super-sampling. pSrc and pDst point at the first source pixel and
// the first destination pixel; with planar non-zero they point at arrays of plane
// pointers (3 planes for a channel count of 3, else 4). clip non-zero: the factors
// are destination size per source size; zero: source pixels per destination pixel.
ResizeStatus resizeGeneral(const void* pSrc, ImageSize srcSize, std::int32_t srcStep, ImageRect srcRoi, void* pDst,
                           std::int32_t dstStep, ImageSize dstRoiSize, double xFactor, double yFactor, double xShift,
                           double yShift, std::int32_t pixelStride, std::int32_t channelCount, std::int32_t elementType,
                           std::int32_t planar, std::int32_t interpolation, std::int32_t clip);

// Area-average reduction; each destination pixel is the mean of the source pixels
// under its footprint. With clip non-zero both factors must be at most 1.0.
ResizeStatus resizeSuperSample(const void* pSrc, ImageSize srcSize, std::int32_t srcStep, ImageRect srcRoi, void* pDst,
                               std::int32_t dstStep, ImageSize dstRoiSize, double xFactor, double yFactor,
                               std::int32_t pixelStride, std::int32_t channelCount, std::int32_t elementType,
                               std::int32_t planar, std::int32_t clip);

// The Lanczos-3 kernel sampled at x = i / 100, i = 0..300.
const float* lanczosKernelTable();

// Six tap weights (taps -2..+3 from the base sample) per fraction.
void lanczosWeights(const float* fractions, std::int32_t count, float* weights);

} // namespace resample
