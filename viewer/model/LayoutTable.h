#pragma once
// The main viewer window's layouts as data: window, video, status-line and button
// rectangles by layout mode (LayoutTable), the skin pictures of each skin slot, and
// the controls each user level may use (UserLevelTable). Pixel values are window
// coordinates at 96 dots per inch; the dialog multiplies them by the UI scale.

#include <array>
#include <cstdint>
#include <string_view>

namespace viewer {

// LayoutMode: row of LayoutTable. Modes in use: 0-3 the 467E family, 6-9 the 412E
// and the 427W family, 12-13 the 650C. Within each group the offset is the size mode:
// +0 NTSC large (N_VGA), +1 NTSC small (N_QVGA), +2 PAL large (P_VGA), +3 PAL small.
enum LayoutModeValue : uint16_t {
    Layout467NVga = 0,
    Layout467NQvga = 1,
    Layout467PVga = 2,
    Layout467PQvga = 3,
    Layout412NVga = 6,
    Layout412NQvga = 7,
    Layout412PVga = 8,
    Layout412PQvga = 9,
    Layout650Vga = 12,
    Layout650Qvga = 13,
};

constexpr int kLayoutModeCount = 18;
constexpr int kLayoutColumns = 79;

// Skin slot of a layout mode: the mode modulo 6 (0 N_VGA, 1 N_QVGA, 2 P_VGA, 3 P_QVGA,
// 4 N_QVGA, 5 P_QVGA).
constexpr int skinSlot(int layoutMode) { return ((layoutMode % 6) + 6) % 6; }

struct LayoutRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// A button given as x, y, width, height.
struct LayoutButton {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const LayoutButton&, const LayoutButton&) = default;
};

// One LayoutTable row, 79 unsigned 16-bit columns:
//  0-3 window, panel folded in       4-7 window, panel folded out
//  8-11 folded-in background place   12-15 video rectangle   16-19 status line
//  20-23 power button 8311: width, height, right edge, top
//  24-27 fold-out button 8192: x, y, width, height   28-31 fold-in button 8193
//  32-36 title-bar buttons: x, y, width, height, gap
//  69-70 info box origin x, y        75-78 alarm-input box
// Columns 37-68 and 71-74 are not read.
using LayoutRow = std::array<uint16_t, kLayoutColumns>;
extern const std::array<LayoutRow, kLayoutModeCount> LayoutTable;

// Readers of a row; a mode outside 0-17 reads row 0.
struct LayoutView {
    explicit LayoutView(int layoutMode);

    LayoutRect windowCollapsed() const { return rect(0); }
    LayoutRect windowExpanded() const { return rect(4); }
    LayoutRect backgroundPlace() const { return rect(8); }
    LayoutRect video() const { return rect(12); }
    LayoutRect statusLine() const { return rect(16); }
    // The power button: left = right edge - width.
    LayoutButton power() const;
    LayoutButton foldOut() const { return button(24); }
    LayoutButton foldIn() const { return button(28); }
    // Title-bar button i (0 minimise, 1 full screen, 2 close) at x + i * (width + gap).
    LayoutButton titleButton(int i) const;
    int infoBoxX() const { return row[69]; }
    int infoBoxY() const { return row[70]; }
    LayoutRect alarmBox() const { return rect(75); }
    // The panel area repainted after a panel change: expanded window's left and right,
    // from its top plus the video bottom to its bottom.
    LayoutRect panelArea() const;

    const LayoutRow& row;

private:
    LayoutRect rect(int c) const
    {
        const auto i = static_cast<size_t>(c);
        return {row[i], row[i + 1], row[i + 2], row[i + 3]};
    }
    LayoutButton button(int c) const
    {
        const auto i = static_cast<size_t>(c);
        return {row[i], row[i + 1], row[i + 2], row[i + 3]};
    }
};

// Skin pictures of a slot, relative to the program folder.
struct SkinBitmaps {
    std::string_view background;         // panel folded in
    std::string_view backgroundExpanded; // panel folded out
    std::string_view statusBar;
};
const SkinBitmaps& skinBitmaps(int slot); // slot 0-5
// Slots in the order the dialog loads them; loading stops at the first failure.
constexpr std::array<int, 6> kSkinLoadOrder = {4, 1, 0, 5, 3, 2};
constexpr std::string_view kOnlineUserBitmap = "BMP/Online_User_ICON.bmp";
constexpr std::string_view kAlarmBitmap = "BMP/alarm.bmp";

// Title-bar buttons 8200-8202: flat picture; the focus picture adds "_a" before ".bmp".
constexpr std::array<std::string_view, 3> kTitleBarBitmaps = {"BMP/Title_Bar_Hide.bmp", "BMP/Title_Bar_Fullscreen.bmp",
                                                              "BMP/Title_Bar_Close.bmp"};
constexpr std::array<int, 3> kTitleBarIds = {8200, 8201, 8202};
// Power button 8311.
constexpr std::string_view kPowerBitmap = "BMP/power.bmp";
constexpr std::string_view kPowerOverBitmap = "BMP/power_over.bmp";
constexpr std::string_view kPowerDownBitmap = "BMP/power_down.bmp";

// One UserLevelTable row: which of the main dialog's controls a user level may use.
constexpr int kUserLevelControls = 9;
struct UserLevelRow {
    uint8_t row;
    uint8_t privilege; // 60 supervisor, 40 high user, 4 guest, 20 normal user
    uint8_t userLevel; // the device's USERLEVEL value
    uint32_t nameStringId;
    uint32_t count; // positions the loops visit: 8 (position 8, the power button, apart)
    std::array<uint32_t, kUserLevelControls> controlIds;
    std::array<uint32_t, kUserLevelControls> enabled;
};
extern const std::array<UserLevelRow, 4> UserLevelTable;
// Positions in a row: 0-5 the main button bar, 6 fold-out, 7 fold-in, 8 power.
constexpr int kUserLevelFoldOut = 6;
constexpr int kUserLevelFoldIn = 7;
constexpr int kUserLevelPower = 8;

// The row of a device USERLEVEL: 30 -> 0, 20 -> 1, 0 -> 2, 10 and any other -> 3.
int userLevelIndex(int userLevel);
// Whether position (0-8) is enabled for the row; false outside the table.
bool userLevelEnables(int rowIndex, int position);

} // namespace viewer
