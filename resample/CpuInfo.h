#pragma once
// Processor identification (CPUID) and the floating-point control registers.
// The identification classifies the processor into the type codes that
// selectResizeVariant maps onto resize variants. On processors without CPUID
// (or not x86 at all) every query reports 0.

#include <cstdint>

namespace resample {

struct CpuFeatures {
    std::uint32_t family = 0;        // signature bits 11..8
    std::uint32_t stepping = 0;      // signature bits 3..0
    std::uint32_t model = 0;         // signature bits 7..4
    std::uint32_t featureEdx = 0;    // leaf 1 EDX
    std::uint32_t descriptorEax = 0; // leaf 2 EAX
    std::uint32_t descriptorEdx = 0; // leaf 2 EDX
    std::uint32_t mmx = 0;
    std::uint32_t sse = 0;
    std::uint32_t sse2 = 0;
    std::uint32_t hyperThreading = 0; // EDX bit 28 and more than one logical processor
    std::uint32_t sse3 = 0;
    std::uint32_t longMode = 0; // 64-bit extensions
};

std::int32_t hasCpuid();
std::int32_t isGenuineIntel();
void readCpuFeatures(CpuFeatures* features);
// Type codes: 0 unknown, 1-2 family 5, 3-5 and 9 family 6, 16 family 7,
// 6-8, 17 and 32 family 15.
std::int32_t detectCpuType();
// Classification of a filled record (detectCpuType without the vendor test).
std::int32_t cpuTypeFromFeatures(const CpuFeatures& features);
std::uint32_t cpuMaxLeaf();
std::int32_t cpuHasTsc();
std::int32_t cpuHasMmx();
std::int32_t cpuHasSse();
std::int32_t cpuHasSse2();
std::int32_t cpuHasHyperThreading();
std::int32_t cpuHasSse3();
std::int32_t cpuHas64Bit();
std::uint64_t readTimeStamp();

// SSE control and status register. A masked set writes
// (old & ~mask) | (value & mask) and returns the old register.
std::uint32_t resetMxcsr();
std::uint32_t setMxcsrBits(std::uint32_t value, std::uint32_t mask);
std::uint32_t getMxcsr();
void loadMxcsr(std::uint32_t value);
std::uint32_t updateMxcsrRounding(std::uint32_t bits);
std::int32_t hasDenormalsAreZero();

// x87 control and status words.
std::uint32_t setX87ControlBits(std::uint32_t value, std::uint32_t mask);
std::uint32_t getX87ControlWord();
std::uint32_t getX87StatusWord();
std::uint32_t getAndClearX87Status();
std::uint32_t updateX87ControlBits(std::uint32_t value, std::uint32_t mask);
void loadX87ControlWord(std::uint32_t word);

} // namespace resample
