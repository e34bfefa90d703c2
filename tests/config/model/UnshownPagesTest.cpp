// The pages the sheet builds but never shows.

#include <gtest/gtest.h>

#include "config/model/UnshownPageModels.h"

using namespace config;

namespace {

TEST(Mpeg4StreamModel, Ranges)
{
    struct Case {
        Mpeg4StreamModel::Values v;
        std::optional<int> invalid;
    };
    // The rows sit on the edges: 50 to 2000, 1 to 65535, up to 720 and up to 576 are valid. The
    // result is the position, counted from 0, of the first field that is out of range; with all
    // four at 0 it is therefore 0.
    const Case cases[] = {{{0, 0, 0, 0}, 0},
                          {{50, 1, 1, 576}, std::nullopt},
                          {{2000, 65535, 720, 577}, 3},
                          {{2001, 1, 1, 1}, 0},
                          {{100, 0, 1, 1}, 1},
                          {{100, 1, 721, 1}, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Mpeg4StreamModel::firstInvalid(c.v), c.invalid);
}

TEST(ScheduleRecordModel, OverlapsAndLimits)
{
    using S = ScheduleRecordModel;
    // The steps build on one list, so the order of the calls matters: each check runs against the
    // ranges accepted before it.
    S::Values v;
    EXPECT_EQ(S::add(v, {100, 200}), S::Check::Ok);
    // Ranges that merely touch count as covered, since both ends belong to a range.
    EXPECT_EQ(S::add(v, {200, 300}), S::Check::Covered); // ends... starts where another ends
    EXPECT_EQ(S::add(v, {50, 100}), S::Check::Covered);  // ends where another starts
    EXPECT_EQ(S::add(v, {120, 150}), S::Check::Covered);
    // A range must end after it starts; equal ends are refused as wrong before any question of
    // overlap.
    EXPECT_EQ(S::add(v, {300, 300}), S::Check::Wrong);
    EXPECT_EQ(S::add(v, {10, 20}), S::Check::Ok);
    S::sortByStart(v);
    EXPECT_EQ(v.ranges.front().start, 10);
    // An edit checks against the others only, then moves the range to the end.
    EXPECT_EQ(S::edit(v, 0, {15, 99}), S::Check::Ok);
    // The new range overlaps the old 10 to 20, which did not matter because that was the one being
    // replaced.
    EXPECT_EQ(v.ranges.back(), (S::Range{15, 99}));
    // After the move, position 0 is the range 100 to 200, and the edited one is among the others,
    // so the same call is now refused.
    EXPECT_EQ(S::edit(v, 0, {15, 99}), S::Check::Covered);
    // Eight ranges of five with gaps of five between them, so none touch. With the two already
    // there they fill the list to its limit of ten.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(S::add(v, {1000 + 10 * i, 1005 + 10 * i}), S::Check::Ok);
    EXPECT_EQ(v.ranges.size(), 10u);
    EXPECT_EQ(S::add(v, {5000, 5001}), S::Check::TooMany);
    EXPECT_EQ(std::string(S::messageText(S::Check::TooMany)),
              "Schedule record setting is too many,you could not add any more.");
    EXPECT_TRUE(S::remove(v, 0));
    // A position past the end removes nothing and returns false.
    EXPECT_FALSE(S::remove(v, 20));
    EXPECT_EQ(v.ranges.size(), 9u);
}

// The schedule page's steps work on the recorder's table itself and leave it
// alone when refused.
TEST(ScheduleRecordModel, StepsOnTheRecordersTable)
{
    using S = ScheduleRecordModel;
    media::ScheduleTable table;
    // Returns a copy of the whole table taken inside with, so two moments can be compared after
    // the table has changed.
    const auto state = [&] { return table.with([](const media::ScheduleTable::State& s) { return s; }); };
    EXPECT_EQ(S::add(table, {500, 600}), S::Check::Ok);
    EXPECT_EQ(S::add(table, {100, 200}), S::Check::Ok);
    auto s = state();
    EXPECT_EQ(s.entryCount, 2u);
    EXPECT_EQ(s.entries[1], (media::ScheduleEntry{100, 200, 1})); // the first free slot
    EXPECT_EQ(S::sortedList(table).ranges.front(), (S::Range{100, 200}));
    EXPECT_EQ(state().entries[0], (media::ScheduleEntry{100, 200, 1})); // ordered in the table too
    // The reference for the two refused steps below: a refused add or edit must leave every entry
    // as it was.
    const auto before = state();
    // Overlaps both stored ranges, from 150 to 200 and from 500 to 550.
    EXPECT_EQ(S::add(table, {150, 550}), S::Check::Covered);
    // Slot 0 is 100 to 200 after the sort. The new range touches the other one at 600, and that is
    // enough to refuse it.
    EXPECT_EQ(S::edit(table, 0, {600, 700}), S::Check::Covered);
    EXPECT_EQ(state().entries, before.entries);
    EXPECT_EQ(S::edit(table, 0, {700, 800}), S::Check::Ok);
    s = state();
    // The edited range went to the end, so the other one moved up into slot 0.
    EXPECT_EQ(s.entries[0], (media::ScheduleEntry{500, 600, 1}));
    EXPECT_EQ(s.entries[1], (media::ScheduleEntry{700, 800, 1}));
    EXPECT_TRUE(S::remove(table, 0));
    s = state();
    // Removal closes the gap: the later range moves down, so slot numbers noted before a removal
    // no longer fit.
    EXPECT_EQ(s.entryCount, 1u);
    EXPECT_EQ(s.entries[0], (media::ScheduleEntry{700, 800, 1}));
    EXPECT_EQ(s.entries[1], media::ScheduleEntry{}); // the last slot cleared
    EXPECT_FALSE(S::remove(table, 5));
}

// The R.E.T.R. page's buttons, hidden ones included: each sets its value and its
// group's checks; resolution and ON/OFF re-check each other.
TEST(RetrModel, ButtonHandlers)
{
    using R = RetrModel;
    using B = R::Button;
    struct Case {
        const char* name;
        R::Values start;
        B button;
        int quality, resolution, onOff, remoteRecord;
        R::Checks checks;
    };
    R::Values onQvga; // ON with QVGA stored, nothing checked yet
    onQvga.onOff = 1;
    onQvga.resolution = 1;
    // Shows that OFF re-checks a resolution box just for the two known values: with 7 stored, the
    // earlier VGA check stays.
    R::Values odd; // a resolution outside VGA/QVGA, with VGA checked
    odd.resolution = 7;
    odd.checks.vga = true;
    // The checks name just the boxes that are on, and the others default to false, so the
    // comparison also catches a box set by mistake. Disable starts with ON and QVGA stored and
    // must leave both values alone without checking their boxes.
    const Case cases[] = {
        {"high", {}, B::High, 0, 0, 0, 0, {.high = true}},
        {"middle", {}, B::Middle, 1, 0, 0, 0, {.middle = true}},
        {"low", {}, B::Low, 2, 0, 0, 0, {.low = true}},
        {"vga re-checks ON", onQvga, B::Vga, 0, 0, 1, 0, {.vga = true, .on = true}},
        {"qvga re-checks OFF", {}, B::Qvga, 0, 1, 0, 0, {.qvga = true, .off = true}},
        {"on re-checks QVGA", onQvga, B::On, 0, 1, 1, 0, {.qvga = true, .on = true}},
        {"off re-checks VGA", {}, B::Off, 0, 0, 0, 0, {.vga = true, .off = true}},
        {"off leaves an odd resolution", odd, B::Off, 0, 7, 0, 0, {.vga = true, .off = true}},
        {"enable", {}, B::Enable, 0, 0, 0, 1, {.enable = true}},
        {"disable", onQvga, B::Disable, 0, 1, 1, 0, {.disable = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, as some start values serve more than one row.
        R::Values v = c.start;
        R::press(v, c.button);
        EXPECT_EQ(v.quality, c.quality);
        EXPECT_EQ(v.resolution, c.resolution);
        EXPECT_EQ(v.onOff, c.onOff);
        EXPECT_EQ(v.remoteRecord, c.remoteRecord);
        EXPECT_EQ(v.checks, c.checks);
    }
    // The sheet's preset from "RETR Alarm Record" and the set-up's checks.
    for (uint8_t setting : {uint8_t{0}, uint8_t{1}}) {
        // The order counts: preset brings in the stored setting, and setUp then derives the checks
        // from it.
        R::Values v = R::preset(setting);
        R::setUp(v);
        EXPECT_EQ(v.remoteRecord, setting);
        EXPECT_EQ(v.checks.enable, setting == 1);
        EXPECT_EQ(v.checks.disable, setting == 0);
        // The two lists start with nothing selected.
        EXPECT_EQ(v.duration, -1);
        EXPECT_EQ(v.limit, -1);
    }
    EXPECT_EQ(std::string(R::kDurationTexts[2]), "15   SEC");
}

TEST(WPeripheralModel, ClassTexts)
{
    EXPECT_EQ(WPeripheralModel::modelText(113), "4CH NETWORK DVR (BASIC)");
    EXPECT_EQ(WPeripheralModel::modelText(115), "4CH NETWORK DVR (FULL)");
    EXPECT_EQ(WPeripheralModel::modelText(138), "4CH NETWORK MEPG2 DVR");
    // A class without a text gives an empty one, not a number or a placeholder.
    EXPECT_EQ(WPeripheralModel::modelText(0), "");
    EXPECT_EQ(WPeripheralModel::idText(7), "7");
}

TEST(VideoSettingModel, Indexes)
{
    using V = VideoSettingModel;
    const auto a = V::load({352, 288, 1, 0, 0, 0});
    EXPECT_EQ(a.resolution, 1);
    EXPECT_EQ(a.quality, -1); // quality byte 0: no selection
    EXPECT_EQ(a.videoType, 0);
    EXPECT_FALSE(a.showBitRate);
    // 101 and 102 lie on either side of a step in the bit rate list, so one more moves the index
    // from 4 to 5.
    EXPECT_EQ(V::load({0, 0, 0, 4, 101, 50}).bitRate, 4);
    EXPECT_EQ(V::load({0, 0, 0, 4, 102, 50}).bitRate, 5);
    EXPECT_EQ(V::load({0, 0, 0, 4, 153, 70}).bitRate, 6);
    // The bit rate is shown for type 4 but was not for type 0. A size that is not in the list
    // gives -1 and leaves the other fields readable.
    const auto b = V::load({640, 480, 0, 4, 0, 100});
    EXPECT_EQ(b.resolution, -1);
    EXPECT_EQ(b.quality, 2);
    EXPECT_TRUE(b.showBitRate);
    auto c = V::load({0, 0, 0, 9, 0, 0});
    EXPECT_EQ(c.videoType, -1);
    // An unknown type, loaded or chosen, never becomes a selection, so the value stays at -1.
    V::chooseType(c, 5);
    EXPECT_EQ(c.videoType, -1);
    EXPECT_EQ(std::string(V::resolutionTexts(1)[1]), "352 x 288");
}

} // namespace
