/*
 * Computes resized 8-bit, three-channel images one output sample at a time, straight from the
 * source pixels. The entry point checks its arguments, falls back to a simpler method for very
 * small images, fixes the output size, and lists one source position per output column and row.
 * Each position then becomes a base index plus weights, and the horizontal result of each row is
 * combined vertically. Shrinking by area takes a separate path, where each output pixel averages
 * the source pixels its footprint covers. Nothing is written to the destination until every check
 * has passed, and the only state kept between calls is a constant kernel table.
 */
#include "ResizeReference.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace resample;

namespace reference {

namespace {

// Added before truncation, so that a value such as 2.99999999, meant to be 3 but short through
// rounding, still counts as 3.
constexpr double kEps = 1e-7;

// Rows and columns count from the region's origin but are not limited to the region: negative
// values reach pixels above or left of it. No bounds are checked here, so callers must keep each
// index inside the image.
struct Region {
    const std::uint8_t* src;
    int step;
    int x0, y0; // region origin in the image
    int imageW, imageH;
    // Sample of channel k at (row, column) counted from the region's origin.
    int at(long row, long col, int k) const { return src[(y0 + row) * step + (x0 + col) * 3 + k]; }
};

// Builds the list by repeated addition, not as first + j * step, so rounding error grows along it.
// The results depend on this in their last bits, and base() absorbs the error while it stays below
// kEps.
std::vector<double> positions(int count, double first, double step)
{
    std::vector<double> p(static_cast<size_t>(count));
    double v = first;
    for (size_t j = 0; j < p.size(); ++j) {
        p[j] = v;
        v += step;
    }
    return p;
}

// Truncation equals floor here because positions are not negative. When kEps lifts the index, p
// minus the index comes out slightly below zero.
long base(double p) { return static_cast<long>(p + kEps); }

// ---- Linear -------------------------------------------------------------------

struct LinearTap {
    long index;
    int w; // Q14 weight of the far sample
};

// Picks the two neighbours of p and the weight of the second: p = 2.25 gives index 2 and weight
// 0.25 * 16384 = 4096. `last` is the image's last sample, counted from the region's origin.
LinearTap linearTap(double p, long last)
{
    long i = base(p);
    // There is no sample after the last one, so the pair moves back by one and the far sample
    // takes the full weight. With last = 0 the index is -1, still a real pixel because images
    // under two pixels never get here.
    if (i == last)
        return {i - 1, 16384};
    return {i, static_cast<int>((p - static_cast<double>(i)) * 16384.0 + kEps)};
}

// ---- Cubic --------------------------------------------------------------------

struct CubicTap {
    long index;
    float t;
};

// Picks four consecutive samples, index - 1 to index + 2, and the place t of p relative to the
// second. Near an edge the group shifts inward and t leaves the range 0 to 1. With origin 0, size
// 10 and p = 8.25, index 8 becomes 7 and t = 1.25, so samples 6 to 9 are read. This needs at least
// four pixels on the axis.
CubicTap cubicTap(double p, int origin, int size)
{
    long i = base(p);
    const long a = origin + i;
    // At t = 2 the cubic returns its fourth sample, which here is the last pixel itself.
    if (a == size - 1)
        return {i - 2, 2.0f};
    if (a == 0)
        i += 1;
    else if (a == size - 2)
        i -= 1;
    return {i, static_cast<float>(p - static_cast<double>(i))};
}

// Evaluates the cubic through f0 to f3 at t = -1, 0, 1 and 2, using forward differences. At t = -1
// every coefficient is zero and f0 remains; at t = 0 only c1 is 1, giving f0 + d1 = f1.
double cubic(float t, double f0, double f1, double f2, double f3)
{
    const double td = t;
    const double c1 = td + 1.0;
    const double c2 = td * (td + 1.0) * 0.5;
    const double c3 = c2 * (td - 1.0) / 3.0;
    const double d1 = f1 - f0;
    const double d2 = (f2 - f1) - d1;
    const double d3 = (f1 - 2.0 * f2 + f3) - d2;
    return ((f0 + c3 * d3) + c2 * d2) + c1 * d1;
}

// Fractions are cut, not rounded: 99.6 becomes 99, but 99.99999999 becomes 100. The limits matter
// because cubic and Lanczos weights can overshoot the byte range.
std::uint8_t toByte(double v)
{
    const double b = v + kEps;
    if (b <= -1.0)
        return 0;
    if (b >= 255.0)
        return 255;
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(b), 0, 255));
}

