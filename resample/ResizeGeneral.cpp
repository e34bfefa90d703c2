#include "resample/ResizeCore.h"

#include "resample/AlignedBuffer.h"
#include "resample/RowDrivers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace resample {

namespace {

constexpr double kEpsilon = 1e-7; // keeps a position that lands a hair below an integer on it

int elementSize(std::int32_t elementType)
{
    switch (elementType) {
    case Element8u: return 1;
    case Element16u: return 2;
    case Element32f: return 4;
    default: return 0;
    }
}

// Base index of a position: the position plus 1e-7, truncated toward zero.
inline std::int64_t baseIndex(double position) { return static_cast<std::int64_t>(position + kEpsilon); }

// Destination size along one axis for the factor-as-scale reading: the scaled size
// trunc(factor x size + 1e-7), at least 1, never more than the caller's size.
inline std::int32_t clippedDestination(double scaled, std::int32_t dstSize)
{
    const double t = std::trunc(scaled + kEpsilon);
    if (t < static_cast<double>(dstSize))
        return t < 1.0 ? 1 : static_cast<std::int32_t>(t);
    return dstSize;
}

// Positions along one axis: where each destination column (or row) samples the
// region, and how the table entries are formed from them.
struct AxisMapping {
    double first = 0.0;
    double step = 0.0;
};

// One axis of the tables. `size` is the clipped region size, `origin` the region's
// offset in the image, `imageSize` the image's size, `multiplier` the offset of one
// index step in elements.
struct AxisTables {
    std::int32_t count = 0;
    std::int32_t size = 0;
    std::int32_t origin = 0;
    std::int32_t imageSize = 0;
    std::int64_t multiplier = 0;
    AxisMapping mapping;
};

// Position of entry j, by repeated addition as the tables are filled.
template <typename Visit>
void forEachPosition(const AxisTables& axis, Visit&& visit)
{
    double position = axis.mapping.first;
    const double last = static_cast<double>(axis.imageSize - axis.origin - 1);
    for (std::int32_t j = 0; j < axis.count; ++j) {
        double p = position;
        // Keeps the base inside the image. With zero shifts the positions lie in
        // [0, size - 1] (up to rounding that never moves the base), so this changes
        // nothing; it guards shifted or degenerate mappings.
        if (!(p >= 0.0))
            p = 0.0;
        if (!(p + kEpsilon < last + 1.0))
            p = last;
        visit(j, p);
        position += axis.mapping.step;
    }
}

void buildNearest(const AxisTables& axis, std::int32_t* offsets)
{
    forEachPosition(axis, [&](std::int32_t j, double p) {
        // A scaled size below half a pixel puts the single position past the region:
        // the index stays on the region's last pixel.
        const std::int64_t i = std::min<std::int64_t>(baseIndex(p), axis.size - 1);
        offsets[j] = static_cast<std::int32_t>(i * axis.multiplier);
    });
}

// Linear, 8u and 16u: Q14 weights. `pairs` non-zero: {left, right} per entry, else
// the lower row's weight alone.
void buildLinearQ14(const AxisTables& axis, std::int32_t* offsets, std::uint16_t* weights, bool pairs)
{
    const std::int64_t last = axis.imageSize - axis.origin - 1;
    forEachPosition(axis, [&](std::int32_t j, double p) {
        std::int64_t i = baseIndex(p);
        std::int32_t w;
        if (i == last) {
            i -= 1;
            w = 16384;
        } else {
            const double f = p - static_cast<double>(i);
            w = static_cast<std::int32_t>(f * 16384.0 + kEpsilon);
        }
        offsets[j] = static_cast<std::int32_t>(i * axis.multiplier);
        if (pairs) {
            weights[2 * j] = static_cast<std::uint16_t>(16384 - w);
            weights[2 * j + 1] = static_cast<std::uint16_t>(w);
        } else {
            weights[j] = static_cast<std::uint16_t>(w);
        }
    });
}

void buildLinearFloat(const AxisTables& axis, std::int32_t* offsets, float* weights)
{
    const std::int64_t last = axis.imageSize - axis.origin - 1;
    forEachPosition(axis, [&](std::int32_t j, double p) {
        std::int64_t i = baseIndex(p);
        float w;
        if (i == last) {
            i -= 1;
            w = 1.0f;
        } else {
            w = static_cast<float>(p - static_cast<double>(i));
        }
        offsets[j] = static_cast<std::int32_t>(i * axis.multiplier);
        weights[j] = w;
    });
}

// Cubic: the base moves at the image's borders so that the four taps (base - 1 to
// base + 2) stay inside the image; the stored position is relative to the base.
void buildCubic(const AxisTables& axis, std::int32_t* offsets, float* positions)
{
    forEachPosition(axis, [&](std::int32_t j, double p) {
        std::int64_t i = baseIndex(p);
        const std::int64_t absolute = axis.origin + i;
        float t;
        if (absolute == axis.imageSize - 1) {
            i -= 2;
            t = 2.0f;
        } else {
            if (absolute == 0)
                i += 1;
            else if (absolute == axis.imageSize - 2)
                i -= 1;
            t = static_cast<float>(p - static_cast<double>(i));
        }
        offsets[j] = static_cast<std::int32_t>(i * axis.multiplier);
        positions[j] = t;
    });
}

// Lanczos: the plain base and fraction; the kernels and drivers replicate edges.
void buildLanczos(const AxisTables& axis, std::int32_t* offsets, float* fractions)
{
    forEachPosition(axis, [&](std::int32_t j, double p) {
        const std::int64_t i = baseIndex(p);
        offsets[j] = static_cast<std::int32_t>(i * axis.multiplier);
        fractions[j] = static_cast<float>(p - static_cast<double>(i));
    });
}

} // namespace

