#include "resample/ResizeCore.h"

#include "resample/AlignedBuffer.h"
#include "resample/SimdKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace resample {

namespace {

constexpr double kBoundaryEpsilon = 1e-7; // a remainder this close to a pixel boundary lies on it
// A weight past the region up to this much is a sliver that the size rule's 1e-7
// let in: it is dropped as it stands. More than that (a region smaller than the
// footprint) is made up by the coverage.
constexpr double kSliver = 1e-5;

// One source column (or row) of a footprint and its weight.
using Tap = simd::FootprintTap;

// The source columns (or rows) under each destination pixel's footprint along one
// axis, in the order their weighted samples are added. A footprint side of s pixels
// starts where the previous one ended; a source pixel split between two footprints
// counts in each with the part it covers. Pixels at `limit` or beyond lie outside
// the region and are dropped, never read. A sliver of weight past the end (the
// size rule's 1e-7 lets one in) is simply dropped; a larger dropped part (a region
// smaller than the footprint) is made up by `coverage` (footprint size over the
// weight that remains), so the pixel still averages what the region holds.
// Nothing is dropped in an ordinary resize, where coverage stays exactly 1.
class FootprintAxis {
public:
    bool build(std::int32_t count, double footprint, std::int32_t limit)
    {
        // Runs longer than the region are cut at its end anyway.
        const double cap = static_cast<double>(limit) + 1.0;
        const std::int64_t whole = static_cast<std::int64_t>(std::min(std::floor(footprint), cap));
        const double fraction = footprint - std::floor(footprint);
        const bool fractional = fraction != 0.0;
        // Every pixel adds at most its whole part plus two split pixels, and no more
        // than the region holds.
        const std::int64_t capacity =
            std::min<std::int64_t>(static_cast<std::int64_t>(count) * (whole + 2),
                                   static_cast<std::int64_t>(limit) + 2 * static_cast<std::int64_t>(count));
        m_taps = AlignedBuffer(capacity, sizeof(Tap));
        m_first = AlignedBuffer(static_cast<std::int64_t>(count) + 1, 4);
        m_coverage = AlignedBuffer(count, 8);
        if (!m_taps || !m_first || !m_coverage)
            return false;
        Tap* taps = m_taps.as<Tap>();
        auto* first = m_first.as<std::int32_t>();
        auto* coverage = m_coverage.as<double>();

        std::int64_t n = 0;
        double kept = 0.0;
        bool dropped = false;
        double droppedWeight = 0.0;
        auto add = [&](std::int64_t index, double weight) {
            if (index >= limit) {
                dropped = true;
                droppedWeight += weight;
                return;
            }
            taps[n++] = Tap{static_cast<std::int32_t>(index), 0.0f, weight};
            kept += weight;
        };
        auto addRun = [&](std::int64_t from, std::int64_t length) {
            const std::int64_t end = std::min<std::int64_t>(from + length, limit);
            for (std::int64_t index = from; index < end; ++index)
                add(index, 1.0);
            if (from + length > end) {
                dropped = true;
                droppedWeight += static_cast<double>(from + length - end);
            }
        };

        std::int64_t position = 0;   // the current source pixel
        double remainder = fraction; // part of the split pixel taken by the previous footprint
        for (std::int32_t j = 0; j < count; ++j) {
            first[j] = static_cast<std::int32_t>(n);
            kept = 0.0;
            dropped = false;
            droppedWeight = 0.0;
            if (!fractional) {
                addRun(position, whole);
                position += whole;
            } else if (j == 0) {
                addRun(position, whole);
                position += whole;
                add(position, fraction); // however small: the pixel is split with footprint 1
            } else {
                const double left = 1.0 - remainder;
                const double x = footprint - left;
                const double taken = std::floor(x + kBoundaryEpsilon);
                const std::int64_t m = static_cast<std::int64_t>(std::min(taken, cap));
                remainder = x - taken;
                // A leftover within 1e-7 of nothing: the previous footprint used the
                // split pixel up, so this one starts on the next pixel.
                if (left > kBoundaryEpsilon)
                    add(position, left);
                position += 1;
                addRun(position, m);
                position += m;
                if (remainder > kBoundaryEpsilon)
                    add(position, remainder);
            }
            const bool nothingLeft = dropped && n == first[j];
            if (nothingLeft) {
                // Nothing of the region left under the footprint: take its last pixel.
                add(limit - 1, 1.0);
            }
            // A sliver past the region's end is dropped as the area scale stands; a
            // larger part is made up, so the pixel averages what the region holds.
            coverage[j] = dropped && (droppedWeight > kSliver || nothingLeft) ? footprint / kept : 1.0;
        }
        first[count] = static_cast<std::int32_t>(n);
        return true;
    }

