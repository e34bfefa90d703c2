/*
 * Checks the list of skin pictures as plain data, without drawing or opening a picture. One test
 * walks the whole list for the rules each entry must keep: a unique name, a known top folder,
 * backslashes and a usable size. The other takes a name with its expected width and height from a
 * table and looks it up in the list, so a size changed there without the window that draws it
 * shows up as a failed case. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "core/SkinManifest.h"

#include <set>

using skin::skinManifest;

namespace {
// Compares names exactly, case included, so "download.BMP" and "download.bmp" are found as
// separate entries. Returns null for an unknown name.
const skin::SkinBitmap* find(const std::string& path)
{
    for (const auto& e : skinManifest())
        if (e.path == path)
            return &e;
    return nullptr;
}
} // namespace

TEST(SkinManifest, NamesAreUniqueUnderTheSkinFoldersWithSizes)
{
    std::set<std::string> seen;
    for (const auto& e : skinManifest()) {
        // insert reports false for a name already in the set, which is how a duplicate shows.
        EXPECT_TRUE(seen.insert(e.path).second) << "twice: " << e.path;
        // rfind with position 0 can match just at the start, so this is a prefix test.
        EXPECT_TRUE(e.path.rfind("BMP\\", 0) == 0 || e.path.rfind("res\\", 0) == 0) << e.path;
        // The source scan turns forward slashes into backslashes before its lookup, so an entry
        // written with a forward slash would never be found there.
        EXPECT_EQ(e.path.find('/'), std::string::npos) << e.path;
        EXPECT_GT(e.width, 0) << e.path;
        EXPECT_GT(e.height, 0) << e.path;
        EXPECT_FALSE(e.what.empty()) << e.path;
    }
}

// Sizes fixed by the windows that draw the pictures: window rectangles, button
// rectangles (buttons draw 1:1) and the boxes pictures are stretched into.
struct SizeCase {
    const char* path;
    int width, height;
};
// GoogleTest finds this overload through the parameter's type and prints the path in its messages;
// without it a failed case would show raw bytes. It must stay in the same namespace as SizeCase.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.path; }
class SkinSizes : public ::testing::TestWithParam<SizeCase> {};
TEST_P(SkinSizes, MatchTheRectangleTheyAreDrawnIn)
{
    const SizeCase& c = GetParam();
    const skin::SkinBitmap* e = find(c.path);
    // Must be fatal, because the next lines read through the pointer.
    ASSERT_NE(e, nullptr) << c.path;
    EXPECT_EQ(e->width, c.width);
    EXPECT_EQ(e->height, c.height);
}
// Each row becomes a test of its own, so one wrong size does not hide another. A row must use the
// manifest's exact spelling, including the case of the extension.
INSTANTIATE_TEST_SUITE_P(
    Windows, SkinSizes,
    ::testing::Values(SizeCase{"BMP\\N_VGA_BG.bmp", 722, 608}, SizeCase{"BMP\\N_VGA_BG_EX.bmp", 722, 680},
                      SizeCase{"BMP\\N_QVGA_BG_EX.bmp", 370, 461}, SizeCase{"BMP\\P_VGA_BG.bmp", 722, 705},
                      SizeCase{"BMP\\P_QVGA_BG_EX.bmp", 370, 509}, SizeCase{"BMP\\VGA_Status_Bar.bmp", 708, 20},
                      SizeCase{"BMP\\Title_Bar_Close_a.bmp", 13, 13}, SizeCase{"BMP\\power_down.bmp", 26, 26},
                      SizeCase{"BMP\\Recording_Button_over.bmp", 26, 26}, SizeCase{"BMP\\system_setting_n.bmp", 26, 26},
                      SizeCase{"BMP\\Channel_dvr_Disable_over.bmp", 40, 28},
                      SizeCase{"BMP\\Channel_16_Enable.bmp", 35, 28}, SizeCase{"BMP\\Channel_Right_Down.bmp", 9, 16},
                      SizeCase{"BMP\\P_QVGA_PANELDOWN_OVER.bmp", 32, 32}, SizeCase{"BMP\\ch1_a.bmp", 18, 18},
                      SizeCase{"BMP\\N_VGA_LEFT.bmp", 21, 23}, SizeCase{"BMP\\P_QVGA_LEFT_TURBO.bmp", 21, 23},
                      SizeCase{"BMP\\N_VGA_UP_OVER.bmp", 21, 18}, SizeCase{"BMP\\N_VGA_RIGHT.bmp", 18, 23},
                      SizeCase{"BMP\\TilteBar_ess.bmp", 284, 32}, SizeCase{"BMP\\LeftSide_ess.bmp", 10, 151},
                      SizeCase{"BMP\\Player_Logo.bmp", 21, 15}, SizeCase{"BMP\\Dialog_apply_over.bmp", 88, 25},
                      SizeCase{"BMP\\Dialog_ok.bmp", 44, 25}, SizeCase{"BMP\\Dialog_Hue.bmp", 20, 20},
                      SizeCase{"BMP\\CMOS\\ToolBarBG.bmp", 45, 300}, SizeCase{"BMP\\CMOS\\QFrame_CN_DOWN.bmp", 30, 30},
                      SizeCase{"BMP\\LOGIN\\spacer.bmp", 304, 341}, SizeCase{"BMP\\LOGIN\\right_top.bmp", 26, 34},
                      SizeCase{"BMP\\LOGIN\\top_middle2.bmp", 257, 22},
                      SizeCase{"BMP\\LOGIN\\down_middle.bmp", 255, 22}, SizeCase{"BMP\\LOGIN\\login_point.bmp", 10, 20},
                      SizeCase{"BMP\\LOGIN\\download.BMP", 34, 34}, SizeCase{"BMP\\LOGIN\\download.bmp", 34, 34},
                      SizeCase{"BMP\\LOGIN\\cancel_down.bmp", 32, 32}, SizeCase{"BMP\\LOGIN\\port.BMP", 28, 28},
                      SizeCase{"BMP\\login_background.bmp", 304, 238}, SizeCase{"BMP\\Quelmo_LOGO.bmp", 71, 74},
                      SizeCase{"BMP\\login_ok_over.bmp", 49, 25}));
