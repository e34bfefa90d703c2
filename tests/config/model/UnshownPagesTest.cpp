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
    const Case cases[] = {{{0, 0, 0, 0}, 0},          {{50, 1, 1, 576}, std::nullopt}, {{2000, 65535, 720, 577}, 3},
                          {{2001, 1, 1, 1}, 0},       {{100, 0, 1, 1}, 1},             {{100, 1, 721, 1}, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Mpeg4StreamModel::firstInvalid(c.v), c.invalid);
}

TEST(ScheduleRecordModel, OverlapsAndLimits)
{
    using S = ScheduleRecordModel;
    S::Values v;
    EXPECT_EQ(S::add(v, {100, 200}), S::Check::Ok);
    EXPECT_EQ(S::add(v, {200, 300}), S::Check::Covered); // ends... starts where another ends
    EXPECT_EQ(S::add(v, {50, 100}), S::Check::Covered);  // ends where another starts
    EXPECT_EQ(S::add(v, {120, 150}), S::Check::Covered);
    EXPECT_EQ(S::add(v, {300, 300}), S::Check::Wrong);
    EXPECT_EQ(S::add(v, {10, 20}), S::Check::Ok);
    S::sortByStart(v);
    EXPECT_EQ(v.ranges.front().start, 10);
    // An edit checks against the others only, then moves the range to the end.
    EXPECT_EQ(S::edit(v, 0, {15, 99}), S::Check::Ok);
    EXPECT_EQ(v.ranges.back(), (S::Range{15, 99}));
    EXPECT_EQ(S::edit(v, 0, {15, 99}), S::Check::Covered);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(S::add(v, {1000 + 10 * i, 1005 + 10 * i}), S::Check::Ok);
    EXPECT_EQ(v.ranges.size(), 10u);
    EXPECT_EQ(S::add(v, {5000, 5001}), S::Check::TooMany);
    EXPECT_EQ(std::string(S::messageText(S::Check::TooMany)),
              "Schedule record setting is too many,you could not add any more.");
    EXPECT_TRUE(S::remove(v, 0));
    EXPECT_FALSE(S::remove(v, 20));
    EXPECT_EQ(v.ranges.size(), 9u);
}

TEST(WPeripheralModel, ClassTexts)
{
    EXPECT_EQ(WPeripheralModel::modelText(113), "4CH NETWORK DVR (BASIC)");
    EXPECT_EQ(WPeripheralModel::modelText(115), "4CH NETWORK DVR (FULL)");
    EXPECT_EQ(WPeripheralModel::modelText(138), "4CH NETWORK MEPG2 DVR");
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
    EXPECT_EQ(V::load({0, 0, 0, 4, 101, 50}).bitRate, 4);
    EXPECT_EQ(V::load({0, 0, 0, 4, 102, 50}).bitRate, 5);
    EXPECT_EQ(V::load({0, 0, 0, 4, 153, 70}).bitRate, 6);
    const auto b = V::load({640, 480, 0, 4, 0, 100});
    EXPECT_EQ(b.resolution, -1);
    EXPECT_EQ(b.quality, 2);
    EXPECT_TRUE(b.showBitRate);
    auto c = V::load({0, 0, 0, 9, 0, 0});
    EXPECT_EQ(c.videoType, -1);
    V::chooseType(c, 5);
    EXPECT_EQ(c.videoType, -1);
    EXPECT_EQ(std::string(V::resolutionTexts(1)[1]), "352 x 288");
}

} // namespace