// ---- Lanczos ------------------------------------------------------------------

const std::vector<float>& table()
{
    // Holds the kernel from 0 to 3 in steps of 0.01, built once on first use. The 301st entry lets
    // interpolation read the entry after number 299.
    static const std::vector<float> t = [] {
        std::vector<float> v(301);
        for (size_t i = 0; i <= 300; ++i)
            v[i] = static_cast<float>(lanczosKernel(static_cast<double>(i) / 100.0));
        return v;
    }();
    return t;
}

// Returns the weights of the samples at offsets -2 to +3 from the base, for a position f beyond
// it. With f = 0.25 the distances run from -2.25 to 2.75. The weights are not normalised to sum to
// 1.
std::vector<float> lanczosTaps(float f)
{
    std::vector<float> w(6);
    double x = -2.0 - static_cast<double>(f);
    for (int j = 0; j < 6; ++j) {
        // The strict bounds keep n at 299 or less, so n + 1 stays in the table. At f = 0 the sixth
        // distance is exactly 3 and its weight stays 0.
        if (x > -3.0 && x < 3.0) {
            const double a = std::fabs(x) * 100.0;
            const auto n = static_cast<size_t>(a);
            w[static_cast<size_t>(j)] = static_cast<float>(
                table()[n] + (static_cast<double>(table()[n + 1]) - table()[n]) * (a - static_cast<double>(n)));
        }
        x += 1.0;
    }
    return w;
}

// ---- Super-sampling -----------------------------------------------------------

struct AreaTap {
    long index;
    double weight;
};

// Source pixels under footprint j along one axis, in the order they are added; pixels
// at `limit` or beyond are dropped and the rest scaled up to the footprint (coverage).
std::vector<std::vector<AreaTap>> footprints(int count, double footprint, int limit, std::vector<double>& coverage)
{
    std::vector<std::vector<AreaTap>> out(static_cast<size_t>(count));
    coverage.assign(out.size(), 1.0);
    const long whole = static_cast<long>(std::floor(footprint));
    const double fraction = footprint - static_cast<double>(whole);
    long position = 0;
    // The share of the pixel at `position` already used by the previous footprint. With footprint
    // 2.5, the first takes pixels 0 and 1 and half of 2; the second takes the other half of 2 and
    // all of 3 and 4, leaving 0.
    double remainder = fraction;
    for (size_t j = 0; j < out.size(); ++j) {
        std::vector<AreaTap> all;
        if (fraction == 0.0) {
            for (long n = 0; n < whole; ++n)
                all.push_back({position++, 1.0});
        } else if (j == 0) {
            for (long n = 0; n < whole; ++n)
                all.push_back({position++, 1.0});
            all.push_back({position, fraction});
        } else {
            const double left = 1.0 - remainder;
            const double x = footprint - left;
            // Without kEps, an x of 1.99999999 would give one whole pixel and a nearly whole
            // remainder instead of two whole pixels.
            const long m = static_cast<long>(std::floor(x + kEps));
            remainder = x - static_cast<double>(m);
            if (left > kEps)
                all.push_back({position, left});
            position += 1;
            for (long n = 0; n < m; ++n)
                all.push_back({position++, 1.0});
            if (remainder > kEps)
                all.push_back({position, remainder});
        }
        double kept = 0.0;
        bool dropped = false;
        for (const AreaTap& t : all) {
            if (t.index < limit) {
                out[j].push_back(t);
                kept += t.weight;
            } else {
                dropped = true;
            }
        }
        // A sliver past the region (up to 1e-5, let in by the size rule) is dropped as
        // it stands; a larger dropped part is made up by the coverage.
        const bool nothingLeft = dropped && out[j].empty();
        // With every pixel beyond the limit, the last allowed pixel stands in for the whole
        // footprint, which also avoids dividing by zero below.
        if (nothingLeft) {
            out[j].push_back({limit - 1, 1.0});
            kept = 1.0;
        }
        double droppedWeight = 0.0;
        for (const AreaTap& t : all)
            if (t.index >= limit)
                droppedWeight += t.weight;
        // For example, footprint 4 over a region 3 wide keeps 3 pixels, and the factor 4/3 turns
        // the sum back into their plain mean.
        if (dropped && (droppedWeight > 1e-5 || nothingLeft))
            coverage[j] = footprint / kept;
    }
    return out;
}

