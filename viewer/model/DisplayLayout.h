#pragma once
// The first layout of the main viewer window by model family, video standard and the
// "Image Resolution" setting; the main dialog's set-up applies it. (The layout then
// follows the decoded picture size through media::SetFrameSize.)

#include <cstdint>
#include <optional>
#include <string_view>

namespace viewer {

// Model families by product code: A 467E/465E/463E, B 412E, C 650C, W 427W/425W/423W.
enum class ModelFamily { Other, F467, F412, F650, F427 };
ModelFamily modelFamilyOf(std::string_view productCode);

// Size modes: 0 N_VGA, 1 N_QVGA, 2 P_VGA, 3 P_QVGA, 4 NTSC small picture with the
// large-picture stream setting, 5 the same for PAL (and the 650C's 160 x 120).
struct LayoutDefault {
    uint16_t layoutMode;
    uint8_t sizeMode; // current and previous size mode both start here
};

// The default for a model, video standard (0 NTSC, 1 PAL) and resolution setting
// (0, 1, 2; anything else counts as 0). None for a model outside the four families,
// and for the 467E, 412E and 427W families when the standard is neither 0 nor 1 (the
// layout and size mode then stay as they are).
std::optional<LayoutDefault> defaultLayout(std::string_view productCode, int videoStandard, int resolution);

} // namespace viewer
