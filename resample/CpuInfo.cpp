/*
 * Identifies the processor through the CPUID instruction and reads or changes the SSE and x87
 * control registers. The cpuHas queries go through readCpuFeatures, which runs CPUID afresh on
 * each call, and detectCpuType turns the same record into a type number. The reset, set and update
 * functions return the register's earlier value, so that a caller can put it back. Builds for
 * other processors get functions that return 0 or do nothing.
 */
#include "resample/CpuInfo.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define CORVEXA_X86 1
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace resample {

#ifdef CORVEXA_X86

namespace {

struct Leaf {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Leaf cpuid(unsigned leaf)
{
    Leaf r;
    __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

} // namespace

// __get_cpuid_max toggles the identification flag (bit 21 of EFLAGS) on 32-bit
// processors; every 64-bit processor has the instruction.
std::int32_t hasCpuid() { return __get_cpuid_max(0, nullptr) != 0 ? 1 : 0; }

std::int32_t isGenuineIntel()
{
    if (!hasCpuid())
        return 0;
    const Leaf r = cpuid(0);
    char vendor[12];
    // Leaf 0 spells the vendor name in the order EBX, EDX, ECX, so the registers are not copied in
    // their usual order.
    std::memcpy(vendor, &r.ebx, 4);
    std::memcpy(vendor + 4, &r.edx, 4);
    std::memcpy(vendor + 8, &r.ecx, 4);
    return std::memcmp(vendor, "GenuineIntel", 12) == 0 ? 1 : 0;
}

std::uint32_t cpuMaxLeaf() { return hasCpuid() ? cpuid(0).eax : 0; }

void readCpuFeatures(CpuFeatures* f)
{
    *f = CpuFeatures{};
    if (!hasCpuid())
        return;
    const Leaf l1 = cpuid(1);
    // Only the base fields are taken, without the extended family and model: an EAX of 0x306A9
    // gives family 6, model 10, stepping 9.
    f->family = (l1.eax >> 8) & 0xF;
    f->stepping = l1.eax & 0xF;
    f->model = (l1.eax >> 4) & 0xF;
    f->featureEdx = l1.edx;
    if (cpuMaxLeaf() >= 2) {
        const Leaf l2 = cpuid(2);
        f->descriptorEax = l2.eax;
        f->descriptorEdx = l2.edx;
    }
    f->mmx = (l1.edx >> 23) & 1;
    f->sse = (l1.edx >> 25) & 1;
    f->sse2 = (l1.edx >> 26) & 1;
    // The flag alone is not enough: the logical processor count in EBX bits 16 to 23 must also
    // exceed 1.
    f->hyperThreading = ((l1.edx >> 28) & 1) && ((l1.ebx >> 16) & 0xFF) > 1 ? 1 : 0;
    f->sse3 = l1.ecx & 1;
    // This leaf returns the highest extended leaf, which must be known before 0x80000001 is asked
    // for; otherwise longMode stays 0.
    const Leaf ext = cpuid(0x80000000u);
    if (ext.eax >= 0x80000001u)
        f->longMode = (cpuid(0x80000001u).edx >> 29) & 1;
}

std::int32_t cpuHasTsc()
{
    CpuFeatures f;
    readCpuFeatures(&f);
    return (f.featureEdx >> 4) & 1;
}
std::uint64_t readTimeStamp() { return __rdtsc(); }

std::uint32_t getMxcsr() { return _mm_getcsr(); }
void loadMxcsr(std::uint32_t value) { _mm_setcsr(value); }

std::int32_t hasDenormalsAreZero()
{
    // fxsave needs 512 bytes on a 16-byte boundary and faults on a misaligned area. The area is
    // zeroed first so that a processor that stores no mask leaves 0, which counts as no support.
    alignas(16) unsigned char area[512];
    std::memset(area, 0, sizeof area);
    __asm__ volatile("fxsave %0" : "=m"(area));
    std::uint32_t maskWord;
    std::memcpy(&maskWord, area + 28, 4); // MXCSR_MASK
    return maskWord != 0 && (maskWord & 0x40) ? 1 : 0;
}

std::uint32_t getX87ControlWord()
{
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

std::uint32_t getX87StatusWord()
{
    unsigned short sw;
    __asm__ volatile("fnstsw %0" : "=m"(sw));
    return sw;
}

std::uint32_t getAndClearX87Status()
{
    // Read before fnclex, which wipes the exception flags being returned.
    const std::uint32_t sw = getX87StatusWord();
    __asm__ volatile("fnclex");
    return sw;
}

void loadX87ControlWord(std::uint32_t word)
{
    const unsigned short cw = static_cast<unsigned short>(word);
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

#else

// With hasCpuid at 0, detectCpuType gives 0 as well, and the masked updates below return 0 and
// change nothing.
std::int32_t hasCpuid() { return 0; }
std::int32_t isGenuineIntel() { return 0; }
std::uint32_t cpuMaxLeaf() { return 0; }
void readCpuFeatures(CpuFeatures* f) { *f = CpuFeatures{}; }
std::int32_t cpuHasTsc() { return 0; }
std::uint64_t readTimeStamp() { return 0; }
std::uint32_t getMxcsr() { return 0; }
void loadMxcsr(std::uint32_t) {}
std::int32_t hasDenormalsAreZero() { return 0; }
std::uint32_t getX87ControlWord() { return 0; }
std::uint32_t getX87StatusWord() { return 0; }
std::uint32_t getAndClearX87Status() { return 0; }
void loadX87ControlWord(std::uint32_t) {}

#endif

std::int32_t cpuTypeFromFeatures(const CpuFeatures& f)
{
    switch (f.family) {
    case 7: return 16;
    case 15:
        if (!f.sse2)
            return 17;
        if (f.sse3)
            return f.longMode ? 32 : 8;
        return f.hyperThreading ? 7 : 6;
    case 5: return f.mmx ? 2 : 1;
    // The newest feature is tested first, because a processor with SSE2 also has SSE and MMX: with
    // the order turned round, it would get 4 instead of 9.
    case 6:
        if (f.sse2)
            return 9;
        if (f.sse)
            return 5;
        if (f.mmx)
            return 4;
        return 3;
    default: return 0;
    }
}

std::int32_t detectCpuType()
{
    // The family numbers are read as Intel's, so any other vendor gets 0, the same answer as an
    // unknown family.
    if (!hasCpuid() || !isGenuineIntel())
        return 0;
    CpuFeatures f;
    readCpuFeatures(&f);
    return cpuTypeFromFeatures(f);
}

std::int32_t cpuHasMmx()
{
    CpuFeatures f;
    readCpuFeatures(&f);
    return static_cast<std::int32_t>(f.mmx);
}
std::int32_t cpuHasSse()
{
    CpuFeatures f;
    readCpuFeatures(&f);
    return static_cast<std::int32_t>(f.sse);
}
std::int32_t cpuHasSse2()
{
    CpuFeatures f;
    readCpuFeatures(&f);
    return static_cast<std::int32_t>(f.sse2);
}
std::int32_t cpuHasHyperThreading()
{
    CpuFeatures f;
    readCpuFeatures(&f);
    return static_cast<std::int32_t>(f.hyperThreading);
}
std::int32_t cpuHasSse3()
{
    CpuFeatures f;
    readCpuFeatures(&f);
    return static_cast<std::int32_t>(f.sse3);
}
std::int32_t cpuHas64Bit()
{
    CpuFeatures f;
    readCpuFeatures(&f);
    return static_cast<std::int32_t>(f.longMode);
}

std::uint32_t resetMxcsr()
{
    const std::uint32_t old = getMxcsr();
    // This also clears the sticky exception flags and turns flush-to-zero and denormals-are-zero
    // off.
    loadMxcsr(0x1F80); // every exception masked, round to nearest
    return old;
}

std::uint32_t setMxcsrBits(std::uint32_t value, std::uint32_t mask)
{
    const std::uint32_t old = getMxcsr();
    // Bits outside mask keep their value: 0x1F80 with value and mask 0x8040 becomes 0x9FC0.
    // Setting bit 0x40 faults on a processor where hasDenormalsAreZero gives 0.
    loadMxcsr((old & ~mask) | (value & mask));
    return old;
}

std::uint32_t updateMxcsrRounding(std::uint32_t bits)
{
    const std::uint32_t old = getMxcsr();
    constexpr std::uint32_t kRounding = 0x6000;
    // Bits of the argument outside 0x6000 are ignored, and the register is written only when the
    // rounding differs: 0x1F80 with 0x2000 becomes 0x3F80.
    if ((old & kRounding) != (bits & kRounding))
        loadMxcsr((old & ~kRounding) | (bits & kRounding));
    return old;
}

std::uint32_t setX87ControlBits(std::uint32_t value, std::uint32_t mask)
{
    const std::uint32_t old = getX87ControlWord();
    // Only the low 16 bits reach the register, as loadX87ControlWord narrows the word.
    loadX87ControlWord((old & ~mask) | (value & mask));
    return old;
}

std::uint32_t updateX87ControlBits(std::uint32_t value, std::uint32_t mask)
{
    const std::uint32_t old = getX87ControlWord();
    if ((old & mask) != (value & mask))
        loadX87ControlWord((old & ~mask) | value);
    return old & 0xFFFF;
}

} // namespace resample
