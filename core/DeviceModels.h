#pragma once
// Model-family and firmware-version checks. The product code and the firmware version
// come from the login reply; every check compares texts exactly (case-sensitive).
// The overloads without arguments read the shared record (g_lpApp) and answer false /
// 0 while it does not exist.

#include <array>
#include <cstdint>
#include <string_view>

namespace core {

// Result of CompareFirmwareVersion.
inline constexpr int kFirmwareLengthMismatch = -1; // a text is not exactly 4 characters
inline constexpr int kFirmwareEqual = 0;
inline constexpr int kFirmwareDeviceNewer = 1;
inline constexpr int kFirmwareDeviceOlder = 2;

// Compares two four-character version texts character by character (signed character
// codes, left to right, no numeric meaning): -1 when either is not 4 characters long,
// 0 equal, 1 when device is higher, 2 when device is lower than reference. Gates test
// the result for 2, so a malformed device version opens every "not older than" gate.
int CompareFirmwareVersion(std::string_view reference, std::string_view device);
// The firmware gate every caller tests: true when the device version is lower than
// reference (CompareFirmwareVersion gives 2). A malformed text is never older.
bool FirmwareOlderThan(std::string_view reference, std::string_view device);

bool IsModel467Family(std::string_view productId); // "467E", "465E", "463E"
bool IsModel412(std::string_view productId);       // "412E"
bool IsModel650(std::string_view productId);       // "650C"
bool IsModel427Family(std::string_view productId); // "427W", "425W", "423W"

bool IsModel467Family();
bool IsModel412();
bool IsModel650();
bool IsModel427Family();

// b_MultiChannel as stored (nonzero = multi-channel).
uint8_t GetMultiChannel();
// 1 when mask shares a bit with DeviceCapabilityMask.
int TestDeviceCapability(uint32_t mask);
int TestDeviceCapability(uint32_t mask, uint32_t deviceCapabilityMask);

// Capability bits of DeviceCapabilityMask the program tests.
inline constexpr uint32_t kCapabilityRetr = 0x01; // the device-information R.E.T.R. item is honoured
inline constexpr uint32_t kCapabilityPtz = 0x02;
inline constexpr uint32_t kCapabilityDnsMotion = 0x80;

// Device-side model codes of the RS-485 peripherals, in the order of the Peripheral
// page's model lists ("CAMERA", "1CH DVR", ... "PTZ(P-D)").
inline constexpr std::array<uint8_t, 11> PeripheralModelTable = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 25};
// Position of the first entry equal to code; 0 (the "CAMERA" row) when none is.
uint8_t PeripheralModelToIndex(uint8_t code);
// Entry at position; 0 for positions above 10.
uint8_t PeripheralIndexToModel(uint8_t position);

// 1 when the processor reports MMX (CPUID leaf 1, EDX bit 23), else 0.
int HasMmx();

} // namespace core
