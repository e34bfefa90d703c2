#pragma once
// Helpers the recorder, camera, detection, alarm, account and peripheral page
// models share: model tests on a DeviceIdentity, the line-speed list and digit
// filtering of number edits.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/model/PageModel.h"

namespace config {

bool is467Family(const DeviceIdentity& device);
bool is412(const DeviceIdentity& device);
bool is650(const DeviceIdentity& device);
bool is427Family(const DeviceIdentity& device);
// Channels of a 467E-family recorder: 16, 8, 4; 0 for other models.
int channelCount(const DeviceIdentity& device);

// Line speeds offered by the speed lists, by index.
inline constexpr std::array<uint32_t, 7> kBaudRates = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
// The index of a speed, or nothing when it is none of the list.
std::optional<int> baudRateIndex(uint32_t rate);

// What a number edit shows after a change of its text: the text's digits read as
// a decimal number and clamped to low..high, or nothing (leave the edit alone)
// when the text is empty or holds no digit.
std::optional<int> filterNumberEdit(const std::string& text, int low, int high);

// Filters an edit text in place. Mode 1 keeps the digits only; mode 0 keeps the
// digits and one '-' met before anything was kept. Texts of 256 characters or more
// stay unchanged and give 0; otherwise 1.
int FilterDigits(std::string& text, uint8_t mode);

} // namespace config
