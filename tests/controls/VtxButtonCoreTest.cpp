/*
 * Tests which face a button's state machine picks, with no widget and no real bitmap files. The
 * fixture feeds the core from a fake loader, a test then sends presses, moves, leaves or index
 * changes, and shown() tells the face chosen last as a kind and an index. resolve() turns such a
 * reference into an image, or null when none was loaded, so a face can be chosen and still draw
 * nothing. Style, index, hover and the held button carry over from call to call, so the order of
 * calls inside a test matters.
 */
#include <gtest/gtest.h>

#include "controls/VtxButtonCore.h"

#include <map>
#include <set>

namespace {

using Ref = VtxImageRef;
constexpr Ref kNone{};
constexpr Ref kFlat{Ref::Flat, 0};
constexpr Ref kFocus{Ref::Focus, 0};
constexpr Ref kSelected{Ref::Selected, 0};
constexpr Ref normal(int i) { return {Ref::Normal, i}; }
constexpr Ref hover(int i) { return {Ref::Hover, i}; }

// Files that "exist" load as a 1 x 1 image whose colour tells them apart.
struct FakeFiles {
    // Read at load time, not when the loader is made, so a test may change it between two loads on
    // the same core.
    std::set<std::string> missing;
    std::map<std::string, int> loads;

    // The returned function keeps a pointer to this object, so the object must outlive the core
    // and stay at its address.
    VtxButtonCore::ImageLoader loader()
    {
        return [this](const std::string& path) {
            // Counted before the missing check: an entry means the core asked for the file, no
            // entry means it never got that far.
            ++loads[path];
            if (missing.count(path))
                return QImage();
            QImage image(1, 1, QImage::Format_RGB32);
            // The cast keeps the low 32 bits of the path's hash and the OR makes the colour
            // opaque; two paths look alike only if their low 24 bits agree.
            image.fill(static_cast<QRgb>(std::hash<std::string>{}(path) | 0xFF000000u));
            return image;
        };
    }
};

class ButtonCore : public ::testing::Test {
protected:
    // Declared before the core, because members are built in this order and the core's initialiser
    // calls files.loader().
    FakeFiles files;
    VtxButtonCore core{files.loader()};

    // A failed ASSERT here leaves only this helper; the calling test is marked as failed but runs
    // on.
    void loadThree(uint16_t style) { ASSERT_EQ(core.LoadButtonBitmap("f.bmp", "o.bmp", "s.bmp", style), 1); }
    // Names the files by index: a count of 2 gives n0.bmp with h0.bmp and n1.bmp with h1.bmp.
    void loadPairs(uint16_t count, uint16_t style)
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int i = 0; i < count; ++i)
            pairs.emplace_back("n" + std::to_string(i) + ".bmp", "h" + std::to_string(i) + ".bmp");
        ASSERT_EQ(core.LoadButtonBitmap(count, pairs, style), 1);
    }
};

} // namespace

