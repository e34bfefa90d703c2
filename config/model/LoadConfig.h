#pragma once
// Reading the device's configuration before the sheet opens: one "ALL" read, or,
// on old firmware, the sections one by one in the device's order.

#include "config/model/PageModel.h"

namespace config {

// The options read one at a time on old firmware, in order; empty when one "ALL"
// read serves.
std::vector<int> sectionReadOrder(const DeviceIdentity& device);

// Reads through core::GetSystemConfig into sections; the first failing read ends
// it with false (the sections read before it keep their new bytes).
bool loadDeviceConfig(const DeviceIdentity& device, core::DeviceConfigSections& sections);

} // namespace config
