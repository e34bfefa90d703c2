#include "config/model/PageModel.h"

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

} // namespace config
