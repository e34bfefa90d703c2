#pragma once
// Model families of the configuration sheet.

#include <string_view>

namespace config {

// A: 467E, 465E, 463E; B: 412E; C: 650C; W: 427W, 425W, 423W; None: any other code.
enum class Family { None, A, B, C, W };

Family familyOf(std::string_view productId);

} // namespace config
