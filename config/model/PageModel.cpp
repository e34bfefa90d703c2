#include "config/model/PageModel.h"

#include <algorithm>
#include <mutex>

namespace config {

SectionSet SectionSet::fromDevice(const core::DeviceConfigSections& device, const DeviceIdentity& identity)
{
    SectionSet set;
    for (int option = 0; option < core::kSysCfgALL; ++option) {
        if (option == core::kSysCfgPPPOE)
            set.bytes[size_t(option)] =
                device.readPppoe(core::PppoeLayoutRule(identity.productId, identity.firmware));
        else
            set.bytes[size_t(option)] = device.read(option);
    }
    return set;
}

void SectionSet::toDevice(core::DeviceConfigSections& device, const DeviceIdentity& identity) const
{
    std::lock_guard lock(device.lock());
    for (int option = 0; option < core::kSysCfgALL; ++option) {
        const auto& section = bytes[size_t(option)];
        if (section.size() != core::DeviceConfigSections::size(option))
            continue;
        uint8_t* area = option == core::kSysCfgPPPOE
            ? device.pppoeArea(core::PppoeLayoutRule(identity.productId, identity.firmware))
            : device.area(option);
        std::copy(section.begin(), section.end(), area);
    }
}

} // namespace config
