/*
 * Fills the section store from the device, either with one read of everything or section by
 * section on old firmware. sectionReadOrder makes that choice from family and firmware, and
 * loadDeviceConfig follows it, stopping at the first read that fails.
 */
#include "config/model/LoadConfig.h"

#include <algorithm>
#include <mutex>

#include "config/model/Family.h"
#include "core/DeviceModels.h"

namespace config {

std::vector<int> sectionReadOrder(const DeviceIdentity& device)
{
    using namespace core;
    const Family family = familyOf(device.productId);
    if (family == Family::B || family == Family::C || family == Family::W) {
        if (!core::FirmwareOlderThan("0003", device.firmware))
            return {};
        return {kSysCfgIP,    kSysCfgONLINE, kSysCfgALARM, kSysCfgSECURE, kSysCfgSMTP, kSysCfgFTP,
                kSysCfgRS485, kSysCfgPERI,   kSysCfgSNTP,  kSysCfgPPPOE,  kSysCfgDNS};
    }
    // Every family not handled above lands here, unknown models included, with a firmware limit of
    // its own and the DVR sections in the list.
    if (!core::FirmwareOlderThan("1024", device.firmware))
        return {};
    return {kSysCfgIP,    kSysCfgONLINE,  kSysCfgALARM,  kSysCfgSECURE, kSysCfgSMTP, kSysCfgFTP,
            kSysCfgRS485, kSysCfgDVRLIVE, kSysCfgDVRREC, kSysCfgPPPOE,  kSysCfgDNS};
}

bool loadDeviceConfig(const DeviceIdentity& device, core::DeviceConfigSections& sections)
{
    const std::vector<int> order = sectionReadOrder(device);
    if (order.empty())
        return core::GetSystemConfig(core::kSysCfgALL, nullptr, 0) == 1;

    for (int option : order) {
        const size_t size = core::DeviceConfigSections::size(option);
        // Each section is read into a buffer of its own, so a failed read copies nothing into the
        // store and the lock is not held by this function during the read.
        std::vector<uint8_t> buffer(size, 0);
        // ONLINE is cleared before its read, so a failure leaves zeros there instead of the old
        // entries.
        if (option == core::kSysCfgONLINE) {
            std::lock_guard lock(sections.lock());
            std::fill_n(sections.area(option), size, 0);
        }
        if (core::GetSystemConfig(option, buffer.data(), uint32_t(size)) != 1)
            return false;
        std::lock_guard lock(sections.lock());
        // The place of the PPPoE data depends on product and firmware, so its area is chosen by
        // the layout rule.
        uint8_t* area = option == core::kSysCfgPPPOE
            ? sections.pppoeArea(core::PppoeLayoutRule(device.productId, device.firmware))
            : sections.area(option);
        std::copy(buffer.begin(), buffer.end(), area);
    }
    return true;
}

} // namespace config
