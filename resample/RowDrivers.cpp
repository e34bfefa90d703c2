/*
 * Resizes an image region row by row, with one function template per interpolation mode and a
 * table that lists their instantiations for 8u, 16u and 32f samples. An interpolating driver works
 * out which source rows a destination row needs, gets them from a RowCache as horizontally
 * resampled rows, and blends them with a vertical kernel. The cache calls back into the driver's
 * own horizontal lambda for rows it does not hold. For 8u samples the SIMD version is tried first,
 * and the plain kernel runs when it returns false. Nearest neighbour needs no intermediate rows
 * and copies pixels straight from the source.
 */
#include "resample/RowDrivers.h"

#include "resample/ResizeKernels.h"
#include "resample/SimdKernels.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace resample {

using namespace kernels;

namespace {

// The intermediate rows of one resize: K buffers, each remembering which source row
// (as element offset) it holds. A source row is resampled only when it is not held
// already; buffers whose rows are no longer needed take the new rows, so moving the
// window rotates buffer roles and copies nothing.
template <int K>
class RowCache {
public:
    // The buffers are borrowed, not owned: the K pointers must stay valid while the cache is in
    // use, and each must have room for one intermediate row.
    explicit RowCache(void* const* buffers)
    {
        for (int b = 0; b < K; ++b) {
            // Marks the buffer as empty. Row offsets are built from 32-bit offsets and steps, so
            // none of them can equal this minimum and match by accident.
            m_tags[b] = std::numeric_limits<std::int64_t>::min();
            m_buffers[b] = buffers[b];
        }
    }

