// The search list: the reply, the full list's rows and filters, the hand-over to the
// backup page, and the paged download against the simulator.

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "config/model/SearchList.h"
#include "core/SettingINI.h"

#include <functional>

using namespace config;
using namespace maintenancetest;

namespace {

// Byte 7 holds the event in its high half and the channel, counted from 0, in its low half. Bytes
// 8 to 13 are year since 2000, month, day, hour, minute and second, so these values read as
// 2024-05-06 07:08.
SearchListEntry entry(uint8_t kind, uint8_t second = 0)
{
    SearchListEntry e;
    e.bytes[7] = kind;
    e.bytes[8] = 24;
    e.bytes[9] = 5;
    e.bytes[10] = 6;
    e.bytes[11] = 7;
    e.bytes[12] = 8;
    e.bytes[13] = second;
    return e;
}

// Builds a reply with a head of four bytes, where bytes 2 and 3 hold the announced size, low byte
// first. That size is in bytes and need not fit the number of entries, so replies that contradict
// themselves can be made.
std::vector<uint8_t> reply(uint16_t announced, size_t entries)
{
    std::vector<uint8_t> r(4 + entries * kSearchEntrySize, 0);
    r[2] = uint8_t(announced);
    r[3] = uint8_t(announced >> 8);
    for (size_t i = 0; i < entries; ++i)
        r[4 + i * kSearchEntrySize + 7] = uint8_t(0x30);
    return r;
}

// An entry takes 16 bytes, so 48 announces three and 40 announces two and a half, of which two
// count. The smaller of announced and received wins, and a reply too short for the size field
// gives no entries.
TEST(SearchListReply, SizeIsBoundedByTheBytesReceived)
{
    EXPECT_EQ(parseSearchListReply(reply(48, 3)).size(), 3u);
    EXPECT_EQ(parseSearchListReply(reply(0, 3)).size(), 0u);
    EXPECT_EQ(parseSearchListReply(reply(0xFFF0, 3)).size(), 3u); // announces far more than came
    EXPECT_EQ(parseSearchListReply(reply(40, 3)).size(), 2u);
    EXPECT_EQ(parseSearchListReply(std::vector<uint8_t>(3, 0xFF)).size(), 0u);
}

TEST(FullList, RowsFiltersAndHandOver)
{
    // 0x03 is an alarm on channel 4, 0x20 a timer entry and 0x11 motion on channel 2; 0x77 belongs
    // to no known event. The last argument is the disk index, which comes back in the backup
    // request.
    FullListModel all({entry(0x03), entry(0x20), entry(0x11), entry(0x30), entry(0xF0), entry(0x77)}, 0, 2);
    auto rows = all.rows();
    ASSERT_EQ(rows.size(), 5u); // the unknown kind is left out
    EXPECT_EQ(rows[0], (FullListModel::Row{" 1", "ALARM", " 4", "2024-05-06  07:08:00"}));
    EXPECT_EQ(rows[1].event, "TIMER");
    EXPECT_EQ(rows[1].channel, "ALL");
    EXPECT_EQ(rows[2].channel, " 2");

    // One check box governs two events: the alarm and the timer row both leave, so three of five
    // remain.
    all.toggle(FullListModel::Alarm); // alarm and timer rows go
    rows = all.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].event, "MOTION");
    // Row numbers refer to the visible rows. With the first two entries hidden, row 0 is the
    // motion entry, so a row must not be used as an index into the entry list.
    EXPECT_EQ(all.entryOfRow(0)->kind(), 0x11);
    all.toggle(FullListModel::Alarm);
    EXPECT_EQ(all.rows().size(), 5u);

    // The request carries the channel counted from 1, so the 3 in the low half of 0x03 becomes 4,
    // and the year as the entry holds it, without the century.
    const auto alarm = all.backupRequestOfRow(0);
    ASSERT_TRUE(alarm);
    EXPECT_EQ(alarm->flag, 1);
    EXPECT_EQ(alarm->kind, 0);
    EXPECT_EQ(alarm->channel, 4);
    EXPECT_EQ(alarm->diskIndex, 2);
    EXPECT_EQ(alarm->year, 24);
    // Row 4 is the 0xF0 entry: the unknown 0x77 has no row and so takes no number. Its high half
    // gives the kind 15.
    const auto system = all.backupRequestOfRow(4);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->kind, 15);
    EXPECT_EQ(system->channel, 0); // the page keeps its channel
    // With five rows the valid numbers are 0 to 4; one past the end and -1 both give no request.
    EXPECT_FALSE(all.backupRequestOfRow(5));
    EXPECT_FALSE(all.backupRequestOfRow(-1));

    // A list of type 1 starts with the manual box alone checked, so the alarm entry has no row
    // from the start.
    FullListModel manual({entry(0x30), entry(0x03)}, 1, 0);
    EXPECT_TRUE(manual.isChecked(FullListModel::Manual));
    EXPECT_FALSE(manual.isChecked(FullListModel::Alarm));
    EXPECT_FALSE(manual.isEnabled(FullListModel::System));
    EXPECT_EQ(manual.rows().size(), 1u);
    EXPECT_EQ(searchListTitle(3), "Alarm Record List");
    EXPECT_EQ(searchListTypeParam(2), 15);
    // A type with no parameter gives an empty result and not a default.
    EXPECT_FALSE(searchListTypeParam(5));
}

