/*
 * Expands eighteen short window descriptions into full 79-column layout rows and gives named
 * access to their columns. makeTable lists one RowSpec per layout mode, makeRow turns each into a
 * row, and LayoutView reads rectangles and buttons back by fixed column numbers, so a column moved
 * in makeRow must move in the readers too. The skin pictures and the user-level rights are
 * separate constant lookups, indexed by skin slot and by the row that userLevelIndex picks.
 */
#include "viewer/model/LayoutTable.h"

namespace viewer {

namespace {

struct RowSpec {
    int width;     // 722 large, 370 small
    int heightIn;  // panel folded in
    int heightOut; // panel folded out
    LayoutRect video;
    int statusLeft; // 6, or 14 for the small 650C window
};

// Each value is narrowed to 16 bits, so a negative number would wrap, and the column is not
// checked: the last group, four values from 75, ends exactly at the final column 78.
void put(LayoutRow& row, int column, std::initializer_list<int> values)
{
    for (int v : values)
        row[static_cast<size_t>(column++)] = static_cast<uint16_t>(v);
}

LayoutRow makeRow(const RowSpec& s)
{
    LayoutRow row{};
    // The width alone picks the set of coordinates; the folded-in height then picks NTSC (608 or
    // 366) or PAL, which any other height gets as well.
    const bool large = s.width > 400;
    put(row, 0, {0, 0, s.width, s.heightIn});
    put(row, 4, {0, 0, s.width, s.heightOut});
    put(row, 8, {0, 0, s.width, s.heightIn});
    put(row, 12, {s.video.left, s.video.top, s.video.right, s.video.bottom});
    if (large) {
        // Fold buttons sit just above the bottom edge of each window size.
        const int foldOutY = s.heightIn == 608 ? 571 : 668;
        const int foldInY = s.heightIn == 608 ? 643 : 740;
        put(row, 16, {s.statusLeft, 63, 714, 83});
        put(row, 20, {26, 26, 584, 34});
        put(row, 24, {345, foldOutY, 32, 32});
        put(row, 28, {345, foldInY, 32, 32});
        put(row, 32, {663, 8, 13, 13, 4});
        put(row, 69, {542, 7});
        put(row, 75, {685, 65, 698, 81});
    } else {
        // The fold-out top lies 37 pixels above the folded-in bottom: 366 - 37 = 329 and 414 - 37
        // = 377.
        const int foldOutY = s.heightIn == 366 ? 329 : 377;
        const int foldInY = s.heightIn == 366 ? 424 : 472;
        put(row, 16, {s.statusLeft, 63, 362, 83});
        put(row, 20, {26, 26, 232, 35});
        put(row, 24, {166, foldOutY, 32, 32});
        put(row, 28, {166, foldInY, 32, 32});
        put(row, 32, {311, 8, 13, 13, 4});
        put(row, 69, {190, 7});
        put(row, 75, {333, 65, 346, 81});
    }
    return row;
}

std::array<LayoutRow, kLayoutModeCount> makeTable()
{
    // The rows in use; the others keep the structure of a row of the same skin slot
    // and are never selected.
    const RowSpec n467Vga{722, 608, 680, {42, 96, 682, 552}, 6};
    const RowSpec n467Qvga{370, 366, 461, {24, 90, 344, 318}, 6};
    const RowSpec p467Vga{722, 705, 776, {42, 96, 682, 648}, 6};
    const RowSpec p467Qvga{370, 414, 509, {24, 90, 344, 366}, 6};
    const RowSpec n412Vga{722, 608, 680, {8, 86, 712, 566}, 6};
    const RowSpec n412Qvga{370, 366, 461, {8, 84, 360, 324}, 6};
    const RowSpec p412Vga{722, 705, 776, {10, 86, 714, 660}, 6};
    const RowSpec p412Qvga{370, 414, 509, {8, 86, 360, 372}, 6};
    const RowSpec c650Vga{722, 608, 680, {40, 86, 680, 566}, 6};
    const RowSpec c650Qvga{370, 366, 461, {24, 84, 344, 324}, 14};

    // The position in this list is the layout mode, so the order must agree with LayoutModeValue.
    // Leaving an entry out would shift the later modes and end the table with a row of zero width.
    const std::array<RowSpec, kLayoutModeCount> specs = {
        n467Vga,  n467Qvga, p467Vga,  p467Qvga, n467Qvga, p467Qvga, n412Vga,  n412Qvga, p412Vga,
        p412Qvga, n412Qvga, p412Qvga, c650Vga,  c650Qvga, p412Vga,  p412Qvga, c650Qvga, p412Qvga,
    };
    std::array<LayoutRow, kLayoutModeCount> table{};
    for (size_t i = 0; i < specs.size(); ++i)
        table[i] = makeRow(specs[i]);
    return table;
}

} // namespace

const std::array<LayoutRow, kLayoutModeCount> LayoutTable = makeTable();

// The view keeps a reference into LayoutTable, not a copy of the row, so making one is cheap.
LayoutView::LayoutView(int layoutMode)
    : row(LayoutTable[static_cast<size_t>(layoutMode >= 0 && layoutMode < kLayoutModeCount ? layoutMode : 0)])
{}

LayoutButton LayoutView::power() const
{
    // In a large row the right edge 584 less the width 26 puts the button at x = 558.
    const int width = row[20];
    return {row[22] - width, row[23], width, row[21]};
}

LayoutButton LayoutView::titleButton(int i) const
{
    // In a large row the buttons start at 663, 680 and 697, a step of 13 + 4.
    const int x = row[32];
    const int width = row[34];
    const int gap = row[36];
    return {x + i * (width + gap), row[33], width, row[35]};
}

LayoutRect LayoutView::panelArea() const
{
    // Column 15 is the video's bottom: mode 0 gives top 552 and bottom 680, across the full width
    // of 722.
    const LayoutRect out = windowExpanded();
    return {out.left, out.top + row[15], out.right, out.bottom};
}

const SkinBitmaps& skinBitmaps(int slot)
{
    // skinSlot wraps the index, so a layout mode works here too: 8 gives slot 2.
    static const std::array<SkinBitmaps, 6> skins = {{
        {"BMP/N_VGA_BG.bmp", "BMP/N_VGA_BG_EX.bmp", "BMP/VGA_Status_Bar.bmp"},
        {"BMP/N_QVGA_BG.bmp", "BMP/N_QVGA_BG_EX.bmp", "BMP/StatusBar.bmp"},
        {"BMP/P_VGA_BG.bmp", "BMP/P_VGA_BG_EX.bmp", "BMP/VGA_Status_Bar.bmp"},
        {"BMP/P_QVGA_BG.bmp", "BMP/P_QVGA_BG_EX.bmp", "BMP/StatusBar.bmp"},
        {"BMP/N_QVGA_BG.bmp", "BMP/N_QVGA_BG_EX.bmp", "BMP/StatusBar.bmp"},
        {"BMP/P_QVGA_BG.bmp", "BMP/P_QVGA_BG_EX.bmp", "BMP/StatusBar.bmp"},
    }};
    return skins[static_cast<size_t>(skinSlot(slot))];
}

namespace {
// Positions 6, 7 and 8 must stay 8192, 8193 and 8311, as kUserLevelFoldOut, kUserLevelFoldIn and
// kUserLevelPower name them by position.
constexpr std::array<uint32_t, kUserLevelControls> kLevelControls = {1002, 1007, 1008, 1004, 1005,
                                                                     1006, 8192, 8193, 8311};
} // namespace

// The row order is fixed by the indexes that userLevelIndex returns; the enabled flags run
// parallel to kLevelControls.
const std::array<UserLevelRow, 4> UserLevelTable = {{
    {0, 60, 30, 3011, 8, kLevelControls, {1, 1, 1, 1, 1, 1, 1, 1, 1}}, // "SUPERVISOR"
    {1, 40, 20, 8332, 8, kLevelControls, {1, 1, 1, 1, 1, 0, 1, 1, 0}}, // "HIGH USER"
    {2, 4, 0, 3013, 8, kLevelControls, {1, 0, 0, 0, 0, 0, 0, 0, 0}},   // "GUEST"
    {3, 20, 10, 3012, 8, kLevelControls, {1, 0, 0, 1, 1, 0, 1, 1, 0}}, // "NORMAL USER"
}};

int userLevelIndex(int userLevel)
{
    switch (userLevel) {
    case 30: return 0;
    case 20: return 1;
    case 0: return 2;
    default: return 3;
    }
}

bool userLevelEnables(int rowIndex, int position)
{
    if (rowIndex < 0 || rowIndex >= static_cast<int>(UserLevelTable.size()) || position < 0
        || position >= kUserLevelControls)
        return false;
    return UserLevelTable[static_cast<size_t>(rowIndex)].enabled[static_cast<size_t>(position)] != 0;
}

} // namespace viewer
