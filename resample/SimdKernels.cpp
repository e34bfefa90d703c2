#include "resample/SimdKernels.h"

namespace resample::simd {

bool nearestRows8uC3(const RowDriverArgs&) { return false; }
bool horLinear8uC3(const std::uint8_t*, int, int, const std::int32_t*, const std::uint16_t*, std::uint16_t*) { return false; }
bool verLinear8u(std::uint8_t*, int, std::uint16_t, const std::uint16_t*, const std::uint16_t*) { return false; }
bool horCubic8uC3(const std::uint8_t*, int, int, const std::int32_t*, const float*, float*) { return false; }
bool verCubic8u(std::uint8_t*, int, float, const float*, const float*, const float*, const float*) { return false; }
bool horLanczos8uC3(const std::uint8_t*, int, const std::int32_t*, const float*, float*, int, int, int) { return false; }
bool verLanczos8u(std::uint8_t*, int, const float*, const float* const*) { return false; }
bool addRow8u(const std::uint8_t*, int, std::uint32_t*) { return false; }

} // namespace resample::simd
