#pragma once
// The dispatcher behind imageResize_8u_C3R: a table of variants of the operation
// indexed by processor class, and the library's registration record.

#include "resample/Resize.h"

#include <atomic>
#include <cstdint>

namespace resample {

using ResizeVariant = ResizeStatus (*)(const std::uint8_t* pSrc, ImageSize srcSize, std::int32_t srcStep,
                                       ImageRect srcRoi, std::uint8_t* pDst, std::int32_t dstStep, ImageSize dstRoiSize,
                                       double xFactor, double yFactor, std::int32_t interpolation);

// Slots: 0 the fall-back slot, 1 the generic variant, 2 SSE, 3 SSE2, 4 SSE3 processors.
// Every slot holds a working variant; the processor-specific slots behave exactly
// like the generic one (its kernels pick vector code by themselves at run time).
inline constexpr int kResizeVariantCount = 5;
extern const ResizeVariant resizeVariantTable[kResizeVariantCount];

// Index of the variant every call runs; 1 unless a selection below changes it.
extern std::atomic<std::int32_t> resizeVariantIndex;

// The generic variant: super-sampling for reductions with interpolation 8, the
// general core for everything else.
ResizeStatus resizeGenericVariant(const std::uint8_t* pSrc, ImageSize srcSize, std::int32_t srcStep, ImageRect srcRoi,
                                  std::uint8_t* pDst, std::int32_t dstStep, ImageSize dstRoiSize, double xFactor,
                                  double yFactor, std::int32_t interpolation);

// One dispatched operation of the library: its number, name, variants and the next
// record of the list.
struct DispatchEntry {
    const std::int32_t* id;
    const char* name;
    const ResizeVariant* variants;
    DispatchEntry* next;
};

// Head of the list of registered records; null until the library registers itself.
extern std::atomic<DispatchEntry*> dispatchListHead;

// Makes entry the new head and returns the old one.
DispatchEntry* registerDispatchEntry(DispatchEntry* entry);
// Registers the record of imageResize_8u_C3R; done at start-up, later calls do nothing.
void registerResizeDispatch();
// The registered record of imageResize_8u_C3R.
const DispatchEntry& resizeDispatchEntry();

// Sets the variant index from the processor's type code (detectCpuType). Returns
// ResizeCpuNotSupported, with the index back on the generic variant, when the
// processor cannot identify itself or is not a "GenuineIntel" one.
ResizeStatus selectResizeVariant();
// Sets the variant index for a type code; ResizeUnknownCpuType leaves it alone.
ResizeStatus selectResizeVariantForCpu(std::int32_t typeCode);

} // namespace resample
