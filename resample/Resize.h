#pragma once
// Image resampling: the one operation the rest of the program calls.
//
// imageResize_8u_C3R scales a rectangular region of an image of packed 3-byte
// pixels into a destination region, with independent horizontal and vertical
// factors and one of five interpolation methods. Every call allocates its own
// working memory and frees it before it returns, so calls may run on several
// threads at once. The function never throws; every outcome is a status.

#include <cstdint>

namespace resample {

// Size of an image or of a destination region, in pixels.
struct ImageSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Region of an image: origin relative to the image's first pixel, and size, in pixels.
struct ImageRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Values of the interpolation argument.
enum ResizeInterpolation : std::int32_t {
    ResizeNearest = 1,     // nearest neighbour
    ResizeLinear = 2,      // bilinear, Q14 fixed point for integer samples
    ResizeCubic = 4,       // four-point Lagrange cubic
    ResizeSuperSample = 8, // area average; reductions only
    ResizeLanczos = 16,    // Lanczos with three lobes (six taps)
};

// Result of a resize. 0 is done; 29 is a warning; negative values are errors.
// Whenever the result is not ResizeOk the destination is left as it was.
enum ResizeStatus : std::int32_t {
    ResizeOk = 0,
    ResizeRoiOutside = 29,        // region origin outside the image; nothing written
    ResizeBadSize = -6,           // a size is not positive, or the origin is negative
    ResizeNullPointer = -8,       // source or destination pointer is null
    ResizeNoMemory = -9,          // working memory could not be allocated
    ResizeBadStep = -14,          // a row step is below 1
    ResizeBadInterpolation = -22, // unknown method, or super-sampling with a factor above 1
    ResizeBadFactor = -23,        // a factor is not greater than 0 (NaN included)
    ResizeCpuNotSupported = 20,   // only from selectResizeVariant
    ResizeUnknownCpuType = 21,    // only from selectResizeVariantForCpu
};

// Resamples srcRoi of the image at pSrc (srcSize pixels, srcStep bytes per row) into
// pDst (dstStep bytes per row). xFactor and yFactor are destination size per source
// size. The destination written is at most dstRoiSize and at most the scaled region
// (trunc(factor x clipped region size + 1e-7), at least 1); pixels outside it keep
// their values.
ResizeStatus imageResize_8u_C3R(const std::uint8_t* pSrc, ImageSize srcSize, std::int32_t srcStep, ImageRect srcRoi,
                                std::uint8_t* pDst, std::int32_t dstStep, ImageSize dstRoiSize, double xFactor,
                                double yFactor, std::int32_t interpolation);

} // namespace resample
