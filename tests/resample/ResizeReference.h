#pragma once
// Plain reference of imageResize_8u_C3R: every destination pixel computed on its
// own, straight from the formulas, with no row buffers, tables or vector code.
// Slow and obvious on purpose; the tests compare the library against it bit for bit.

#include "resample/Resize.h"

#include <cstdint>

namespace reference {

resample::ResizeStatus resize(const std::uint8_t* src, resample::ImageSize srcSize, int srcStep,
                              resample::ImageRect roi, std::uint8_t* dst, int dstStep, resample::ImageSize dstRoiSize,
                              double xFactor, double yFactor, int interpolation);

// The Lanczos-3 kernel L(x) = 3 sin(pi x) sin(pi x / 3) / (pi x)^2.
double lanczosKernel(double x);

} // namespace reference