    // rows[m] receives the buffer holding source row need[m]; resample(offset, buffer)
    // fills a buffer that does not hold its row yet. At most K distinct rows are needed.
    template <typename Resample>
    void fetch(const std::int64_t* need, void** rows, Resample&& resample)
    {
        // Two passes are needed. The first claims every buffer that already holds a needed row, so
        // the second cannot overwrite one that a later entry still wants. With K = 2, tags {0,
        // 100} and need {100, 200}, the first pass keeps buffer 1 for row 100, and the second puts
        // row 200 into buffer 0, giving rows {buffer 1, buffer 0}.
        bool used[static_cast<size_t>(K)] = {};
        bool found[static_cast<size_t>(K)] = {};
        for (int m = 0; m < K; ++m)
            for (int b = 0; b < K; ++b)
                if (m_tags[b] == need[m]) {
                    used[b] = true;
                    found[m] = true;
                    rows[m] = m_buffers[b];
                    break;
                }
        // The second pass handles rows that no buffer held on entry.
        for (int m = 0; m < K; ++m) {
            if (found[m])
                continue;
            int target = -1;
            // Equal entries share a buffer. If a clamped window asks for {0, 0, 0, s, 2s, 3s} with
            // an empty cache, the first 0 is resampled and the next two find its tag here, so four
            // rows are computed, not six.
            for (int b = 0; b < K; ++b)
                if (m_tags[b] == need[m] && used[b]) { // filled just now for an equal row
                    target = b;
                    break;
                }
            if (target < 0) {
                // A free buffer exists at this point: each used buffer holds a different needed
                // row, and the current row is not among them, so fewer than K are taken.
                for (int b = 0; b < K; ++b)
                    if (!used[b]) {
                        target = b;
                        break;
                    }
                resample(need[m], m_buffers[target]);
                // The tag is what lets later calls, and later equal entries of this call, reuse
                // the buffer, so it must change whenever the contents do.
                m_tags[target] = need[m];
                used[target] = true;
            }
            rows[m] = m_buffers[target];
        }
    }

private:
    // Parallel to m_buffers: entry b is the element offset of the source row whose resampled
    // values are in buffer b.
    std::int64_t m_tags[static_cast<size_t>(K)];
    void* m_buffers[static_cast<size_t>(K)];
};

// Samples resampled per pixel by a multi-channel driver: 3 for three channels, else 4.
inline int multiChannels(const RowDriverArgs& a) { return a.channelCount == 3 ? 3 : 4; }

// ---- Nearest neighbour ---------------------------------------------------------

template <typename T, int N>
void resizeRowsNearest(const RowDriverArgs& a)
{
    const T* src = static_cast<const T*>(a.src);
    T* dst = static_cast<T*>(a.dst);
    // Distance between destination pixels. Three-channel pixels may occupy four elements; the
    // fourth is then stepped over and keeps its old value in the destination.
    const int advance = N == 3 ? a.pixelStride : N;
    // A destination row equal to the one before (same source row) is copied whole
    // when pixels are packed, which leaves no element between them to preserve.
    const bool packed = advance == N && a.dstStep >= a.dstWidth * N;
    // The SIMD version writes the complete region or nothing, so a true result ends the driver and
    // a false one leaves all rows to the loop below.
    if constexpr (std::is_same_v<T, std::uint8_t> && N == 3) {
        if (advance == 3 && simd::nearestRows8uC3(a))
            return;
    }
    for (int i = 0; i < a.dstHeight; ++i) {
        T* d = dst + static_cast<std::int64_t>(i) * a.dstStep;
        // Copying from the row above relies on rows being produced in ascending order. A step
        // shorter than a row, including a negative one, makes packed false and takes the pixel
        // loop.
        if (packed && i > 0 && a.yOffsets[i] == a.yOffsets[i - 1]) {
            std::memcpy(d, d - a.dstStep, sizeof(T) * static_cast<size_t>(a.dstWidth) * N);
            continue;
        }
        const T* s = src + a.yOffsets[i];
        for (int j = 0; j < a.dstWidth; ++j) {
            // Horizontal offsets already count elements, so they are added without multiplying by
            // the channel count.
            const T* p = s + a.xOffsets[j];
            for (int k = 0; k < N; ++k)
                d[k] = p[k];
            d += advance;
        }
    }
}

// ---- Linear --------------------------------------------------------------------

template <typename T, bool OneChannel>
void resizeRowsLinear(const RowDriverArgs& a)
{
    using Traits = LinearTraits<T>;
    using Inter = typename Traits::Inter;
    using Weight = typename Traits::Weight;
    const T* src = static_cast<const T*>(a.src);
    T* dst = static_cast<T*>(a.dst);
    // The tables are untyped in the arguments, so they must have been built for T: integer samples
    // use 16-bit weights, with a pair per column horizontally, while float samples use one float
    // per column and row.
    const auto* xw = static_cast<const Weight*>(a.xWeights);
    const auto* yw = static_cast<const Weight*>(a.yWeights);
    const int ch = OneChannel ? 1 : multiChannels(a);
    // With no unused element between pixels, a row is just dstWidth * ch independent values and
    // the vertical kernel can ignore pixel boundaries. Three channels in four-element pixels need
    // the AC4 kernel, which skips every fourth destination element.
    const bool flat = OneChannel || a.pixelStride == ch;

    // Called by the cache for rows it lacks. The offset is relative to the region's first row, and
    // the buffer receives packed values, ch per column, whatever the source stride is.
    auto horizontal = [&](std::int64_t offset, void* buffer) {
        const T* row = src + offset;
        auto* out = static_cast<Inter*>(buffer);
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            if (!OneChannel && ch == 3
                && simd::horLinear8uC3(row, a.dstWidth, a.pixelStride, a.rightAvail, a.xOffsets, xw, out))
                return;
        }
        // The channel count is turned into a template argument here, so the kernel's inner loop
        // has a fixed length.
        if (OneChannel)
            horLinear<T, 1>(row, a.dstWidth, 1, a.xOffsets, xw, out);
        else if (ch == 3)
            horLinear<T, 3>(row, a.dstWidth, a.pixelStride, a.xOffsets, xw, out);
        else
            horLinear<T, 4>(row, a.dstWidth, 4, a.xOffsets, xw, out);
    };

