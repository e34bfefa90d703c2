/*
 * Builds a row of picture buttons from one static table and keeps each button beside its table
 * entry in two parallel arrays. CreateButtons picks the entries by model group and must run first,
 * since the other methods walk the m_count buttons it made. It puts them all on the same
 * rectangle, so PlaceButtons has to follow to spread them out, and LoadBitmaps to give them
 * pictures and set which are enabled. Clicks leave through the onClick callback with the control
 * id.
 */
#include "viewer/MainButtonBar.h"

#include <QString>

#include "controls/VtxButton.h"
#include "core/DeviceModels.h"
#include "core/StringTable.h"
#include "viewer/model/LayoutTable.h"
#include "viewer/model/PanelTable.h"

namespace viewer {

// Table order is the order on screen from left to right. Each commandMask is a single bit of its
// own, so SetButtonImage can address one button. The levels value 0x0B, for example, is bits 0, 1
// and 3, which admits user rows 0, 1 and 3 but not 2. Picture lists must have no gap, because
// LoadBitmaps stops counting a pair list at the first null.
const std::array<MainButtonEntry, kMainButtonEntries> MainButtonTable = {{
    {0,
     1002,
     1002,
     1 | 2 | 4,
     VBS_IMAGE_SELECT,
     0x0F,
     0x01,
     {"BMP\\link.bmp", "BMP\\link_over.bmp", "BMP\\link_off.bmp", "BMP\\link_off_over.bmp", nullptr, nullptr},
     {"BMP\\link_n.bmp", "BMP\\link_n.bmp", "BMP\\link_off_n.bmp", "BMP\\link_off_n.bmp", nullptr, nullptr}},
    {1,
     1007,
     1007,
     1 | 2 | 4,
     VBS_IMAGE_CLICK,
     0x03,
     0x02,
     {"BMP\\qvga.bmp", "BMP\\qvga_over.bmp", "BMP\\vga.bmp", "BMP\\vga_over.bmp", nullptr, nullptr},
     {"BMP\\qvga_n.bmp", "BMP\\qvga_n.bmp", "BMP\\vga_n.bmp", "BMP\\vga_n.bmp", nullptr, nullptr}},
    // On hover each quality picture pairs with the hover picture of the next quality.
    {2,
     1008,
     1008,
     1 | 2 | 4,
     VBS_IMAGE_CLICK,
     0x03,
     0x04,
     {"BMP\\high.bmp", "BMP\\mid_over.bmp", "BMP\\mid.bmp", "BMP\\low_over.bmp", "BMP\\low.bmp", "BMP\\high_over.bmp"},
     {"BMP\\high_n.bmp", "BMP\\high_n.bmp", "BMP\\mid_n.bmp", "BMP\\mid_n.bmp", "BMP\\low_n.bmp", "BMP\\low_n.bmp"}},
    {3,
     999,
     999,
     2 | 4,
     VBS_HOVER,
     0x03,
     0x08,
     {"BMP\\Image_Quality.bmp", "BMP\\Image_Quality_over.bmp", "BMP\\Image_Quality_over.bmp", nullptr, nullptr,
      nullptr},
     {"BMP\\Image_Quality_n.bmp", "BMP\\Image_Quality_n.bmp", "BMP\\Image_Quality_n.bmp", nullptr, nullptr, nullptr}},
    {4,
     1004,
     1004,
     1 | 2 | 4,
     VBS_PUSH_HOVER,
     0x0B,
     0x10,
     {"BMP\\snapshoot.bmp", "BMP\\snapshoot_over.bmp", "BMP\\snapshoot_down.bmp", nullptr, nullptr, nullptr},
     {"BMP\\snapshoot_n.bmp", "BMP\\snapshoot_n.bmp", "BMP\\snapshoot_n.bmp", nullptr, nullptr, nullptr}},
    {5,
     1005,
     1005,
     1 | 2 | 4,
     VBS_IMAGE_SELECT,
     0x0B,
     0x20,
     {"BMP\\Record_Button.bmp", "BMP\\Record_Button_over.bmp", "BMP\\Recording_Button.bmp",
      "BMP\\Recording_Button_over.bmp", nullptr, nullptr},
     {"BMP\\Record_Button_n.bmp", "BMP\\Record_Button_n.bmp", "BMP\\Recording_Button_n.bmp",
      "BMP\\Recording_Button_n.bmp", nullptr, nullptr}},
    {6,
     1006,
     1006,
     1 | 2 | 4,
     VBS_HOVER,
     0x01,
     0x40,
     {"BMP\\system_setting.bmp", "BMP\\system_setting_over.bmp", "BMP\\system_setting_over.bmp", nullptr, nullptr,
      nullptr},
     {"BMP\\system_setting_n.bmp", "BMP\\system_setting_n.bmp", "BMP\\system_setting_n.bmp", nullptr, nullptr,
      nullptr}},
}};

MainButtonRect mainButtonRect(int skinSlot)
{
    // N_VGA and P_VGA share the large window's place, N_QVGA and P_QVGA the small one's.
    return skinSlot == 1 || skinSlot == 3 ? MainButtonRect{336, 35, 362, 61} : MainButtonRect{688, 34, 714, 60};
}

// The result is a single bit or 0, so it can be tested directly against an entry's groups.
// multiChannel matters for the 467 family alone.
uint8_t mainButtonGroup(std::string_view productId, uint8_t multiChannel)
{
    if (core::IsModel467Family(productId))
        return multiChannel != 0 ? 2 : 1;
    if (core::IsModel412(productId) || core::IsModel650(productId))
        return 2;
    if (core::IsModel427Family(productId))
        return 4;
    return 0;
}

int MainButtonBar::CreateButtons(QWidget* parent, std::string_view productId, uint8_t multiChannel, int layoutMode,
                                 std::function<void(int)> onClick)
{
    const uint8_t group = mainButtonGroup(productId, multiChannel);
    if (group == 0)
        return 0;
    // Matches the table: the entry for 999 lacks group bit 1, which leaves six buttons for group 1
    // and seven for groups 2 and 4.
    const int wanted = group == 1 ? 6 : 7;
    m_group = group;
    const MainButtonRect r = mainButtonRect(panelSkinSlot(layoutMode));
    size_t next = 0;
    for (int i = 0; i < wanted && m_count < kMaxButtons; ++i) {
        // next carries on from the last entry taken, so none is used twice, and entries of other
        // groups are passed over.
        while (next < MainButtonTable.size() && (MainButtonTable[next].groups & group) == 0)
            ++next;
        if (next >= MainButtonTable.size())
            break;
        const MainButtonEntry& e = MainButtonTable[next++];
        auto* button = new CVtxButton(parent);
        button->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        std::string tip;
        // The record entry's resource holds two texts, one per record state. A new button starts
        // with the first.
        if (e.commandMask == 0x20) {
            char first[core::kSplitTextSize], second[core::kSplitTextSize];
            core::SplitResourceString(core::IDS_RECORD_STATES, first, second);
            tip = first;
        } else {
            tip = std::string(core::LoadResourceString(e.tooltipId));
        }
        button->setToolTip(QString::fromStdString(tip));
        button->setProperty("controlId", int(e.controlId));
        if (onClick) {
            const int id = e.controlId;
            // The button is also the connection's context object, so the connection ends with it.
            // Each lambda keeps its own copy of onClick and the id.
            QObject::connect(button, &QAbstractButton::clicked, button, [onClick, id] { onClick(id); });
        }
        button->show();
        m_buttons[m_count] = button;
        // Points into the static table, so the entry stays valid as long as the program runs.
        m_entries[m_count] = &e;
        ++m_count;
    }
    return 1;
}

// Can be run again for another user level, as it both enables and disables. Row 0 may use every
// button, row 1 all but 1006, and row 2 only 1002.
int MainButtonBar::LoadBitmaps(int userLevelIndex)
{
    for (int i = 0; i < m_count; ++i) {
        CVtxButton* button = m_buttons[size_t(i)];
        const MainButtonEntry& e = *m_entries[size_t(i)];
        // The range check comes before the shift, so an index outside 0 to 7 disables every button
        // instead of shifting by a bad amount.
        const bool allowed = userLevelIndex >= 0 && userLevelIndex < 8 && (e.levels & (1u << userLevelIndex)) != 0;
        button->setEnabled(allowed);
        const auto& names = allowed ? e.images : e.disabledImages;
        if (e.style == VBS_IMAGE_CLICK || e.style == VBS_IMAGE_SELECT) {
            int n = 0;
            while (n < 6 && names[size_t(n)] != nullptr)
                ++n;
            std::vector<std::pair<std::string, std::string>> pairs;
            // Six names, as for quality, give three pairs, and four give two. Rounding up keeps a
            // last picture without a partner, which then gets an empty hover name.
            for (int p = 0; p < (n + 1) / 2; ++p)
                pairs.emplace_back(names[size_t(2 * p)], names[size_t(2 * p + 1)] ? names[size_t(2 * p + 1)] : "");
            button->LoadButtonBitmap(uint16_t(pairs.size()), pairs, e.style);
        } else {
            button->LoadButtonBitmap(names[0], names[1], names[2], e.style);
        }
    }
    return 1;
}

int MainButtonBar::PlaceButtons(int layoutMode)
{
    const MainButtonRect r = mainButtonRect(panelSkinSlot(layoutMode));
    const int width = r.right - r.left;
    // Counts back from the last button, which sits on the rectangle itself. With seven buttons 26
    // wide and left at 688, the first starts at 688 - 6 * 26 = 532; with six it starts at 558, so
    // the right edge stays put.
    for (int i = 0; i < m_count; ++i)
        m_buttons[size_t(i)]->setGeometry(r.left - (m_count - 1 - i) * width, r.top, width, r.bottom - r.top);
    return 1;
}

int MainButtonBar::ShowButtons(int mode)
{
    // Only 0 and 1 are commands; another value leaves the visibility as it is and still returns 1.
    if (mode != 0 && mode != 1)
        return 1;
    for (int i = 0; i < m_count; ++i)
        m_buttons[size_t(i)]->setVisible(mode == 1);
    return 1;
}

// Stops at the first match even when mask has several bits. If the group has no such button, as
// with 0x08 in group 1, nothing changes.
int MainButtonBar::SetButtonImage(uint32_t mask, int image)
{
    for (int i = 0; i < m_count; ++i) {
        if ((m_entries[size_t(i)]->commandMask & mask) != 0) {
            m_buttons[size_t(i)]->SetCurrentImage(image);
            break;
        }
    }
    return 1;
}

// Returns null for an id the group does not have, such as 999 in group 1, so callers must check.
CVtxButton* MainButtonBar::buttonById(int controlId) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_entries[size_t(i)]->controlId == controlId)
            return m_buttons[size_t(i)];
    return nullptr;
}

} // namespace viewer