// The style table: the first matching bit decides what a draw request shows.
struct DrawCase {
    uint16_t style;
    bool pressed;
    Ref expected;
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << "style" << c.style << (c.pressed ? "_pressed" : ""); }
// The rows compare references and resolve no image, so single and list styles can go through the
// three-file load as well. VBS_SINGLE | VBS_PUSH is pressed and still expects normal(0): the
// single bit is matched before the push bit.
class DrawItemTable : public ButtonCore, public ::testing::WithParamInterface<DrawCase> {};
TEST_P(DrawItemTable, PicksTheImageOfTheFirstMatchingStyleBit)
{
    const DrawCase& c = GetParam();
    loadThree(c.style);
    if (c.pressed && (c.style & (VBS_PUSH | VBS_PUSH_HOVER)))
        core.leftButtonDown();
    core.drawItem();
    EXPECT_EQ(core.shown(), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Styles, DrawItemTable,
                         ::testing::Values(DrawCase{0, false, kFlat}, DrawCase{VBS_HOVER, false, kFlat},
                                           DrawCase{VBS_PUSH, false, kFlat}, DrawCase{VBS_PUSH, true, kSelected},
                                           DrawCase{VBS_PUSH_HOVER, true, kSelected}, DrawCase{VBS_CYCLE, false, kFlat},
                                           DrawCase{VBS_THREE_STATE, false, kNone}, // state 0 names no image
                                           DrawCase{VBS_SINGLE | VBS_PUSH, true, normal(0)},
                                           DrawCase{VBS_IMAGE_SELECT, false, normal(0)}));

TEST_F(ButtonCore, PushButtonShowsSelectedWhileHeldAndNeverTheFocusImage)
{
    loadThree(VBS_PUSH);
    EXPECT_FALSE(core.mouseMove(3, 3, 10, 10)); // no hover bit
    EXPECT_TRUE(core.leftButtonDown());
    EXPECT_EQ(core.shown(), kSelected);
    EXPECT_FALSE(core.leftButtonDown()); // release lost outside: nothing changes
    EXPECT_TRUE(core.leftButtonUp());
    EXPECT_EQ(core.shown(), kFlat);
    EXPECT_TRUE(core.released());
}

TEST_F(ButtonCore, PushHoverShowsFocusOnEnteringAndFlatOnLeavingEvenWhileHeld)
{
    loadThree(VBS_PUSH_HOVER);
    EXPECT_TRUE(core.mouseMove(0, 0, 10, 10));
    EXPECT_EQ(core.shown(), kFocus);
    EXPECT_FALSE(core.mouseMove(5, 5, 10, 10)); // already hovering
    core.leftButtonDown();
    EXPECT_EQ(core.shown(), kSelected);
    EXPECT_TRUE(core.mouseLeave());
    EXPECT_EQ(core.shown(), kFlat);
    // The leave took away the pressed face but not the press itself, which still waits for its
    // leftButtonUp.
    EXPECT_FALSE(core.released());
    EXPECT_FALSE(core.mouseLeave()); // not hovering any more
}

// Positions run from 0 to size - 1: in a 10 x 10 button x = 10 and y = -1 are outside, while 9, 9
// is the last pixel inside.
TEST_F(ButtonCore, HoverStartsOnlyInsideTheButton)
{
    loadThree(VBS_HOVER);
    EXPECT_FALSE(core.mouseMove(10, 5, 10, 10)); // one past the right edge
    EXPECT_FALSE(core.mouseMove(5, -1, 10, 10));
    EXPECT_TRUE(core.mouseMove(9, 9, 10, 10));
    EXPECT_TRUE(core.hovering());
}

// Four press and release pairs move the index from 0 to 1, 2, 0 and 1, where 0 is flat, 1 focus
// and 2 selected.
TEST_F(ButtonCore, CycleStyleStepsFlatFocusSelectedAndStaysOnLeave)
{
    loadThree(VBS_CYCLE);
    const Ref expected[] = {kFocus, kSelected, kFlat, kFocus};
    for (const Ref& face : expected) {
        core.leftButtonDown();
        core.leftButtonUp();
        EXPECT_EQ(core.shown(), face);
    }
    EXPECT_EQ(core.currentImage(), 1);
    // A redraw shows the current face again and does not step the cycle.
    core.drawItem();
    EXPECT_EQ(core.shown(), kFocus);
}

// No release is sent between the presses, so the press itself advances the index: with two pairs
// it goes from 0 to 1, 0 and 1.
TEST_F(ButtonCore, ImageClickAdvancesWrapsAndHoversTheCurrentImage)
{
    loadPairs(2, VBS_IMAGE_CLICK);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        core.leftButtonDown();
        seen.push_back(core.shown().index);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1}));
    core.mouseMove(1, 1, 10, 10);
    EXPECT_EQ(core.shown(), hover(1));
    core.mouseLeave();
    EXPECT_EQ(core.shown(), normal(1));
}