class SearchListDownloadTest : public ::testing::Test {
protected:
    // Forty-five entries at 20 a page make two full pages and one of five. Each test starts its
    // own simulator, so the request record begins empty.
    void SetUp() override
    {
        env = std::make_unique<SimKernel>(
            std::vector<std::string>{"--model", "467E", "--search-count", "45", "--search-page", "20"});
        ASSERT_TRUE(env->sim.ok()) << env->sim.error();
    }
    // Gives each list request as STATE/HDD/TYPE in the order they arrived, with an empty part for
    // a parameter that was not sent. The list covers the whole test, not the last download.
    std::vector<std::string> states()
    {
        std::vector<std::string> out;
        for (const auto& r : env->sim.requests("/GetSearchList.cgi"))
            out.push_back(r.param("STATE").value_or("") + "/" + r.param("HDD").value_or("") + "/"
                          + r.param("TYPE").value_or(""));
        return out;
    }
    std::unique_ptr<SimKernel> env;
};

TEST_F(SearchListDownloadTest, PagesOfTwentyTwentyFive)
{
    std::vector<std::pair<int, int>> progress;
    uint32_t paused = 0;
    // Disk 4, list type 0 and a limit of 100, which lies above the 45 entries, so the list itself
    // ends the download. The pause is passed in as a function that just notes its length, so the
    // test does not wait.
    const auto r = downloadSearchList(
        "", 4, 0, 100,
        [&](int c, int v) {
            progress.push_back({c, v});
        },
        [&](uint32_t ms) { paused = ms; });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.entries.size(), 45u);
    // The first request asks for the LAST page and the following ones step back with PREV. List
    // type 0 goes out as TYPE=8.
    EXPECT_EQ(states(), (std::vector<std::string>{"LAST/4/8", "PREV/4/8", "PREV/4/8"}));
    // Stage 2 carries the limit, and stage 3 the running total after each page: 20, 40, 45.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 0}, {2, 100}, {3, 20}, {3, 40}, {3, 45}, {4, 0}}));
    EXPECT_EQ(paused, 500u);
}