    RowCache<2> cache(a.rowBuffers);
    for (int i = 0; i < a.dstHeight; ++i) {
        // The two rows are the base row and the one below it. When enlarging, several destination
        // rows share a base row and the cache resamples nothing for the repeats; moving down by
        // one source row costs one horizontal pass.
        const std::int64_t need[2] = {a.yOffsets[i], static_cast<std::int64_t>(a.yOffsets[i]) + a.srcStep};
        void* rows[2];
        cache.fetch(need, rows, horizontal);
        T* d = dst + static_cast<std::int64_t>(i) * a.dstStep;
        const auto* upper = static_cast<const Inter*>(rows[0]);
        const auto* lower = static_cast<const Inter*>(rows[1]);
        if (flat) {
            if constexpr (std::is_same_v<T, std::uint8_t>) {
                // A true result means the SIMD kernel finished the whole row, remainder included.
                if (simd::verLinear8u(d, a.dstWidth * ch, yw[i], upper, lower))
                    continue;
            }
            verLinear<T>(d, a.dstWidth * ch, yw[i], upper, lower);
        } else {
            verLinearAC4<T>(d, a.dstWidth, yw[i], upper, lower);
        }
    }
}

// ---- Cubic ---------------------------------------------------------------------

template <typename T, bool OneChannel>
void resizeRowsCubic(const RowDriverArgs& a)
{
    const T* src = static_cast<const T*>(a.src);
    T* dst = static_cast<T*>(a.dst);
    const auto* xw = static_cast<const float*>(a.xWeights);
    const auto* yw = static_cast<const float*>(a.yWeights);
    const int ch = OneChannel ? 1 : multiChannels(a);
    const bool flat = OneChannel || a.pixelStride == ch;
    // Column tables depend on offsets and weights but not on row contents, so they are built once
    // here and shared by every horizontal pass.
    simd::CubicColumns columns;
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        // The result of build can be ignored because horCubic8uC3 checks the ready flag itself.
        // For four-element pixels nothing is built, and that function declines on the stride
        // before it looks at the tables.
        if (!OneChannel && ch == 3 && a.pixelStride == 3)
            columns.build(a.dstWidth, a.xOffsets, xw, a.leftAvail, a.rightAvail);
    }

    auto horizontal = [&](std::int64_t offset, void* buffer) {
        const T* row = src + offset;
        auto* out = static_cast<float*>(buffer);
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            if (!OneChannel && ch == 3
                && simd::horCubic8uC3(row, a.dstWidth, a.pixelStride, a.xOffsets, xw, out, columns))
                return;
        }
        if (OneChannel)
            horCubic<T, 1>(row, a.dstWidth, 1, a.xOffsets, xw, out);
        else if (ch == 3)
            horCubic<T, 3>(row, a.dstWidth, a.pixelStride, a.xOffsets, xw, out);
        else
            horCubic<T, 4>(row, a.dstWidth, 4, a.xOffsets, xw, out);
    };

    RowCache<4> cache(a.rowBuffers);
    for (int i = 0; i < a.dstHeight; ++i) {
        const std::int64_t base = a.yOffsets[i];
        // The window is one row above the base and two below. The arithmetic is done in 64 bits,
        // and the first offset is negative when the base is the region's first row, so the image
        // must have a row above the region there.
        const std::int64_t need[4] = {base - a.srcStep, base, base + a.srcStep,
                                      base + 2 * static_cast<std::int64_t>(a.srcStep)};
        void* rows[4];
        cache.fetch(need, rows, horizontal);
        T* d = dst + static_cast<std::int64_t>(i) * a.dstStep;
        const auto* r0 = static_cast<const float*>(rows[0]);
        const auto* r1 = static_cast<const float*>(rows[1]);
        const auto* r2 = static_cast<const float*>(rows[2]);
        const auto* r3 = static_cast<const float*>(rows[3]);
        if (flat) {
            if constexpr (std::is_same_v<T, std::uint8_t>) {
                if (simd::verCubic8u(d, a.dstWidth * ch, yw[i], r0, r1, r2, r3))
                    continue;
            }
            verCubic<T>(d, a.dstWidth * ch, yw[i], r0, r1, r2, r3);
        } else {
            verCubicAC4<T>(d, a.dstWidth, yw[i], r0, r1, r2, r3);
        }
    }
}