    // Whether footprint j is exactly the pixels whole * j .. whole * (j + 1) - 1 for
    // every j, each with weight 1 and nothing cut off.
    bool uniform(std::int32_t count, std::int32_t whole) const
    {
        const Tap* taps = m_taps.as<Tap>();
        const auto* first = m_first.as<std::int32_t>();
        const auto* coverage = m_coverage.as<double>();
        for (std::int32_t j = 0; j < count; ++j) {
            if (first[j + 1] - first[j] != whole || coverage[j] != 1.0)
                return false;
            for (std::int32_t k = 0; k < whole; ++k)
                if (taps[first[j] + k].index != static_cast<std::int64_t>(whole) * j + k
                    || taps[first[j] + k].weight != 1.0)
                    return false;
        }
        return true;
    }

    const Tap* taps() const { return m_taps.as<Tap>(); }
    const std::int32_t* first() const { return m_first.as<std::int32_t>(); }
    const double* coverage() const { return m_coverage.as<double>(); }

private:
    AlignedBuffer m_taps;
    AlignedBuffer m_first;
    AlignedBuffer m_coverage;
};

// ---- Row sums: whole rows added into the accumulator ----------------------------

template <typename T, typename Acc>
void sumRows(const std::uint8_t* srcRow, std::int32_t srcStep, std::int32_t width, std::int32_t rows, Acc* acc,
             std::int32_t stride, std::int32_t channels)
{
    for (std::int32_t r = 0; r < rows; ++r) {
        const T* s = reinterpret_cast<const T*>(srcRow + static_cast<std::int64_t>(r) * srcStep);
        if (stride == channels) {
            const std::int32_t n = width * channels;
            if constexpr (std::is_same_v<T, std::uint8_t> && std::is_same_v<Acc, std::uint32_t>) {
                if (simd::addRow8u(s, n, acc))
                    continue;
            }
            for (std::int32_t e = 0; e < n; ++e)
                acc[e] = static_cast<Acc>(acc[e] + s[e]);
        } else {
            for (std::int32_t p = 0; p < width; ++p)
                for (std::int32_t c = 0; c < channels; ++c)
                    acc[p * stride + c] = static_cast<Acc>(acc[p * stride + c] + s[p * stride + c]);
        }
    }
}

// resizeSumRows_<type>_<layout>: source row, source step in bytes, width, rows,
// accumulator, and for the three-channel members the pixel stride.
void resizeSumRows_8u_C1(const std::uint8_t* s, std::int32_t step, std::int32_t w, std::int32_t r, std::uint32_t* a)
{
    sumRows<std::uint8_t>(s, step, w, r, a, 1, 1);
}
void resizeSumRows_8u_C3(const std::uint8_t* s, std::int32_t step, std::int32_t w, std::int32_t r, std::uint32_t* a,
                         std::int32_t ps)
{
    sumRows<std::uint8_t>(s, step, w, r, a, ps, 3);
}
void resizeSumRows_8u_C4(const std::uint8_t* s, std::int32_t step, std::int32_t w, std::int32_t r, std::uint32_t* a)
{
    sumRows<std::uint8_t>(s, step, w, r, a, 4, 4);
}
void resizeSumRows_16u_C1(const std::uint8_t* s, std::int32_t step, std::int32_t w, std::int32_t r, std::uint32_t* a)
{
    sumRows<std::uint16_t>(s, step, w, r, a, 1, 1);
}
void resizeSumRows_16u_C3(const std::uint8_t* s, std::int32_t step, std::int32_t w, std::int32_t r, std::uint32_t* a,
                          std::int32_t ps)
{
    sumRows<std::uint16_t>(s, step, w, r, a, ps, 3);
}
void resizeSumRows_16u_C4(const std::uint8_t* s, std::int32_t step, std::int32_t w, std::int32_t r, std::uint32_t* a)
{
    sumRows<std::uint16_t>(s, step, w, r, a, 4, 4);
}
void resizeSumRows_32f_C1(const std::uint8_t* s, std::int32_t step, std::int32_t w, std::int32_t r, float* a)
{
    sumRows<float>(s, step, w, r, a, 1, 1);
}
void resizeSumRows_32f_C3(const std::uint8_t* s, std::int32_t step, std::int32_t w, std::int32_t r, float* a,
                          std::int32_t ps)
{
    sumRows<float>(s, step, w, r, a, ps, 3);
}
void resizeSumRows_32f_C4(const std::uint8_t* s, std::int32_t step, std::int32_t w, std::int32_t r, float* a)
{
    sumRows<float>(s, step, w, r, a, 4, 4);
}

// Whole rows into the accumulator: integer sums through the row-sum routines; with a
// fractional footprint width (float accumulator) every sample is added as a float.
template <typename T, typename Acc>
void sumRowsByLayout(const std::uint8_t* s, std::int32_t step, std::int32_t w, std::int32_t r, Acc* a,
                     std::int32_t stride, std::int32_t channels)
{
    if constexpr (std::is_same_v<T, std::uint8_t> && std::is_same_v<Acc, std::uint32_t>) {
        if (channels == 1)
            resizeSumRows_8u_C1(s, step, w, r, a);
        else if (channels == 3)
            resizeSumRows_8u_C3(s, step, w, r, a, stride);
        else
            resizeSumRows_8u_C4(s, step, w, r, a);
    } else if constexpr (std::is_same_v<T, std::uint16_t> && std::is_same_v<Acc, std::uint32_t>) {
        if (channels == 1)
            resizeSumRows_16u_C1(s, step, w, r, a);
        else if (channels == 3)
            resizeSumRows_16u_C3(s, step, w, r, a, stride);
        else
            resizeSumRows_16u_C4(s, step, w, r, a);
    } else if constexpr (std::is_same_v<T, float>) {
        if (channels == 1)
            resizeSumRows_32f_C1(s, step, w, r, a);
        else if (channels == 3)
            resizeSumRows_32f_C3(s, step, w, r, a, stride);
        else
            resizeSumRows_32f_C4(s, step, w, r, a);
    } else {
        sumRows<T>(s, step, w, r, a, stride, channels);
    }
}

struct WorkerArgs {
    const std::uint8_t* src;
    std::uint8_t* dst;
    std::int32_t srcStep;
    std::int32_t dstStep;
    std::int32_t accWidth;
    std::int32_t dstWidth;
    std::int32_t dstHeight;
    double footprintWidth;
    double footprintHeight;
    double areaScale;
    std::int32_t pixelStride;
    std::int32_t footprintKind;
    std::int32_t regionHeight;
};

template <typename T>
inline void storeMean(T* d, double value)
{
    if constexpr (std::is_same_v<T, float>) {
        *d = static_cast<float>(value);
    } else {
        // Rounded half up; the low bits are kept (the mean of samples is in range).
        const auto n = static_cast<std::int64_t>(value + 0.5);
        *d = static_cast<T>(n);
    }
}

// 8u whole footprints of at most 257 pixels (a sum of 257 samples fits 16 bits) with
// nothing cut off at the region's end. Every mean then depends on its footprint's sum
// alone, so the means are a table indexed by the sum, filled with the general
// worker's own double operations. Columns are summed as 16-bit integers, each row's
// sums once; halving both ways runs as a vector kernel where the table is
// (sum + 2) >> 2. Returns false, having written nothing, where this does not apply.
template <int CHANNELS>
bool superSampleWhole8u(const WorkerArgs& a, const FootprintAxis& columns, const FootprintAxis& rows,
                        std::int32_t stride, ResizeStatus& status)
{
    const double fwd = a.footprintWidth;
    const double fhd = a.footprintHeight;
    if (fwd * fhd > 257.0)
        return false;
    const auto fw = static_cast<std::int32_t>(fwd);
    const auto fh = static_cast<std::int32_t>(fhd);
    if (static_cast<std::int64_t>(a.dstWidth) * fw > a.accWidth || !columns.uniform(a.dstWidth, fw)
        || !rows.uniform(a.dstHeight, fh))
        return false;

    const std::int32_t maxSum = fw * fh * 255;
    const std::int64_t sumEntries = static_cast<std::int64_t>(a.dstWidth) * fw * stride;
    AlignedBuffer tableBuffer(maxSum + 1, 1);
    AlignedBuffer sumBuffer(sumEntries, 2);
    if (!tableBuffer || !sumBuffer) {
        status = ResizeNoMemory;
        return true;
    }
    auto* table = tableBuffer.as<std::uint8_t>();
    bool halving = fw == 2 && fh == 2 && CHANNELS == 3 && stride == 3;
    for (std::int32_t sum = 0; sum <= maxSum; ++sum) {
        storeMean<std::uint8_t>(table + sum, a.areaScale * static_cast<double>(sum));
        halving = halving && table[sum] == ((sum + 2) >> 2);
    }
    auto* sums = sumBuffer.as<std::uint16_t>();
    const std::int32_t readable = a.accWidth * stride;

    for (std::int32_t i = 0; i < a.dstHeight; ++i) {
        const std::uint8_t* top = a.src + static_cast<std::int64_t>(i) * fh * a.srcStep;
        std::uint8_t* d = a.dst + static_cast<std::int64_t>(i) * a.dstStep;
        const std::int32_t done = halving ? simd::halve8uC3(top, top + a.srcStep, a.dstWidth, readable, d) : 0;
        if (done == a.dstWidth)
            continue;

        // The footprint rows summed for the columns the vector kernel left.
        const std::int64_t from = static_cast<std::int64_t>(done) * fw * stride;
        const auto n = static_cast<std::int32_t>(sumEntries - from);
        for (std::int32_t r = 0; r < fh; ++r) {
            const std::uint8_t* s = top + static_cast<std::int64_t>(r) * a.srcStep + from;
            std::uint16_t* acc = sums + from;
            if (stride == CHANNELS && simd::addRow8u16(s, n, acc, r == 0))
                continue;
            for (std::int32_t e = 0; e < n; e += stride)
                for (int c = 0; c < CHANNELS; ++c)
                    acc[e + c] = static_cast<std::uint16_t>(r == 0 ? s[e + c] : acc[e + c] + s[e + c]);
        }
        for (std::int32_t j = done; j < a.dstWidth; ++j) {
            const std::uint16_t* p = sums + static_cast<std::int64_t>(j) * fw * stride;
            for (int c = 0; c < CHANNELS; ++c) {
                std::uint32_t sum = 0;
                for (std::int32_t k = 0; k < fw; ++k)
                    sum += p[k * stride + c];
                d[j * stride + c] = table[sum];
            }
        }
    }
    status = ResizeOk;
    return true;
}

// One worker for every type and layout: CHANNELS samples averaged per pixel, `stride`
// elements from one pixel to the next in source, accumulator and destination. Sum is
// the integer type of whole-footprint sums: 32 bits, or 64 bits for footprints so
// large that a 32-bit sum of their samples could overflow.
template <typename T, int CHANNELS, typename Sum>
ResizeStatus resizeSuperSampleWorker(const WorkerArgs& a)
{
    const std::int32_t stride = CHANNELS == 3 ? a.pixelStride : CHANNELS;
    const bool integerSums = a.footprintKind == 0 && !std::is_same_v<T, float>;
    const bool fractionalHeight = (a.footprintKind & 1) != 0;

    FootprintAxis columns;
    FootprintAxis rows;
    if (!columns.build(a.dstWidth, a.footprintWidth, a.accWidth)
        || !rows.build(a.dstHeight, a.footprintHeight, a.regionHeight))
        return ResizeNoMemory;

    if constexpr (std::is_same_v<T, std::uint8_t> && std::is_same_v<Sum, std::uint32_t>) {
        ResizeStatus status = ResizeOk;
        if (integerSums && superSampleWhole8u<CHANNELS>(a, columns, rows, stride, status))
            return status;
    }

    const std::int64_t accEntries = static_cast<std::int64_t>(a.accWidth) * stride;
    const std::int64_t entryBytes = integerSums ? static_cast<std::int64_t>(sizeof(Sum)) : 4;
    // Float sums have one spare entry at the end, read (never used) by the vector
    // kernel that takes a pixel's three sums as four.
    AlignedBuffer accumulator(integerSums ? accEntries * entryBytes : accEntries + 1, integerSums ? 1 : 4);
    if (!accumulator)
        return ResizeNoMemory;
    auto* accU = accumulator.as<Sum>();
    auto* accF = accumulator.as<float>();

    const Tap* colTaps = columns.taps();
    const std::int32_t* colFirst = columns.first();
    const double* colCoverage = columns.coverage();
    const Tap* rowTaps = rows.taps();
    const std::int32_t* rowFirst = rows.first();
    const double* rowCoverage = rows.coverage();

    // 8u in packed pixels with fractional footprint rows: the first row of each
    // footprint is stored rather than added to cleared sums (the same values).
    constexpr bool is8u = std::is_same_v<T, std::uint8_t>;
    const bool packed = stride == CHANNELS;
    if (!integerSums)
        accF[accEntries] = 0.0f;

    for (std::int32_t i = 0; i < a.dstHeight; ++i) {
        const bool startOnFirstRow =
            is8u && packed && !integerSums && fractionalHeight && rowFirst[i + 1] > rowFirst[i];
        if (!startOnFirstRow)
            std::memset(accumulator.get(), 0, static_cast<std::size_t>(accEntries * entryBytes));

        // Vertical pass: the footprint's rows, weighted, into every accumulated column.
        for (std::int32_t t = rowFirst[i]; t < rowFirst[i + 1]; ++t) {
            const std::uint8_t* srcRow = a.src + static_cast<std::int64_t>(rowTaps[t].index) * a.srcStep;
            if (integerSums) {
                if constexpr (!std::is_same_v<T, float>)
                    sumRowsByLayout<T>(srcRow, a.srcStep, a.accWidth, 1, accU, stride, CHANNELS);
            } else if (!fractionalHeight) {
                sumRowsByLayout<T>(srcRow, a.srcStep, a.accWidth, 1, accF, stride, CHANNELS);
            } else {
                const double w = rowTaps[t].weight;
                const T* s = reinterpret_cast<const T*>(srcRow);
                const bool start = startOnFirstRow && t == rowFirst[i];
                if constexpr (is8u) {
                    if (packed && simd::addWeightedRow8u(s, static_cast<int>(accEntries), w, accF, start))
                        continue;
                }
                for (std::int32_t p = 0; p < a.accWidth; ++p)
                    for (int c = 0; c < CHANNELS; ++c) {
                        float& e = accF[p * stride + c];
                        e = static_cast<float>(static_cast<double>(s[p * stride + c]) * w
                                               + (start ? 0.0 : static_cast<double>(e)));
                    }
            }
        }

        // Horizontal pass and output: each destination pixel's footprint columns.
        T* d = reinterpret_cast<T*>(a.dst + static_cast<std::int64_t>(i) * a.dstStep);
        const double yCoverage = rowCoverage[i];
        bool vectorDone = false;
        if constexpr (is8u && CHANNELS == 3) {
            vectorDone = !integerSums && packed
                && simd::superSampleColumns8uC3(accF, colTaps, colFirst, colCoverage, yCoverage, a.areaScale,
                                                a.dstWidth, reinterpret_cast<std::uint8_t*>(d));
        }
        for (std::int32_t j = 0; j < a.dstWidth; ++j) {
            const double coverage = colCoverage[j] * yCoverage;
            if (vectorDone && coverage == 1.0)
                continue; // written by the vector kernel
            for (int c = 0; c < CHANNELS; ++c) {
                double value;
                if (integerSums) {
                    Sum sum = 0;
                    for (std::int32_t t = colFirst[j]; t < colFirst[j + 1]; ++t)
                        sum += accU[colTaps[t].index * stride + c];
                    value = a.areaScale * static_cast<double>(sum);
                } else {
                    double sum = 0.0;
                    for (std::int32_t t = colFirst[j]; t < colFirst[j + 1]; ++t)
                        sum += static_cast<double>(accF[colTaps[t].index * stride + c]) * colTaps[t].weight;
                    value = a.areaScale * static_cast<double>(static_cast<float>(sum));
                }
                if (coverage != 1.0)
                    value *= coverage;
                storeMean<T>(d + j * stride + c, value);
            }
        }
    }
    return ResizeOk;
}

} // namespace