ResizeStatus resizeGeneral(const void* pSrc, ImageSize srcSize, std::int32_t srcStep, ImageRect srcRoi, void* pDst,
                           std::int32_t dstStep, ImageSize dstRoiSize, double xFactor, double yFactor, double xShift,
                           double yShift, std::int32_t pixelStride, std::int32_t channelCount, std::int32_t elementType,
                           std::int32_t planar, std::int32_t interpolation, std::int32_t clip)
{
    if (!pSrc || !pDst)
        return ResizeNullPointer;
    if (srcSize.width <= 0 || srcSize.height <= 0)
        return ResizeBadSize;
    if (srcStep <= 0 || dstStep <= 0)
        return ResizeBadStep;
    if (srcRoi.x < 0 || srcRoi.y < 0)
        return ResizeBadSize;
    if (srcRoi.width <= 0 || srcRoi.height <= 0)
        return ResizeBadSize;
    if (srcRoi.x >= srcSize.width || srcRoi.y >= srcSize.height)
        return ResizeRoiOutside;
    if (dstRoiSize.width <= 0 || dstRoiSize.height <= 0)
        return ResizeBadSize;
    if (!(xFactor > 0.0) || !(yFactor > 0.0))
        return ResizeBadFactor;
    if (interpolation != ResizeNearest && interpolation != ResizeLinear && interpolation != ResizeCubic
        && interpolation != ResizeLanczos)
        return ResizeBadInterpolation;

    // Arguments no caller of the library passes badly, refused rather than trusted.
    if (channelCount != 1 && channelCount != 3 && channelCount != 4)
        return ResizeBadSize;
    const int esize = elementSize(elementType);
    const bool oneChannel = planar != 0 || channelCount == 1;
    const std::int32_t columnMultiplier = oneChannel ? 1 : pixelStride;
    if (esize == 0 || (!oneChannel && pixelStride < std::min(channelCount, 4)) || pixelStride < 0)
        return ResizeBadSize;
    // Offsets are 32-bit element counts: the image must be addressable with them.
    // The guard itself is summed in 64 bits, so that a size near the 32-bit limit
    // cannot wrap below it.
    const std::int64_t srcStepElements = srcStep / esize;
    const std::int64_t dstStepElements = dstStep / esize;
    if (srcStepElements <= 0 || dstStepElements <= 0)
        return ResizeBadStep;
    constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();
    if (srcStepElements * (static_cast<std::int64_t>(srcSize.height) + 1) > kMaxOffset
        || (static_cast<std::int64_t>(srcSize.width) + 2) * std::max(columnMultiplier, 1) > kMaxOffset)
        return ResizeBadSize;

    // Images too small for a method's taps fall back to a simpler one.
    const std::int32_t smallest = std::min(srcSize.width, srcSize.height);
    if (interpolation == ResizeLanczos && smallest < 6)
        interpolation = ResizeCubic;
    if (interpolation == ResizeCubic && smallest < 4)
        interpolation = ResizeLinear;
    if (smallest < 2)
        interpolation = ResizeNearest;

    const std::int32_t W = static_cast<std::int32_t>(
        std::min<std::int64_t>(srcRoi.width, static_cast<std::int64_t>(srcSize.width) - srcRoi.x));
    const std::int32_t H = static_cast<std::int32_t>(
        std::min<std::int64_t>(srcRoi.height, static_cast<std::int64_t>(srcSize.height) - srcRoi.y));

    const bool nearest = interpolation == ResizeNearest;
    std::int32_t dstWidth = dstRoiSize.width;
    std::int32_t dstHeight = dstRoiSize.height;
    AxisMapping xMap;
    AxisMapping yMap;
    if (clip) {
        const double sx = xFactor * W;
        const double sy = yFactor * H;
        dstWidth = clippedDestination(sx, dstWidth);
        dstHeight = clippedDestination(sy, dstHeight);
        if (nearest) {
            xMap.step = 1.0 / xFactor;
            yMap.step = 1.0 / yFactor;
            xMap.first = xMap.step * 0.5;
            yMap.first = yMap.step * 0.5;
        } else {
            xMap.step = sx > 1.0 ? (W - 1) / (sx - 1.0) : 0.0;
            yMap.step = sy > 1.0 ? (H - 1) / (sy - 1.0) : 0.0;
        }
    } else {
        xMap.step = xFactor;
        yMap.step = yFactor;
        auto shrink = [&](std::int32_t size, double factor, std::int32_t& dst) {
            const double t = std::trunc((nearest ? size : size - 1) / factor + kEpsilon);
            if (t < static_cast<double>(dst) - 1.0)
                dst = std::max(1, static_cast<std::int32_t>(nearest ? t : t + 1.0));
        };
        shrink(W, xFactor, dstWidth);
        shrink(H, yFactor, dstHeight);
        if (nearest) {
            xMap.first = xMap.step * 0.5;
            yMap.first = yMap.step * 0.5;
        }
    }
    xMap.first += xShift;
    yMap.first += yShift;

    // Region addresses, then steps in elements.
    const std::int64_t srcRegionBytes = static_cast<std::int64_t>(srcRoi.y) * srcStep
        + static_cast<std::int64_t>(srcRoi.x) * (planar ? 1 : pixelStride) * esize;

    AxisTables rows{dstHeight, H, srcRoi.y, srcSize.height, srcStepElements, yMap};
    AxisTables columns{dstWidth, W, srcRoi.x, srcSize.width, columnMultiplier, xMap};

    AlignedBuffer yOffsets(dstHeight, 4);
    AlignedBuffer xOffsets(dstWidth, 4);
    if (!yOffsets || !xOffsets)
        return ResizeNoMemory;
    auto* yo = yOffsets.as<std::int32_t>();
    auto* xo = xOffsets.as<std::int32_t>();

    const bool q14 = interpolation == ResizeLinear && elementType != Element32f;
    AlignedBuffer yWeights;
    AlignedBuffer xWeights;
    if (!nearest) {
        yWeights = AlignedBuffer(dstHeight, q14 ? 2 : 4);
        xWeights = AlignedBuffer(static_cast<std::int64_t>(dstWidth) * (q14 ? 2 : 1), q14 ? 2 : 4);
        if (!yWeights || !xWeights)
            return ResizeNoMemory;
    }

    switch (interpolation) {
    case ResizeNearest:
        buildNearest(rows, yo);
        buildNearest(columns, xo);
        break;
    case ResizeLinear:
        if (q14) {
            buildLinearQ14(rows, yo, yWeights.as<std::uint16_t>(), false);
            buildLinearQ14(columns, xo, xWeights.as<std::uint16_t>(), true);
        } else {
            buildLinearFloat(rows, yo, yWeights.as<float>());
            buildLinearFloat(columns, xo, xWeights.as<float>());
        }
        break;
    case ResizeCubic:
        buildCubic(rows, yo, yWeights.as<float>());
        buildCubic(columns, xo, xWeights.as<float>());
        break;
    default:
        buildLanczos(rows, yo, yWeights.as<float>());
        buildLanczos(columns, xo, xWeights.as<float>());
        break;
    }

    RowDriverArgs args;
    args.srcStep = static_cast<std::int32_t>(srcStepElements);
    args.dstStep = static_cast<std::int32_t>(dstStepElements);
    args.dstWidth = dstWidth;
    args.dstHeight = dstHeight;
    args.yOffsets = yo;
    args.xOffsets = xo;
    args.yWeights = yWeights.get();
    args.xWeights = xWeights.get();
    args.leftAvail = srcRoi.x;
    args.topAvail = srcRoi.y;
    args.rightAvail = srcSize.width - srcRoi.x;
    args.bottomAvail = srcSize.height - srcRoi.y;
    args.pixelStride = oneChannel ? 0 : pixelStride;
    args.channelCount = oneChannel ? 0 : channelCount;

    // Intermediate rows: (dstWidth + 4) x k values, k samples per column.
    AlignedBuffer rowBuffers[6];
    const int bufferCount = interpolation == ResizeLinear ? 2
        : interpolation == ResizeCubic                    ? 4
        : interpolation == ResizeLanczos                  ? 6
                                                          : 0;
    const std::int64_t k = oneChannel ? 1 : channelCount == 3 ? 3 : 4;
    for (int b = 0; b < bufferCount; ++b) {
        rowBuffers[b] = AlignedBuffer((static_cast<std::int64_t>(dstWidth) + 4) * k, q14 ? 2 : 4);
        if (!rowBuffers[b])
            return ResizeNoMemory;
        args.rowBuffers[b] = rowBuffers[b].get();
    }

    AlignedBuffer tapsX;
    AlignedBuffer tapsY;
    if (interpolation == ResizeLanczos) {
        tapsX = AlignedBuffer(6 * static_cast<std::int64_t>(dstWidth), 4);
        tapsY = AlignedBuffer(6 * static_cast<std::int64_t>(dstHeight), 4);
        if (!tapsX || !tapsY)
            return ResizeNoMemory;
        lanczosWeights(xWeights.as<float>(), dstWidth, tapsX.as<float>());
        lanczosWeights(yWeights.as<float>(), dstHeight, tapsY.as<float>());
        args.lanczosTapsX = tapsX.as<float>();
        args.lanczosTapsY = tapsY.as<float>();
        args.verticalUpscale = (clip ? yFactor >= 1.0 : yFactor < 1.0) ? 1 : 0;
    }

    // Driver slot: group + element type; one-channel drivers for a channel count of
    // 1 and for every plane of planar data.
    std::int32_t group;
    switch (interpolation) {
    case ResizeNearest:
        group = oneChannel ? DriverNearestC1 : channelCount == 3 ? DriverNearestC3 : DriverNearestC4;
        break;
    case ResizeLinear: group = oneChannel ? DriverLinearC1 : DriverLinearCn; break;
    case ResizeCubic: group = oneChannel ? DriverCubicC1 : DriverCubicCn; break;
    default: group = oneChannel ? DriverLanczosC1 : DriverLanczosCn; break;
    }
    const RowDriver driver = RowDriverTable[group + elementType];

    if (planar) {
        const auto* srcPlanes = static_cast<const void* const*>(pSrc);
        auto* dstPlanes = static_cast<void* const*>(pDst);
        const int planes = channelCount == 3 ? 3 : 4;
        const std::int64_t planeRegionBytes =
            static_cast<std::int64_t>(srcRoi.y) * srcStep + static_cast<std::int64_t>(srcRoi.x) * esize;
        for (int plane = 0; plane < planes; ++plane) {
            if (!srcPlanes[plane] || !dstPlanes[plane])
                continue;
            args.src = static_cast<const char*>(srcPlanes[plane]) + planeRegionBytes;
            args.dst = dstPlanes[plane];
            driver(args);
        }
    } else {
        args.src = static_cast<const char*>(pSrc) + srcRegionBytes;
        args.dst = pDst;
        driver(args);
    }
    return ResizeOk;
}

} // namespace resample