// States are numbered one higher than the cycle's indexes: the focus face is state 2 here and
// index 1 there.
TEST_F(ButtonCore, ThreeStateShowsTheStateSetByTheOwner)
{
    loadThree(VBS_THREE_STATE);
    EXPECT_EQ(core.SetState(2), 1);
    EXPECT_EQ(core.shown(), kFocus);
    core.drawItem();
    EXPECT_EQ(core.shown(), kFocus);
    EXPECT_EQ(core.SetState(7), 1); // no image, state kept
    EXPECT_EQ(core.shown(), kNone);
    EXPECT_EQ(core.currentImage(), 2);
}

struct SetImageCase {
    int imageCount; // -1: no image list, 0: single image
    int startIndex;
    int argument;
    // Has three meanings: -1 without images, 1 for a request that was handled, and for argument -1
    // the index before the current one. In the row that asks for the previous of 0 in a list of 2,
    // the 1 is therefore an index, 2 - 1, and not a success flag.
    int result;
    int indexAfter;
    // True when the call must replace the hover face by normal(indexAfter); asking for the
    // previous index moves and draws nothing.
    bool draws;
};
void PrintTo(const SetImageCase& c, std::ostream* os)
{
    *os << "count" << c.imageCount << "_at" << c.startIndex << "_set" << c.argument;
}
class SetCurrentImageBounds : public ButtonCore, public ::testing::WithParamInterface<SetImageCase> {};
TEST_P(SetCurrentImageBounds, KeepsTheIndexWithinTheList)
{
    const SetImageCase& c = GetParam();
    // A count of -1 takes neither branch and leaves the core as built.
    if (c.imageCount == 0)
        ASSERT_EQ(core.LoadButtonBitmap("one.bmp", VBS_SINGLE), 1);
    else if (c.imageCount > 0)
        loadPairs(static_cast<uint16_t>(c.imageCount), VBS_IMAGE_SELECT);
    if (c.startIndex > 0)
        core.SetCurrentImage(c.startIndex);
    core.drawItem();
    core.mouseMove(0, 0, 10, 10); // a hover face, so that a blit is visible
    const Ref before = core.shown();

    EXPECT_EQ(core.SetCurrentImage(c.argument), c.result);
    EXPECT_EQ(core.currentImage(), c.indexAfter);
    if (c.draws)
        EXPECT_EQ(core.shown(), normal(c.indexAfter));
    else
        EXPECT_EQ(core.shown(), before);
}
INSTANTIATE_TEST_SUITE_P(Cases, SetCurrentImageBounds,
                         ::testing::Values(SetImageCase{-1, 0, 0, -1, 0, false},  // no image list
                                           SetImageCase{0, 0, 0, 1, 0, true},     // single image: index 0 drawn
                                           SetImageCase{2, 0, 1, 1, 1, true},     // taken
                                           SetImageCase{2, 1, 2, 1, 1, true},     // the count: kept, redrawn
                                           SetImageCase{2, 0, 500, 1, 0, true},   // far beyond: kept
                                           SetImageCase{2, 1, -7, 1, 1, true},    // negative other than -1: kept
                                           SetImageCase{2, 0, -1, 1, 0, false},   // previous of 0 is count - 1
                                           SetImageCase{2, 1, -1, 0, 1, false})); // previous of 1 is 0

// Files are asked for in the order flat, focus, selected. With o.bmp missing the flat image stays
// loaded, s.bmp is never requested and the new style is not taken over, so the fresh core's 0
// remains.
TEST_F(ButtonCore, ThreeImageLoadStopsAtTheFirstMissingFileAndKeepsTheStyle)
{
    files.missing = {"o.bmp"};
    EXPECT_EQ(core.LoadButtonBitmap("f.bmp", "o.bmp", "s.bmp", VBS_PUSH), 0);
    EXPECT_NE(core.resolve(kFlat), nullptr);
    EXPECT_EQ(core.resolve(kFocus), nullptr);
    EXPECT_EQ(core.resolve(kSelected), nullptr);
    EXPECT_EQ(files.loads.count("s.bmp"), 0u);
    EXPECT_EQ(core.style(), 0);
    EXPECT_FALSE(core.imagesLoaded());
}

