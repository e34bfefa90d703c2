/*
 * Checks the viewer's layout, user level and panel tables against literal figures, against each
 * other and against the skin files on disk. A product, a video standard and a resolution give a
 * layout mode through defaultLayout; the mode selects the row that LayoutView reads as rectangles
 * and buttons, and a skin slot that selects a panel button's rectangle and pictures. The later
 * tests walk the classes and entries to hold these tables together, so a figure changed in one
 * table can fail the test of another. The tests share no changing state and need no order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/StringTable.h"
#include "viewer/model/DisplayLayout.h"
#include "viewer/model/LayoutTable.h"
#include "viewer/model/PanelTable.h"

using namespace viewer;

// ---------------------------------------------------------------- window sizes by model

struct ModelLayoutCase {
    // The first three fields are the input of defaultLayout, the rest what must come out. heightIn
    // is the window height with the panel folded in, heightOut with it folded out.
    const char* product;
    int standard;
    int resolution;
    int mode;
    int sizeMode;
    int width;
    int heightIn;
    int heightOut;
    // Edges, not a size: {42, 96, 682, 552} is a picture of 682 - 42 = 640 by 552 - 96 = 456.
    LayoutRect video;
};

class ModelLayouts : public ::testing::TestWithParam<ModelLayoutCase> {};

TEST_P(ModelLayouts, DefaultModeAndItsWindow)
{
    const ModelLayoutCase& c = GetParam();
    const auto d = defaultLayout(c.product, c.standard, c.resolution);
    // Stops the case here when there is no default, because the lines below dereference the
    // optional.
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->layoutMode, c.mode);
    EXPECT_EQ(d->sizeMode, c.sizeMode);

    // The view is built from the mode just returned, not from c.mode, so the rectangles test the
    // whole path from product to window.
    const LayoutView v(d->layoutMode);
    EXPECT_EQ(v.windowCollapsed(), (LayoutRect{0, 0, c.width, c.heightIn}));
    EXPECT_EQ(v.windowExpanded(), (LayoutRect{0, 0, c.width, c.heightOut}));
    EXPECT_EQ(v.video(), c.video);
}

// In these rows the mode is a family base (0, 6 or 12), plus 2 for PAL, plus 1 for a small
// picture: 412E with standard 1 and resolution 2 gives 6 + 2 + 1 = 9. The 650C adds nothing for
// the standard. Resolutions 1 and 2 share a mode and differ only in sizeMode, for example 1 and 4
// for NTSC.
INSTANTIATE_TEST_SUITE_P(Families, ModelLayouts,
                         ::testing::Values(
                             // 467E family: 640 x 456 / 320 x 228 NTSC, 640 x 552 / 320 x 276 PAL pictures.
                             ModelLayoutCase{"467E", 0, 0, 0, 0, 722, 608, 680, {42, 96, 682, 552}},
                             ModelLayoutCase{"465E", 0, 1, 1, 1, 370, 366, 461, {24, 90, 344, 318}},
                             ModelLayoutCase{"463E", 0, 2, 1, 4, 370, 366, 461, {24, 90, 344, 318}},
                             ModelLayoutCase{"467E", 1, 0, 2, 2, 722, 705, 776, {42, 96, 682, 648}},
                             ModelLayoutCase{"465E", 1, 1, 3, 3, 370, 414, 509, {24, 90, 344, 366}},
                             ModelLayoutCase{"463E", 1, 2, 3, 5, 370, 414, 509, {24, 90, 344, 366}},
                             ModelLayoutCase{
                                 "467E", 0, 7, 0, 0, 722, 608, 680, {42, 96, 682, 552}}, // other setting counts as 0
                             // 412E and the 427W family: 704 x 480 / 352 x 240 NTSC, 704 x 574 / 352 x 286 PAL.
                             ModelLayoutCase{"412E", 0, 0, 6, 0, 722, 608, 680, {8, 86, 712, 566}},
                             ModelLayoutCase{"412E", 0, 1, 7, 1, 370, 366, 461, {8, 84, 360, 324}},
                             ModelLayoutCase{"412E", 1, 0, 8, 2, 722, 705, 776, {10, 86, 714, 660}},
                             ModelLayoutCase{"412E", 1, 2, 9, 5, 370, 414, 509, {8, 86, 360, 372}},
                             ModelLayoutCase{"427W", 0, 2, 7, 4, 370, 366, 461, {8, 84, 360, 324}},
                             ModelLayoutCase{"425W", 1, 1, 9, 3, 370, 414, 509, {8, 86, 360, 372}},
                             ModelLayoutCase{"423W", 0, 0, 6, 0, 722, 608, 680, {8, 86, 712, 566}},
                             // 650C: any standard; 640 x 480 and 320 x 240 pictures.
                             ModelLayoutCase{"650C", 0, 0, 12, 0, 722, 608, 680, {40, 86, 680, 566}},
                             ModelLayoutCase{"650C", 1, 1, 13, 1, 370, 366, 461, {24, 84, 344, 324}},
                             ModelLayoutCase{"650C", 5, 2, 13, 4, 370, 366, 461, {24, 84, 344, 324}}),
                         [](const auto& paramInfo) {
                             const auto& p = paramInfo.param;
                             // The name, such as M467E_std0_res7, must be unique within the suite
                             // and hold only letters, digits and underscores, so a new row needs
                             // its own combination of product, standard and resolution.
                             return std::string("M") + p.product + "_std" + std::to_string(p.standard) + "_res"
                                 + std::to_string(p.resolution);
                         });

// Outside the four families, and for an unknown video standard of the 467E, 412E and
// 427W families, there is no default: the layout stays as it is.
TEST(DefaultLayout, NoneOutsideTheFamiliesOrForAnUnknownStandard)
{
    // The first two pairs have a known standard, so only the product can refuse them; the last two
    // have a known product and fail on the standard.
    for (auto [product, standard] :
         std::vector<std::pair<const char*, int>>{{"999X", 0}, {"", 1}, {"467E", 2}, {"412E", 255}})
        EXPECT_FALSE(defaultLayout(product, standard, 0).has_value()) << product << " " << standard;
}

// ---------------------------------------------------------------- LayoutTable rows

TEST(LayoutTable, RowZeroInFull)
{
    // Columns 0 to 36 of the row, in table order. Windows, picture and status line are stored as
    // left, top, right, bottom; the fold buttons as x, y, width, height.
    const std::vector<int> expected = {0,  0,   722, 608, 0,  0,   722, 680, 0,  0,   722, 608, 42,
                                       96, 682, 552, 6,   63, 714, 83,  26,  26, 584, 34,  345, 571,
                                       32, 32,  345, 643, 32, 32,  663, 8,   13, 13,  4};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(LayoutTable[0][i], expected[i]) << "column " << i;
    EXPECT_EQ(LayoutTable[0][69], 542);
    EXPECT_EQ(LayoutTable[0][70], 7);
    // The box follows the status line {6, 63, 714, 83}: it starts 29 pixels before the right edge,
    // 714 - 29 = 685, and stays 2 pixels inside the top and bottom. Mode 7 below gives 362 - 29 =
    // 333 in the same way.
    EXPECT_EQ(LayoutView(0).alarmBox(), (LayoutRect{685, 65, 698, 81}));
    // The row holds 584 and a width of 26, and the button starts one width further left: 584 - 26
    // = 558.
    EXPECT_EQ(LayoutView(0).power(), (LayoutButton{558, 34, 26, 26}));
    // Title buttons are stepped from the row's last five figures, 663, 8, 13, 13, 4: button 2
    // starts at 663 + 2 * (13 + 4) = 697.
    EXPECT_EQ(LayoutView(0).titleButton(2), (LayoutButton{697, 8, 13, 13}));
}

TEST(LayoutTable, ButtonsPerWindowSize)
{
    // foldOut is the button's place while the panel is folded in, foldIn its place in the expanded
    // window. In the 370-pixel modes it moves down by exactly what the window grows: mode 7 goes
    // from 329 to 424, 95 pixels, as the window goes from 366 to 461.
    struct Row {
        int mode;
        LayoutButton foldOut;
        LayoutButton foldIn;
        LayoutRect status;
        int infoX;
    };
    // Equal window sizes do not mean equal rows: mode 13 has the buttons of mode 7, but its status
    // line starts at 14 instead of 6.
    for (const Row& r : std::vector<Row>{{2, {345, 668, 32, 32}, {345, 740, 32, 32}, {6, 63, 714, 83}, 542},
                                         {8, {345, 668, 32, 32}, {345, 740, 32, 32}, {6, 63, 714, 83}, 542},
                                         {7, {166, 329, 32, 32}, {166, 424, 32, 32}, {6, 63, 362, 83}, 190},
                                         {9, {166, 377, 32, 32}, {166, 472, 32, 32}, {6, 63, 362, 83}, 190},
                                         {13, {166, 329, 32, 32}, {166, 424, 32, 32}, {14, 63, 362, 83}, 190}}) {
        SCOPED_TRACE(r.mode);
        const LayoutView v(r.mode);
        EXPECT_EQ(v.foldOut(), r.foldOut);
        EXPECT_EQ(v.foldIn(), r.foldIn);
        EXPECT_EQ(v.statusLine(), r.status);
        EXPECT_EQ(v.infoBoxX(), r.infoX);
    }
    EXPECT_EQ(LayoutView(7).power(), (LayoutButton{206, 35, 26, 26}));
    EXPECT_EQ(LayoutView(7).alarmBox(), (LayoutRect{333, 65, 346, 81}));
    // The panel area starts at the bottom of the picture, 366, not at the collapsed window height
    // of 414, and runs to the expanded height of 509.
    EXPECT_EQ(LayoutView(3).panelArea(), (LayoutRect{0, 366, 370, 509}));
}

TEST(LayoutTable, SkinsBySlot)
{
    // skinName takes a layout mode, whereas skinBitmaps takes a slot, so a mode has to go through
    // skinSlot first.
    EXPECT_EQ(skinName(7), "N_QVGA"); // 412E 352 x 240
    EXPECT_EQ(skinName(12), "N_VGA"); // 650C 640 x 480
    EXPECT_EQ(skinName(9), "P_QVGA");
    // Mode 4 is the default of no model case above, yet it still has to name a skin.
    EXPECT_EQ(skinName(4), "N_QVGA");
    EXPECT_EQ(skinBitmaps(skinSlot(8)).background, "BMP/P_VGA_BG.bmp");
    EXPECT_EQ(skinBitmaps(1).backgroundExpanded, "BMP/N_QVGA_BG_EX.bmp");
    EXPECT_EQ(skinBitmaps(5).statusBar, "BMP/StatusBar.bmp");
    EXPECT_EQ(skinBitmaps(0).statusBar, "BMP/VGA_Status_Bar.bmp");
    // The first flag picks PANELUP or PANELDOWN, the second adds _OVER.
    EXPECT_EQ(foldButtonBitmap("N_VGA", true, true), "BMP/N_VGA_PANELUP_OVER.bmp");
    EXPECT_EQ(foldButtonBitmap("P_QVGA", false, false), "BMP/P_QVGA_PANELDOWN.bmp");
}

// ---------------------------------------------------------------- user levels

TEST(UserLevelTable, RowsAndEnables)
{
    // Rows do not follow the order of the levels: level 0 has row 2, while 10 and 5 share row 3. A
    // level must therefore pass through userLevelIndex before it can index the table.
    struct Case {
        int userLevel;
        int row;
        int privilege;
        std::vector<int> enabledIds;
    };
    for (const Case& c : std::vector<Case>{{30, 0, 60, {1002, 1007, 1008, 1004, 1005, 1006, 8192, 8193, 8311}},
                                           {20, 1, 40, {1002, 1007, 1008, 1004, 1005, 8192, 8193}},
                                           {0, 2, 4, {1002}},
                                           {10, 3, 20, {1002, 1004, 1005, 8192, 8193}},
                                           {5, 3, 20, {1002, 1004, 1005, 8192, 8193}}}) {
        SCOPED_TRACE(c.userLevel);
        const int row = userLevelIndex(c.userLevel);
        EXPECT_EQ(row, c.row);
        const UserLevelRow& r = UserLevelTable[static_cast<size_t>(row)];
        EXPECT_EQ(r.row, row);
        EXPECT_EQ(r.privilege, c.privilege);
        // count is 8 even in row 0, which enables nine controls, so the loop below is bounded by
        // kUserLevelControls and not by count.
        EXPECT_EQ(r.count, 8u);
        std::vector<int> enabled;
        for (int p = 0; p < kUserLevelControls; ++p) {
            // Ids are gathered in column order, which is why the expected lists have 1007 and 1008
            // before 1004.
            if (userLevelEnables(row, p))
                enabled.push_back(static_cast<int>(r.controlIds[static_cast<size_t>(p)]));
        }
        EXPECT_EQ(enabled, c.enabledIds);
    }
    // A row or a position past the end answers false, so callers get a disabled control.
    EXPECT_FALSE(userLevelEnables(4, 0));
    EXPECT_FALSE(userLevelEnables(0, 9));
}

// ---------------------------------------------------------------- panel table

TEST(PanelTable, ClassesAndTheirShownEntries)
{
    EXPECT_EQ(DeviceClassTable[25].name, "PTZ PELCO D");
    for (int c = 0; c < kDeviceClassCount; ++c) {
        // Classes and entries are addressed by position everywhere, so the number stored in each
        // must equal its place; a row inserted in the middle would break this.
        EXPECT_EQ(DeviceClassTable[static_cast<size_t>(c)].index, static_cast<uint32_t>(c));
        // Masked, so that other class flags may differ; the compact bit belongs to class 0 alone.
        EXPECT_EQ(DeviceClassTable[static_cast<size_t>(c)].flags & DeviceClassCompact,
                  c == 0 ? DeviceClassCompact : 0u);
        for (int e = 0; e < kPanelEntryCount; ++e)
            EXPECT_EQ(panelButton(c, e).entry, static_cast<uint32_t>(e));
    }

    struct Flag {
        int cls;
        int entry;
        int flags;
    };
    // The whole flag word is compared. An entry exists in every class, and 0 means that the class
    // does not show it: entry 61 is 0 in class 16 but 0x23 in class 15.
    for (const Flag& f :
         std::vector<Flag>{{0, 0, 0},       {1, 45, 0x7},    {1, 44, 0},    {1, 59, 0x10b},  {15, 44, 0x47},
                           {15, 60, 0x103}, {15, 61, 0x23},  {16, 61, 0},   {16, 60, 0x103}, {18, 24, 0x203},
                           {18, 67, 0x8b},  {18, 60, 0x10b}, {25, 60, 0},   {25, 67, 0x8b},  {19, 15, 0x3},
                           {22, 7, 0x3},    {22, 8, 0},      {19, 61, 0x7}, {14, 61, 0},     {17, 64, 0x7}}) {
        EXPECT_EQ(panelButton(f.cls, f.entry).flags, f.flags) << "class " << f.cls << " entry " << f.entry;
    }

    // The ids of one entry depend on the class: entry 20 has control 8573 in class 20 and 8273 in
    // class 6. This is why panelEntryOfControl needs the class for its way back.
    EXPECT_EQ(panelButton(20, 20).controlId, 8573);
    EXPECT_EQ(panelButton(22, 20).tooltipId, 8573);
    EXPECT_EQ(panelButton(6, 20).controlId, 8273);
    EXPECT_EQ(panelButton(8, 0).tooltipId, 8333); // "Preset 1" on pan-tilt classes
    // Preset tooltips run on with the entry: 8333 + 15 = 8348.
    EXPECT_EQ(panelButton(25, 15).tooltipId, 8348);
    EXPECT_EQ(panelButton(6, 0).tooltipId, 8250); // "CH 1"
    EXPECT_EQ(panelButton(6, 67).style, kPanelStyleTwoImage);
    EXPECT_EQ(panelButton(6, 66).style, kPanelStylePush);
    EXPECT_EQ(panelEntryOfControl(20, 8573), 20);
    EXPECT_EQ(panelEntryOfControl(6, 8242), 56);
    EXPECT_EQ(panelRepeat(55), PanelRepeat::Turbo);
    EXPECT_EQ(panelRepeat(56), PanelRepeat::Once);
    EXPECT_FALSE(panelSendsCommand(67));
}

TEST(PanelTable, RectanglesAndPictures)
{
    // One rectangle per skin slot: the same 18 x 18 button sits at 568 in slot 0 and at 328 in
    // slot 1.
    EXPECT_EQ(panelButton(6, 0).rects[0], (PanelRect{8, 568, 26, 586}));
    EXPECT_EQ(panelButton(6, 0).rects[1], (PanelRect{9, 328, 27, 346}));
    // Entries 54 to 58 form a cross: left, top, centre, bottom and right. The centre, 56, is the
    // one that panelRepeat gives as Once above, while the top arrow, 55, is Turbo.
    EXPECT_EQ(panelButton(8, 54).rects[0], (PanelRect{580, 600, 601, 623}));
    EXPECT_EQ(panelButton(8, 55).rects[0], (PanelRect{610, 577, 631, 595}));
    EXPECT_EQ(panelButton(8, 56).rects[0], (PanelRect{610, 600, 631, 623}));
    EXPECT_EQ(panelButton(8, 57).rects[0], (PanelRect{610, 627, 631, 645}));
    EXPECT_EQ(panelButton(8, 58).rects[0], (PanelRect{639, 600, 657, 623}));

    const PanelBitmapNames& ch1 = *panelButton(6, 0).bitmaps;
    EXPECT_EQ(ch1[0], "BMP/ch1.bmp");
    EXPECT_EQ(ch1[1], "BMP/ch1_a.bmp");
    const PanelBitmapNames& left = *panelButton(8, 54).bitmaps;
    EXPECT_EQ(left[0], "BMP/N_VGA_LEFT.bmp");
    EXPECT_EQ(left[1], "BMP/N_VGA_LEFT_OVER.bmp");
    // A push button has three pictures per slot, so index 9 is the first picture of slot 3.
    EXPECT_EQ(left[9], "BMP/P_QVGA_LEFT.bmp");
    const PanelBitmapNames& turbo = *panelButton(8, 59).bitmaps;
    EXPECT_EQ(turbo[0], "BMP/tubro_close.bmp");
    EXPECT_EQ(turbo[3], "BMP/tubro_over.bmp");
    // Index 6 repeats index 0, since these pictures come in groups of four starting at 0 and 6
    // instead of three per slot.
    EXPECT_EQ(turbo[6], "BMP/tubro_close.bmp");
    EXPECT_EQ(turboArrowBitmap("P_QVGA", "LEFT", false), "BMP/P_QVGA_LEFT_TURBO.bmp");
    EXPECT_EQ(turboArrowBitmap("P_QVGA", "LEFT", true), "BMP/P_QVGA_LEFT_TURBO_OVER.bmp");
    EXPECT_EQ(normalArrowBitmap("N_VGA", "UP", true), "BMP/N_VGA_UP_OVER.bmp");
    EXPECT_EQ(zoomFocusBitmap(30, true, false), "BMP/2Col_zoom_turbo_in.bmp");
    EXPECT_EQ(zoomFocusBitmap(33, false, true), "BMP/2Col_focus_out_a.bmp");
}

// Every shown button of every class lies in the panel area of every layout of its
// skin slot (below the picture, inside the expanded window), clear of the fold-in
// button and of every other shown button.
TEST(PanelTable, ShownButtonsFitEveryLayout)
{
    // Right and bottom edges are exclusive, so the comparisons are strict: buttons spanning 8 to
    // 26 and 26 to 44 touch but do not overlap.
    auto overlap = [](const PanelRect& a, const PanelRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    // The modes that the model cases above produce; a new default mode has to be added here too.
    const int modes[] = {0, 1, 2, 3, 6, 7, 8, 9, 12, 13};
    for (int c = 0; c < kDeviceClassCount; ++c) {
        for (int mode : modes) {
            const int slot = panelSkinSlot(mode);
            const LayoutView v(mode);
            const LayoutButton fold = v.foldIn();
            // The fold button is stored as position and size, so it is turned into edges before it
            // can be compared.
            const PanelRect foldRect{fold.x, fold.y, fold.x + fold.width, fold.y + fold.height};
            std::vector<PanelRect> placed;
            for (int e = 0; e < kPanelEntryCount; ++e) {
                if (!(panelButton(c, e).flags & PanelShown))
                    continue;
                SCOPED_TRACE("class " + std::to_string(c) + " mode " + std::to_string(mode) + " entry "
                             + std::to_string(e));
                // Modes that share a slot share this rectangle, so it has to clear the lowest
                // picture among them. In slot 0, CH 1 starts at 568, below the picture bottoms
                // 552, 566 and 566 of modes 0, 6 and 12.
                const PanelRect r = panelButton(c, e).rects[static_cast<size_t>(slot)];
                EXPECT_GE(r.top, v.video().bottom);
                EXPECT_GE(r.left, 0);
                EXPECT_LE(r.right, v.windowExpanded().right);
                EXPECT_LE(r.bottom, v.windowExpanded().bottom);
                EXPECT_FALSE(overlap(r, foldRect));
                for (const PanelRect& other : placed)
                    EXPECT_FALSE(overlap(r, other));
                // Added only after the comparison, so a button is never tested against itself and
                // each pair is tested once.
                placed.push_back(r);
            }
        }
    }
}

// Buttons draw their pictures 1:1: every picture a shown panel button loads exists in
// the skin beside the program and is exactly as large as the button.
TEST(PanelTable, PicturesExistWithTheSizeOfTheirButton)
{
    const auto bmpSize = [](const std::string& name) -> std::optional<std::pair<int, int>> {
        std::ifstream in(std::string(CORVEXA_BIN_DIR) + "/" + name, std::ios::binary);
        // 26 bytes reach just past the height field of a BMP header. A missing or shorter file
        // fails the read and gives nullopt, like a wrong signature.
        unsigned char h[26] = {};
        if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[0] != 'B' || h[1] != 'M')
            return std::nullopt;
        const auto i32 = [&](int o) {
            // Little-endian; each byte is widened to unsigned before the shift, so a top byte of
            // 0x80 or more does not overflow a signed int.
            return int32_t(uint32_t(h[o]) | uint32_t(h[o + 1]) << 8 | uint32_t(h[o + 2]) << 16
                           | uint32_t(h[o + 3]) << 24);
        };
        // Width is at offset 18 and height at 22. A top-down bitmap stores a negative height,
        // hence the absolute value.
        return std::make_pair(i32(18), std::abs(i32(22)));
    };
    std::set<std::string> checked;
    for (int c = 0; c < kDeviceClassCount; ++c) {
        for (int e = 0; e < kPanelEntryCount; ++e) {
            const PanelButton& b = panelButton(c, e);
            // A shown button may have no pictures at all; the null check must come before the
            // dereferences below.
            if (!(b.flags & PanelShown) || b.bitmaps == nullptr)
                continue;
            for (int k = 0; k < kSkinSlotCount; ++k) {
                const PanelRect& r = b.rects[static_cast<size_t>(k)];
                std::vector<std::string> names;
                // Push buttons use pictures 3k to 3k + 2, so slot 2 reads 6, 7 and 8. The other
                // style has four pictures shared by two slots: 0 to 3 for slots 0 and 1, 6 to 9
                // for slots 2 and 3.
                if (b.style == kPanelStylePush)
                    names = {(*b.bitmaps)[size_t(3 * k)], (*b.bitmaps)[size_t(3 * k + 1)],
                             (*b.bitmaps)[size_t(3 * k + 2)]};
                else
                    for (size_t i = 0; i < 4; ++i)
                        names.push_back((*b.bitmaps)[(k >= 2 ? 6 : 0) + i]);
                for (const std::string& name : names) {
                    // The size is part of the key: a picture already checked is not read again for
                    // an equal button, but it is checked anew for a button of another size.
                    const std::string key =
                        name + "@" + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
                    if (!checked.insert(key).second)
                        continue;
                    const auto size = bmpSize(name);
                    ASSERT_TRUE(size) << name << " (class " << c << ", entry " << e << ")";
                    EXPECT_EQ(*size, std::make_pair(r.right - r.left, r.bottom - r.top))
                        << name << " (class " << c << ", entry " << e << ", skin " << k << ")";
                }
            }
        }
    }
}

// Every text the panel, the user levels and the control file show comes from the
// string table.
TEST(PanelTable, EveryTextIdIsInTheStringTable)
{
    // Ids given by hand, among them 4094, the message shown when start-up finds no control file. A
    // set, so an id used by several entries is looked up once.
    std::set<uint32_t> ids = {4034, 4051, 4065, 4084, 4093, 4094, 4095, 8200, 8201, 8202, 8311};
    for (int c = 0; c < kDeviceClassCount; ++c) {
        for (int e = 0; e < kPanelEntryCount; ++e)
            ids.insert(panelButton(c, e).tooltipId);
    }
    for (const UserLevelRow& r : UserLevelTable)
        ids.insert(r.nameStringId);
    for (uint32_t id : ids)
        EXPECT_FALSE(core::LoadResourceString(id).empty()) << id;

    EXPECT_EQ(core::LoadResourceString(8273), "16 CUT");
    EXPECT_EQ(core::LoadResourceString(8348), "Preset 16");
    EXPECT_EQ(core::LoadResourceString(8332), "HIGH USER");
    char first[core::kSplitTextSize];
    char second[core::kSplitTextSize];
    // Both buffers start uninitialised, so the test stops here unless the split succeeded and
    // filled them.
    ASSERT_EQ(core::SplitResourceString(8331, first, second), 1);
    EXPECT_STREQ(first, "R.E.T.R.(Enable)");
    EXPECT_STREQ(second, "R.E.T.R.(Disable)");
}