ResizeStatus resizeSuperSample(const void* pSrc, ImageSize srcSize, std::int32_t srcStep, ImageRect srcRoi, void* pDst,
                               std::int32_t dstStep, ImageSize dstRoiSize, double xFactor, double yFactor,
                               std::int32_t pixelStride, std::int32_t channelCount, std::int32_t elementType,
                               std::int32_t planar, std::int32_t clip)
{
    if (!pSrc || !pDst)
        return ResizeNullPointer;
    if (srcSize.width <= 0 || srcSize.height <= 0)
        return ResizeBadSize;
    if (srcStep <= 0 || dstStep <= 0)
        return ResizeBadStep;
    if (srcRoi.x < 0 || srcRoi.y < 0 || srcRoi.width <= 0 || srcRoi.height <= 0)
        return ResizeBadSize;
    if (srcRoi.x >= srcSize.width || srcRoi.y >= srcSize.height)
        return ResizeRoiOutside;
    if (dstRoiSize.width <= 0 || dstRoiSize.height <= 0)
        return ResizeBadSize;
    if (!(xFactor > 0.0) || !(yFactor > 0.0))
        return ResizeBadFactor;

    // Footprints must be at least one pixel: factors of at most 1 as scales, at
    // least 1 as footprint sizes. Callers keep to this; anything else is refused.
    if (clip ? (xFactor > 1.0 || yFactor > 1.0) : (xFactor < 1.0 || yFactor < 1.0))
        return ResizeBadInterpolation;
    const int esize = elementType == Element8u ? 1 : elementType == Element16u ? 2 : elementType == Element32f ? 4 : 0;
    if (esize == 0)
        return ResizeBadSize;
    const bool oneChannel = planar != 0 || channelCount == 1;
    if (!oneChannel && channelCount != 4 && pixelStride < 3)
        return ResizeBadSize;

    const std::int32_t W = static_cast<std::int32_t>(
        std::min<std::int64_t>(srcRoi.width, static_cast<std::int64_t>(srcSize.width) - srcRoi.x));
    const std::int32_t H = static_cast<std::int32_t>(
        std::min<std::int64_t>(srcRoi.height, static_cast<std::int64_t>(srcSize.height) - srcRoi.y));

    std::int32_t dstWidth = dstRoiSize.width;
    std::int32_t dstHeight = dstRoiSize.height;
    if (clip) {
        auto cut = [](double scaled, std::int32_t& dst) {
            const double t = std::trunc(scaled + kBoundaryEpsilon);
            if (t < static_cast<double>(dst))
                dst = t < 1.0 ? 1 : static_cast<std::int32_t>(t);
        };
        cut(xFactor * W, dstWidth);
        cut(yFactor * H, dstHeight);
    } else {
        auto cut = [](std::int32_t size, double factor, std::int32_t& dst) {
            if (std::trunc((size - 1) / factor + kBoundaryEpsilon) < static_cast<double>(dst) - 1.0)
                dst = std::max(1, static_cast<std::int32_t>(std::trunc(size / factor + kBoundaryEpsilon)) + 1);
        };
        cut(W, xFactor, dstWidth);
        cut(H, yFactor, dstHeight);
    }

    WorkerArgs args{};
    args.footprintWidth = clip ? 1.0 / xFactor : xFactor;
    args.footprintHeight = clip ? 1.0 / yFactor : yFactor;
    args.areaScale = clip ? xFactor * yFactor : 1.0 / (xFactor * yFactor);
    const double accColumns = std::trunc((dstWidth + 1.0) * args.footprintWidth) + 1.0;
    args.accWidth = accColumns < static_cast<double>(W) ? static_cast<std::int32_t>(accColumns) : W;
    // Accumulator entries are indexed with 32-bit integers.
    const std::int64_t entryStride = oneChannel ? 1 : channelCount == 4 ? 4 : pixelStride;
    if (static_cast<std::int64_t>(args.accWidth) * entryStride > std::numeric_limits<std::int32_t>::max())
        return ResizeBadSize;
    args.footprintKind = (args.footprintWidth - std::trunc(args.footprintWidth) != 0.0 ? 2 : 0)
        + (args.footprintHeight - std::trunc(args.footprintHeight) != 0.0 ? 1 : 0);
    args.srcStep = srcStep;
    args.dstStep = dstStep;
    args.dstWidth = dstWidth;
    args.dstHeight = dstHeight;
    args.pixelStride = pixelStride;
    args.regionHeight = H;

    // Whole-footprint integer sums have 32 bits while every sum of a footprint's
    // samples fits them; larger footprints sum in 64 bits.
    const double footprintArea = std::floor(args.footprintWidth) * std::floor(args.footprintHeight);
    const double sumLimit = elementType == Element8u ? 16843009.0 : 65537.0;
    const bool wideSums = args.footprintKind == 0 && footprintArea > sumLimit;

    auto run = [&](const std::uint8_t* src, std::uint8_t* dst, int channels) -> ResizeStatus {
        args.src = src;
        args.dst = dst;
        auto worker = [&]<typename T, typename Sum>() {
            return channels == 1 ? resizeSuperSampleWorker<T, 1, Sum>(args)
                : channels == 3  ? resizeSuperSampleWorker<T, 3, Sum>(args)
                                 : resizeSuperSampleWorker<T, 4, Sum>(args);
        };
        switch (elementType) {
        case Element8u:
            return wideSums ? worker.template operator()<std::uint8_t, std::uint64_t>()
                            : worker.template operator()<std::uint8_t, std::uint32_t>();
        case Element16u:
            return wideSums ? worker.template operator()<std::uint16_t, std::uint64_t>()
                            : worker.template operator()<std::uint16_t, std::uint32_t>();
        default: return worker.template operator()<float, std::uint32_t>();
        }
    };

    if (planar) {
        const auto* srcPlanes = static_cast<const void* const*>(pSrc);
        auto* dstPlanes = static_cast<void* const*>(pDst);
        const int planes = channelCount == 3 ? 3 : 4;
        const std::int64_t offset =
            static_cast<std::int64_t>(srcRoi.y) * srcStep + static_cast<std::int64_t>(srcRoi.x) * esize;
        for (int plane = 0; plane < planes; ++plane) {
            if (!srcPlanes[plane] || !dstPlanes[plane])
                continue;
            const ResizeStatus status = run(static_cast<const std::uint8_t*>(srcPlanes[plane]) + offset,
                                            static_cast<std::uint8_t*>(dstPlanes[plane]), 1);
            if (status != ResizeOk)
                return status;
        }
        return ResizeOk;
    }
    const std::int64_t offset =
        static_cast<std::int64_t>(srcRoi.y) * srcStep + static_cast<std::int64_t>(srcRoi.x) * pixelStride * esize;
    const int channels = channelCount == 1 ? 1 : channelCount == 4 ? 4 : 3;
    return run(static_cast<const std::uint8_t*>(pSrc) + offset, static_cast<std::uint8_t*>(pDst), channels);
}

} // namespace resample