// ---- Lanczos -------------------------------------------------------------------

template <typename T, bool OneChannel>
void resizeRowsLanczos(const RowDriverArgs& a)
{
    const T* src = static_cast<const T*>(a.src);
    T* dst = static_cast<T*>(a.dst);
    const int ch = OneChannel ? 1 : multiChannels(a);
    const bool flat = OneChannel || a.pixelStride == ch;
    // horLanczos caps this value itself, but the SIMD kernel uses it as given; capping it here
    // makes both replicate from the same column.
    const int left = std::min(a.leftAvail, 2);

    auto horizontal = [&](std::int64_t offset, void* buffer) {
        const T* row = src + offset;
        auto* out = static_cast<float*>(buffer);
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            if (!OneChannel && ch == 3
                && simd::horLanczos8uC3(row, a.pixelStride, a.xOffsets, a.lanczosTapsX, out, a.dstWidth, left,
                                        a.rightAvail))
                return;
        }
        if (OneChannel)
            horLanczos<T, 1>(row, 1, a.xOffsets, a.lanczosTapsX, out, a.dstWidth, left, a.rightAvail);
        else if (ch == 3)
            horLanczos<T, 3>(row, a.pixelStride, a.xOffsets, a.lanczosTapsX, out, a.dstWidth, left, a.rightAvail);
        else
            horLanczos<T, 4>(row, 4, a.xOffsets, a.lanczosTapsX, out, a.dstWidth, left, a.rightAvail);
    };

    // Window rows outside the image are the nearest edge row: the row index is
    // clamped into the image, so such rows share the edge row's buffer.
    RowCache<6> cache(a.rowBuffers);
    for (int i = 0; i < a.dstHeight; ++i) {
        // Turns the element offset back into a row index so that clamping can work on whole rows;
        // this needs a non-zero srcStep.
        const std::int64_t base = a.yOffsets[i] / a.srcStep;
        std::int64_t need[6];
        // With base 0, topAvail 0 and bottomAvail 10 the rows are {0, 0, 0, 1, 2, 3}; with base 8
        // they are {6, 7, 8, 9, 9, 9}.
        for (int m = 0; m < 6; ++m)
            need[m] = std::clamp<std::int64_t>(base + m - 2, -a.topAvail, a.bottomAvail - 1) * a.srcStep;
        void* rows[6];
        cache.fetch(need, rows, horizontal);
        const float* r[6];
        for (int m = 0; m < 6; ++m)
            r[m] = static_cast<const float*>(rows[m]);
        T* d = dst + static_cast<std::int64_t>(i) * a.dstStep;
        // Each destination row has its own six vertical weights, stored one row after another.
        const float* w = a.lanczosTapsY + 6 * static_cast<std::int64_t>(i);
        if (flat) {
            if constexpr (std::is_same_v<T, std::uint8_t>) {
                if (simd::verLanczos8u(d, a.dstWidth * ch, w, r))
                    continue;
            }
            verLanczos<T>(d, a.dstWidth * ch, w, r);
        } else {
            verLanczosAC4<T>(d, a.dstWidth, w, r);
        }
    }
}

} // namespace