// Averages the source area under each output pixel. Row and column weights from footprints()
// multiply, and areaScale, one over the footprint's area, turns the sum into a mean. Both factors
// must be at most 1, which resize() ensures.
ResizeStatus superSample(const std::uint8_t* src, ImageSize srcSize, int srcStep, ImageRect roi, std::uint8_t* dst,
                         int dstStep, ImageSize dstRoiSize, double xFactor, double yFactor)
{
    if (!src || !dst)
        return ResizeNullPointer;
    if (srcSize.width <= 0 || srcSize.height <= 0)
        return ResizeBadSize;
    if (srcStep <= 0 || dstStep <= 0)
        return ResizeBadStep;
    if (roi.x < 0 || roi.y < 0 || roi.width <= 0 || roi.height <= 0)
        return ResizeBadSize;
    if (roi.x >= srcSize.width || roi.y >= srcSize.height)
        return ResizeRoiOutside;
    if (dstRoiSize.width <= 0 || dstRoiSize.height <= 0)
        return ResizeBadSize;
    // Written as a negated comparison so that NaN is rejected too.
    if (!(xFactor > 0.0) || !(yFactor > 0.0))
        return ResizeBadFactor;

    const int W = std::min(roi.width, srcSize.width - roi.x);
    const int H = std::min(roi.height, srcSize.height - roi.y);
    // Cuts the scaled size to whole pixels, at least 1 and at most dstSize: 2.5 gives 2. Comparing
    // as double keeps huge values away from the int cast.
    auto cut = [](double scaled, int dstSize) {
        const double t = std::trunc(scaled + kEps);
        return t < dstSize ? std::max(1, static_cast<int>(t)) : dstSize;
    };
    const int dw = cut(xFactor * W, dstRoiSize.width);
    const int dh = cut(yFactor * H, dstRoiSize.height);
    const double fw = 1.0 / xFactor;
    const double fh = 1.0 / yFactor;
    const double areaScale = xFactor * yFactor;
    // Reaches one footprint past the last output column, so columns are dropped only when the
    // region itself ends.
    const int accWidth = static_cast<int>(std::min<double>(std::trunc((dw + 1) * fw) + 1, W));
    // With whole footprints on both axes every weight is 1, so the samples can be summed as
    // integers.
    const bool whole = fw == std::trunc(fw) && fh == std::trunc(fh);

    std::vector<double> cx, cy;
    const auto cols = footprints(dw, fw, accWidth, cx);
    const auto rows = footprints(dh, fh, H, cy);
    const Region r{src, srcStep, roi.x, roi.y, srcSize.width, srcSize.height};

    for (int i = 0; i < dh; ++i)
        for (int j = 0; j < dw; ++j)
            for (int k = 0; k < 3; ++k) {
                const auto ui = static_cast<size_t>(i), uj = static_cast<size_t>(j);
                double value;
                if (whole) {
                    std::uint64_t sum = 0; // exact for any footprint
                    for (const AreaTap& ry : rows[ui])
                        for (const AreaTap& rx : cols[uj])
                            sum += static_cast<std::uint64_t>(r.at(ry.index, rx.index, k));
                    value = areaScale * static_cast<double>(sum);
                } else {
                    // Column sums over the footprint's rows, in float; then the columns.
                    double sum = 0.0;
                    for (const AreaTap& rx : cols[uj]) {
                        float column = 0.0f;
                        for (const AreaTap& ry : rows[ui])
                            column = static_cast<float>(r.at(ry.index, rx.index, k) * ry.weight + column);
                        // The float rounding of each column sum, and of the total below, is part
                        // of the result; changing the order or precision can change the output
                        // byte.
                        sum += column * rx.weight;
                    }
                    value = areaScale * static_cast<float>(sum);
                }
                if (cx[uj] * cy[ui] != 1.0)
                    value *= cx[uj] * cy[ui];
                // Rounds halves up, so 127.5 becomes 128. A mean of bytes needs no clamp.
                dst[i * dstStep + j * 3 + k] = static_cast<std::uint8_t>(static_cast<long>(value + 0.5));
            }
    return ResizeOk;
}

} // namespace

