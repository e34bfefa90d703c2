// Size modes: the table by family, and layout work once per change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/SizeMode.h"

using namespace media;

namespace {

// Checks how UpdateSizeMode turns a device family and picture size into a size mode, a layout mode
// and viewer calls. A recording viewer turns each callback into a string, so a test can compare
// both which calls were made and their order. The parameterised test runs each table row twice on
// one state, and the last test carries one state through several sizes.
struct FakeViewer : SizeModeViewer {
    std::vector<std::string> calls;
    void placeChannelButtons() override { calls.push_back("place"); }
    void changeItemPositionForDeviceModified() override { calls.push_back("items"); }
    void reloadPanelLayout(PanelLayout layout) override
    {
        // Indexed by the enumerator's integer value, so the order here must follow PanelLayout and
        // a new layout needs its own entry.
        static const char* names[] = {"none", "NVga", "NQvga", "PVga", "PQvga"};
        calls.push_back(std::string("panel ") + names[int(layout)]);
    }
};

struct Row {
    SizeModeFamily family;
    uint16_t w, h;
    int sizeMode;   // -1: no row
    // Can be -1 while sizeMode is not: 160x120 on Model650 switches to mode 4 but leaves the
    // layout at 99.
    int layoutMode; // -1: unchanged
    std::vector<std::string> calls;
};

class SizeModeTable : public ::testing::TestWithParam<Row> {};

TEST_P(SizeModeTable, SwitchesOnceFromTheOtherMode)
{
    const Row& row = GetParam();
    SizeModeState state;
    // Start in a mode none of the rows gives, so every matching row is a change.
    state.b_SizeMode = state.b_PrevSizeMode = 7;
    // No row gives 99, so an untouched layout can be told from one that was set.
    state.LayoutMode = 99;
    FakeViewer viewer;
    const bool switched = UpdateSizeMode(row.family, row.w, row.h, state, viewer);
    EXPECT_EQ(switched, row.sizeMode >= 0);
    EXPECT_EQ(state.b_SizeMode, row.sizeMode >= 0 ? row.sizeMode : 7);
    EXPECT_EQ(state.LayoutMode, row.layoutMode >= 0 ? row.layoutMode : 99);
    EXPECT_EQ(viewer.calls, row.calls);
    // The same size again: no layout work.
    viewer.calls.clear();
    EXPECT_FALSE(UpdateSizeMode(row.family, row.w, row.h, state, viewer));
    EXPECT_TRUE(viewer.calls.empty());
}

using F = SizeModeFamily;
// Within a family the layout mode is a base plus the size mode: 352x288 on Model412Or427 gives
// mode 3 and layout 6 + 3 = 9. Only the Model467 rows expect "place".
INSTANTIATE_TEST_SUITE_P(Families, SizeModeTable,
                         ::testing::Values(Row{F::Model467, 640, 228, 0, 0, {"place", "items", "panel NVga"}},
                                           Row{F::Model467, 320, 228, 1, 1, {"place", "items", "panel NQvga"}},
                                           Row{F::Model467, 640, 276, 2, 2, {"place", "items", "panel PVga"}},
                                           Row{F::Model467, 320, 288, 3, 3, {"place", "items", "panel PQvga"}},
                                           Row{F::Model467, 704, 240, -1, -1, {}},
                                           Row{F::Model412Or427, 704, 240, 0, 6, {"items", "panel NVga"}},
                                           Row{F::Model412Or427, 352, 240, 1, 7, {"items", "panel NQvga"}},
                                           Row{F::Model412Or427, 704, 288, 2, 8, {"items", "panel PVga"}},
                                           Row{F::Model412Or427, 352, 288, 3, 9, {"items", "panel PQvga"}},
                                           Row{F::Model650, 640, 480, 0, 12, {"items", "panel NVga"}},
                                           Row{F::Model650, 320, 240, 1, 13, {"items", "panel NQvga"}},
                                           Row{F::Model650, 160, 120, 4, -1, {"items"}},
                                           Row{F::Model650, 640, 240, -1, -1, {}}, Row{F::None, 640, 480, -1, -1, {}}));

TEST(SizeMode, DeviceSwitchingResolutionSwitchesBackAndForth)
{
    SizeModeState state; // the default layout: N_VGA
    FakeViewer viewer;
    EXPECT_FALSE(UpdateSizeMode(F::Model467, 640, 228, state, viewer));
    EXPECT_TRUE(UpdateSizeMode(F::Model467, 320, 228, state, viewer));
    // The previous mode already equals the new one once the call returns.
    EXPECT_EQ(state.b_PrevSizeMode, 1);
    EXPECT_FALSE(UpdateSizeMode(F::Model467, 999, 228, state, viewer)); // no row: keeps mode 1
    EXPECT_EQ(state.b_SizeMode, 1);
    EXPECT_TRUE(UpdateSizeMode(F::Model467, 640, 228, state, viewer));
    EXPECT_EQ(state.LayoutMode, 0);
    // Two switches at three calls each; the two updates that returned false add none.
    EXPECT_EQ(viewer.calls.size(), 6u);
}

} // namespace
