#pragma once
// The device's configuration sections: named blocks of fixed size that
// "/GetSysCfg.cgi" reads (one, or all at once) and "/SetSysCfg.cgi" writes back
// with the section's bytes as the request body. The client keeps one copy of
// every section (DeviceConfigSections in AppKernel) and never interprets them
// beyond the capability mask of INF; the configuration pages edit the fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace core {

enum SysCfgOption : int {
    kSysCfgINF = 0,
    kSysCfgIP,
    kSysCfgSECURE,
    kSysCfgDNS,
    kSysCfgSMTP,
    kSysCfgFTP,
    kSysCfgPPPOE,
    kSysCfgSYSTEM,
    kSysCfgSNTP,
    kSysCfgIMG,
    kSysCfgRS485,
    kSysCfgALARM,
    kSysCfgONLINE,
    kSysCfgDVRLIVE,
    kSysCfgDVROSD,
    kSysCfgDVRREC,
    kSysCfgPERI,
    kSysCfgALL,
    kSysCfgOptionCount
};

struct SysCfgOptionEntry {
    const char* name; // the value of the parameter "Option"
    uint16_t size;    // bytes of the section; 0 for "ALL"
};

// The 17 sections and "ALL", by option index.
extern const SysCfgOptionEntry SysCfgOptionTable[kSysCfgOptionCount];

// Bytes of the fixed part of an "ALL" reply; the ONLINE section follows it.
inline constexpr size_t kSysCfgAllFixedA = 1136; // 412E, 427W family, 650C
inline constexpr size_t kSysCfgAllFixedB = 2044; // every other model
inline constexpr size_t kSysCfgOnlineSize = 240;
// Byte of INF that holds the device capability mask (32 bits, little-endian).
inline constexpr size_t kInfCapabilityOffset = 20;

// The two 68-byte layouts of PPPOE, kept in two areas.
enum class PppoeLayout { Old, New };

class DeviceConfigSections {
public:
    DeviceConfigSections();

    // The area of a section (PPPOE: the area of a layout). Callers that share the
    // copy across threads hold lock() while they use the pointer.
    uint8_t* area(int option);
    uint8_t* pppoeArea(PppoeLayout layout);
    static size_t size(int option);

    std::mutex& lock() { return mutex_; }

    // A copy of a section's bytes (PPPOE: the new layout), taken under the lock.
    std::vector<uint8_t> read(int option) const;
    std::vector<uint8_t> readPppoe(PppoeLayout layout) const;
    // The 32-bit little-endian capability mask at byte 20 of INF.
    uint32_t infCapabilityMask() const;

private:
    mutable std::mutex mutex_;
    std::array<std::vector<uint8_t>, kSysCfgOptionCount> areas_;
    std::vector<uint8_t> pppoeOld_;
};

// The layout of PPPOE on a device: the old one when its firmware is older than
// "1007" (412E, 427W family, 650C) or "1052" (other models), else the new one (a
// version text that is not four characters long counts as new).
PppoeLayout PppoeLayoutRule(std::string_view productId, std::string_view firmware);
// True for the models whose "ALL" reply comes in order A.
bool UsesSysCfgOrderA(std::string_view productId);

// Unpacks an "ALL" reply into the sections. Order and PPPOE layout follow the
// model and firmware. A reply shorter than its fixed part stores only the sections
// that arrived whole (ONLINE keeps its bytes) and returns false.
bool UnpackSysCfgAll(const uint8_t* reply, size_t length, std::string_view productId, std::string_view firmware,
                     DeviceConfigSections& sections);

// Reads one section into destination (at most size bytes), or, for "ALL", every
// section into the shared record's copy (destination and size unused). 1 or 0; on
// 0 nothing changed.
int GetSystemConfig(int option, void* destination, uint32_t size);
// Writes one section: its bytes as the body of "/SetSysCfg.cgi"; DNS also carries
// "Refresh". 1 when the device answered with status 200.
int SetSystemConfig(int option, const void* section, uint32_t size, int refresh);
// The two above go through the installed section transport (core/SectionTransport.h);
// these are the device's own exchange behind it.
int DeviceGetSystemConfig(int option, void* destination, uint32_t size);
int DeviceSetSystemConfig(int option, const void* section, uint32_t size, int refresh);
// Stores the body of a single section's reply: at most size bytes into
// destination. ONLINE takes what fits; any other section is refused (0) when the
// reply is longer than size. 1 when stored.
int StoreSectionReply(int option, const uint8_t* reply, uint32_t length, void* destination, uint32_t size);

} // namespace core
