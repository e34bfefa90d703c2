// The camera (DVR) page over DVRLIVE and DVRREC, and the Alarm page over ALARM.

#include <gtest/gtest.h>

#include <functional>

#include "PageTestSupport.h"
#include "config/model/AlarmModel.h"
#include "config/model/CameraModel.h"

using namespace config;
using pagetest::applyPage;
using pagetest::changedBytes;

namespace {

// The row counts from 0. The two offset lists name every byte that may differ afterwards, so a
// stray write elsewhere in either section fails the case. The sent list is compared in order.
struct CameraCase {
    const char* name;
    int row;
    std::function<void(CameraModel::Row&)> edit;
    std::vector<int> sent;
    std::vector<size_t> liveChanged;
    std::vector<size_t> recChanged;
};

class CameraTable : public testing::TestWithParam<CameraCase> {};

TEST_P(CameraTable, EditThenApply)
{
    const CameraCase& c = GetParam();
    SectionSet sections = pagetest::zeroSections();
    // References into the section set, not copies: after the page is applied they show the stored
    // result. The copies taken below hold the state before it.
    auto& live = sections.bytes[core::kSysCfgDVRLIVE];
    auto& rec = sections.bytes[core::kSysCfgDVRREC];
    // Titles are six-byte fields from 116 on, one per row, so row 1 starts at 122. The other
    // settings take one byte per row: brightness from 4, covert from 84 and record from 20.
    platform::bytes::writeFixedText(live.data() + 116, 6, "CAM1");
    live[4] = 128;
    live[84] = 7; // covert 7 is shown as NO
    rec[20] = 1;
    const auto liveBefore = live;
    const auto recBefore = rec;
    const DeviceIdentity device{"467E", "1060"};
    const auto baseline = CameraModel::load(sections, device);
    EXPECT_EQ(baseline.rows[0].title, "CAM1");
    EXPECT_EQ(CameraModel::yesNoText(baseline.rows[0].covert), "NO");
    auto edited = baseline;
    c.edit(edited.rows[static_cast<size_t>(c.row)]);
    // Stops the case if the edit is invalid, so an empty write list cannot be mistaken for a
    // correct "nothing to send".
    ASSERT_EQ(CameraModel::validate(edited), std::nullopt);

    pagetest::RecordingTransport transport;
    applyPage<CameraModel>(PageId::Camera, edited, baseline, device, sections, transport);
    EXPECT_EQ(transport.options(), c.sent);
    EXPECT_EQ(changedBytes(liveBefore, live), c.liveChanged);
    EXPECT_EQ(changedBytes(recBefore, rec), c.recChanged);
}

// Changed bytes are those whose value differs, not those rewritten. "CAM1" to "AB1" alters 116 to
// 118 and clears the old '1' at 119, which makes four. Offsets 120 and 121 were zero already and
// are not listed.
INSTANTIATE_TEST_SUITE_P(
    Rows, CameraTable,
    testing::Values(
        CameraCase{"RecordOnlySendsDvrrec", 0, [](auto& r) { r.record = 0; }, {core::kSysCfgDVRREC}, {}, {20}},
        CameraCase{"TitleOnlySendsDvrlive",
                   0,
                   [](auto& r) { r.title = "AB1"; },
                   {core::kSysCfgDVRLIVE},
                   {116, 117, 118, 119},
                   {}},
        // Six characters fill the field with no terminator.
        CameraCase{"SixCharacterTitle",
                   1,
                   [](auto& r) { r.title = "ABCDEF"; },
                   {core::kSysCfgDVRLIVE},
                   {122, 123, 124, 125, 126, 127},
                   {}},
        CameraCase{"BrightnessAndHue",
                   0,
                   [](auto& r) {
                       // Row 0 starts with brightness 128 and hue 0, so both bytes change, and one
                       // DVRLIVE write carries the two.
                       r.brightness = 255;
                       r.hue = 3;
                   },
                   {core::kSysCfgDVRLIVE},
                   {4, 36},
                   {}},
        CameraCase{"BothInOrder",
                   3,
                   [](auto& r) {
                       // Row 3 puts covert at 84 + 3 = 87 and record at 20 + 3 = 23. They lie in
                       // different sections, so two writes are needed, DVRLIVE first.
                       r.covert = 1;
                       r.record = 1;
                   },
                   {core::kSysCfgDVRLIVE, core::kSysCfgDVRREC},
                   {87},
                   {23}},
        CameraCase{"UntouchedCovert7Stays", 0, [](auto&) {}, {}, {}, {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The filter turns letters to upper case, drops characters that are not allowed and cuts at six.
// Validation still refuses seven characters, for a title that did not pass through the filter.
TEST(CameraModel, TitleFilterAndLimit)
{
    EXPECT_EQ(CameraModel::filterTitle("ab-1"), "AB1");
    EXPECT_EQ(CameraModel::filterTitle("abcdefgh"), "ABCDEF");
    EXPECT_EQ(CameraModel::filterTitle("?!"), "");
    CameraModel::Values v;
    v.rows[2].title = "ABCDEFG";
    EXPECT_EQ(CameraModel::validate(v), 4112u);
    // A number outside the range is pulled to the nearest limit, so 300 becomes 255, while text
    // without a number gives no value at all.
    EXPECT_EQ(filterNumberEdit("300", 0, 255), 255);
    EXPECT_EQ(filterNumberEdit("x", 0, 255), std::nullopt);
}

// The section bytes and the expected bytes are pairs of offset and value. Offsets not named start
// at 0 and are not checked afterwards.
struct AlarmCase {
    const char* name;
    const char* product;
    std::vector<std::pair<size_t, uint8_t>> section; // bytes before the sheet opens
    AlarmModel::Values shown;                        // what load gives (client settings false)
    std::function<void(AlarmModel::Values&)> edit;
    std::vector<std::pair<size_t, uint8_t>> after; // ALARM bytes after Apply
    bool sent;
};

class AlarmTable : public testing::TestWithParam<AlarmCase> {};

TEST_P(AlarmTable, LoadEditApply)
{
    const AlarmCase& c = GetParam();
    SectionSet sections = pagetest::zeroSections();
    auto& alarm = sections.bytes[core::kSysCfgALARM];
    for (auto [i, v] : c.section)
        alarm[i] = v;
    const DeviceIdentity device{c.product, "1060"};
    const auto baseline = AlarmModel::load(sections, device);
    // The whole loaded value is compared, so a field that loads wrongly fails here before any edit
    // is made.
    EXPECT_EQ(baseline, c.shown);
    auto edited = baseline;
    c.edit(edited);
    pagetest::RecordingTransport transport;
    applyPage<AlarmModel>(PageId::Alarm, edited, baseline, device, sections, transport);
    EXPECT_EQ(transport.options(), c.sent ? std::vector<int>{core::kSysCfgALARM} : std::vector<int>{});
    for (auto [i, v] : c.after)
        EXPECT_EQ(alarm[i], v) << "byte " << i;
}

// Post pictures and duration are list positions, not stored values. The client settings are left
// at their defaults, which load is expected to return too.
AlarmModel::Values shown(uint8_t method, int post, int duration, uint8_t resolution, uint8_t source)
{
    AlarmModel::Values v;
    v.method = method;
    v.postPictures = post;
    v.duration = duration;
    v.resolution = resolution;
    v.videoSource = source;
    return v;
}

// Byte 2 holds the list position plus one: 3 loads as position 2, and choosing position 9 stores
// 10. A stored 0 also loads as position 0, so an untouched field must not be written back or it
// would turn into 1. The same goes for the duration: 7 s shows as the first entry, and storing
// that entry would replace it with 5. A position past the end of the 467E list, such as 9, stores
// the first entry, 5.
INSTANTIATE_TEST_SUITE_P(
    Section, AlarmTable,
    testing::Values(
        // 7 s is no 467E duration: shown as the first, and kept when untouched.
        AlarmCase{"UnknownDurationKept",
                  "467E",
                  {{6, 7}, {2, 3}, {3, 1}, {5, 3}},
                  shown(1, 2, 0, 3, 0),
                  [](auto&) {},
                  {{6, 7}, {7, 0}},
                  false},
        // Post pictures 0 shows "1" and stays 0 when untouched.
        AlarmCase{"PostPicturesZeroKept",
                  "412E",
                  {{2, 0}, {6, 15}},
                  shown(0, 0, 1, 0, 0),
                  [](auto& v) { v.method = 3; },
                  {{2, 0}, {3, 3}},
                  true},
        // The resolution is read from byte 5: an Apply of other fields keeps it.
        AlarmCase{"ResolutionReadAndKept",
                  "412E",
                  {{5, 1}, {3, 1}},
                  shown(1, 0, 0, 1, 0),
                  [](auto& v) { v.postPictures = 9; },
                  {{5, 1}, {2, 10}},
                  true},
        AlarmCase{
            "SourceMap", "412E", {{9, 12}}, shown(0, 0, 0, 0, 12), [](auto& v) { v.videoSource = 3; }, {{9, 3}}, true},
        AlarmCase{"AutoDuration",
                  "427W",
                  {{6, 3}},
                  shown(0, 0, 0, 0, 0),
                  [](auto& v) { v.duration = 5; },
                  {{6, 0xFF}, {7, 0xFF}},
                  true},
        AlarmCase{"DurationBeyondListWritesFirst",
                  "467E",
                  {{6, 40}},
                  shown(0, 0, 3, 0, 0),
                  [](auto& v) { v.duration = 9; },
                  {{6, 5}, {7, 0}},
                  true},
        // The client settings are no part of the section.
        AlarmCase{"ClientSettingsSendNothing",
                  "412E",
                  {},
                  shown(0, 0, 0, 0, 0),
                  [](auto& v) {
                      // The page's values now differ from the baseline but the ALARM bytes do not.
                      // Whether to send depends on the bytes, so no write follows.
                      v.alarmRecord = true;
                      v.autoSwitch = true;
                  },
                  {},
                  false},
        // A value changed and changed back is not sent.
        AlarmCase{"ChangedBack",
                  "650C",
                  {{3, 2}},
                  shown(2, 0, 0, 0, 0),
                  [](auto& v) {
                      // From 2 the first toggle gives 3 and the second returns to 2, so the stored
                      // byte equals the one read.
                      v.method = AlarmModel::toggleEmail(v.method);
                      v.method = AlarmModel::toggleEmail(v.method);
                  },
                  {{3, 2}},
                  false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Bit 1 stands for e-mail and bit 2 for FTP. Switching off the last remaining method would give 0,
// so it is left on: toggling e-mail at 1 stays 1, and toggling FTP at 2 stays 2. From 3 each
// button removes its own bit, giving 2 and 1.
TEST(AlarmModel, MethodButtonsNeverReachZero)
{
    const uint8_t email[] = {1, 1, 3, 2};
    const uint8_t ftp[] = {2, 3, 2, 1};
    for (uint8_t m = 0; m < 4; ++m) {
        EXPECT_EQ(AlarmModel::toggleEmail(m), email[m]) << int(m);
        EXPECT_EQ(AlarmModel::toggleFtp(m), ftp[m]) << int(m);
    }
    const DeviceIdentity w{"427W", "1010"}, e{"467E", "1060"}, b{"412E", "1010"};
    EXPECT_TRUE(AlarmModel::showsAlarmRecord(w));
    EXPECT_FALSE(AlarmModel::showsAlarmRecord(e));
    EXPECT_TRUE(AlarmModel::showsVideoSource(b));
    EXPECT_FALSE(AlarmModel::showsAutoSwitch(e, false));
    EXPECT_TRUE(AlarmModel::showsAutoSwitch(e, true));
    EXPECT_EQ(AlarmModel::durationTexts(e).size(), 4u);
    // A product that is not known has no duration list, so callers must cope with an empty one.
    EXPECT_TRUE(AlarmModel::durationList({"999X", "1000"}).empty());
}

} // namespace
