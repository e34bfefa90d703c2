// The online users list (ONLINE), the 412E's Peripheral page (PERI) and the
// timer record rows (DVRREC).

#include <gtest/gtest.h>

#include <functional>

#include "PageTestSupport.h"
#include "config/model/OnlineUsersModel.h"
#include "config/model/PeripheralModel.h"
#include "config/model/TimerRecordModel.h"

using namespace config;
using pagetest::applyPage;

namespace {

void putOnline(SectionSet& s, int entry, const std::string& name, uint8_t level, uint8_t channel, uint8_t resolution,
               uint8_t quality)
{
    auto b = s.span(core::kSysCfgONLINE);
    const size_t base = size_t(entry) * 24;
    platform::bytes::writeFixedText(b, base, 16, name);
    b[base + 16] = 192;
    b[base + 17] = 168;
    b[base + 18] = 1;
    b[base + 19] = uint8_t(entry + 10);
    b[base + 20] = level;
    b[base + 21] = channel;
    b[base + 22] = resolution;
    b[base + 23] = quality;
}

// The limit of five counts stored entries, not rows: entries 0, 2 and 4 give three rows, and entry
// 5 stays out although there would be room. A code without a known text leaves its cell empty but
// keeps the row.
TEST(OnlineUsersModel, RowsFromTheFirstFiveFilledEntries)
{
    SectionSet s = pagetest::zeroSections();
    putOnline(s, 0, "admin", 30, 0, 1, 0);
    putOnline(s, 2, "guest", 0, 3, 0, 2);  // entry 1 empty: skipped
    putOnline(s, 4, "odd", 5, 12, 7, 9);   // unknown level, resolution, quality: empty cells
    putOnline(s, 5, "sixth", 10, 0, 0, 0); // beyond the fifth: not listed

    struct Case {
        DeviceIdentity device;
        bool pal, multi;
        std::vector<OnlineUsersModel::Row> rows;
    };
    // Resolution 1 reads 352*288 on the 412E with pal set, 320*228 on the 467E without it, and
    // 320*240 on the 650C in spite of pal. The 650C also leaves the channel cell empty although
    // multi is set.
    const Case cases[] = {
        {{"412E", "1010"},
         true,
         false,
         {{"admin", "192.168.1.10", "SUPERVISOR", "352*288", "HIGH", ""},
          {"guest", "192.168.1.12", "GUEST", "704*576", "LOW", ""},
          {"odd", "192.168.1.14", "", "", "", ""}}},
        {{"467E", "1060"},
         false,
         true,
         {{"admin", "192.168.1.10", "SUPERVISOR", "320*228", "HIGH", "DVR"},
          {"guest", "192.168.1.12", "GUEST", "640*456", "LOW", " 3"},
          {"odd", "192.168.1.14", "", "", "", "12"}}},
        {{"650C", "1010"},
         true,
         true,
         {{"admin", "192.168.1.10", "SUPERVISOR", "320*240", "HIGH", ""},
          {"guest", "192.168.1.12", "GUEST", "640*480", "LOW", ""},
          {"odd", "192.168.1.14", "", "", "", ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnlineUsersModel::load(s, c.device, c.pal, c.multi).rows, c.rows) << c.device.productId;
}

TEST(OnlineUsersModel, ColumnWidths)
{
    using C = OnlineUsersModel::Column;
    // The sixth column is paid for by narrowing the third to fifth from 80 each to 60, 60 and 50.
    EXPECT_EQ(OnlineUsersModel::columns(true),
              (std::vector<C>{{2100, 40}, {2101, 80}, {2102, 60}, {2111, 60}, {2112, 50}, {8572, 40}}));
    EXPECT_EQ(OnlineUsersModel::columns(false),
              (std::vector<C>{{2100, 40}, {2101, 80}, {2102, 80}, {2111, 80}, {2112, 80}}));
}

TEST(OnlineUsersModel, RefreshReadsAgainOrLeavesTheCopyZeroed)
{
    SectionSet s = pagetest::zeroSections();
    putOnline(s, 0, "admin", 30, 0, 1, 0);
    pagetest::RecordingTransport transport;
    // Ten entries of 24 bytes, zero except for one name byte, so a good read replaces admin with
    // b.
    transport.readReply.assign(240, 0);
    transport.readReply[0] = 'b';
    ASSERT_TRUE(refreshOnlineUsers(s, transport));
    EXPECT_EQ(transport.reads, std::vector<int>{core::kSysCfgONLINE});
    EXPECT_EQ(OnlineUsersModel::load(s, {"412E", "1010"}).rows.at(0).name, "b");
    // After a failed read the old list must not stay on show, so the section is cleared to 240
    // zero bytes.
    transport.failRead = true;
    EXPECT_FALSE(refreshOnlineUsers(s, transport));
    EXPECT_EQ(s.bytes[core::kSysCfgONLINE], std::vector<uint8_t>(240, 0));
}

// One edit of the page: after pairs PERI byte offsets with their expected values, sent tells
// whether the section goes out, and rebuild is the expected rebuildTargets.
struct PeriCase {
    const char* name;
    std::function<void(PeripheralModel::Values&)> edit;
    std::vector<std::pair<size_t, uint8_t>> after;
    bool sent;
    bool rebuild;
};

class PeriTable : public testing::TestWithParam<PeriCase> {};

TEST_P(PeriTable, EditThenApply)
{
    const PeriCase& c = GetParam();
    SectionSet s = pagetest::zeroSections();
    auto b = s.span(core::kSysCfgPERI);
    b[0] = 0xAA;
    b[2] = 25; // PTZ(P-D)
    b[3] = 40; // not in the table: shown as CAMERA
    platform::bytes::putU32(b, 4, 1200);
    platform::bytes::putU32(b, 8, 9600);
    b[12] = 1;
    b[13] = 2;
    b[15] = 0x55;
    const DeviceIdentity device{"412E", "1010"};
    const auto baseline = PeripheralModel::load(s, device);
    // Loaded values are list indexes: code 25 is index 10 and 9600 is index 2. Code 40 shows as
    // index 0, whose own byte is 0, so writing an untouched index back would lose the 40.
    EXPECT_EQ(baseline.devices[0].model, 10);
    EXPECT_EQ(baseline.devices[1].model, 0);
    EXPECT_EQ(baseline.devices[0].baudRate, 0);
    EXPECT_EQ(baseline.devices[1].baudRate, 2);
    auto edited = baseline;
    c.edit(edited);
    ASSERT_EQ(PeripheralModel::validate(edited), std::nullopt);
    pagetest::RecordingTransport transport;
    const auto result = applyPage<PeripheralModel>(PageId::Peripheral, edited, baseline, device, s, transport);
    EXPECT_EQ(transport.options(), c.sent ? std::vector<int>{core::kSysCfgPERI} : std::vector<int>{});
    EXPECT_EQ(result.rebuildTargets, c.rebuild);
    for (auto [i, v] : c.after)
        EXPECT_EQ(s.span(core::kSysCfgPERI)[i], v) << "byte " << i;
    EXPECT_EQ(s.span(core::kSysCfgPERI)[0], 0xAA);
    EXPECT_EQ(s.span(core::kSysCfgPERI)[15], 0x55);
}

// Speeds are stored low byte first: 1200 is 0x04B0, giving 0xB0 in byte 4 and 0x04 in byte 5, and
// index 6 gives 115200, 0x0001C200. Model and id edits ask for a rebuild, a speed edit does not.
// Speed index 9 passes validation and is stored as 2400.
INSTANTIATE_TEST_SUITE_P(
    Section, PeriTable,
    testing::Values(PeriCase{"Untouched1200Stays", [](auto&) {}, {{4, 0xB0}, {5, 0x04}, {3, 40}}, false, false},
                    PeriCase{"ModelToCamera", [](auto& v) { v.devices[0].model = 0; }, {{2, 0}, {4, 0xB0}}, true, true},
                    PeriCase{"SpeedOnlyNoRebuild",
                             [](auto& v) { v.devices[1].baudRate = 6; },
                             {{8, 0x00}, {9, 0xC2}, {10, 0x01}, {3, 40}},
                             true,
                             false},
                    PeriCase{"IdRebuilds", [](auto& v) { v.devices[1].id = 255; }, {{13, 255}, {12, 1}}, true, true},
                    PeriCase{"SpeedIndexOutsideIs2400",
                             [](auto& v) { v.devices[0].baudRate = 9; },
                             {{4, 0x60}, {5, 0x09}},
                             true,
                             false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// An id is kept in one byte, so 255, used in IdRebuilds, is the largest that passes.
TEST(PeripheralModel, IdOutsideByteIsRefused)
{
    PeripheralModel::Values v;
    v.devices[1].id = 256;
    EXPECT_EQ(PeripheralModel::validate(v), kRangeMessage);
    v.devices[1].id = -1;
    EXPECT_EQ(PeripheralModel::validate(v), kRangeMessage);
}

TEST(TimerRecordModel, RowsLoadEditApply)
{
    SectionSet s = pagetest::zeroSections();
    // Seven day bytes start at 87, seven two-byte start times at 94 and seven end times at 108.
    // Row index 6 therefore has its day at 93 and its end time at 108 + 2 * 6 = 120.
    auto b = s.span(core::kSysCfgDVRREC);
    b[87] = 11; // above 10: no day
    b[88] = 8;
    // The high byte is the hour and the low byte the minute: 0x081E is 8:30.
    platform::bytes::putU16(b, 94, 0x081E);
    platform::bytes::putU16(b, 108, 0x1700);
    b[20] = 1; // a record switch: not this page's
    const auto before = s.bytes[core::kSysCfgDVRREC];
    // Model and firmware both count: the 467E gains the page at 1058, while the 412E lacks it even
    // at 1060.
    EXPECT_TRUE(TimerRecordModel::enabled({"467E", "1058"}));
    EXPECT_FALSE(TimerRecordModel::enabled({"467E", "1057"}));
    EXPECT_FALSE(TimerRecordModel::enabled({"412E", "1060"}));

    const DeviceIdentity device{"465E", "1060"};
    const auto baseline = TimerRecordModel::load(s, device);
    EXPECT_EQ(baseline.rows[0].day, -1);
    EXPECT_EQ(baseline.rows[1].day, 8);
    EXPECT_EQ(baseline.rows[0].startHour, 8);
    EXPECT_EQ(baseline.rows[0].startMinute, 30);
    EXPECT_EQ(baseline.rows[0].endHour, 23);
    EXPECT_EQ(baseline.rows[0].endMinute, 0);

    pagetest::RecordingTransport transport;
    EXPECT_TRUE(
        applyPage<TimerRecordModel>(PageId::TimerRecord, baseline, baseline, device, s, transport).sent.empty());
    auto edited = baseline;
    edited.rows[6].day = 10;
    edited.rows[6].endHour = 1;
    edited.rows[6].endMinute = 2;
    const auto result = applyPage<TimerRecordModel>(PageId::TimerRecord, edited, baseline, device, s, transport);
    EXPECT_EQ(result.sent, std::vector<int>{core::kSysCfgDVRREC});
    // The row without a day keeps the device's byte; only row 7 changed.
    EXPECT_EQ(pagetest::changedBytes(before, s.bytes[core::kSysCfgDVRREC]), (std::vector<size_t>{93, 120, 121}));
    EXPECT_EQ(platform::bytes::getU16(s.span(core::kSysCfgDVRREC), 120), 0x0102);
}

} // namespace
