// Processor classification and the floating-point control helpers.

#include "resample/CpuInfo.h"
#include "resample/ResizeDispatch.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace resample;

namespace {

TEST(CpuType, ClassificationTable)
{
    struct Row {
        // Each row lists its values in this order, with the expected code last. Thus {15, 1, 1, 1,
        // 1, 0, 1, 7} is family 15 with hyper-threading but no SSE3, and expects 7.
        std::uint32_t family, mmx, sse, sse2, ht, sse3, x64;
        std::int32_t code;
    };
    // Families 4 and 14 expect 0 even with SSE2 set, and family 15 without SSE2 expects 17
    // although SSE3 is set.
    const Row rows[] = {
        {4, 1, 1, 1, 0, 0, 0, 0},   {5, 0, 0, 0, 0, 0, 0, 1},  {5, 1, 0, 0, 0, 0, 0, 2},  {6, 0, 0, 0, 0, 0, 0, 3},
        {6, 1, 0, 0, 0, 0, 0, 4},   {6, 1, 1, 0, 0, 0, 0, 5},  {6, 1, 1, 1, 0, 1, 1, 9},  {7, 0, 0, 0, 0, 0, 0, 16},
        {15, 1, 1, 0, 0, 1, 1, 17}, {15, 1, 1, 1, 0, 0, 1, 6}, {15, 1, 1, 1, 1, 0, 1, 7}, {15, 1, 1, 1, 1, 1, 0, 8},
        {15, 1, 1, 1, 0, 1, 1, 32}, {14, 1, 1, 1, 1, 1, 1, 0},
    };
    for (const Row& r : rows) {
        CpuFeatures f;
        f.family = r.family;
        f.mmx = r.mmx;
        f.sse = r.sse;
        f.sse2 = r.sse2;
        f.hyperThreading = r.ht;
        f.sse3 = r.sse3;
        f.longMode = r.x64;
        EXPECT_EQ(cpuTypeFromFeatures(f), r.code) << "family " << r.family;
    }
    // On this machine: a code of the table, 0 whenever the vendor is not Intel.
    const std::int32_t code = detectCpuType();
    if (!isGenuineIntel()) {
        EXPECT_EQ(code, 0);
    }
    CpuFeatures mine;
    readCpuFeatures(&mine);
    // The numbers themselves are compared, so cpuHasSse2 must return the flag just as
    // readCpuFeatures stores it, not merely something nonzero.
    EXPECT_EQ(cpuHasSse2(), static_cast<std::int32_t>(mine.sse2));
    EXPECT_LE(mine.family, 15u);
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FloatingPointControl, MaskedSetsReturnTheOldValueAndRestore)
{
    // MXCSR belongs to the running thread, so its value is kept for the comparisons and put back
    // at the end. EXPECT checks carry on after a failure, so the restore is still reached.
    const std::uint32_t original = getMxcsr();
    // Round toward zero through the rounding update, then back.
    EXPECT_EQ(updateMxcsrRounding(0x6000), original);
    EXPECT_EQ(getMxcsr() & 0x6000, 0x6000u);
    EXPECT_EQ(getMxcsr() & ~0x6000u, original & ~0x6000u);
    EXPECT_EQ(updateMxcsrRounding(original & 0x6000) & 0x6000, 0x6000u);
    EXPECT_EQ(getMxcsr(), original);
    // A masked set touches only the mask's bits.
    EXPECT_EQ(setMxcsrBits(0x8040, 0x8040), original);
    EXPECT_EQ(getMxcsr(), (original & ~0x8040u) | 0x8040u);
    loadMxcsr(original);
    EXPECT_EQ(resetMxcsr(), original);
    EXPECT_EQ(getMxcsr(), 0x1F80u);
    loadMxcsr(original);

    const std::uint32_t cw = getX87ControlWord();
    EXPECT_EQ(setX87ControlBits(0x0C00, 0x0C00), cw); // rounding: toward zero
    EXPECT_EQ(getX87ControlWord(), (cw & ~0x0C00u) | 0x0C00u);
    // The value comes first and the mask second. The returned word still has both rounding bits
    // set, while the register is back at cw.
    EXPECT_EQ(updateX87ControlBits(cw & 0x0C00, 0x0C00), (cw & ~0x0C00u) | 0x0C00u);
    EXPECT_EQ(getX87ControlWord(), cw);
    loadX87ControlWord(cw);
    getAndClearX87Status();
    // The mask keeps the six exception flags and leaves out the rest of the status word, such as
    // the stack top.
    EXPECT_EQ(getX87StatusWord() & 0x3F, 0u);
}
#endif

TEST(CpuType, SelectionFollowsTheProcessor)
{
    // selectResizeVariant changes this shared index, so the old value is stored back for whatever
    // runs later in the process.
    const std::int32_t saved = resizeVariantIndex.load();
    const ResizeStatus status = selectResizeVariant();
    if (!hasCpuid() || !isGenuineIntel()) {
        EXPECT_EQ(status, ResizeCpuNotSupported);
        EXPECT_EQ(resizeVariantIndex.load(), 1);
    } else {
        EXPECT_EQ(status, ResizeOk);
    }
    resizeVariantIndex.store(saved);
}

} // namespace
