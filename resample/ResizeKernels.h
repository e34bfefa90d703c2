#pragma once
// Interpolation kernels: each mode in two separable passes. A horizontal kernel
// turns one source row into an intermediate row of destination width; a vertical
// kernel combines intermediate rows into one destination row.
//
// CH is the number of samples resampled per pixel (1, 3 or 4); `stride` the number
// of elements from one source pixel to the next (1, 3 or 4, or 4 for three channels
// of four-element pixels). Intermediate rows are packed, CH values per column.
// The kernels trust their offsets and weights; the core keeps every sample they
// read inside the image. A count of 0 or less writes nothing.

#include "resample/FloatRules.h"

#include <algorithm>
#include <cstdint>

namespace resample::kernels {

// ---- Linear ------------------------------------------------------------------
// 8u: intermediate = sample x 64, Q14 weights, total scale 2^20.
// 16u: intermediate at the sample's own scale, Q14 weights.
// 32f: float fraction weights, double arithmetic, float storage.

template <typename T>
struct LinearTraits {
    using Weight = std::uint16_t; // pairs {w0, w1} per column; lower-row weight per row
    using Inter = std::uint16_t;
    static constexpr int kWeightsPerColumn = 2;
};
template <>
struct LinearTraits<float> {
    using Weight = float;
    using Inter = float;
    static constexpr int kWeightsPerColumn = 1;
};

template <typename T, int CH>
inline void horLinear(const T* src, int dstWidth, int stride, const std::int32_t* xOffsets,
                      const typename LinearTraits<T>::Weight* xWeights, typename LinearTraits<T>::Inter* rowOut)
{
    for (int i = 0; i < dstWidth; ++i) {
        const T* s = src + xOffsets[i];
        if constexpr (std::is_same_v<T, float>) {
            const double t = xWeights[i];
            for (int k = 0; k < CH; ++k) {
                const double s0 = s[k];
                const double s1 = s[k + stride];
                rowOut[CH * i + k] = static_cast<float>(s0 + (s1 - s0) * t);
            }
        } else {
            constexpr std::int32_t kRound = std::is_same_v<T, std::uint8_t> ? 128 : 8192;
            constexpr int kShift = std::is_same_v<T, std::uint8_t> ? 8 : 14;
            const std::int32_t w0 = xWeights[2 * i];
            const std::int32_t w1 = xWeights[2 * i + 1];
            for (int k = 0; k < CH; ++k) {
                const std::int32_t s0 = s[k];
                const std::int32_t s1 = s[k + stride];
                rowOut[CH * i + k] = static_cast<std::uint16_t>((s0 * w0 + s1 * w1 + kRound) >> kShift);
            }
        }
    }
}

// One destination element from the upper and lower intermediate values.
template <typename T>
inline T verLinearValue(typename LinearTraits<T>::Inter upper, typename LinearTraits<T>::Inter lower,
                        typename LinearTraits<T>::Weight w)
{
    if constexpr (std::is_same_v<T, float>) {
        const double wd = w;
        return static_cast<float>(static_cast<double>(lower) * wd + static_cast<double>(upper) * (1.0 - wd));
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        const std::uint32_t wl = w;
        return static_cast<std::uint8_t>((lower * wl + upper * (16384u - wl) + 0x80000u) >> 20);
    } else {
        const std::uint32_t wl = w;
        return static_cast<std::uint16_t>((lower * wl + upper * (16384u - wl) + 8192u) >> 14);
    }
}

template <typename T>
inline void verLinear(T* dstRow, int count, typename LinearTraits<T>::Weight yWeight,
                      const typename LinearTraits<T>::Inter* upperRow, const typename LinearTraits<T>::Inter* lowerRow)
{
    for (int j = 0; j < count; ++j)
        dstRow[j] = verLinearValue<T>(upperRow[j], lowerRow[j], yWeight);
}

template <typename T>
inline void verLinearAC4(T* dstRow, int pixelCount, typename LinearTraits<T>::Weight yWeight,
                         const typename LinearTraits<T>::Inter* upperRow,
                         const typename LinearTraits<T>::Inter* lowerRow)
{
    for (int i = 0; i < pixelCount; ++i)
        for (int k = 0; k < 3; ++k)
            dstRow[4 * i + k] = verLinearValue<T>(upperRow[3 * i + k], lowerRow[3 * i + k], yWeight);
}

// ---- Cubic -------------------------------------------------------------------
// Four-point Lagrange cubic through samples at -1, 0, 1, 2, in Newton forward
// differences, evaluated in double precision.

struct CubicCoefficients {
    double c1, c2, c3;
};

inline CubicCoefficients cubicCoefficients(float t)
{
    const double td = t;
    const double c1 = td + 1.0;
    const double c2 = td * (td + 1.0) * 0.5;
    const double c3 = c2 * (td - 1.0) / 3.0;
    return {c1, c2, c3};
}

inline double cubicValue(const CubicCoefficients& c, double f0, double f1, double f2, double f3)
{
    const double d1 = f1 - f0;
    const double d2 = (f2 - f1) - d1;
    const double d3 = (f1 - 2.0 * f2 + f3) - d2;
    return ((f0 + c.c3 * d3) + c.c2 * d2) + c.c1 * d1;
}

template <typename T, int CH>
inline void horCubic(const T* src, int dstWidth, int stride, const std::int32_t* xOffsets, const float* xWeights,
                     float* rowOut)
{
    for (int i = 0; i < dstWidth; ++i) {
        const CubicCoefficients c = cubicCoefficients(xWeights[i]);
        const T* s = src + xOffsets[i];
        for (int k = 0; k < CH; ++k)
            rowOut[CH * i + k] =
                static_cast<float>(cubicValue(c, s[k - stride], s[k], s[k + stride], s[k + 2 * stride]));
    }
}

// Rounds an interpolated value into a sample: 8u and 16u add 1e-7, truncate toward
// zero and clamp to the sample range; 32f keeps the value.
template <typename T>
inline T storeInterpolated(double v)
{
    if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(v);
    } else {
        constexpr std::int32_t kMax = std::is_same_v<T, std::uint8_t> ? 255 : 65535;
        const double biased = v + 1e-7;
        // Values far outside the sample range (only possible for extreme float
        // intermediates) clamp before the integer conversion.
        if (!(biased > -1.0))
            return 0;
        if (biased >= static_cast<double>(kMax))
            return static_cast<T>(kMax);
        const std::int32_t n = static_cast<std::int32_t>(biased);
        return static_cast<T>(std::clamp(n, 0, kMax));
    }
}

