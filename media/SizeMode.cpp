#include "media/SizeMode.h"

namespace media {

std::optional<SizeModeEntry> SizeModeFor(SizeModeFamily family, uint16_t width, uint16_t height)
{
    switch (family) {
    case SizeModeFamily::Model467:
        // 228 lines is NTSC; any other height with the same width is PAL.
        if (width == 640)
            return height == 228 ? SizeModeEntry{kSizeModeNVga, 0, PanelLayout::NVga}
                                 : SizeModeEntry{kSizeModePVga, 2, PanelLayout::PVga};
        if (width == 320)
            return height == 228 ? SizeModeEntry{kSizeModeNQvga, 1, PanelLayout::NQvga}
                                 : SizeModeEntry{kSizeModePQvga, 3, PanelLayout::PQvga};
        return std::nullopt;
    case SizeModeFamily::Model412Or427:
        if (width == 704)
            return height == 240 ? SizeModeEntry{kSizeModeNVga, 6, PanelLayout::NVga}
                                 : SizeModeEntry{kSizeModePVga, 8, PanelLayout::PVga};
        if (width == 352)
            return height == 240 ? SizeModeEntry{kSizeModeNQvga, 7, PanelLayout::NQvga}
                                 : SizeModeEntry{kSizeModePQvga, 9, PanelLayout::PQvga};
        return std::nullopt;
    case SizeModeFamily::Model650:
        if (width == 640 && height == 480)
            return SizeModeEntry{kSizeModeNVga, 12, PanelLayout::NVga};
        if (width == 320 && height == 240)
            return SizeModeEntry{kSizeModeNQvga, 13, PanelLayout::NQvga};
        if (width == 160 && height == 120)
            return SizeModeEntry{kSizeMode650Small, std::nullopt, PanelLayout::None};
        return std::nullopt;
    case SizeModeFamily::None: break;
    }
    return std::nullopt;
}

bool UpdateSizeMode(SizeModeFamily family, uint16_t width, uint16_t height, SizeModeState& state,
                    SizeModeViewer& viewer)
{
    if (family == SizeModeFamily::None)
        return false;
    const std::optional<SizeModeEntry> entry = SizeModeFor(family, width, height);
    if (entry)
        state.b_SizeMode = entry->sizeMode;
    // The layout work is done once per change, not per frame.
    if (state.b_SizeMode == state.b_PrevSizeMode)
        return false;
    // An unmatched size keeps b_SizeMode; the mode it holds then still differs
    // from the last switched one only when the record was changed elsewhere, and
    // its row is not known here, so nothing is switched.
    if (!entry)
        return false;
    if (entry->layoutMode)
        state.LayoutMode = *entry->layoutMode;
    state.b_PrevSizeMode = entry->sizeMode;
    if (family == SizeModeFamily::Model467)
        viewer.placeChannelButtons();
    viewer.changeItemPositionForDeviceModified();
    if (entry->panel != PanelLayout::None)
        viewer.reloadPanelLayout(entry->panel);
    return true;
}

} // namespace media
