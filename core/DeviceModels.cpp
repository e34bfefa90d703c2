/*
 * Answers which model family is connected, how its firmware compares and what it can do, using
 * exact text comparisons, bit masks and a small code table. The checks without a device argument
 * read the shared g_lpApp record and pass its value to the same test that callers can use with
 * their own text or mask. The firmware comparison and the table look-ups keep no state, and HasMmx
 * asks the PC's processor, not the device.
 */
#include "core/DeviceModels.h"

#include <string>

#include "core/AppKernel.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace core {

int CompareFirmwareVersion(std::string_view reference, std::string_view device)
{
    if (reference.size() != 4 || device.size() != 4)
        return kFirmwareLengthMismatch;
    // The first differing character decides. For reference "0200" and device "0199" the second
    // pair, '2' against '1', already gives kFirmwareDeviceOlder, and the higher '9's are not
    // looked at.
    for (size_t i = 0; i < 4; ++i) {
        // The cast fixes the order of bytes above 0x7F on every platform: 0x80 counts as -128 and
        // sorts below '0'.
        const auto r = static_cast<signed char>(reference[i]);
        const auto d = static_cast<signed char>(device[i]);
        if (d > r)
            return kFirmwareDeviceNewer;
        if (d < r)
            return kFirmwareDeviceOlder;
    }
    return kFirmwareEqual;
}

bool FirmwareOlderThan(std::string_view reference, std::string_view device)
{
    return CompareFirmwareVersion(reference, device) == kFirmwareDeviceOlder;
}

bool IsModel467Family(std::string_view p) { return p == "467E" || p == "465E" || p == "463E"; }
bool IsModel412(std::string_view p) { return p == "412E"; }
bool IsModel650(std::string_view p) { return p == "650C"; }
bool IsModel427Family(std::string_view p) { return p == "427W" || p == "425W" || p == "423W"; }

namespace {
// The product code is at most a few characters: the copy stays in the string's own
// small buffer, so the per-frame tests allocate nothing.
template <class Test>
bool testProduct(Test test)
{
    const AppKernel* k = g_lpApp;
    return k && k->str_ProductID.update([&](const std::string& p) { return test(p); });
}
} // namespace

bool IsModel467Family()
{
    return testProduct([](std::string_view p) { return IsModel467Family(p); });
}
bool IsModel412()
{
    return testProduct([](std::string_view p) { return IsModel412(p); });
}
bool IsModel650()
{
    return testProduct([](std::string_view p) { return IsModel650(p); });
}
bool IsModel427Family()
{
    return testProduct([](std::string_view p) { return IsModel427Family(p); });
}

uint8_t GetMultiChannel()
{
    const AppKernel* k = g_lpApp;
    return k ? k->b_MultiChannel.load() : 0;
}

int TestDeviceCapability(uint32_t mask, uint32_t deviceCapabilityMask)
{
    return (mask & deviceCapabilityMask) != 0 ? 1 : 0;
}

int TestDeviceCapability(uint32_t mask)
{
    const AppKernel* k = g_lpApp;
    return k ? TestDeviceCapability(mask, k->DeviceCapabilityMask.load()) : 0;
}

uint8_t PeripheralModelToIndex(uint8_t code)
{
    // Code 25 gives position 10, while code 10 is not in the table and gives 0. A result of 0
    // therefore does not tell code 0 from an unknown code.
    for (size_t i = 0; i < PeripheralModelTable.size(); ++i)
        if (PeripheralModelTable[i] == code)
            return static_cast<uint8_t>(i);
    return 0;
}

uint8_t PeripheralIndexToModel(uint8_t position)
{
    return position < PeripheralModelTable.size() ? PeripheralModelTable[position] : 0;
}

int HasMmx()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // __get_cpuid returns 0 when the processor lacks the leaf; the function then falls through to
    // 0, as on other architectures.
    if (__get_cpuid(1, &a, &b, &c, &d))
        return (d & (1u << 23)) ? 1 : 0;
#endif
    return 0;
}

} // namespace core
