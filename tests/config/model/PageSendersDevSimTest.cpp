// The Apply senders against the device simulator: each page's sender changes
// exactly the bytes it edited (the simulator notes the bytes every
// "/SetSysCfg.cgi" changed), an untouched page sends nothing, and the date and
// record-setting requests round-trip.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "PageTestSupport.h"
#include "config/model/AccountModel.h"
#include "config/model/AlarmModel.h"
#include "config/model/CameraModel.h"
#include "config/model/DetectionModel.h"
#include "config/model/DeviceModel.h"
#include "config/model/DvrDateModel.h"
#include "config/model/OnlineUsersModel.h"
#include "config/model/PeripheralModel.h"
#include "config/model/RecordSettingModel.h"
#include "config/model/TimerRecordModel.h"
#include "core/AppKernel.h"
#include "core/SectionTransport.h"
#include "core/SysConfig.h"
#include "fakes/DevSim.h"
#include "tests/fakes/KernelRecord.h"

using namespace config;
using pagetest::SendResult;
using testfakes::DevSim;

namespace {

// Joins a kernel to a fresh simulator and keeps a copy of each section as the device reports it. A
// test has to call start() first, since sim and kernel are null until then. The sections read
// there are the baseline that the edits are measured against.
class SendersAgainstSim : public testing::Test {
protected:
    // A failed ASSERT leaves start() but not the test that called it: the failure is recorded and
    // the test body still runs on.
    void start(const std::string& model)
    {
        sim = std::make_unique<DevSim>(std::vector<std::string>{"--model", model, "--fps", "0"});
        ASSERT_TRUE(sim->ok()) << sim->error();
        kernel = std::make_unique<core::AppKernel>();
        testfakes::useKernel(kernel.get());
        // GetSystemConfig is given no address, so host and port have to be in the kernel's
        // settings before the loop below reads the first section.
        kernel->m_Settings.m_strServerName.set("127.0.0.1");
        kernel->m_Settings.m_wWebPort.store(sim->port());
        device = {model, "1060"};
        for (int option = 0; option < core::kSysCfgALL; ++option) {
            // The read fills the buffer in place, so the vector first gets the full size the
            // option table gives for this section. A result of 1 means success; the option number
            // is printed when a read fails.
            sections.bytes[size_t(option)].assign(core::SysCfgOptionTable[option].size, 0);
            ASSERT_EQ(core::GetSystemConfig(option, sections.bytes[size_t(option)].data(),
                                            core::SysCfgOptionTable[option].size),
                      1)
                << option;
        }
    }
    // This body runs before the members are destroyed, so the kernel is withdrawn from use while
    // the object still exists. The members then go in reverse order of declaration, the kernel
    // before the simulator.
    ~SendersAgainstSim() override { testfakes::useKernel(nullptr); }

    // The simulator's notes since the last call.
    std::string changes()
    {
        std::string body;
        sim->control("/sectionchanges?clear=1", &body);
        return body;
    }

