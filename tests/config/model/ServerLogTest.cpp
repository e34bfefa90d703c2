// The server log: the count reply, the entries, the viewers' rows and filters, and
// the paged download against the simulator.

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "config/model/ServerLog.h"
#include "platform/Bytes.h"

using namespace config;
using namespace maintenancetest;

namespace {

// Lays out one raw entry: the event id in bytes 0 to 3, the time from byte 4, one byte at 10, the
// user name in bytes 11 to 26 and one byte at 27. The rest stays 0, which also ends a name shorter
// than its field.
std::vector<uint8_t> entryBytes(uint32_t id, uint8_t byte10 = 0, const std::string& user = {}, uint8_t byte27 = 0)
{
    std::vector<uint8_t> b(kLogEntrySize, 0);
    platform::bytes::putU32(b.data(), id);
    const uint8_t time[6] = {24, 5, 6, 7, 8, 9};
    std::copy(time, time + 6, b.begin() + 4);
    b[10] = byte10;
    // The copy stops at 16 characters; a longer name would run into byte 27.
    std::copy_n(user.begin(), std::min<size_t>(user.size(), 16), b.begin() + 11);
    b[27] = byte27;
    return b;
}

// Goes through the raw bytes and the parser, so the viewer tests below also depend on the entry
// layout.
LogEntry logEntry(uint32_t id, uint8_t byte10 = 0, const std::string& user = {}, uint8_t byte27 = 0)
{
    return LogEntry::parse(entryBytes(id, byte10, user, byte27));
}

TEST(ServerLogCount, ParsesOnlyAWellFormedCount)
{
    struct Case {
        const char* reply;
        std::optional<uint32_t> count;
    };
    // The closing semicolon is required, so a reply cut off in the middle of the number is not
    // taken for a smaller count. Text around the item and a colon in place of the equals sign are
    // accepted; a letter among the digits is not.
    const Case cases[] = {
        {"COUNT=45;", 45u},          {"COUNT=0;", 0u},        {"xxCOUNT:7;yy", 7u},
        {"COUNT=45", std::nullopt},  {"45;", std::nullopt},   {"COUNT=;", std::nullopt},
        {"COUNT=4x;", std::nullopt}, {"COUNT", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLogCount(c.reply), c.count) << c.reply;
}

TEST(ServerLogEntry, UserNameIsReadToAtMostSixteenCharacters)
{
    EXPECT_EQ(logEntry(0x100, 0, "admin").user, "admin");
    // A name of full length has no zero byte after it, so the reader has to stop by count. The Z
    // in the next byte would show up in the name if it did not.
    auto full = entryBytes(0x100, 0, std::string(16, 'u'));
    full[27] = 'Z'; // the byte after the field is not part of the name
    EXPECT_EQ(LogEntry::parse(full).user, std::string(16, 'u'));
    EXPECT_EQ(LogEntry::parse(std::vector<uint8_t>(3, 1)).eventId, 0u); // short input reads as zeros
}

TEST(ServerLogViewer, EventTextsOfBothViewers)
{
    // The texts depend on the viewer's kind and the entry passed in, so both models can do without
    // a list.
    LogViewerModel dvr(LogViewerModel::Kind::Dvr, {});
    LogViewerModel plain(LogViewerModel::Kind::Plain, {});
    EXPECT_EQ(dvr.eventText(logEntry(0x100, 0, "admin")), "REMOTE LOGIN ( admin )");
    // For this event the byte at 27 decides between the two texts: 1 is success, 0 is failure.
    EXPECT_EQ(dvr.eventText(logEntry(0x4000, 0, "", 1)), "DDNS UPDATE SUCCESS");
    EXPECT_EQ(dvr.eventText(logEntry(0x4000, 0, "", 0)), "DDNS UPDATE FAIL");
    // 0x3 is 0x1 and 0x2 together, each of which is an event of its own. The id is compared as a
    // whole and not bit by bit, so the sum names none.
    EXPECT_EQ(dvr.eventText(logEntry(0x3)), "NO EVENT");
    EXPECT_EQ(plain.eventText(logEntry(0x4, 0x06)), "ALARM (2)");
    // With byte 10 at 0 there is no number to show, and the brackets go too.
    EXPECT_EQ(plain.eventText(logEntry(0x4, 0)), "ALARM");
    EXPECT_EQ(plain.eventText(logEntry(0x20, 0, "bob")), "REMOTE LOGOUT ( bob )");
    EXPECT_EQ(LogViewerModel::timeText(logEntry(1)), "24-05-06 07:08:09");
}

TEST(ServerLogViewer, FiltersHideRowsAndRenumber)
{
    // The two login entries differ in byte 10: 3 is shown as channel 3, and 0 as NO.
    std::vector<LogEntry> entries = {logEntry(0x1), logEntry(0x100, 3, "a"), logEntry(kLogNeverShown),
                                     logEntry(0x2), logEntry(0x100, 0, "b"), logEntry(0x800)};
    LogViewerModel dvr(LogViewerModel::Kind::Dvr, entries);
    auto rows = dvr.rows();
    ASSERT_EQ(rows.size(), 5u); // 0xFFFF never listed
    EXPECT_EQ(rows[1], (LogViewerModel::Row{" 2", "REMOTE LOGIN ( a )", "24-05-06 07:08:09", "3"}));
    EXPECT_EQ(rows[3].channel, "NO");

    // The box is looked up by its text, so the test does not depend on the order of the filters.
    // The loop relies on the text being in the list.
    size_t login = 0;
    while (std::string(dvr.filters()[login].text) != "REMOTE LOGIN")
        ++login;
    dvr.toggle(login);
    EXPECT_FALSE(dvr.isChecked(login));
    rows = dvr.rows();
    // Both logins leave, and the numbers close up: VIDEO LOSS was third and is now second.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].number, " 2");
    EXPECT_EQ(rows[1].event, "VIDEO LOSS");
    EXPECT_EQ(rows[2].event, "USB_ERROR"); // no check box hides it
    dvr.toggle(login);
    EXPECT_EQ(dvr.rows().size(), 5u);

    // The same kind of entry looks different in the plain viewer: the channel column stays empty,
    // and a power-on row has no time although the entry carries one.
    LogViewerModel plain(LogViewerModel::Kind::Plain, {logEntry(0x1), logEntry(0x10, 0, "c")});
    EXPECT_EQ(plain.rows()[0].time, ""); // power-on rows show no time
    EXPECT_EQ(plain.rows()[1].time, "24-05-06 07:08:09");
    EXPECT_EQ(plain.rows()[1].channel, "");
}

class ServerLogDownload : public ::testing::Test {
protected:
    // Starts a simulator with the given number of log entries and page size. Tests call it
    // themselves, as each needs its own log, and must do so before fetch or states.
    void start(const std::string& count, const std::string& page = "30")
    {
        env = std::make_unique<SimKernel>(
            std::vector<std::string>{"--model", "467E", "--log-count", count, "--log-page", page});
        ASSERT_TRUE(env->sim.ok()) << env->sim.error();
    }
    ServerLogFetch fetch(uint32_t maxLog)
    {
        // Emptied first, so the steps seen after a fetch belong to that fetch alone. The recorded
        // requests are not cleared and add up over the test.
        progress.clear();
        return fetchServerLog("", maxLog, stop, [this](int c, int v) { progress.push_back({c, v}); });
    }
    std::vector<std::string> states()
    {
        std::vector<std::string> out;
        for (const auto& r : env->sim.requests("/Getlog.cgi"))
            out.push_back(r.param("STATE").value_or(""));
        return out;
    }
    std::unique_ptr<SimKernel> env;
    // Manual reset: once set, it stays set for every later fetch until the test resets it.
    platform::Event stop{platform::EventReset::Manual};
    std::vector<std::pair<int, int>> progress;
};

TEST_F(ServerLogDownload, FortyFiveEntriesInTwoPages)
{
    start("45");
    const auto r = fetch(2048);
    EXPECT_EQ(r.result, kServerLogReceived);
    ASSERT_EQ(r.entries.size(), 45u);
    // The count is asked for first, then the newest page with LAST and the one before it with PRE.
    EXPECT_EQ(states(), (std::vector<std::string>{"COUNT", "LAST", "PRE"}));
    // Stage 2 carries the 45 entries to come. Stage 3 is reported once, with the 30 of the first
    // page; the page that completes the log adds no step.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 0}, {2, 45}, {3, 30}, {4, 0}}));
    EXPECT_EQ(LogViewerModel(LogViewerModel::Kind::Dvr, r.entries).rows().size(), 45u);
}

TEST_F(ServerLogDownload, LimitZeroCountShortPageAndFailures)
{
    start("500");
    auto r = fetch(10); // the first page of 30 arrives, 10 are kept
    EXPECT_EQ(r.result, kServerLogReceived);
    EXPECT_EQ(r.entries.size(), 10u);
    // One request for the count and one for a page: ten entries were already there, so no second
    // page was asked for.
    EXPECT_EQ(states().size(), 2u);

    ASSERT_TRUE(env->sim.set("log-count", "0"));
    EXPECT_EQ(fetch(100).result, kServerLogEmpty);
    // The two requests from before plus the new count request.
    EXPECT_EQ(states().size(), 3u); // no page requested

    ASSERT_TRUE(env->sim.set("log-count", "50"));
    ASSERT_TRUE(env->sim.set("log-page", "20")); // a short page ends the download
    r = fetch(100);
    EXPECT_EQ(r.entries.size(), 20u);

    // The reply has a number but no COUNT item, so the download fails at its first step.
    ASSERT_TRUE(env->sim.setReply("/Getlog.cgi", 200, "NUMBER=5;"));
    EXPECT_EQ(fetch(100).result, kServerLogFailed);
    // A count of five and then a page without a whole entry: a failed read, not an
    // empty log.
    ASSERT_TRUE(env->sim.setReply("/Getlog.cgi", 200, "COUNT=5;"));
    // The same fixed reply answers the count and the page. As a count it is good; as a page its
    // eight bytes are less than one entry.
    r = fetch(100);
    EXPECT_EQ(r.result, kServerLogFailed);
    EXPECT_TRUE(r.entries.empty());
    // The fixed reply has to go before the fault is set, so that the failure below comes from the
    // status.
    ASSERT_TRUE(env->sim.clearReply("/Getlog.cgi"));
    ASSERT_GT(env->sim.setFault("status", "/Getlog.cgi", 1, {{"code", "500"}}), 0);
    EXPECT_EQ(fetch(100).result, kServerLogFailed);
}

// A log that ends before the count the device announced keeps what came and says
// how many were announced and how many came; a log that came whole, or as far as
// the limit, says nothing.
TEST_F(ServerLogDownload, ALogShorterThanTheCountIsToldWithBothNumbers)
{
    struct Case {
        const char* name;
        const char* count;
        const char* page;
        // The count and the first page still arrive as usual; the fault is set to pass over two
        // requests and strike the third.
        bool emptySecondPage; // the second page answers 200 without an entry
        uint32_t maxLog;
        size_t entries;
        std::string told;
    };
    // The message depends on two things: fewer entries came than announced, and the limit was not
    // reached. With a limit of 40, 30 entries are still short and told; with a limit of 30 the
    // same log is complete for the caller. In the last row 30 and 15 make the announced 45.
    const Case cases[] = {
        {"second page empty", "60", "30", true, 2048, 30,
         "The device announced 60 log entries but sent only 30. The list shows the entries that came."},
        {"short page before the count", "50", "20", false, 2048, 20,
         "The device announced 50 log entries but sent only 20. The list shows the entries that came."},
        {"second page empty, limit past what came", "60", "30", true, 40, 30,
         "The device announced 60 log entries but sent only 30. The list shows the entries that came."},
        {"whole log", "60", "30", false, 2048, 60, ""},
        {"limit reached on the first page", "60", "30", true, 30, 30, ""},
        {"last page short as the count says", "45", "30", false, 2048, 45, ""},
    };
    // One simulator serves all rows; count, page size and faults are set anew for each.
    start("0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row with the limit of 30 sends two requests and never reaches its fault. Left in
        // place, that fault would strike in the next row.
        ASSERT_TRUE(env->sim.clearFaults());
        ASSERT_TRUE(env->sim.set("log-count", c.count));
        ASSERT_TRUE(env->sim.set("log-page", c.page));
        if (c.emptySecondPage) {
            ASSERT_GT(env->sim.setFault("status", "/Getlog.cgi", 1, {{"code", "200"}, {"skip", "2"}}), 0);
        }
        const auto r = fetch(c.maxLog);
        EXPECT_EQ(r.result, kServerLogReceived);
        EXPECT_EQ(r.entries.size(), c.entries);
        EXPECT_EQ(serverLogShortText(r), c.told);
    }
}

TEST_F(ServerLogDownload, APagePastTheArrayIsBounded)
{
    // The first page brings 2,000 entries, which leaves room for 48 of the second under the limit
    // of 2,048. The rest has to be dropped and not stored.
    start("3000", "2000"); // pages far larger than the device sends, past 2,048 in two
    const auto r = fetch(2048);
    EXPECT_EQ(r.result, kServerLogReceived);
    EXPECT_EQ(r.entries.size(), kMaxLogEntries);
}

TEST_F(ServerLogDownload, StopEndsWithoutAMessageAndClearEmptiesTheLog)
{
    start("45");
    // Set before the fetch begins, so the download has to look at the event itself and report a
    // stop, not a failure.
    stop.set();
    EXPECT_EQ(fetch(100).result, kServerLogStopped);
    // Without this the fetch at the end would report a stop again and never see the emptied log.
    stop.reset();
    EXPECT_EQ(clearServerLog(""), 0u);
    EXPECT_EQ(fetch(100).result, kServerLogEmpty);
}

} // namespace
