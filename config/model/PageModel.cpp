/*
 * Moves configuration sections between the shared device record and a page's working copy, and
 * lists which ones differ. PPPOE takes its own path both ways because its place in the record
 * depends on the model and firmware.
 */
#include "config/model/PageModel.h"

#include <algorithm>
#include <mutex>

namespace config {

SectionSet SectionSet::fromDevice(const core::DeviceConfigSections& device, const DeviceIdentity& identity)
{
    SectionSet set;
    for (int option = 0; option < core::kSysCfgALL; ++option) {
        if (option == core::kSysCfgPPPOE)
            set.bytes[size_t(option)] = device.readPppoe(core::PppoeLayoutRule(identity.productId, identity.firmware));
        else
            set.bytes[size_t(option)] = device.read(option);
    }
    return set;
}

void SectionSet::toDevice(core::DeviceConfigSections& device, const DeviceIdentity& identity) const
{
    std::vector<int> all;
    for (int option = 0; option < core::kSysCfgALL; ++option)
        all.push_back(option);
    toDevice(device, identity, all);
}

std::vector<int> SectionSet::differingFrom(const SectionSet& other) const
{
    std::vector<int> options;
    // Options come out in ascending order; a section read on one side and empty on the other
    // counts as different.
    for (int option = 0; option < core::kSysCfgALL; ++option)
        if (bytes[size_t(option)] != other.bytes[size_t(option)])
            options.push_back(option);
    return options;
}

void SectionSet::toDevice(core::DeviceConfigSections& device, const DeviceIdentity& identity,
                          const std::vector<int>& options) const
{
    // One lock spans the whole loop, so other holders of it never see half of the listed sections
    // written.
    std::lock_guard lock(device.lock());
    for (int option : options) {
        if (option < 0 || option >= core::kSysCfgALL)
            continue;
        const auto& section = bytes[size_t(option)];
        // The copy below has no bound of its own; this test keeps it inside the area and stops a
        // never-read, empty section from touching the record.
        if (section.size() != core::DeviceConfigSections::size(option))
            continue;
        uint8_t* area = option == core::kSysCfgPPPOE
            ? device.pppoeArea(core::PppoeLayoutRule(identity.productId, identity.firmware))
            : device.area(option);
        std::copy(section.begin(), section.end(), area);
    }
}

} // namespace config