template <typename T>
inline void verCubic(T* dstRow, int count, float t, const float* r0, const float* r1, const float* r2, const float* r3)
{
    const CubicCoefficients c = cubicCoefficients(t);
    for (int j = 0; j < count; ++j)
        dstRow[j] = storeInterpolated<T>(cubicValue(c, r0[j], r1[j], r2[j], r3[j]));
}

template <typename T>
inline void verCubicAC4(T* dstRow, int pixelCount, float t, const float* r0, const float* r1, const float* r2,
                        const float* r3)
{
    const CubicCoefficients c = cubicCoefficients(t);
    for (int i = 0; i < pixelCount; ++i)
        for (int k = 0; k < 3; ++k) {
            const int j = 3 * i + k;
            dstRow[4 * i + k] = storeInterpolated<T>(cubicValue(c, r0[j], r1[j], r2[j], r3[j]));
        }
}

// ---- Lanczos -----------------------------------------------------------------
// Six taps at -2..+3 pixels from the base sample, weights from lanczosWeights.
// Taps that fall outside the image take the sample of the nearest tap inside it.

inline double lanczosSum(const double* s, const float* w)
{
    double v = s[0] * static_cast<double>(w[0]);
    for (int m = 1; m < 6; ++m)
        v = v + s[m] * static_cast<double>(w[m]);
    return v;
}

template <typename T, int CH>
inline void horLanczos(const T* src, int stride, const std::int32_t* xOffsets, const float* tapsX, float* rowOut,
                       int dstWidth, int leftAvail, int rightAvail)
{
    const int firstPixel = -std::min(leftAvail, 2);
    const int lastPixel = rightAvail - 1;
    for (int i = 0; i < dstWidth; ++i) {
        const std::int32_t o = xOffsets[i];
        const int p = o / stride;
        const float* w = tapsX + 6 * i;
        const bool inside = p - 2 >= firstPixel && p + 3 <= lastPixel;
        for (int k = 0; k < CH; ++k) {
            double s[6];
            for (int m = 0; m < 6; ++m) {
                const int q = inside ? p + m - 2 : std::clamp(p + m - 2, firstPixel, lastPixel);
                s[m] = src[static_cast<std::int64_t>(q) * stride + k];
            }
            rowOut[CH * i + k] = static_cast<float>(lanczosSum(s, w));
        }
    }
}

template <typename T>
inline void verLanczos(T* dstRow, int count, const float* w, const float* const* rows)
{
    for (int j = 0; j < count; ++j) {
        const double s[6] = {rows[0][j], rows[1][j], rows[2][j], rows[3][j], rows[4][j], rows[5][j]};
        dstRow[j] = storeInterpolated<T>(lanczosSum(s, w));
    }
}

template <typename T>
inline void verLanczosAC4(T* dstRow, int pixelCount, const float* w, const float* const* rows)
{
    for (int i = 0; i < pixelCount; ++i)
        for (int k = 0; k < 3; ++k) {
            const int j = 3 * i + k;
            const double s[6] = {rows[0][j], rows[1][j], rows[2][j], rows[3][j], rows[4][j], rows[5][j]};
            dstRow[4 * i + k] = storeInterpolated<T>(lanczosSum(s, w));
        }
}

} // namespace resample::kernels
