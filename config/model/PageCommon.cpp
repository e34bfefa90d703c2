/*
 * Answers model questions from the product code and cleans up typed numbers for the page models.
 * Number edits pass through FilterDigits first and are then bounded, so the digit rules live in
 * one place.
 */
#include "config/model/PageCommon.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/DeviceModels.h"
#include "core/StringTable.h"

namespace config {

bool is467Family(const DeviceIdentity& device) { return core::IsModel467Family(device.productId); }
bool is412(const DeviceIdentity& device) { return core::IsModel412(device.productId); }
bool is650(const DeviceIdentity& device) { return core::IsModel650(device.productId); }
bool is427Family(const DeviceIdentity& device) { return core::IsModel427Family(device.productId); }

int channelCount(const DeviceIdentity& device)
{
    if (device.productId == "467E")
        return 16;
    if (device.productId == "465E")
        return 8;
    if (device.productId == "463E")
        return 4;
    return 0;
}

std::optional<int> baudRateIndex(uint32_t rate)
{
    // The index is the position in kBaudRates, so 9600 gives 2.
    for (size_t i = 0; i < kBaudRates.size(); ++i)
        if (kBaudRates[i] == rate)
            return int(i);
    return std::nullopt;
}

int FilterDigits(std::string& text, uint8_t mode)
{
    if (text.size() >= 256)
        return 0;
    std::string kept;
    for (char c : text) {
        // In mode 0 a '-' counts while nothing has been kept, even after dropped characters:
        // "a-1-2" becomes "-12".
        if (c >= '0' && c <= '9')
            kept += c;
        else if (mode == 0 && c == '-' && kept.empty())
            kept += c;
    }
    text = std::move(kept);
    return 1;
}

std::optional<int> filterNumberEdit(const std::string& text, int low, int high)
{
    if (text.empty())
        return std::nullopt;
    std::string digits = text;
    FilterDigits(digits, 1);
    // FilterDigits leaves texts of 256 characters or more unfiltered, so the digits are checked
    // again before conversion.
    if (digits.empty()
        || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    // Leading zeros do not count; a long run of digits is above any bound.
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return std::clamp(0, low, high);
    // Nine digits still fit an int, which keeps std::stoi from throwing; with bounds 1 to 50,
    // "007x5" becomes 75 and then 50.
    if (digits.size() - first > 9)
        return high;
    return std::clamp(std::stoi(digits.substr(first)), low, high);
}

} // namespace config
