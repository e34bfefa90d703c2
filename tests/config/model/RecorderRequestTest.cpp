// The date and record-setting pages: item matching in replies, parsing, the
// request texts Apply sends, the rate table and the size buttons.

#include <gtest/gtest.h>

#include <functional>

#include "config/model/DvrDateModel.h"
#include "config/model/PageCommon.h"
#include "config/model/RecordSettingModel.h"
#include "config/model/RecorderPageModels.h"
#include "core/CgiCommand.h"

using namespace config;

namespace {

// Replies that hold every item of their page, as the device sends them.
const char* const kWholeDate = "YEAR=2025;MONTH=1;DAY=2;HOUR=3;MINUTE=4;SECOND=5;FORMAT=0;DAYLIGHTSAVING=0;"
                               "STARTWEEKINDEX=0;STARTDAYOFWEEK=0;STARTMONTH=3;STARTHOUR=2;STARTMINUTE=0;"
                               "ENDWEEKINDEX=0;ENDDAYOFWEEK=0;ENDMONTH=10;ENDHOUR=3;ENDMINUTE=0;ADJUSTHOUR=1;"
                               "ADJUSTMINUTE=0;";
const char* const kWholeRecordSetting = "MANUAL=0;EVENT=1;TIMER=0;VIDEOTYPE=0;RECMODE=1;MANUALRATETYPE=0;"
                                        "MOTIONRATETYPE=0;TIMERRATETYPE=0;OVERWRITE=1;QUALITY=10;RECORDFIX=0;"
                                        "SUPPORTMODE=7;SUPPORTIPSSHARE=3;";

// Turns the tests' switch into the result a fake sender returns. A refused request carries status
// 500, and the reply text is filled in either way, so the model has to go by the result and not by
// the text.
core::RequestResult takenOrRefused(bool refused)
{
    return refused ? core::RequestResult::Refused(500) : core::RequestResult::Taken();
}

// Keys of these pages contain each other: HOUR ends STARTHOUR, and TIMER begins TIMERRATETYPE. A
// plain substring search would therefore read the wrong item, so both ends of the key have to be
// checked.
TEST(ReplyItems, KeysMatchOnlyAtAnItemStartFollowedByEquals)
{
    struct Case {
        const char* reply;
        const char* key;
        std::optional<long> value;
    };
    // In the first row a substring search would stop inside STARTHOUR and give 2, where 14 is
    // wanted. A value that is empty, has a trailing letter or does not fit the number range counts
    // as missing; it is neither cut to its digits nor clamped. A line break before the key still
    // leaves it at an item start.
    const Case cases[] = {
        {"STARTHOUR=2;HOUR=14;", "HOUR", 14},
        {"STARTHOUR=2;", "HOUR", std::nullopt},
        {"TIMERRATETYPE=3;TIMER=1;", "TIMER", 1},
        {"TIMERRATETYPE=3;", "TIMER", std::nullopt},
        {"YEAR=2026", "YEAR", 2026}, // the last item needs no ';'
        {"A=1;\r\nYEAR=7;", "YEAR", 7},
        {"YEAR=;", "YEAR", std::nullopt},
        {"YEAR=12x;", "YEAR", std::nullopt},
        {"YEAR=99999999999999;", "YEAR", std::nullopt},
        {"YEARS=5;YEAR=6;", "YEAR", 6},
        {"", "YEAR", std::nullopt},
        {"X=-3;", "X", -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findReplyItem(c.reply, c.key), c.value) << c.reply << " / " << c.key;
}

TEST(DvrDateModel, ParseKeepsMissingValues)
{
    // The reply below has no SECOND item, so this 42 must come through the parse unchanged.
    DvrDateModel::Values previous;
    previous.second = 42;
    // STARTHOUR and STARTMINUTE come first on purpose: if the parser matched the tail of a key,
    // hour would become 2 and minute 30 instead of 16 and 5.
    const auto v = DvrDateModel::parseReply(
        "STARTHOUR=2;STARTMINUTE=30;YEAR=2026;MONTH=12;DAY=12;HOUR=16;MINUTE=5;FORMAT=1;DAYLIGHTSAVING=1;"
        "STARTMONTH=2;ENDMONTH=9;ENDHOUR=3;ADJUSTHOUR=1;",
        previous);
    EXPECT_EQ(v.hour, 16); // not the start hour
    EXPECT_EQ(v.startHour, 2);
    EXPECT_EQ(v.startMinute, 30);
    EXPECT_EQ(v.minute, 5);
    EXPECT_EQ(v.second, 42);
    EXPECT_EQ(v.year, 2026);
    EXPECT_EQ(v.format, 1);
    EXPECT_EQ(v.endHour, 3);
    EXPECT_EQ(DvrDateModel::dateFormat(v.format), std::string("MMM - dd - yyyy"));
    // An index with no format of its own falls back to the year-first text, so an odd value from
    // the device still gives a usable format.
    EXPECT_EQ(DvrDateModel::dateFormat(9), std::string("yyyy - MMM - dd"));
    // Days count from Sunday as 0, which makes Saturday 6 and Thursday, 27 July 2006, 4.
    EXPECT_EQ(DvrDateModel::dayOfWeek(2026, 12, 12), 6); // a Saturday
    EXPECT_EQ(DvrDateModel::dayOfWeek(2006, 7, 27), 4);
}

TEST(DvrDateModel, RequestTexts)
{
    DvrDateModel::Values base;
    base.year = 2026;
    base.month = 12;
    base.day = 12;
    base.hour = 16;
    // Edited and baseline are the same, so there is no request at all, not one with every flag at
    // 0.
    EXPECT_FALSE(DvrDateModel::setRequest(base, base, "C1").has_value());
    EXPECT_EQ(std::string(DvrDateModel::getRequest("C1").GetUrl()), "/GetDvrDate.cgi?Cookie=C1");
    // An empty cookie drops the parameter together with its question mark.
    EXPECT_EQ(std::string(DvrDateModel::getRequest("").GetUrl()), "/GetDvrDate.cgi");

    // One row for each change flag: the edit touches a single field of one group, and the flag
    // text shows that group at 1 and the other three at 0.
    struct Case {
        const char* name;
        std::function<void(DvrDateModel::Values&)> edit;
        const char* flags; // CHDATE..CHDAYLIGHTTIME
    };
    const Case cases[] = {
        {"Date", [](auto& v) { v.day = 13; }, "CHDATE=1&CHFORMAT=0&CHDAYLIGHT=0&CHDAYLIGHTTIME=0"},
        {"Format", [](auto& v) { v.format = 2; }, "CHDATE=0&CHFORMAT=1&CHDAYLIGHT=0&CHDAYLIGHTTIME=0"},
        {"Daylight", [](auto& v) { v.daylightSaving = 1; }, "CHDATE=0&CHFORMAT=0&CHDAYLIGHT=1&CHDAYLIGHTTIME=0"},
        {"Rule", [](auto& v) { v.adjustMinute = 30; }, "CHDATE=0&CHFORMAT=0&CHDAYLIGHT=0&CHDAYLIGHTTIME=1"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps the edit of one row from raising a flag in the next.
        auto edited = base;
        c.edit(edited);
        // The flags come from comparing the edited values with the baseline, so the order of the
        // first two arguments matters.
        const auto r = DvrDateModel::setRequest(edited, base, "C1");
        ASSERT_TRUE(r.has_value()) << c.name;
        // The flags stand in the middle of the address, between the date and the daylight rule,
        // hence a search and not a comparison of the whole text.
        EXPECT_NE(std::string(r->GetUrl()).find(c.flags), std::string::npos) << c.name << ": " << r->GetUrl();
    }
    auto edited = base;
    edited.day = 13;
    // The full text fixes the order of the parameters. All fields are sent although just the day
    // changed; the CH flags tell which group did. DAYOFWEEK=0 agrees with the new date, since 13
    // December 2026 is a Sunday.
    EXPECT_EQ(std::string(DvrDateModel::setRequest(edited, base, "C1")->GetUrl()),
              "/SetDvrDate.cgi?Cookie=C1&YEAR=2026&MONTH=12&DAY=13&DAYOFWEEK=0&HOUR=16&MINUTE=0&SECOND=0&FORMAT=0"
              "&DAYLIGHTSAVING=0&CHDATE=1&CHFORMAT=0&CHDAYLIGHT=0&CHDAYLIGHTTIME=0&STARTWEEKINDEX=0&STARTDAYOFWEEK=0"
              "&STARTMONTH=0&STARTHOUR=0&STARTMINUTE=0&ENDWEEKINDEX=0&ENDDAYOFWEEK=0&ENDMONTH=0&ENDHOUR=0"
              "&ENDMINUTE=0&ADJUSTHOUR=0&ADJUSTMINUTE=0");
}

TEST(DvrDateModel, FetchAndSendThroughTheRequestSeam)
{
    std::vector<std::string> urls;
    bool fail = false;
    std::string answer = kWholeDate;
    // The fake holds the three variables above by reference, so the test can change the answer or
    // start refusing between calls without building a new sender.
    RequestSender fake = [&](const core::CgiRequest& r, std::string& reply) {
        urls.push_back(r.GetUrl());
        reply = answer;
        return takenOrRefused(fail);
    };
    const auto read = fetchDvrDate(fake, "");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->month, 1);
    EXPECT_EQ(read->endMonth, 10);
    EXPECT_TRUE(sendDvrDate(*read, *read, "", fake)); // nothing changed: nothing sent, nothing failed
    // Still the one address of the first read, which shows that the unchanged send above never
    // reached the sender.
    EXPECT_EQ(urls.size(), 1u);
    // A reply with status 200 that lacks one of the page's items is no date.
    for (const char* missing : {"YEAR=2025;", "ADJUSTMINUTE=0;", "DAYLIGHTSAVING=0;"}) {
        // The whole reply is restored on each pass, so exactly one item is missing at a time.
        answer = kWholeDate;
        // The item must stand in kWholeDate letter for letter: if find came back with npos, erase
        // would throw. Whoever changes the reply has to change this list too.
        answer.erase(answer.find(missing), std::string(missing).size());
        EXPECT_FALSE(fetchDvrDate(fake, "").has_value()) << "without " << missing;
    }
    answer = kWholeDate;
    // The reply is whole again and just the result is a refusal, so the failed read below is due
    // to the result alone.
    fail = true;
    EXPECT_FALSE(fetchDvrDate(fake, "").has_value());
    auto edited = *read;
    // A real difference from the baseline is needed here; without it the send would succeed by
    // sending nothing.
    edited.hour = 9;
    EXPECT_FALSE(sendDvrDate(edited, *read, "", fake)) << "the device did not take it";
    // One whole read, three reads with an item missing, one refused read and one refused send make
    // six. The refused ones count because the fake notes the address before it answers.
    EXPECT_EQ(urls.size(), 6u);
}

// The four rates of a row are what the page offers for one product, type and mode.
TEST(RecordSettingModel, RateTable)
{
    struct Case {
        const char* product;
        int type, mode;
        std::array<int, 4> rates;
    };
    // Each rate is half the one before it with the fraction dropped, as in 25, 12, 6, 3. For the
    // 467E, mode 2 gives four times the rates of mode 0: 480 against 120. A product that is not
    // known still gets a row, starting at 30.
    const Case cases[] = {{"467E", 0, 0, {120, 60, 30, 15}},
                          {"463E", 1, 0, {25, 12, 6, 3}},
                          {"467E", 0, 2, {480, 240, 120, 60}},
                          {"465E", 1, 1, {100, 50, 25, 12}},
                          {"999X", 0, 0, {30, 15, 7, 3}}};
    for (const auto& c : cases)
        EXPECT_EQ(RecordSettingModel::rates(c.product, c.type, c.mode), c.rates) << c.product << c.type << c.mode;
}

TEST(RecordSettingModel, ParseAndRequest)
{
    // The three rate items stand before MANUAL, EVENT and TIMER and carry different numbers, so a
    // key matched by its beginning or a mix-up between the rates would show.
    const auto v = RecordSettingModel::parseReply(
        "TIMERRATETYPE=3;MANUALRATETYPE=1;MOTIONRATETYPE=2;MANUAL=0;EVENT=1;TIMER=1;VIDEOTYPE=1;RECMODE=1;"
        "OVERWRITE=1;QUALITY=10;RECORDFIX=0;SUPPORTMODE=1;SUPPORTIPSSHARE=3;",
        {});
    EXPECT_EQ(v.timer, 1); // not TIMERRATETYPE's 3
    EXPECT_EQ(v.timerRate, 3);
    EXPECT_EQ(v.eventRate, 2);
    EXPECT_EQ(v.manualRate, 1);
    EXPECT_EQ(RecordSettingModel::qualityIndex(v.quality), 2);
    // A quality that is not in the page's list has no index; -1 stands for no selection.
    EXPECT_EQ(RecordSettingModel::qualityIndex(7), -1);
    EXPECT_TRUE(v.shareEnabled);

    // An unchanged page still sends every flag 0, CHIPSSHARE=1 and RECORDFIX.
    EXPECT_EQ(std::string(RecordSettingModel::setRequest(v, v, "C1").GetUrl()),
              "/SetRecordSetting.cgi?Cookie=C1&CHMANUALREC=0&CHEVENTREC=0&CHTIMERREC=0&CHOV=0&CHQT=0&CHRECMODE=0"
              "&CHMOTIONRATE=0&CHMANUALRATE=0&CHTIMERRATE=0&CHIPSSHARE=1&RECORDFIX=0");
    // The baseline v stays as it was read; the request is built from the differences between the
    // two.
    auto edited = v;
    edited.manual = 1;
    edited.quality = 6;
    // The mode was 1, so this is a real change: besides the mode it puts the three rates back to 0
    // and sets recordFix to 1.
    RecordSettingModel::chooseMode(edited, 2); // CIF
    // A flag at 1 is followed by its value, a flag at 0 stands alone. The rates were 1, 2 and 3
    // and went to 0 with the mode, so all three are sent although no rate was edited by hand. With
    // no cookie the first flag follows the question mark directly.
    EXPECT_EQ(std::string(RecordSettingModel::setRequest(edited, v, "").GetUrl()),
              "/SetRecordSetting.cgi?CHMANUALREC=1&MANUAL=1&CHEVENTREC=0&CHTIMERREC=0&CHOV=0&CHQT=1&QUALITY=6"
              "&CHRECMODE=1&RECMODE=2&CHMOTIONRATE=1&MOTIONRATETYPE=0&CHMANUALRATE=1&MANUALRATETYPE=0"
              "&CHTIMERRATE=1&TIMERRATETYPE=0&CHIPSSHARE=1&RECORDFIX=1");
}

// The steps build on each other: what a size button does depends on the mode and the share state
// left by the button before it.
TEST(RecordSettingModel, SizeButtons)
{
    RecordSettingModel::Values v;
    // Every rate starts at a value other than 0, so that a reset can be told from a value left
    // alone.
    v.recMode = 0;
    v.manualRate = v.eventRate = v.timerRate = 2;
    v.shareEnabled = true;
    RecordSettingModel::chooseMode(v, 0); // same mode: rates stay
    EXPECT_EQ(v.manualRate, 2);
    // Moving to mode 2 fixes the record setting, turns sharing off and resets the rates.
    RecordSettingModel::chooseMode(v, 2);
    EXPECT_EQ(v.recordFix, 1);
    EXPECT_FALSE(v.shareEnabled);
    EXPECT_EQ(v.timerRate, 0);
    RecordSettingModel::chooseMode(v, 1); // FIELD leaves the share buttons
    EXPECT_FALSE(v.shareEnabled);
    // Going back to mode 0 turns sharing on again, so its state in mode 1 depends on which mode
    // came before.
    RecordSettingModel::chooseMode(v, 0);
    EXPECT_TRUE(v.shareEnabled);
    EXPECT_FALSE(RecordSettingModel::enabled({"467E", "1057"}));
    EXPECT_TRUE(RecordSettingModel::enabled({"463E", "1058"}));
}

} // namespace

namespace {

// The two request pages as the sheet holds them: a failed read leaves the page
// unread, and an unread page sends nothing at APPLY (its defaults would overwrite
// the device's values); a read page sends what its request sends.
// How the device answers the page's read.
enum class Read { Whole, Refused, WithoutItems };

// M is a page model. The check below needs its nested Values type and its static fetch,
// sendRequests and store.
template <class M>
struct RequestPageCase {
    const char* name;
    Read read;
    // Runs on a copy of what the read gave, also when the read failed.
    std::function<void(typename M::Values&)> edit;
    size_t setRequests;      // "/Set..." requests at APPLY
    // Rows that leave this out describe a device that takes the requests.
    bool setRefused = false; // the device does not take them
};

// Plays one visit to a page: read, edit, APPLY. The sender refuses or answers as the row says, and
// the addresses it notes show what went out.
template <class M>
void checkRequestPage(const RequestPageCase<M>& c, const char* reply, const char* setPath)
{
    SCOPED_TRACE(c.name);
    std::vector<std::string> urls;
    bool fail = c.read == Read::Refused;
    // Status 200 with items of another page only.
    const char* answered = c.read == Read::WithoutItems ? "X=1;" : reply;
    // The refusal switch is held by reference, because the read and the APPLY need different
    // settings of it.
    RequestSender fake = [&](const core::CgiRequest& r, std::string& answer) {
        urls.push_back(r.GetUrl());
        answer = answered;
        return takenOrRefused(fail);
    };
    const auto baseline = M::fetch(fake, "C1");
    EXPECT_EQ(baseline.read, c.read == Read::Whole);
    auto edited = baseline;
    c.edit(edited);
    // Set anew for the APPLY. After a refused read the device takes requests again, so a count of
    // 0 comes from the page being unread and not from a device that still refuses.
    fail = c.setRefused;
    // Drops the address of the read, so the count below covers the APPLY alone.
    urls.clear();
    // An unread page returns true as well: it sent nothing, so nothing failed.
    EXPECT_EQ(M::sendRequests(edited, baseline, fake, "C1"), !c.setRefused) << "true when nothing failed";
    EXPECT_EQ(urls.size(), c.setRequests);
    // A search from the end limited to position 0 finds the path there or not at all, which makes
    // it a test of the beginning.
    for (const auto& url : urls)
        EXPECT_EQ(url.rfind(setPath, 0), 0u) << url;
    // Nothing of the page is in the sections.
    SectionSet sections;
    // These pages go out as their own requests, so storing them must not mark a section for
    // sending, even after an edit.
    EXPECT_TRUE(M::store(edited, baseline, {"467E", "1070"}, sections).sectionsToSend.empty());
}

TEST(RequestPages, ReadThenSendOnlyWhatWasRead)
{
    // An unchanged date needs no request. The two unread rows carry an edit on purpose: even then
    // nothing may be sent.
    const RequestPageCase<DvrDatePageModel> dates[] = {
        {"date unchanged", Read::Whole, [](auto&) {}, 0},
        {"date edited", Read::Whole, [](auto& v) { v.fields.endHour = 4; }, 1},
        {"date unread", Read::Refused, [](auto& v) { v.fields.endHour = 4; }, 0},
        {"date without its items", Read::WithoutItems, [](auto& v) { v.fields.endHour = 4; }, 0},
        {"date refused", Read::Whole, [](auto& v) { v.fields.endHour = 4; }, 1, true},
    };
    for (const auto& c : dates)
        checkRequestPage(c, kWholeDate, "/SetDvrDate.cgi");
    // Unlike the date, an unchanged setting page still sends its one request with the flags at 0.
    // That is why the refused row fails without any edit.
    const RequestPageCase<RecordSettingPageModel> records[] = {
        {"setting unchanged", Read::Whole, [](auto&) {}, 1},
        {"setting edited", Read::Whole, [](auto& v) { RecordSettingModel::chooseMode(v.fields, 2); }, 1},
        {"setting unread", Read::Refused, [](auto& v) { RecordSettingModel::chooseMode(v.fields, 2); }, 0},
        {"setting without its items", Read::WithoutItems, [](auto& v) { v.fields.recordFix = 1; }, 0},
        {"setting refused", Read::Whole, [](auto&) {}, 1, true},
    };
    for (const auto& c : records)
        checkRequestPage(c, kWholeRecordSetting, "/SetRecordSetting.cgi");
}

} // namespace
