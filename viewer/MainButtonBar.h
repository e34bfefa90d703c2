#pragma once
// MainButtonBar: the row of device-level buttons at the top right of the main viewer
// window (connect, resolution, quality, brightness/contrast/hue, snapshot, record,
// system configuration). It creates the skinned buttons from MainButtonTable by model
// group, loads their pictures by the user's level, places them right to left and
// switches their image for the connect and record states. GUI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CVtxButton;
class QWidget;

namespace viewer {

struct MainButtonEntry {
    int index;
    uint16_t controlId;
    uint16_t tooltipId;
    uint8_t groups; // model groups that show the button: 1, 2, 4
    uint16_t style; // CVtxButton style
    uint8_t levels; // bit k: UserLevelTable row k may use the button
    uint32_t commandMask;
    // Normal pictures: for the pair styles (0x10, 0x40) (normal, hover) pairs in
    // order; for the three-picture styles flat, focus, selected.
    std::array<const char*, 6> images;
    // The "_n" pictures shown when the user level may not use the button, one per
    // picture of the list above (one name for both members of a pair).
    std::array<const char*, 6> disabledImages;
};

inline constexpr int kMainButtonEntries = 7;
extern const std::array<MainButtonEntry, kMainButtonEntries> MainButtonTable;

// Place of the last button for a skin slot (0 N_VGA, 1 N_QVGA, 2 P_VGA, 3 P_QVGA).
struct MainButtonRect {
    int left, top, right, bottom;
};
MainButtonRect mainButtonRect(int skinSlot);

// Model group of a product: 2 for the 467E family with MULTICH, 1 without; 2 for the
// 412E and the 650C; 4 for the 427W family; 0 for any other product.
uint8_t mainButtonGroup(std::string_view productId, uint8_t multiChannel);

class MainButtonBar {
public:
    static constexpr int kMaxButtons = 10;

    // Creates the model group's buttons (visible, at the rectangle of the layout
    // mode's skin slot) on parent with their tool-tips; clicks reach onClick with the
    // control id. 1, or 0 for a product outside the groups (no buttons).
    int CreateButtons(QWidget* parent, std::string_view productId, uint8_t multiChannel, int layoutMode,
                      std::function<void(int controlId)> onClick);
    // Loads each button's normal pictures when the user's row may use it, else
    // disables it and loads the "_n" pictures. Returns 1.
    int LoadBitmaps(int userLevelIndex);
    // The last button at entry 0's rectangle for the skin slot, each earlier one a
    // rectangle's width further left. Returns 1.
    int PlaceButtons(int layoutMode);
    // 1 shows, 0 hides all buttons; any other value does nothing. Returns 1.
    int ShowButtons(int mode);
    // The first button whose command mask shares a bit with mask shows image. Returns 1.
    int SetButtonImage(uint32_t mask, int image);

    int count() const { return m_count; }
    uint8_t groupMask() const { return m_group; }
    CVtxButton* button(int i) const { return i >= 0 && i < m_count ? m_buttons[size_t(i)] : nullptr; }
    const MainButtonEntry* entry(int i) const { return i >= 0 && i < m_count ? m_entries[size_t(i)] : nullptr; }
    CVtxButton* buttonById(int controlId) const;

private:
    // Undefined in the original until the buttons are made: both start at 0 here.
    uint8_t m_count = 0;
    uint8_t m_group = 0;
    std::array<CVtxButton*, kMaxButtons> m_buttons{};
    std::array<const MainButtonEntry*, kMaxButtons> m_entries{};
};

} // namespace viewer
