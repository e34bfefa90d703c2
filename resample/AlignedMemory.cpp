#include "resample/ResizeCore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace resample {

namespace {
thread_local std::int32_t allocationsBeforeFailure = 0;
} // namespace

void failAlignedAllocAfter(std::int32_t n) { allocationsBeforeFailure = n > 0 ? n : 0; }

// The block holds the caller's bytes, up to 31 bytes of alignment slack and the raw
// block's address, stored whole just before the aligned address so that
// alignedFree32 can find it.
void* alignedAlloc32(std::int64_t count, std::int32_t elementSize)
{
    if (count <= 0 || elementSize <= 0)
        return nullptr;
    if (allocationsBeforeFailure > 0 && --allocationsBeforeFailure == 0)
        return nullptr;
    constexpr std::uint64_t kExtra = 32 + sizeof(void*);
    const std::uint64_t limit =
        (static_cast<std::uint64_t>(PTRDIFF_MAX) - kExtra) / static_cast<std::uint64_t>(elementSize);
    if (static_cast<std::uint64_t>(count) > limit)
        return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(elementSize) + kExtra;
    void* raw = std::malloc(bytes);
    if (!raw)
        return nullptr;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    const std::uintptr_t aligned = (base + 31) & ~static_cast<std::uintptr_t>(31);
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(void*));
    return reinterpret_cast<void*>(aligned);
}

void alignedFree32(void* p)
{
    if (!p)
        return;
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<char*>(p) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

} // namespace resample
