#pragma once
// Search and login with fixed defaults: finds the first device that answers the
// discovery search (unless an address is given) and logs in to it with the default
// account. Nothing in the program calls it.

#include <string>

namespace connection {

inline constexpr const char* kDefaultAccount = "tovik";
inline constexpr const char* kFallbackDeviceAddress = "192.168.1.10";

// ownServer: the caller's server text (used when not empty); commandLine: used as
// the device address when it starts with a digit. Returns 1 on a usable login reply
// of an accepted model, else 0. Needs g_lpApp.
int SearchAndLoginWithDefaults(const std::string& ownServer, const std::string& commandLine);

} // namespace connection