TEST_F(SearchListDownloadTest, LimitsEmptyListsAndFailure)
{
    // The limit of 30 takes 20 entries from the first page and 10 from the second. The empty
    // progress function must be accepted.
    auto r = downloadSearchList("", 0, 0, 30, {});
    EXPECT_EQ(r.entries.size(), 30u); // the second reply is cut, no third request
    EXPECT_EQ(states().size(), 2u);

    r = downloadSearchList("", 0, 0, 0, {}); // nothing asked for: no request
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.entries.empty());
    // Still two requests since the start of the test, so the download with limit 0 sent none.
    EXPECT_EQ(states().size(), 2u);

    r = downloadSearchList("", 0, 4, 100, {}); // motion only: every fifth of 45
    EXPECT_EQ(r.entries.size(), 9u);
    // List type 4 goes out as TYPE=1; the number on the page and the one in the request are not
    // the same.
    EXPECT_EQ(states().back(), "LAST/0/1");

    ASSERT_TRUE(env->sim.set("search-count", "0"));
    r = downloadSearchList("", 0, 0, 100, {});
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.entries.empty());

    ASSERT_GT(env->sim.setFault("status", "/GetSearchList.cgi", 1, {{"code", "500"}}), 0);
    r = downloadSearchList("", 0, 0, 100, {});
    EXPECT_FALSE(r.ok);

    // Status 200 with a page that is no list is a failed read, not an empty list.
    const struct {
        const char* name;
        std::vector<uint8_t> page;
        bool ok;
    } pages[] = {
        {"nothing", {}, false},
        {"no whole size field", {0, 0, 0}, false},
        {"fewer entries than announced", reply(48, 2), false},
        {"an empty list", reply(0, 0), true},
        {"the entries announced", reply(32, 2), true},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        // The text is built from both ends of the vector, so zero bytes do not cut it short.
        ASSERT_TRUE(env->sim.setReply("/GetSearchList.cgi", 200, std::string(page.page.begin(), page.page.end())));
        r = downloadSearchList("", 0, 0, 100, {});
        EXPECT_EQ(r.ok, page.ok);
        // The division also swallows the head of four bytes: 36 bytes give two entries, and the
        // bare head gives none.
        EXPECT_EQ(r.entries.size(), page.ok ? page.page.size() / kSearchEntrySize : 0u);
    }
}

} // namespace

namespace {

// The search list page's choices: read from the settings (an unknown type as
// ALL, a number above the limit at the limit, the settings' disk chosen), and at
// APPLY only the ones the operator changed go back.
TEST(SearchListPageModel, SettingsInAndOnlyChangedChoicesOut)
{
    core::CSettingINI settings;
    // Neither this type nor the number below is one the page can show, so the shown choice and the
    // stored setting differ before the operator does anything.
    settings.m_bSearchListType = 9;
    settings.m_wSearchListMaxNumber = 5000;
    settings.m_wSearchListHDD = 4;
    config::SearchListPageModel model(settings);
    const auto choices = model.initialChoices();
    EXPECT_EQ(choices.listType, 0);
    EXPECT_EQ(choices.maxNumber, int(config::kMaxSearchList));
    EXPECT_FALSE(model.chosenDisk()) << "no disk before the disk list";
    // Bits 0, 1 and 4 are set, so the list has three rows for the disks 0, 1 and 4.
    const auto disks = model.setDiskBitmap({0x13}); // MASTER, SLAVE, EXT-01
    ASSERT_EQ(disks.size(), 3u);
    // This is a row of the list, not a disk number: disk 4 stands in the third row.
    EXPECT_EQ(model.settingsDiskIndex(), 2);
    model.showChoices(model.settingsDiskIndex(), choices);
    EXPECT_EQ(model.chosenDisk(), 4);

    struct Case {
        const char* name;
        std::function<void(config::SearchListPageModel&)> edit;
        int hdd, type, max; // the settings after APPLY
    };
    // The first row matters most: the page shows type 0 and the limit, yet 9 and 5000 must stay,
    // because nobody chose anything. Row 1 of the list happens to be disk 1, and row 7 does not
    // exist, so that choice is ignored.
    const Case cases[] = {
        {"nothing changed", [](auto&) {}, 4, 9, 5000},
        {"disk", [](auto& m) { m.diskChosen(1); }, 1, 9, 5000},
        {"type", [](auto& m) { m.typeChosen(3); }, 4, 3, 5000},
        {"number", [](auto& m) { m.maxChosen(200); }, 4, 9, 200},
        {"disk out of the list", [](auto& m) { m.diskChosen(7); }, 4, 9, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings object is shared by all rows, and applySettings writes into it, so each row
        // has to put the start values back.
        settings.m_wSearchListHDD = 4;
        settings.m_bSearchListType = 9;
        settings.m_wSearchListMaxNumber = 5000;
        // A new model for each row, so that a choice made in one does not count as changed in the
        // next.
        config::SearchListPageModel edited(settings);
        edited.setDiskBitmap({0x13});
        edited.showChoices(edited.settingsDiskIndex(), edited.initialChoices());
        c.edit(edited);
        edited.applySettings();
        EXPECT_EQ(settings.m_wSearchListHDD.load(), c.hdd);
        EXPECT_EQ(settings.m_bSearchListType.load(), c.type);
        EXPECT_EQ(settings.m_wSearchListMaxNumber.load(), c.max);
    }
}

} // namespace
