/*
 * Fetches the device's configuration into the kernel's m_DeviceConfig, in one read or section by
 * section. One function picks the list of options from product and firmware; the loader walks it,
 * reads each section into a local buffer and copies that into the shared area under the lock. A
 * failed read stops the walk, and sections copied before it stay.
 */
#include "viewer/model/DeviceConfigRead.h"

#include <algorithm>
#include <mutex>

#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/LoginReplies.h"
#include "core/SysConfig.h"

namespace viewer {

std::vector<int> deviceConfigReadOrder(std::string_view productId, std::string_view firmware)
{
    using namespace core;
    const bool familiesBCW = IsModel412(productId) || IsModel650(productId) || IsModel427Family(productId);
    const char* reference = familiesBCW ? "0003" : "1024";
    // The reference comes first: a true result means firmware is older than it, which selects the
    // section lists below.
    if (!core::FirmwareOlderThan(reference, firmware))
        return {kSysCfgALL};
    if (familiesBCW)
        return {kSysCfgIP,    kSysCfgONLINE, kSysCfgALARM, kSysCfgSECURE, kSysCfgSMTP, kSysCfgFTP,
                kSysCfgRS485, kSysCfgPERI,   kSysCfgSNTP,  kSysCfgPPPOE,  kSysCfgDNS};
    return {kSysCfgIP,    kSysCfgONLINE,  kSysCfgALARM,  kSysCfgSECURE, kSysCfgSMTP, kSysCfgFTP,
            kSysCfgRS485, kSysCfgDVRLIVE, kSysCfgDVRREC, kSysCfgPPPOE,  kSysCfgDNS};
}

int LoadDeviceConfig(core::AppKernel& k)
{
    const std::string product = k.str_ProductID.get();
    const std::string firmware = k.str_FWVersion.get();
    for (int option : deviceConfigReadOrder(product, firmware)) {
        if (option == core::kSysCfgALL) {
            if (core::GetSystemConfig(option, nullptr, 0) == 0)
                return 0;
            continue;
        }
        const bool pppoe = option == core::kSysCfgPPPOE;
        // The same layout picks the PPPOE bytes read here and the area written back below; the two
        // must agree.
        const core::PppoeLayout layout = core::PppoeLayoutRule(product, firmware);
        std::vector<uint8_t> bytes = pppoe ? k.m_DeviceConfig.readPppoe(layout) : k.m_DeviceConfig.read(option);
        if (option == core::kSysCfgONLINE) {
            // ONLINE is zeroed before its read.
            std::fill(bytes.begin(), bytes.end(), uint8_t(0));
            // The shared area is cleared too, so a failed read leaves ONLINE as zeros. This lock
            // ends with the block and is not held during the device read.
            std::lock_guard lock(k.m_DeviceConfig.lock());
            std::fill_n(k.m_DeviceConfig.area(option), bytes.size(), uint8_t(0));
        }
        if (core::GetSystemConfig(option, bytes.data(), uint32_t(bytes.size())) == 0)
            return 0;
        std::lock_guard lock(k.m_DeviceConfig.lock());
        uint8_t* area = pppoe ? k.m_DeviceConfig.pppoeArea(layout) : k.m_DeviceConfig.area(option);
        std::copy(bytes.begin(), bytes.end(), area);
    }
    return 1;
}

} // namespace viewer
