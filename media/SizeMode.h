#pragma once
// Video size modes. The viewer's skin and layout follow the size of the pictures
// that arrive (NTSC or PAL, full or half width); for every decoded frame the decode
// thread reports the size, and the updater of the device's model family maps it to
// a size mode and, only when the mode changes, switches the viewer's layout.

#include <cstdint>
#include <optional>

namespace media {

// b_SizeMode values.
inline constexpr uint8_t kSizeModeNVga = 0;
inline constexpr uint8_t kSizeModeNQvga = 1;
inline constexpr uint8_t kSizeModePVga = 2;
inline constexpr uint8_t kSizeModePQvga = 3;
inline constexpr uint8_t kSizeMode650Small = 4; // the 650C's 160 x 120 picture

enum class SizeModeFamily { None, Model467, Model412Or427, Model650 };

enum class PanelLayout { None, NVga, NQvga, PVga, PQvga };

struct SizeModeEntry {
    uint8_t sizeMode;
    std::optional<uint16_t> layoutMode; // LayoutMode row; none = unchanged
    PanelLayout panel;
};

// The table row for a picture size, or none when the size matches no row.
std::optional<SizeModeEntry> SizeModeFor(SizeModeFamily family, uint16_t width, uint16_t height);

// What an updater asks of the viewer (through the viewer hooks in the program).
class SizeModeViewer {
public:
    virtual ~SizeModeViewer() = default;
    virtual void placeChannelButtons() = 0; // ChannelBar::PlaceButtons
    virtual void changeItemPositionForDeviceModified() = 0;
    virtual void reloadPanelLayout(PanelLayout layout) = 0; // ReloadPanelLayoutNVga, ...
};

// The size-mode state of the application record.
struct SizeModeState {
    uint8_t b_SizeMode = 0;
    uint8_t b_PrevSizeMode = 0;
    uint16_t LayoutMode = 0;
};

// UpdateSizeMode467 / UpdateSizeMode412 / UpdateSizeMode650 in one: maps the size,
// and when the mode differs from the one the layout was last switched for, sets
// LayoutMode and b_PrevSizeMode and calls the viewer in the family's order.
// Returns true when the layout was switched.
bool UpdateSizeMode(SizeModeFamily family, uint16_t width, uint16_t height, SizeModeState& state,
                    SizeModeViewer& viewer);

} // namespace media
