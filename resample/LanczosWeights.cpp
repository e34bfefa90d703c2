#include "resample/ResizeCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace resample {

namespace {

// L(x) = 3 sin(pi x) sin(pi x / 3) / (pi x)^2, L(0) = 1, sampled every 1/100 pixel
// up to x = 3. The zeros at x = 1, 2 and 3 are stored exactly.
std::array<float, 301> makeKernelTable()
{
    std::array<float, 301> table{};
    table[0] = 1.0f;
    for (int i = 1; i <= 300; ++i) {
        if (i % 100 == 0)
            continue;
        const double px = std::numbers::pi * (i / 100.0);
        table[static_cast<size_t>(i)] = static_cast<float>(3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px));
    }
    return table;
}

} // namespace

const float* lanczosKernelTable()
{
    static const std::array<float, 301> table = makeKernelTable();
    return table.data();
}

void lanczosWeights(const float* fractions, std::int32_t count, float* weights)
{
    const float* table = lanczosKernelTable();
    for (std::int32_t k = 0; k < count; ++k) {
        // Signed distance of tap 0 (two pixels left of the base) from the position.
        double x = -2.0 - static_cast<double>(fractions[k]);
        for (int j = 0; j < 6; ++j) {
            float w = 0.0f;
            if (x > -3.0 && x < 3.0) {
                const double a = std::fabs(x) * 100.0;
                const int n = std::min(static_cast<int>(a), 299); // |x| < 3 keeps n + 1 in the table
                const double tn = table[n];
                w = static_cast<float>(tn + (static_cast<double>(table[n + 1]) - tn) * (a - n));
            }
            weights[6 * static_cast<std::int64_t>(k) + j] = w;
            x = x + 1.0;
        }
    }
}

} // namespace resample
