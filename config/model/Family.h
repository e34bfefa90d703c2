#pragma once
// Model families of the configuration sheet and the firmware gate every page uses.

#include <string_view>

namespace config {

// A: 467E, 465E, 463E; B: 412E; C: 650C; W: 427W, 425W, 423W; None: any other code.
enum class Family { None, A, B, C, W };

Family familyOf(std::string_view productId);

// True when the device firmware is older than reference (both four characters;
// a malformed device version counts as not older, so every gate opens).
bool olderThan(std::string_view reference, std::string_view firmware);

} // namespace config
