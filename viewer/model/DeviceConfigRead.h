#pragma once
// Reading the device's configuration sections before the configuration sheet
// opens: one "ALL" read, or, on older firmware, the sections one at a time in the
// model's order. Widget-free; every read goes through core::GetSystemConfig.

#include <string_view>
#include <vector>

namespace core {
struct AppKernel;
}

namespace viewer {

// The reads LoadDeviceConfig makes for a model and firmware, in order (option
// indexes of core::SysCfgOptionTable; a single kSysCfgALL for new firmware).
std::vector<int> deviceConfigReadOrder(std::string_view productId, std::string_view firmware);

// Runs them into the shared copy; the first failing read ends the whole read. 1 or 0.
int LoadDeviceConfig(core::AppKernel& kernel);

} // namespace viewer
