// The Device page over RS485: rows shown, the row editor, what Apply writes and
// that it asks for the camera target list to be rebuilt.

#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "config/model/DeviceModel.h"
#include "core/SectionLayouts.h"

using namespace config;
using pagetest::applyPage;
using pagetest::changedBytes;
using pagetest::SendResult;

namespace {

struct DeviceCase {
    const char* name;
    const char* product;
    int row;
    DeviceModel::RowEdit edit; // type, protocol, rate index, id
    bool refused;
    std::vector<size_t> changed; // RS485 bytes that differ after Apply
};

class DeviceTable : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceTable, EditThenApply)
{
    const DeviceCase& c = GetParam();
    SectionSet sections = pagetest::zeroSections();
    auto& rs485 = sections.bytes[core::kSysCfgRS485];
    for (size_t i = 0; i < rs485.size(); ++i)
        rs485[i] = uint8_t(i * 7); // rows the page does not show must come back byte for byte
    for (int n = 0; n < 16; ++n)
        platform::bytes::putU32(sections.span(core::kSysCfgRS485), core::rs485_section::kBaudRate.at(n), 1200);
    const std::vector<uint8_t> before = rs485;
    const DeviceIdentity device{c.product, "1060"};

    const DeviceModel::Values baseline = DeviceModel::load(sections, device);
    DeviceModel::Values edited = baseline;
    const auto row = DeviceModel::applyEdit(edited.rows[static_cast<size_t>(c.row)], c.edit);
    ASSERT_EQ(!row.has_value(), c.refused);
    if (row)
        edited.rows[static_cast<size_t>(c.row)] = *row;

    pagetest::RecordingTransport transport;
    const SendResult result = applyPage<DeviceModel>(PageId::Device, edited, baseline, device, sections, transport);
    EXPECT_EQ(changedBytes(before, rs485), c.changed);
    const bool sent = !c.changed.empty();
    EXPECT_EQ(transport.options(), sent ? std::vector<int>{core::kSysCfgRS485} : std::vector<int>{});
    EXPECT_EQ(result.rebuildTargets, sent);
    if (sent) {
        EXPECT_EQ(transport.writes[0].bytes, rs485);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceTable,
                         testing::Values(
                             // On a 465E editing row 3 changes only its ID byte; rows 9-16 stay as read.
                             DeviceCase{"Row3Id", "465E", 2, {-1, -1, -1, "7"}, false, {12 + 2}},
                             DeviceCase{"TypeProtocolSpeed",
                                        "467E",
                                        15,
                                        {1, 1, 6, "1"},
                                        false,
                                        {12 + 15, 28 + 15, 44 + 15, 60 + 60, 60 + 61, 60 + 62}},
                             // A speed not in the list opens with no choice; OK keeps it.
                             DeviceCase{"NoSpeedChoiceKeeps1200", "463E", 0, {-1, -1, -1, "84"}, false, {}},
                             DeviceCase{"Id255", "467E", 1, {-1, -1, -1, "255"}, false, {13}},
                             // The ID field takes 0-255: 300 is refused, never stored as 44.
                             DeviceCase{"Id300Refused", "467E", 1, {-1, -1, -1, "300"}, true, {}},
                             DeviceCase{"IdNotANumber", "467E", 1, {-1, -1, -1, "1a"}, true, {}},
                             DeviceCase{"IdEmpty", "467E", 1, {-1, -1, -1, ""}, true, {}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(DeviceModel, RowTextsAndEditorPreset)
{
    EXPECT_EQ(DeviceModel::typeText(5), "CAMERA");
    EXPECT_EQ(DeviceModel::typeText(1), "PTZ");
    EXPECT_EQ(DeviceModel::protocolText(7), "NORMAL");
    EXPECT_EQ(DeviceModel::protocolText(1), "P-D");
    EXPECT_EQ(DeviceModel::editRow({1, 9, 0, 1200}).rateIndex, -1);
    EXPECT_EQ(DeviceModel::editRow({1, 9, 0, 19200}).rateIndex, 3);
    EXPECT_EQ(DeviceModel::editRow({1, 9, 0, 19200}).id, "9");
}

// The device refuses the rows: the copy keeps its rows and the camera target list
// is not rebuilt.
TEST(DeviceModel, FailedSendReportsTheSheetMessageAndRebuildsNothing)
{
    SectionSet sections = pagetest::zeroSections();
    const DeviceIdentity device{"467E", "1060"};
    const auto baseline = DeviceModel::load(sections, device);
    auto edited = baseline;
    edited.rows[0].id = 3;
    pagetest::RecordingTransport transport;
    transport.failing = {core::kSysCfgRS485};
    const SendResult result = applyPage<DeviceModel>(PageId::Device, edited, baseline, device, sections, transport);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.message, "Change System Config is failed");
    EXPECT_FALSE(result.rebuildTargets);
    EXPECT_EQ(sections.span(core::kSysCfgRS485)[12], 0);
    ASSERT_EQ(transport.writes.size(), 1u);
    EXPECT_EQ(transport.writes[0].bytes[12], 3);
}

} // namespace
