#pragma once
// Row drivers: each produces a whole destination region from the offset and weight
// tables that resizeGeneral builds. Interpolating drivers resample each needed
// source row horizontally once while it is in use and combine the intermediate
// rows vertically into every destination row.

#include <cstdint>

namespace resample {

// Everything a driver reads. Steps and offsets count elements, not bytes.
struct RowDriverArgs {
    const void* src = nullptr; // region's first element
    void* dst = nullptr;       // destination's first element
    std::int32_t srcStep = 0;
    std::int32_t dstStep = 0;
    std::int32_t dstWidth = 0;
    std::int32_t dstHeight = 0;
    const std::int32_t* yOffsets = nullptr; // base row, as element offset from the region's first row
    const std::int32_t* xOffsets = nullptr; // base sample, element index from the region's first pixel
    const void* yWeights = nullptr;
    const void* xWeights = nullptr;
    const float* lanczosTapsY = nullptr;
    const float* lanczosTapsX = nullptr;
    void* rowBuffers[6] = {};
    std::int32_t leftAvail = 0;   // image columns left of the region
    std::int32_t topAvail = 0;    // image rows above the region
    std::int32_t rightAvail = 0;  // image columns from the region's first column to the right edge
    std::int32_t bottomAvail = 0; // image rows from the region's first row to the bottom edge
    std::int32_t verticalUpscale = 0;
    std::int32_t pixelStride = 0;
    std::int32_t channelCount = 0;
};

using RowDriver = void (*)(const RowDriverArgs&);

// 27 drivers, nine groups of three (8u, 16u, 32f):
// 0 Lanczos Cn, 3 Lanczos C1, 6 cubic Cn, 9 cubic C1, 12 linear Cn, 15 linear C1,
// 18 nearest C3, 21 nearest C1, 24 nearest C4.
extern const RowDriver RowDriverTable[27];

enum RowDriverGroup : std::int32_t {
    DriverLanczosCn = 0,
    DriverLanczosC1 = 3,
    DriverCubicCn = 6,
    DriverCubicC1 = 9,
    DriverLinearCn = 12,
    DriverLinearC1 = 15,
    DriverNearestC3 = 18,
    DriverNearestC1 = 21,
    DriverNearestC4 = 24,
};

} // namespace resample
