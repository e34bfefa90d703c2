// The tree sheet's caption paths: splitting at the first unescaped "::" and the
// items a path makes.
#include <gtest/gtest.h>

#include "config/gui/TreePropSheet.h"

namespace {

// The QApplication comes from the environment the sheet tests of this program register.
using config::CaptionSplit;
using config::SplitCaptionPath;

TEST(SplitCaptionPath, SplitsAtTheFirstUnescapedSeparatorAndUnescapesTheComponent)
{
    const struct {
        const char* path;
        CaptionSplit expected;
    } cases[] = {
        {"Network", {"Network", ""}},
        {"DVR::Device", {"DVR", "Device"}},
        {"a::b::c", {"a", "b::c"}},
        {R"(a\::b::c)", {"a::b", "c"}},   // the first is escaped: split at the second
        {R"(a\\::b)", {R"(a\)", "b"}},    // two backslashes: one, and the split stands
        {R"(a\\\::b)", {R"(a\::b)", ""}}, // three: an escaped separator, no split
        {R"(a\::b)", {"a::b", ""}},
        {"a:::b", {"a", ":b"}},
        {"::x", {"", "x"}},
        {"a::", {"a", ""}},
        {"", {"", ""}},
    };
    for (const auto& c : cases) {
        const CaptionSplit got = SplitCaptionPath(QString::fromUtf8(c.path));
        EXPECT_EQ(got.component, c.expected.component) << c.path;
        EXPECT_EQ(got.rest, c.expected.rest) << c.path;
    }
}

class PathSheet : public config::TreePropSheet {
public:
    PathSheet() : TreePropSheet("paths") {}

protected:
    QWidget* createPage(int) override { return nullptr; }
};

TEST(TreePropSheet, CaptionPathsShareTheirGroupItemsAndEveryGroupIsExpanded)
{
    PathSheet sheet;
    sheet.addPage("Network", "", "");
    sheet.addPage("Device", "DVR", "");
    sheet.addPage("A::B", "", "");
    sheet.addPage(R"(A::C\::D)", "", "");
    sheet.addPage("::E", "", ""); // an empty leading part names no item
    QTreeWidget* tree = sheet.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "DVR");
    EXPECT_EQ(tree->topLevelItem(1)->data(0, Qt::UserRole).toInt(), -1);
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    QTreeWidgetItem* a = tree->topLevelItem(2);
    EXPECT_EQ(a->text(0), "A");
    ASSERT_EQ(a->childCount(), 2);
    EXPECT_EQ(a->child(0)->text(0), "B");
    EXPECT_EQ(a->child(0)->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_EQ(a->child(1)->text(0), "C::D");
    EXPECT_TRUE(a->isExpanded());
    EXPECT_EQ(tree->topLevelItem(3)->text(0), "E");
    EXPECT_EQ(tree->topLevelItem(3)->data(0, Qt::UserRole).toInt(), 4);
}

} // namespace