    std::unique_ptr<DevSim> sim;
    std::unique_ptr<core::AppKernel> kernel;
    SectionSet sections;
    DeviceIdentity device;
};

// One row of the table: an edit of one page on one device model, with the notes and the rebuild
// answer it has to produce.
struct DevSimSenderCase {
    // Becomes part of the test's name, so it has to be unique in the table and hold only letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    const char* model;
    // Loads the page, edits it and runs its sender; returns the result.
    std::function<SendResult(SectionSet&, const DeviceIdentity&, core::SectionTransport&, bool edit)> run;
    // Compared as one whole string, so the order of the section lines counts too. Ranges include
    // both ends: "14, 68-69" is 1 + 2 = 3 bytes.
    const char* expected; // the simulator's notes
    // The expected SendResult::rebuildTargets, which applyPage sets when the outcome reports
    // changed peripherals or changed device rows.
    bool rebuild;
};

// Builds the run function of a table row for any page model. Because the parameter type names
// Model::Values, the rows can pass generic lambdas, whose auto& v then becomes that type.
template <typename Model>
auto pageRun(std::function<void(typename Model::Values&)> edit, PageId page)
{
    // Captures by copy, because the returned function is stored in the table and runs long after
    // pageRun() has returned.
    return [edit, page](SectionSet& s, const DeviceIdentity& d, core::SectionTransport& t, bool doEdit) {
        // The baseline is loaded from the sections on each call and edited starts as its copy.
        // With doEdit false the two stay equal, which is the untouched page.
        const auto baseline = Model::load(s, d);
        auto edited = baseline;
        if (doEdit)
            edit(edited);
        return pagetest::applyPage<Model>(page, edited, baseline, d, s, t);
    };
}

class SenderTable : public SendersAgainstSim, public testing::WithParamInterface<DevSimSenderCase> {};

// Runs the page twice, unedited and then edited. The idle run has to come first: its check that no
// write request has arrived could not hold once the edit is sent.
TEST_P(SenderTable, ChangesExactlyTheEditedBytes)
{
    const DevSimSenderCase& c = GetParam();
    start(c.model);
    core::SectionTransport& transport = core::sectionTransport();

    // Unvisited or untouched: nothing goes out.
    const SendResult idle = c.run(sections, device, transport, false);
    EXPECT_TRUE(idle.sent.empty());
    EXPECT_FALSE(idle.rebuildTargets);
    EXPECT_EQ(sim->requests("/SetSysCfg.cgi").size(), 0u);

    const SendResult result = c.run(sections, device, transport, true);
    EXPECT_FALSE(result.failed) << result.message;
    EXPECT_EQ(result.rebuildTargets, c.rebuild);
    // The first call of changes() in this test, so the text covers everything since the simulator
    // started. A stray change by the idle run, or in a neighbouring field, would also show here.
    EXPECT_EQ(changes(), c.expected);
}

// The two PERI rows belong together: changing a device's model asks for the target list to be
// rebuilt, while changing its speed does not, although both write the same section.
INSTANTIATE_TEST_SUITE_P(
    Pages, SenderTable,
    testing::Values(
        DevSimSenderCase{"Device", "467E",
                         pageRun<DeviceModel>(
                             [](auto& v) {
                                 v.rows[2].id = 77;
                                 v.rows[2].baudRate = 19200;
                             },
                             PageId::Device),
                         "SetSysCfg RS485: 3 bytes changed: 14, 68-69\n", true},
        DevSimSenderCase{"Detection", "465E",
                         pageRun<DetectionModel>(
                             [](auto& v) {
                                 // Selecting all cells and flipping one back gives a mask that is
                                 // neither full nor empty. The page spreads over two sections,
                                 // hence two lines of notes: 1 + 8 bytes in DVRLIVE and one in
                                 // ALARM.
                                 v.rows[1].mask.selectAll();
                                 v.rows[1].mask.flip(0, 0);
                                 v.rows[1].alarmInput = 2;
                             },
                             PageId::Detection),
                         "SetSysCfg DVRLIVE: 9 bytes changed: 413, 420-427\nSetSysCfg ALARM: 1 byte changed: 9\n",
                         false},
        DevSimSenderCase{"Camera", "463E",
                         pageRun<CameraModel>(
                             [](auto& v) {
                                 // The four letters span 116-119, yet 117 is absent from the
                                 // notes: they list bytes whose value changed, not bytes written,
                                 // and that one already held its letter.
                                 v.rows[0].title = "GATE";
                                 v.rows[3].record = 0;
                             },
                             PageId::Camera),
                         "SetSysCfg DVRLIVE: 3 bytes changed: 116, 118-119\nSetSysCfg DVRREC: 1 byte changed: 23\n",
                         false},
        DevSimSenderCase{"Timer", "467E",
                         pageRun<TimerRecordModel>([](auto& v) { v.rows[2].day = 10; }, PageId::TimerRecord),
                         "SetSysCfg DVRREC: 1 byte changed: 89\n", false},
        DevSimSenderCase{"Alarm", "412E",
                         pageRun<AlarmModel>(
                             [](auto& v) {
                                 v.duration = 5;
                                 v.videoSource = 3;
                             },
                             PageId::Alarm),
                         "SetSysCfg ALARM: 3 bytes changed: 6-7, 9\n", false},
        DevSimSenderCase{"Account", "427W",
                         pageRun<AccountModel>(
                             [](auto& v) {
                                 // The 11 bytes add up as five for "guest" (24-28), two for "pw"
                                 // (104-105) and four for the rest of the entry (180-183).
                                 AccountModel::add(v, {"guest", "pw", 3, 5});
                             },
                             PageId::Account),
                         "SetSysCfg SECURE: 11 bytes changed: 24-28, 104-105, 180-183\n", false},
        DevSimSenderCase{"PeripheralModel", "412E",
                         pageRun<PeripheralModel>([](auto& v) { v.devices[1].model = 0; }, PageId::Peripheral),
                         "SetSysCfg PERI: 1 byte changed: 3\n", true},
        DevSimSenderCase{"PeripheralSpeed", "412E",
                         pageRun<PeripheralModel>([](auto& v) { v.devices[0].baudRate = 3; }, PageId::Peripheral),
                         "SetSysCfg PERI: 2 bytes changed: 4-5\n", false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(SendersAgainstSim, OnlineUsersFromTheOpenSessionsAndRefresh)
{
    start("412E");
    const auto rows = OnlineUsersModel::load(sections, device, false, false).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "admin");
    EXPECT_EQ(rows[0].address, "127.0.0.1");
    ASSERT_TRUE(refreshOnlineUsers(sections, core::sectionTransport()));
    // Loading again after the refresh has to give the same rows, since the sessions did not change
    // in between.
    EXPECT_EQ(OnlineUsersModel::load(sections, device, false, false).rows, rows);
}

TEST_F(SendersAgainstSim, DateAndRecordSettingRoundTrip)
{
    start("467E");
    const RequestSender send = deviceRequestSender();
    const auto date = fetchDvrDate(send, "");
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->startMonth, 3);
    EXPECT_EQ(date->endHour, 3);
    auto editedDate = *date;
    // Both edits concern daylight saving and leave the date itself alone. That is why the request
    // further down must carry CHDAYLIGHT=1 but CHDATE=0.
    editedDate.endHour = 4;
    editedDate.daylightSaving = 1;
    EXPECT_TRUE(sendDvrDate(editedDate, *date, "", send));
    const auto dateAgain = fetchDvrDate(send, "");
    ASSERT_TRUE(dateAgain.has_value());
    EXPECT_EQ(dateAgain->endHour, 4);
    EXPECT_EQ(dateAgain->daylightSaving, 1);
    const auto setDate = sim->requests("/SetDvrDate.cgi");
    ASSERT_EQ(setDate.size(), 1u);
    EXPECT_EQ(setDate[0].param("CHDAYLIGHT"), "1");
    EXPECT_EQ(setDate[0].param("CHDATE"), "0");

    const auto record = fetchRecordSetting(send, "");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->quality, 8);
    EXPECT_TRUE(record->shareEnabled);
    auto editedRecord = *record;
    // Only the mode is chosen here, yet recordFix is expected to read back as 1 as well, so
    // chooseMode() has to keep the two fields in step.
    RecordSettingModel::chooseMode(editedRecord, 2);
    EXPECT_TRUE(sendRecordSetting(editedRecord, *record, "", send));
    const auto recordAgain = fetchRecordSetting(send, "");
    ASSERT_TRUE(recordAgain.has_value());
    EXPECT_EQ(recordAgain->recMode, 2);
    EXPECT_EQ(recordAgain->recordFix, 1);
    const auto setRecord = sim->requests("/SetRecordSetting.cgi");
    ASSERT_EQ(setRecord.size(), 1u);
    EXPECT_EQ(setRecord[0].param("CHIPSSHARE"), "1");
    EXPECT_EQ(setRecord[0].param("CHQT"), "0");
}

TEST_F(SendersAgainstSim, ARepliesBufferHoldsItsCapacityAndNoMore)
{
    start("467E");
    // 1,023 characters and the terminating zero fill the 1,024-byte buffer.
    std::string fits = "YEAR=2031;MONTH=7;HOUR=1;MINUTE=2;SECOND=3;FORMAT=0;DAYLIGHTSAVING=0;STARTWEEKINDEX=0;"
                       "STARTDAYOFWEEK=0;STARTMONTH=3;STARTHOUR=2;STARTMINUTE=0;ENDWEEKINDEX=0;ENDDAYOFWEEK=0;"
                       "ENDMONTH=10;ENDHOUR=3;ENDMINUTE=0;ADJUSTHOUR=1;ADJUSTMINUTE=0;";
    // The 6 is the length of ";DAY=9", so the spaces bring the total to exactly 1,023. DAY stands
    // last on purpose: reading day as 9 proves that the reply was taken in up to its final
    // character.
    fits += std::string(size_t(kItemReplyCapacity) - 1 - fits.size() - 6, ' ') + ";DAY=9";
    ASSERT_EQ(fits.size(), size_t(kItemReplyCapacity) - 1);
    ASSERT_TRUE(sim->setReply("/GetDvrDate.cgi", 200, fits));
    const auto date = fetchDvrDate(deviceRequestSender(), "");
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->year, 2031);
    EXPECT_EQ(date->day, 9);

    // One more character does not fit: the reply is refused, nothing is read.
    ASSERT_TRUE(sim->setReply("/GetDvrDate.cgi", 200, fits + " "));
    // The extra character is a mere space, so the refusal can only come from the length and not
    // from the content.
    EXPECT_FALSE(fetchDvrDate(deviceRequestSender(), "").has_value());
}

} // namespace
