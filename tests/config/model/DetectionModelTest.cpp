// The Detection page: rows over DVRLIVE and ALARM, the motion-area grid under
// the mouse, and what Apply sends.

#include <gtest/gtest.h>

#include <functional>

#include "PageTestSupport.h"
#include "config/model/CameraModel.h"
#include "config/model/DetectionModel.h"
#include "config/model/PageCommon.h"
#include "core/SectionLayouts.h"

using namespace config;
using pagetest::applyPage;
using pagetest::changedBytes;
using pagetest::SendResult;

namespace {

// Picture pixels of the middle of a cell on an NTSC grid (20 x 19).
int midX(int column) { return column * 20 + 10; }
int midY(int row) { return row * 19 + 9; }

// One run of the grid: the clicks to make on a cleared or selected mask, and the mask bytes to
// check afterwards. Only the byte indexes listed in expectedBytes are compared, so a case names
// the byte it changes and usually a neighbour that must stay as it was.
struct GridCase {
    const char* name;
    bool startCleared;                       // CLEAR ALL (0xFF) instead of SELECT ALL (0x00) first
    std::vector<std::pair<int, int>> clicks; // (row, column)
    std::vector<std::pair<size_t, uint8_t>> expectedBytes;
};

class GridTable : public testing::TestWithParam<GridCase> {};

TEST_P(GridTable, ClicksFlipTheirCell)
{
    const GridCase& c = GetParam();
    MotionAreaGrid grid;
    if (c.startCleared)
        grid.mask.clearAll();
    else
        grid.mask.selectAll();
    // Press and release at the same point, with no move between, is a click and flips one cell.
    // release answers true for each such click, also for the second one on a cell, which puts the
    // bit back.
    for (auto [row, column] : c.clicks) {
        grid.press(midX(column), midY(row));
        EXPECT_TRUE(grid.release(midX(column), midY(row)));
    }
    for (auto [index, value] : c.expectedBytes)
        EXPECT_EQ(grid.mask.bytes[index], value) << "byte " << index;
}

// Each row of the mask takes two bytes, with columns 0-7 in the second and 8-15 in the first, the
// lowest column in bit 0. Cell (0, 8) is therefore byte 0 bit 0, and cell (11, 15) is byte 11 * 2
// = 22, bit 7, giving 0x80. A set bit means the cell is not selected, which is why a click after
// CLEAR ALL turns 0xFF into 0xFE.
INSTANTIATE_TEST_SUITE_P(Mask, GridTable,
                         testing::Values(GridCase{"SelectAllIsZero", false, {}, {{0, 0x00}, {23, 0x00}}},
                                         GridCase{"ClearAllIsFF", true, {}, {{0, 0xFF}, {23, 0xFF}}},
                                         GridCase{"Cell00SetsByte1Bit0", false, {{0, 0}}, {{1, 0x01}, {0, 0x00}}},
                                         GridCase{"Cell08SetsByte0Bit0", false, {{0, 8}}, {{0, 0x01}, {1, 0x00}}},
                                         GridCase{
                                             "Cell00AfterClearAllClearsBit0", true, {{0, 0}}, {{1, 0xFE}, {0, 0xFF}}},
                                         GridCase{"LastCell", false, {{11, 15}}, {{22, 0x80}, {23, 0x00}}},
                                         GridCase{"TwiceIsNoChange", false, {{3, 4}, {3, 4}}, {{7, 0x00}}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(MotionAreaGrid, DragFlipsTheCellsItsRectangleTouches)
{
    MotionAreaGrid grid;
    grid.mask.selectAll();
    grid.press(midX(0), midY(0));
    EXPECT_TRUE(grid.move(midX(0) + 1, midY(0))); // pressed + move: the drag starts
    EXPECT_EQ(grid.state(), MotionAreaGrid::State::Dragging);
    // The drag now spans x 10 to 50 and y 9 to 28, which touches columns 0-2 and rows 0-1: six
    // cells.
    grid.move(midX(2), midY(1));
    // Unlike a plain click, a drag ends wherever the button comes up. The outside point does not
    // stretch the rectangle: the cells of the last move are the ones flipped.
    grid.release(500, 500); // anywhere
    // All 192 cells are compared, so a flip outside the rectangle fails as well as a missing one.
    for (int r = 0; r < 12; ++r)
        for (int col = 0; col < 16; ++col)
            EXPECT_EQ(grid.mask.test(r, col), r <= 1 && col <= 2) << r << "," << col;
    EXPECT_FALSE(grid.marks.any());
    EXPECT_EQ(grid.state(), MotionAreaGrid::State::Idle);
}

TEST(MotionAreaGrid, AnEdgeOnACellBoundaryMarksBothSides)
{
    MotionAreaGrid grid(20, 23); // PAL rows
    // With rows 23 high, y = 28 lies in row 1 (23 to 45), clear of row 0.
    grid.press(midX(0), 23 + 5);
    grid.move(midX(0) + 1, 23 + 5);
    // x = 20 is the first pixel of column 1, so reaching it is enough to mark that column; column
    // 2 starts at 40 and stays unmarked. The mask itself changes only on release, so the test
    // looks at marks.
    grid.move(20, 23 + 6); // x on the boundary of columns 0 and 1
    EXPECT_TRUE(grid.marks.test(1, 0));
    EXPECT_TRUE(grid.marks.test(1, 1));
    EXPECT_FALSE(grid.marks.test(1, 2));
    EXPECT_FALSE(grid.marks.test(0, 0));
}

TEST(MotionAreaGrid, HoverMarksOneCellAndLeavingClearsIt)
{
    MotionAreaGrid grid;
    // With no button down, move marks the cell under the mouse and returns whether the picture
    // needs repainting. Here x = 110 and y = 47 give column 5, row 2.
    EXPECT_TRUE(grid.move(midX(5), midY(2)));
    EXPECT_TRUE(grid.marks.test(2, 5));
    EXPECT_FALSE(grid.move(midX(5) + 1, midY(2))); // same cell: nothing to repaint
    // Leaving the picture returns true because the old mark has to be painted away.
    EXPECT_TRUE(grid.move(-1, 5));
    EXPECT_FALSE(grid.marks.any());
    EXPECT_FALSE(grid.mask.any());
    // A press outside the picture does nothing; a release outside keeps pressed.
    grid.press(330, 5);
    EXPECT_EQ(grid.state(), MotionAreaGrid::State::Idle);
    grid.press(midX(1), midY(1));
    EXPECT_FALSE(grid.release(330, 5));
    EXPECT_EQ(grid.state(), MotionAreaGrid::State::Pressed);
}

// One edit of one row and its whole effect: the options sent, in order, and the exact byte offsets
// that differ in each section. row counts from 0, so 15 is the sixteenth channel.
struct DetectionCase {
    const char* name;
    const char* product;
    int row;
    std::function<void(DetectionModel::Row&)> edit;
    std::vector<int> sent;
    std::vector<size_t> liveChanged;
    std::vector<size_t> alarmChanged;
};

class DetectionTable : public testing::TestWithParam<DetectionCase> {};

TEST_P(DetectionTable, EditThenApply)
{
    const DetectionCase& c = GetParam();
    SectionSet sections = pagetest::zeroSections();
    // A reference into sections, so what applyPage writes there shows up in live. The copies for
    // comparison must be taken before that call.
    auto& live = sections.bytes[core::kSysCfgDVRLIVE];
    for (size_t i = 0; i < live.size(); ++i)
        live[i] = uint8_t(i);
    auto& alarm = sections.bytes[core::kSysCfgALARM];
    // Alarm inputs are kept within 0-2 because load turns anything higher into 2. Byte 8 starts as
    // 2 and byte 15 as 0, so the edits to 1 below are real changes.
    for (size_t i = 8; i < 24; ++i)
        alarm[i] = uint8_t(i % 3);
    const auto liveBefore = live;
    const auto alarmBefore = alarm;
    const DeviceIdentity device{c.product, "1060"};
    const auto baseline = DetectionModel::load(sections, device);
    auto edited = baseline;
    // rows can be indexed past the channels of the product, which lets a case edit a row the page
    // does not show.
    c.edit(edited.rows[static_cast<size_t>(c.row)]);

    pagetest::RecordingTransport transport;
    const SendResult result =
        applyPage<DetectionModel>(PageId::Detection, edited, baseline, device, sections, transport);
    // The options are checked twice: as the transport received them and as the result reports
    // them.
    EXPECT_EQ(transport.options(), c.sent);
    EXPECT_EQ(result.sent, c.sent);
    EXPECT_EQ(changedBytes(liveBefore, live), c.liveChanged);
    EXPECT_EQ(changedBytes(alarmBefore, alarm), c.alarmChanged);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DetectionTable,
    testing::Values(
        DetectionCase{"Unchanged", "467E", 0, [](auto&) {}, {}, {}, {}},
        DetectionCase{
            "DetectOnRow2Of463E", "463E", 1, [](auto& r) { r.detect = 0; }, {core::kSysCfgDVRLIVE}, {309}, {}},
        DetectionCase{"LsAndMaskCell",
                      "467E",
                      15,
                      [](auto& r) {
                          // The ls bytes start at 324, one per channel, so row 15 is byte 339.
                          // Masks start at 388 with 24 bytes per channel, and cell (0, 0) sits in
                          // the second byte: 388 + 360 + 1 = 749.
                          r.ls = 1;
                          r.mask.flip(0, 0);
                      },
                      {core::kSysCfgDVRLIVE},
                      {324 + 15, 388 + 15 * 24 + 1},
                      {}},
        DetectionCase{"AlarmInputOnly", "465E", 7, [](auto& r) { r.alarmInput = 1; }, {core::kSysCfgALARM}, {}, {15}},
        DetectionCase{"BothInOrder",
                      "467E",
                      0,
                      [](auto& r) {
                          // One edit in each section. DVRLIVE must go out before ALARM, an order
                          // the failure test further down depends on.
                          r.re = 0;
                          r.alarmInput = 1;
                      },
                      {core::kSysCfgDVRLIVE, core::kSysCfgALARM},
                      {372},
                      {8}},
        // Rows the model does not show are never written.
        DetectionCase{"RowBeyondChannelsIgnored", "463E", 5, [](auto& r) { r.ts = 0; }, {}, {}, {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(DetectionModel, LoadLabelsAndFailure)
{
    SectionSet sections = pagetest::zeroSections();
    sections.bytes[core::kSysCfgALARM][8] = 5; // above 2: shown and kept as OFF
    // Byte 308 is the detect value of the first row; 9 is no known choice and reads as OFF.
    sections.bytes[core::kSysCfgDVRLIVE][308] = 9;
    const DeviceIdentity device{"467E", "1060"};
    const auto values = DetectionModel::load(sections, device);
    EXPECT_EQ(values.rows[0].alarmInput, 2);
    EXPECT_EQ(DetectionModel::detectText(values.rows[0].detect), "OFF");
    // The second argument picks between two sets of names for the same values; a value outside the
    // known ones is OFF.
    EXPECT_EQ(DetectionModel::alarmInputText(0, true), "N.O.");
    EXPECT_EQ(DetectionModel::alarmInputText(1, false), "HIGH");
    EXPECT_EQ(DetectionModel::alarmInputText(7, false), "OFF");

    // A failed DVRLIVE ends the sender: ALARM is not sent.
    auto edited = values;
    // Both sections get a change, so ALARM would be sent too if DVRLIVE went through. Its input
    // was loaded as 2, which makes 0 a change.
    edited.rows[0].ls = 4;
    edited.rows[0].alarmInput = 0;
    pagetest::RecordingTransport transport;
    transport.failing = {core::kSysCfgDVRLIVE};
    const auto result = applyPage<DetectionModel>(PageId::Detection, edited, values, device, sections, transport);
    EXPECT_TRUE(result.failed);
    // The transport records the refused write as well, so a single entry proves that nothing
    // followed it.
    EXPECT_EQ(transport.options(), std::vector<int>{core::kSysCfgDVRLIVE});
}

TEST(PageCommon, FilterDigits)
{
    struct Case {
        std::string in;
        uint8_t mode;
        std::string out;
        int result;
    };
    // Mode 1 keeps digits only. Mode 0 also keeps a minus, but only when no kept character comes
    // before it: "x-7" gives "-7" while "5-3" gives "53". A text with nothing left still returns
    // 1; the 256-character text returns 0 and stays as it was.
    const Case cases[] = {
        {"12 34", 1, "1234", 1},
        {"abc", 1, "", 1},
        {"-5-3", 1, "53", 1},
        {"-5-3", 0, "-53", 1},
        {"5-3", 0, "53", 1},
        {"x-7", 0, "-7", 1},
        {std::string(256, '1'), 1, std::string(256, '1'), 0},
    };
    for (const auto& c : cases) {
        // FilterDigits edits its argument in place, so it works on a copy of the constant case.
        std::string t = c.in;
        EXPECT_EQ(FilterDigits(t, c.mode), c.result) << c.in;
        EXPECT_EQ(t, c.out) << c.in;
    }
}

TEST(NumberEdit, DigitsClampedOrLeftAlone)
{
    struct Case {
        std::string text;
        std::optional<int> value;
    };
    // Characters that are not digits are dropped before the number is read: "3a00" becomes 300 and
    // is clamped to 255, and "-5" loses its sign. Without a digit there is no value, which is not
    // the same as 0. The 14-digit text is beyond a 32-bit int and must clamp, not wrap.
    const Case cases[] = {{"3a00", 255}, {"-5", 5},   {"a", std::nullopt},     {"", std::nullopt},
                          {"0", 0},      {"0007", 7}, {"99999999999999", 255}, {"128", 128}};
    for (const auto& c : cases)
        EXPECT_EQ(filterNumberEdit(c.text, 0, 255), c.value) << c.text;
}

} // namespace

#include "config/model/MotionFrameSource.h"

namespace {

TEST(MotionFrame, ReducedAndComposedForTheEditor)
{
    // A 640 x 4 picture: every pixel's blue byte is its column / 4, green its row.
    config::MotionFrame wide{640, 4, std::vector<uint8_t>(640 * 4 * 3)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 640; ++x) {
            // Three bytes per pixel in the order blue, green, red. Dividing by 4 keeps the column
            // within a byte: 639 / 4 = 159.
            wide.bgr[(size_t(y) * 640 + size_t(x)) * 3] = uint8_t(x / 4);
            wide.bgr[(size_t(y) * 640 + size_t(x)) * 3 + 1] = uint8_t(y);
        }
    const auto small = config::reduceForEditor(wide);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->width, 320);
    EXPECT_EQ(small->height, 2);
    // Both sides are halved, so pixel (10, 1) of the small picture comes from (20, 2) of the wide
    // one: blue 20 / 4 = 5.
    EXPECT_EQ(small->bgr[(1 * 320 + 10) * 3], 5);     // column 20 of the wide picture
    EXPECT_EQ(small->bgr[(1 * 320 + 10) * 3 + 1], 2); // row 2
    // 320 x 2 pixels need 1920 bytes; a buffer that does not hold its stated size is refused, even
    // when the width needs no reducing.
    config::MotionFrame broken{320, 2, std::vector<uint8_t>(10)};
    EXPECT_FALSE(config::reduceForEditor(broken).has_value());

    // 32 x 24 grey picture, cells of 2 x 2: cell (0, 0) in the mask, (0, 1) marked.
    config::MotionFrame grey{32, 24, std::vector<uint8_t>(32 * 24 * 3, 200)};
    config::MotionMask mask, marks;
    mask.set(0, 0, true);
    marks.set(0, 1, true);
    const auto rgb = config::composeMotionOverlay(grey, mask, marks, 2, 2);
    // The three bytes of one pixel of the composed picture, which is red, green, blue, while the
    // frame passed in is blue first.
    auto px = [&](int x, int y) {
        return std::vector<uint8_t>(rgb.begin() + (y * 32 + x) * 3, rgb.begin() + (y * 32 + x) * 3 + 3);
    };
    EXPECT_EQ(px(0, 0), (std::vector<uint8_t>{255, 255, 0})); // yellow outline of a mask cell
    EXPECT_EQ(px(2, 0), (std::vector<uint8_t>{0, 0, 255}));   // blue outline of a marked cell
    // Pixel (5, 5) is in cell (2, 2), neither masked nor marked, so it keeps the picture's grey.
    EXPECT_EQ(px(5, 5), (std::vector<uint8_t>{200, 200, 200}));
    config::MotionMask none;
    config::MotionFrame big{32, 24, std::vector<uint8_t>(32 * 24 * 3, 200)};
    const auto tinted = config::composeMotionOverlay(big, mask, none, 4, 4); // a 4 x 4 cell has an inside
    // Inside a masked cell, red is laid over the picture with weight 100 of 255. 200 * 155 / 255
    // is 121 in whole numbers, so red becomes 221 and green 121.
    EXPECT_EQ(tinted[(1 * 32 + 1) * 3], 100 + 200 * 155 / 255);
    EXPECT_EQ(tinted[(1 * 32 + 1) * 3 + 1], 200 * 155 / 255);
}

} // namespace

#include <thread>

#include "config/model/MotionFrameHandOff.h"

namespace {

// requestFrame opens the hand-off for one picture, an accepted offer closes it again, and
// takeFrame empties it. Offers made without a request are turned down.
TEST(MotionFrameHandOff, OnePicturePerRequest)
{
    config::MotionFrameHandOff handOff;
    std::vector<uint8_t> picture(640 * 456 * 3, 7);
    EXPECT_FALSE(handOff.offer(picture.data(), 640, 456)); // nothing requested
    EXPECT_FALSE(handOff.takeFrame().has_value());
    handOff.requestFrame();
    EXPECT_TRUE(handOff.wanted());
    // The size must be refused before anything is read: picture holds 640 * 456 pixels, far fewer
    // than 1024 * 1024. The request stays open for the next picture that fits.
    EXPECT_FALSE(handOff.offer(picture.data(), 1024, 1024)); // larger than the buffer
    EXPECT_TRUE(handOff.wanted());
    EXPECT_TRUE(handOff.offer(picture.data(), 640, 456));
    EXPECT_FALSE(handOff.wanted());
    EXPECT_FALSE(handOff.offer(picture.data(), 640, 456)); // one per request
    const auto frame = handOff.takeFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->bgr.size(), picture.size());
    EXPECT_FALSE(handOff.takeFrame().has_value());

    // A painter thread offering while the editor requests and takes.
    std::atomic<bool> stop{false};
    std::thread painter([&] {
        while (!stop)
            if (handOff.wanted())
                handOff.offer(picture.data(), 320, 228);
    });
    int taken = 0;
    while (taken < 20) {
        // One request per round, then a wait until its picture arrives. A request or picture lost
        // between the two threads would leave this loop spinning for ever.
        handOff.requestFrame();
        while (!handOff.takeFrame())
            std::this_thread::yield();
        ++taken;
    }
    // stop must be set before the join, or the painter never leaves its loop. The join must come
    // before handOff and picture go, since the thread uses both by reference.
    stop = true;
    painter.join();
    handOff.cancel();
    EXPECT_FALSE(handOff.wanted());
}

} // namespace

namespace {

// A confirmed row edit of the detection or camera page lands in the section copy
// at once (before any APPLY); each page writes only its own fields of the shared
// DVRLIVE section, and an unchanged row writes nothing.
TEST(ConfirmedRowEdit, DetectionAndCameraRowsReachTheSectionCopyAtOnce)
{
    namespace LV = core::dvrlive_section;
    const DeviceIdentity device{"467E", "1070"};
    SectionSet sections = SectionSet::fromDevice(core::DeviceConfigSections{}, device);
    // The untouched copy that the last check compares against.
    const SectionSet read = sections;
    // Both pages load before either writes. The camera row is later written with values read
    // before ls became 77, so a page that wrote back more than its own changed fields would undo
    // the other's edit.
    const auto detection = DetectionModel::load(sections, device);
    const auto camera = CameraModel::load(sections, device);

    DetectionModel::Row d = detection.rows[2];
    d.ls = 77;
    d.mask.set(0, 0, true);
    // writeRow compares the edited row with the row as loaded, puts the differences into sections
    // and returns the options that now need sending. No transport is involved.
    EXPECT_EQ(DetectionModel::writeRow(2, d, detection.rows[2], sections).sectionsToSend,
              std::vector<int>{core::kSysCfgDVRLIVE});
    CameraModel::Row c = camera.rows[0];
    c.title = "GATE";
    c.record = 1;
    // A single camera row can touch two sections, and both are reported.
    EXPECT_EQ(CameraModel::writeRow(0, c, camera.rows[0], sections).sectionsToSend,
              (std::vector<int>{core::kSysCfgDVRLIVE, core::kSysCfgDVRREC}));
    DetectionModel::Row a = detection.rows[5];
    a.alarmInput = 1;
    EXPECT_EQ(DetectionModel::writeRow(5, a, detection.rows[5], sections).sectionsToSend,
              std::vector<int>{core::kSysCfgALARM});
    EXPECT_TRUE(DetectionModel::writeRow(3, detection.rows[3], detection.rows[3], sections).sectionsToSend.empty());

    const auto now = DetectionModel::load(sections, device);
    EXPECT_EQ(now.rows[2], d);
    EXPECT_EQ(now.rows[5].alarmInput, 1);
    EXPECT_EQ(CameraModel::load(sections, device).rows[0], c);
    const auto live = sections.span(core::kSysCfgDVRLIVE);
    // The raw byte is read as well, so the check does not rest on load and writeRow agreeing with
    // each other.
    EXPECT_EQ(live[LV::kLs.at(2)], 77);
    // ALARM comes first here although it was written last, so the list does not follow the order
    // of the writes. No other section may differ.
    EXPECT_EQ(sections.differingFrom(read),
              (std::vector<int>{core::kSysCfgALARM, core::kSysCfgDVRLIVE, core::kSysCfgDVRREC}));
}

} // namespace