// Three-lobed Lanczos kernel. Zero is handled apart because the formula would divide by zero, and
// other integers because the computed sine of a multiple of pi is not exactly 0. It does not cut
// off beyond 3, so callers must stay within that range.
double lanczosKernel(double x)
{
    if (x == 0.0)
        return 1.0;
    if (x == std::round(x))
        return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

ResizeStatus resize(const std::uint8_t* src, ImageSize srcSize, int srcStep, ImageRect roi, std::uint8_t* dst,
                    int dstStep, ImageSize dstRoiSize, double xFactor, double yFactor, int interpolation)
{
    // Method 8 with either factor above 1 does not enter here and ends as ResizeBadInterpolation
    // if the other arguments pass.
    if (interpolation == 8 && xFactor <= 1.0 && yFactor <= 1.0)
        return superSample(src, srcSize, srcStep, roi, dst, dstStep, dstRoiSize, xFactor, yFactor);

    if (!src || !dst)
        return ResizeNullPointer;
    if (srcSize.width <= 0 || srcSize.height <= 0)
        return ResizeBadSize;
    if (srcStep <= 0 || dstStep <= 0)
        return ResizeBadStep;
    if (roi.x < 0 || roi.y < 0)
        return ResizeBadSize;
    if (roi.width <= 0 || roi.height <= 0)
        return ResizeBadSize;
    if (roi.x >= srcSize.width || roi.y >= srcSize.height)
        return ResizeRoiOutside;
    if (dstRoiSize.width <= 0 || dstRoiSize.height <= 0)
        return ResizeBadSize;
    if (!(xFactor > 0.0) || !(yFactor > 0.0))
        return ResizeBadFactor;
    if (interpolation != 1 && interpolation != 2 && interpolation != 4 && interpolation != 16)
        return ResizeBadInterpolation;

    // The whole image is measured, not the region, because neighbours may come from outside the
    // region. The order matters, as each fallback feeds the next: method 16 on an image 3 pixels
    // high becomes 4, then 2.
    const int smallest = std::min(srcSize.width, srcSize.height);
    if (interpolation == 16 && smallest < 6)
        interpolation = 4;
    if (interpolation == 4 && smallest < 4)
        interpolation = 2;
    if (smallest < 2)
        interpolation = 1;

    const int W = std::min(roi.width, srcSize.width - roi.x);
    const int H = std::min(roi.height, srcSize.height - roi.y);
    const double sx = xFactor * W;
    const double sy = yFactor * H;
    auto cut = [](double scaled, int dstSize) {
        const double t = std::trunc(scaled + kEps);
        return t < dstSize ? std::max(1, static_cast<int>(t)) : dstSize;
    };
    const int dw = cut(sx, dstRoiSize.width);
    const int dh = cut(sy, dstRoiSize.height);
    const Region r{src, srcStep, roi.x, roi.y, srcSize.width, srcSize.height};
    // May lie beyond the region's own last column, W - 1, so interpolation near the region's edge
    // uses real pixels outside it.
    const long lastCol = srcSize.width - roi.x - 1;
    const long lastRow = srcSize.height - roi.y - 1;

    if (interpolation == 1) {
        // Maps output pixel centres to the source: factor 2 gives 0.25, 0.75, 1.25 and so columns
        // 0, 0, 1. Unlike the other methods, this one stays inside the region.
        const auto px = positions(dw, 0.5 / xFactor, 1.0 / xFactor);
        const auto py = positions(dh, 0.5 / yFactor, 1.0 / yFactor);
        for (int i = 0; i < dh; ++i)
            for (int j = 0; j < dw; ++j)
                for (int k = 0; k < 3; ++k)
                    dst[i * dstStep + j * 3 + k] =
                        static_cast<std::uint8_t>(r.at(std::min<long>(base(py[static_cast<size_t>(i)]), H - 1),
                                                       std::min<long>(base(px[static_cast<size_t>(j)]), W - 1), k));
        return ResizeOk;
    }

    // Spreads the positions so that first and last pixels coincide: W = 4 and factor 2 give a step
    // of 3/7, and output 7 lands on 3. A scaled size of 1 or less would make the divisor zero or
    // negative, so the step is then 0.
    const auto px = positions(dw, 0.0, sx > 1.0 ? (W - 1) / (sx - 1.0) : 0.0);
    const auto py = positions(dh, 0.0, sy > 1.0 ? (H - 1) / (sy - 1.0) : 0.0);

    for (int i = 0; i < dh; ++i)
        for (int j = 0; j < dw; ++j)
            for (int k = 0; k < 3; ++k) {
                const auto ui = static_cast<size_t>(i), uj = static_cast<size_t>(j);
                std::uint8_t out;
                if (interpolation == 2) {
                    const LinearTap ty = linearTap(py[ui], lastRow);
                    const LinearTap tx = linearTap(px[uj], lastCol);
                    // The sum carries 14 fraction bits and the shift leaves 6, rounded. The
                    // vertical weights add 14, so the final shift is 20 with 0x80000 as the
                    // rounding half. A flat 200 becomes 12800 here and 200 again at the end.
                    auto horizontal = [&](long row) {
                        return (r.at(row, tx.index, k) * (16384 - tx.w) + r.at(row, tx.index + 1, k) * tx.w + 128) >> 8;
                    };
                    const int upper = horizontal(ty.index);
                    const int lower = horizontal(ty.index + 1);
                    out = static_cast<std::uint8_t>((lower * ty.w + upper * (16384 - ty.w) + 0x80000) >> 20);
                } else if (interpolation == 4) {
                    const CubicTap ty = cubicTap(py[ui], roi.y, srcSize.height);
                    const CubicTap tx = cubicTap(px[uj], roi.x, srcSize.width);
                    float h[4];
                    for (int m = 0; m < 4; ++m) {
                        const long row = ty.index + m - 1;
                        // Each row's result is narrowed to float before the vertical pass, which
                        // affects the last bits of the output.
                        h[m] = static_cast<float>(cubic(tx.t, r.at(row, tx.index - 1, k), r.at(row, tx.index, k),
                                                        r.at(row, tx.index + 1, k), r.at(row, tx.index + 2, k)));
                    }
                    out = toByte(cubic(ty.t, h[0], h[1], h[2], h[3]));
                } else {
                    const long by = base(py[ui]);
                    const long bx = base(px[uj]);
                    const auto wy = lanczosTaps(static_cast<float>(py[ui] - static_cast<double>(by)));
                    const auto wx = lanczosTaps(static_cast<float>(px[uj] - static_cast<double>(bx)));
                    double v = 0.0;
                    for (int m = 0; m < 6; ++m) {
                        // Rows outside the image repeat its edge row. With roi.y = 0 and by = 0,
                        // the six rows are 0, 0, 0, 1, 2 and 3.
                        const long row = std::clamp<long>(by + m - 2, -roi.y, lastRow);
                        double h = 0.0;
                        for (int n = 0; n < 6; ++n) {
                            const long col = std::clamp<long>(bx + n - 2, -roi.x, lastCol);
                            h = (n == 0) ? r.at(row, col, k) * static_cast<double>(wx[static_cast<size_t>(n)])
                                         : h + r.at(row, col, k) * static_cast<double>(wx[static_cast<size_t>(n)]);
                        }
                        // The row sum is gathered in double but rounded to float before its
                        // vertical weight is applied.
                        const double hv = static_cast<float>(h);
                        v = (m == 0) ? hv * wy[static_cast<size_t>(m)] : v + hv * wy[static_cast<size_t>(m)];
                    }
                    out = toByte(v);
                }
                dst[i * dstStep + j * 3 + k] = out;
            }
    return ResizeOk;
}

} // namespace reference
