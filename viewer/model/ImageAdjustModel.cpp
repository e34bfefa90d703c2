/*
 * Turns a device's colour reply into brightness, contrast and hue, converts them between the
 * device's scale and the shown one, and builds the request that sends them back. The product
 * decides the colour family, and both conversions and the defaults must be given the same one, or
 * the values shift by 128.
 */
#include "viewer/model/ImageAdjustModel.h"

#include <algorithm>

#include "core/DeviceModels.h"
#include "core/LoginReplies.h"

namespace viewer {

ColourFamily colourFamily(std::string_view productId, uint8_t)
{
    if (core::IsModel412(productId) || core::IsModel650(productId) || core::IsModel427Family(productId))
        return ColourFamily::Offset128;
    return ColourFamily::Plain;
}

std::optional<ColourValues> parseGetColorReply(std::string_view reply)
{
    // A value counts when it holds a decimal number: blanks, an optional sign, digits.
    const auto number = [&](const char* key) -> std::optional<int> {
        const core::ReplyItem item = core::FindInfoItem(reply, key);
        if (!item.found)
            return std::nullopt;
        const size_t start = item.value.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            return std::nullopt;
        // A lone sign puts digit at the end of the value, which the bounds test rejects before the
        // character is read.
        const size_t digit = item.value[start] == '+' || item.value[start] == '-' ? start + 1 : start;
        if (digit >= item.value.size() || item.value[digit] < '0' || item.value[digit] > '9')
            return std::nullopt;
        return core::ReplyNumber(item.value);
    };
    const std::optional<int> contrast = number("CON");
    const std::optional<int> brightness = number("BRI");
    const std::optional<int> hue = number("HUE");
    // One missing or non-numeric value discards the whole reply.
    if (!contrast || !brightness || !hue)
        return std::nullopt;
    return ColourValues{*brightness, *contrast, *hue};
}

int convertColour(int value, ColourFamily family)
{
    if (family != ColourFamily::Offset128)
        return value;
    // Its own inverse on 0 to 255, so both directions share it: 175 becomes 47, and 47 becomes
    // 175.
    return value >= 128 ? value - 128 : value + 128;
}

ColourValues deviceToShown(const ColourValues& d, ColourFamily family)
{
    return {convertColour(d.brightness, family), d.contrast, convertColour(d.hue, family)};
}

ColourValues shownToDevice(const ColourValues& s, ColourFamily family)
{
    return {convertColour(s.brightness, family), s.contrast, convertColour(s.hue, family)};
}

ColourValues defaultShown(ColourFamily family)
{
    if (family == ColourFamily::Offset128)
        return {175, 150, 130};
    return {128, 128, 128};
}

int clampColour(int value) { return std::clamp(value, 0, 255); }

// Characters other than digits are dropped, so "-12" and "1a2" both give 12. Text without a digit
// keeps previous.
int editedColour(std::string_view text, int previous)
{
    long long n = 0;
    bool any = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            continue;
        any = true;
        // The cap keeps a long run of digits from overflowing; a capped number still ends as 255.
        n = std::min<long long>(n * 10 + (c - '0'), 1000000);
    }
    return any ? clampColour(int(n)) : previous;
}

// Expects device-scale values: shown ones go through shownToDevice first, and nothing is clamped
// here.
core::CgiRequest setColorRequest(const ColourValues& device, const std::string& cookie)
{
    core::CgiRequest request(core::kCgiSetColor);
    request.AddCookie(cookie);
    request.AddIntParam("CON", device.contrast);
    request.AddIntParam("BRI", device.brightness);
    request.AddIntParam("HUE", device.hue);
    return request;
}

} // namespace viewer