// Named members of the driver table.
constexpr RowDriver resizeRowsLanczos_8u_Cn = resizeRowsLanczos<std::uint8_t, false>;
constexpr RowDriver resizeRowsLanczos_16u_Cn = resizeRowsLanczos<std::uint16_t, false>;
constexpr RowDriver resizeRowsLanczos_32f_Cn = resizeRowsLanczos<float, false>;
constexpr RowDriver resizeRowsLanczos_8u_C1 = resizeRowsLanczos<std::uint8_t, true>;
constexpr RowDriver resizeRowsLanczos_16u_C1 = resizeRowsLanczos<std::uint16_t, true>;
constexpr RowDriver resizeRowsLanczos_32f_C1 = resizeRowsLanczos<float, true>;
constexpr RowDriver resizeRowsCubic_8u_Cn = resizeRowsCubic<std::uint8_t, false>;
constexpr RowDriver resizeRowsCubic_16u_Cn = resizeRowsCubic<std::uint16_t, false>;
constexpr RowDriver resizeRowsCubic_32f_Cn = resizeRowsCubic<float, false>;
constexpr RowDriver resizeRowsCubic_8u_C1 = resizeRowsCubic<std::uint8_t, true>;
constexpr RowDriver resizeRowsCubic_16u_C1 = resizeRowsCubic<std::uint16_t, true>;
constexpr RowDriver resizeRowsCubic_32f_C1 = resizeRowsCubic<float, true>;
constexpr RowDriver resizeRowsLinear_8u_Cn = resizeRowsLinear<std::uint8_t, false>;
constexpr RowDriver resizeRowsLinear_16u_Cn = resizeRowsLinear<std::uint16_t, false>;
constexpr RowDriver resizeRowsLinear_32f_Cn = resizeRowsLinear<float, false>;
constexpr RowDriver resizeRowsLinear_8u_C1 = resizeRowsLinear<std::uint8_t, true>;
constexpr RowDriver resizeRowsLinear_16u_C1 = resizeRowsLinear<std::uint16_t, true>;
constexpr RowDriver resizeRowsLinear_32f_C1 = resizeRowsLinear<float, true>;
// The number is the elements copied per pixel. The interpolating drivers take a flag instead, and
// their Cn forms pick three or four channels at run time.
constexpr RowDriver resizeRowsNearest_8u_C3 = resizeRowsNearest<std::uint8_t, 3>;
constexpr RowDriver resizeRowsNearest_16u_C3 = resizeRowsNearest<std::uint16_t, 3>;
constexpr RowDriver resizeRowsNearest_32f_C3 = resizeRowsNearest<float, 3>;
constexpr RowDriver resizeRowsNearest_8u_C1 = resizeRowsNearest<std::uint8_t, 1>;
constexpr RowDriver resizeRowsNearest_16u_C1 = resizeRowsNearest<std::uint16_t, 1>;
constexpr RowDriver resizeRowsNearest_32f_C1 = resizeRowsNearest<float, 1>;
constexpr RowDriver resizeRowsNearest_8u_C4 = resizeRowsNearest<std::uint8_t, 4>;
constexpr RowDriver resizeRowsNearest_16u_C4 = resizeRowsNearest<std::uint16_t, 4>;
constexpr RowDriver resizeRowsNearest_32f_C4 = resizeRowsNearest<float, 4>;

// The order is part of the interface: an entry is found at its group's start plus 0, 1 or 2 for
// 8u, 16u or 32f. For example, DriverLinearC1 (15) plus 1 gives entry 16, the 16u one-channel
// linear driver. Reordering entries requires the same change to the group constants.
const RowDriver RowDriverTable[27] = {
    resizeRowsLanczos_8u_Cn,  resizeRowsLanczos_16u_Cn, resizeRowsLanczos_32f_Cn, resizeRowsLanczos_8u_C1,
    resizeRowsLanczos_16u_C1, resizeRowsLanczos_32f_C1, resizeRowsCubic_8u_Cn,    resizeRowsCubic_16u_Cn,
    resizeRowsCubic_32f_Cn,   resizeRowsCubic_8u_C1,    resizeRowsCubic_16u_C1,   resizeRowsCubic_32f_C1,
    resizeRowsLinear_8u_Cn,   resizeRowsLinear_16u_Cn,  resizeRowsLinear_32f_Cn,  resizeRowsLinear_8u_C1,
    resizeRowsLinear_16u_C1,  resizeRowsLinear_32f_C1,  resizeRowsNearest_8u_C3,  resizeRowsNearest_16u_C3,
    resizeRowsNearest_32f_C3, resizeRowsNearest_8u_C1,  resizeRowsNearest_16u_C1, resizeRowsNearest_32f_C1,
    resizeRowsNearest_8u_C4,  resizeRowsNearest_16u_C4, resizeRowsNearest_32f_C4,
};

} // namespace resample
