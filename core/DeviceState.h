#pragma once
// The identity of the connected device and the copy of its configuration sections:
// the version texts, the product, host and device names, the MAC address, the
// capability mask, whether the stream carries several channels, and the frame-header
// format asked for by the last device-information request (b_NewFrameHeader 1:
// NEWHR=1 was sent, format A).
//
// Threading: the login and device-information steps write these fields; any thread
// reads them. Flags are atomic; texts are SharedText (readers take a copy); the
// section copy is guarded by its own lock (DeviceConfigSections::lock).

#include <atomic>
#include <cstdint>

#include "core/KernelHandle.h"
#include "core/SysConfig.h"

namespace core {

inline constexpr const char* kProgramVersion = "1.0.4.7";

struct DeviceState {
    SharedText str_FWVersion;
    SharedText str_BootVersion;
    SharedText str_2041Version;
    SharedText str_FPGAVersion;
    SharedText str_ProgramVersion{kProgramVersion};
    std::atomic<uint32_t> DeviceCapabilityMask{0};
    SharedText sz_MacAddress; // 12 hexadecimal characters
    std::atomic<uint8_t> b_MultiChannel{0};
    SharedText str_ProductID;
    SharedText str_HostName;
    SharedText str_DeviceName; // painted by the main dialog, sent with the SYSTEM section
    DeviceConfigSections m_DeviceConfig;
    std::atomic<uint32_t> b_NewFrameHeader{0};
};

} // namespace core
