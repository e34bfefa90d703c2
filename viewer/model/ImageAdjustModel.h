#pragma once
// The image-adjust values: brightness, contrast and hue as the device reports them
// ("/GetColor.cgi") and as the dialog shows them, the +-128 conversion by model
// family, the defaults, the edit filter and the "/SetColor.cgi" request. Widget-free.

#include <optional>
#include <string>
#include <string_view>

#include "core/CgiCommand.h"

namespace viewer {

enum class ColourFamily {
    Offset128, // 412E, 650C, 427W family: brightness and hue shown 128 off
    Plain,     // 467E family with MULTICH, and any other device: shown as sent
};

ColourFamily colourFamily(std::string_view productId, uint8_t multiChannel);

struct ColourValues {
    int brightness = 0;
    int contrast = 128;
    int hue = 0;
    bool operator==(const ColourValues&) const = default;
};

// The reply's BRI, CON and HUE (decimal after "KEY="). nullopt when one of them is
// absent or holds no number: the dialog shows no value the device did not give, as
// its Apply would send that value back.
std::optional<ColourValues> parseGetColorReply(std::string_view reply);

// One value device -> shown or shown -> device (the rule is its own inverse):
// v - 128 when v >= 128, else v + 128; unchanged for the plain family.
int convertColour(int value, ColourFamily family);
ColourValues deviceToShown(const ColourValues& device, ColourFamily family);
ColourValues shownToDevice(const ColourValues& shown, ColourFamily family);

// The Default button's shown values: 175, 150, 130 for the offset family, else 128.
ColourValues defaultShown(ColourFamily family);

// A shown value clamped to 0..255.
int clampColour(int value);
// The text of an edit after a change: its digits read as a decimal number and
// clamped; with no digit the previous value comes back.
int editedColour(std::string_view text, int previous);

// "/SetColor.cgi" with Cookie (when not empty), CON, BRI, HUE of the device values.
core::CgiRequest setColorRequest(const ColourValues& device, const std::string& cookie);

} // namespace viewer