// Pairs load as n0, h0, n1, h1 and stop there: normal(1) is kept without its hover partner, and
// n2.bmp, though it exists, gives no image.
TEST_F(ButtonCore, PairLoadFillsUpToTheMissingFile)
{
    files.missing = {"h1.bmp"};
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"n0.bmp", "h0.bmp"}, {"n1.bmp", "h1.bmp"}, {"n2.bmp", "h2.bmp"}};
    EXPECT_EQ(core.LoadButtonBitmap(3, pairs, VBS_IMAGE_CLICK), 0);
    EXPECT_NE(core.resolve(normal(0)), nullptr);
    EXPECT_NE(core.resolve(hover(0)), nullptr);
    EXPECT_NE(core.resolve(normal(1)), nullptr);
    EXPECT_EQ(core.resolve(hover(1)), nullptr);
    EXPECT_EQ(core.resolve(normal(2)), nullptr);
    EXPECT_EQ(core.resolve(hover(2)), nullptr);
    EXPECT_EQ(core.style(), 0);
}

TEST_F(ButtonCore, ImagesThatWereNeverLoadedResolveToNothing)
{
    // A fresh button and a press on a button whose selected file is missing draw nothing.
    core.drawItem();
    EXPECT_EQ(core.resolve(core.shown()), nullptr);
    loadThree(VBS_PUSH);
    // The first load had a selected image; the failed reload must not leave it behind, or the
    // press below would draw the old picture.
    files.missing = {"s.bmp"};
    EXPECT_EQ(core.LoadButtonBitmap("f.bmp", "o.bmp", "s.bmp", VBS_PUSH), 0); // the style stays
    core.leftButtonDown();
    EXPECT_EQ(core.shown(), kSelected);
    EXPECT_EQ(core.resolve(core.shown()), nullptr);
}

// Index 3 is out of range once two pairs are left, so it drops to the last one, 1. A single image
// then counts as no list: imageCount is 0 and the index goes back to 0.
TEST_F(ButtonCore, ReloadWithFewerImagesClampsTheIndex)
{
    loadPairs(4, VBS_IMAGE_SELECT);
    core.SetCurrentImage(3);
    loadPairs(2, VBS_IMAGE_SELECT);
    EXPECT_EQ(core.currentImage(), 1);
    core.drawItem();
    EXPECT_NE(core.resolve(core.shown()), nullptr);

    ASSERT_EQ(core.LoadButtonBitmap("one.bmp", VBS_SINGLE), 1);
    EXPECT_EQ(core.currentImage(), 0);
    EXPECT_EQ(core.imageCount(), 0);
}

TEST_F(ButtonCore, SingleImageReloadReplacesTheImage)
{
    ASSERT_EQ(core.LoadButtonBitmap("a.bmp", VBS_SINGLE), 1);
    // The colour is taken by value and resolve() is called again after the reload, since the
    // reload replaces the image the first pointer named.
    const QRgb first = core.resolve(normal(0))->pixel(0, 0);
    ASSERT_EQ(core.LoadButtonBitmap("b.bmp", VBS_SINGLE), 1);
    EXPECT_NE(core.resolve(normal(0))->pixel(0, 0), first);
    EXPECT_FALSE(core.leftButtonDown()); // a press changes nothing
}

TEST_F(ButtonCore, PreviousImageStepsBackAndDoesNothingWithoutAList)
{
    EXPECT_EQ(core.PreviousImage(), 0);
    EXPECT_EQ(core.currentImage(), 0);
    ASSERT_EQ(core.LoadButtonBitmap("one.bmp", VBS_SINGLE), 1);
    EXPECT_EQ(core.PreviousImage(), 0); // count 0 must not wrap to 65535
    EXPECT_EQ(core.currentImage(), 0);

    loadPairs(3, VBS_IMAGE_SELECT);
    // Stepping back from 0 in a list of 3 wraps to 2 and draws it. The 1 returned means a step was
    // made, unlike SetCurrentImage(-1), which returns the previous index and stays where it is.
    EXPECT_EQ(core.PreviousImage(), 1);
    EXPECT_EQ(core.currentImage(), 2);
    EXPECT_EQ(core.shown(), normal(2));
}
