/*
 * Routes each resize call through a function table at an atomic index, and links the operation's
 * record into a global list. The two selection functions do no resizing: they store an index,
 * which the entry point loads afresh on every call. Selection and registration share no state, so
 * neither has to come before the other.
 */
#include "resample/ResizeDispatch.h"

#include "resample/CpuInfo.h"
#include "resample/ResizeCore.h"

#include <mutex>

namespace resample {

ResizeStatus resizeGenericVariant(const std::uint8_t* pSrc, ImageSize srcSize, std::int32_t srcStep, ImageRect srcRoi,
                                  std::uint8_t* pDst, std::int32_t dstStep, ImageSize dstRoiSize, double xFactor,
                                  double yFactor, std::int32_t interpolation)
{
    // A factor that is not a number fails both comparisons and reaches the general
    // core, which refuses it.
    if (interpolation == ResizeSuperSample && xFactor <= 1.0 && yFactor <= 1.0)
        return resizeSuperSample(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, 3, 3,
                                 Element8u, 0, 1);
    // Also takes interpolation 8 when a factor exceeds 1: with xFactor 1.5 and otherwise valid
    // arguments, the core does not accept that method and returns ResizeBadInterpolation.
    return resizeGeneral(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, 0.0, 0.0, 3, 3,
                         Element8u, 0, interpolation, 1);
}

const ResizeVariant resizeVariantTable[kResizeVariantCount] = {
    resizeGenericVariant, // reached only through selectResizeVariantForCpu(-1)
    resizeGenericVariant, resizeGenericVariant, resizeGenericVariant, resizeGenericVariant,
};

std::atomic<std::int32_t> resizeVariantIndex{1};
std::atomic<DispatchEntry*> dispatchListHead{nullptr};

namespace {

const std::int32_t kResizeOperationId = 105;
DispatchEntry resizeEntry{&kResizeOperationId, "imageResize_8u_C3R", resizeVariantTable, nullptr};

// Registers the library's record before main runs.
[[maybe_unused]] const bool registered = (registerResizeDispatch(), true);

} // namespace

// Does not touch entry->next: the caller must store the returned head there, or the records
// registered earlier drop off the list.
DispatchEntry* registerDispatchEntry(DispatchEntry* entry) { return dispatchListHead.exchange(entry); }

void registerResizeDispatch()
{
    // Once only: a second registration would link the record to itself.
    static std::once_flag once;
    std::call_once(once, [] { resizeEntry.next = registerDispatchEntry(&resizeEntry); });
}

const DispatchEntry& resizeDispatchEntry() { return resizeEntry; }

ResizeStatus imageResize_8u_C3R(const std::uint8_t* pSrc, ImageSize srcSize, std::int32_t srcStep, ImageRect srcRoi,
                                std::uint8_t* pDst, std::int32_t dstStep, ImageSize dstRoiSize, double xFactor,
                                double yFactor, std::int32_t interpolation)
{
    // Loaded once, so the range check and the lookup see the same value even if a selection runs
    // meanwhile. Relaxed order is enough because the table it indexes is constant.
    const std::int32_t index = resizeVariantIndex.load(std::memory_order_relaxed);
    const ResizeVariant variant =
        index >= 0 && index < kResizeVariantCount ? resizeVariantTable[index] : resizeGenericVariant;
    return variant(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, interpolation);
}

namespace {

std::int32_t variantForType(std::int32_t typeCode)
{
    switch (typeCode) {
    case 5:
    case 16:
    case 17: return 2;
    case 6:
    case 7:
    case 9: return 3;
    case 8:
    case 32: return 4;
    default: return 1;
    }
}

} // namespace

ResizeStatus selectResizeVariant()
{
    // The index is stored before the checks and put back to 1 on refusal; a concurrent call may
    // load either value, and both are valid slots.
    resizeVariantIndex.store(variantForType(detectCpuType()));
    if (!hasCpuid() || !isGenuineIntel()) {
        resizeVariantIndex.store(1);
        return ResizeCpuNotSupported;
    }
    return ResizeOk;
}

ResizeStatus selectResizeVariantForCpu(std::int32_t typeCode)
{
    if (typeCode == -1) {
        resizeVariantIndex.store(0);
        return ResizeOk;
    }
    // variantForType maps unlisted codes to 1, so without this test a code such as 12 would select
    // slot 1 instead of being reported as unknown.
    if ((typeCode >= 0 && typeCode <= 9) || typeCode == 16 || typeCode == 17 || typeCode == 32) {
        resizeVariantIndex.store(variantForType(typeCode));
        return ResizeOk;
    }
    return ResizeUnknownCpuType;
}

} // namespace resample
