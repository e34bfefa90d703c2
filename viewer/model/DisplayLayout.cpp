/*
 * Chooses the main window's starting layout and size mode. The product code is mapped to a family
 * first; one family takes its pair from a fixed table, the others add offsets to a base constant.
 */
#include "viewer/model/DisplayLayout.h"

#include "viewer/model/LayoutTable.h"

namespace viewer {

ModelFamily modelFamilyOf(std::string_view code)
{
    // Codes must match whole, letter included: "467" alone gives Other.
    if (code == "467E" || code == "465E" || code == "463E")
        return ModelFamily::F467;
    if (code == "412E")
        return ModelFamily::F412;
    if (code == "650C")
        return ModelFamily::F650;
    if (code == "427W" || code == "425W" || code == "423W")
        return ModelFamily::F427;
    return ModelFamily::Other;
}

std::optional<LayoutDefault> defaultLayout(std::string_view productCode, int videoStandard, int resolution)
{
    if (resolution != 1 && resolution != 2)
        resolution = 0;
    const ModelFamily family = modelFamilyOf(productCode);
    if (family == ModelFamily::Other)
        return std::nullopt;
    // Handled before the video standard is checked, so this family gets a layout whatever the
    // standard is.
    if (family == ModelFamily::F650) {
        static constexpr LayoutDefault c650[3] = {{Layout650Vga, 0}, {Layout650Qvga, 1}, {Layout650Qvga, 4}};
        return c650[resolution];
    }
    if (videoStandard != 0 && videoStandard != 1)
        return std::nullopt;
    // Setting 2 keeps the small layout of setting 1 with size mode 4 (NTSC) or 5 (PAL).
    const int base = family == ModelFamily::F467 ? Layout467NVga : Layout412NVga;
    // PAL values lie two above the NTSC ones: PAL with resolution 1 gives base + 3 and size mode
    // 3.
    const int pal = videoStandard == 1 ? 2 : 0;
    switch (resolution) {
    case 0: return LayoutDefault{static_cast<uint16_t>(base + pal), static_cast<uint8_t>(pal)};
    case 1: return LayoutDefault{static_cast<uint16_t>(base + pal + 1), static_cast<uint8_t>(pal + 1)};
    default:
        return LayoutDefault{static_cast<uint16_t>(base + pal + 1), static_cast<uint8_t>(videoStandard == 1 ? 5 : 4)};
    }
}

} // namespace viewer
