/*
 * Checks how a device command becomes a request URL. A CgiRequest takes its path from the command
 * table, then appends name and value pairs in call order, the first after '?' and later ones after
 * '&', without escaping. A line break or NUL in a value empties the URL and makes the request
 * unsendable until Reset() restores the bare path. The cookie helpers add the session parameter on
 * top of this.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/CgiCommand.h"

using namespace core;

TEST(CgiCommandTable, RowsAreIndexedByTheirNumberAndKnownPathsStandInPlace)
{
    // A set keeps a shared path once, so one more accidental duplicate would lower the count below
    // 38.
    std::set<std::string> paths;
    for (int i = 0; i < kCgiCommandCount; ++i) {
        EXPECT_EQ(CgiCommandTable[i].number, static_cast<uint32_t>(i));
        ASSERT_EQ(CgiCommandTable[i].path[0], '/');
        paths.insert(CgiCommandTable[i].path);
    }
    EXPECT_EQ(paths.size(), 38u); // rows 24 and 26 share "/GetVersion.cgi"
    EXPECT_STREQ(CgiCommandTable[kCgiLogin].path, "/Login.cgi");
    EXPECT_STREQ(CgiCommandTable[kCgiGetSysCfg].path, "/GetSysCfg.cgi");
    EXPECT_STREQ(CgiCommandTable[kCgiSetSysCfg].path, "/SetSysCfg.cgi");
    EXPECT_STREQ(CgiCommandTable[kCgiReboot].path, "/Reboot.cgi");
    EXPECT_STREQ(CgiCommandTable[kCgiGetDeviceInfo].path, "/Getdeviceinfo.cgi");
    EXPECT_STREQ(CgiCommandTable[kCgiPTZReset].path, "/PTZReset.cgi");
    EXPECT_STREQ(CgiCommandTable[28].path, "/getDefaultLang.cgi");
    EXPECT_STREQ(CgiCommandTable[kCgiSetBuzzer].path, "/SetBuzzer.cgi");
}

// One row of the case table below. The name becomes part of the test's name, so it must be unique
// and hold only letters, digits or underscores.
struct BuildCase {
    const char* name;
    uint32_t command;
    std::vector<std::pair<std::string, std::string>> textParams; // value "#n" means AddIntParam(n)
    std::string expected;
};

class CgiRequestBuild : public testing::TestWithParam<BuildCase> {};

TEST_P(CgiRequestBuild, AppendsParametersInCallOrderUnescaped)
{
    const BuildCase& c = GetParam();
    CgiRequest request(c.command);
    for (const auto& [name, value] : c.textParams) {
        // The mark is cut off before stoi, so "#-12" adds -12. A case cannot start plain text with
        // '#', because that would go to stoi as well.
        if (!value.empty() && value[0] == '#')
            EXPECT_EQ(request.AddIntParam(name, std::stoi(value.substr(1))), 1);
        else
            EXPECT_EQ(request.AddTextParam(name, value), 1);
    }
    EXPECT_EQ(std::string(request.GetUrl()), c.expected);
    EXPECT_EQ(request.GetUrlLength(), c.expected.size());
    EXPECT_EQ(request.GetParamCount(), c.textParams.size());
    EXPECT_TRUE(request.IsSendable());
}

// The expected URLs are written out by hand. The password p&s=?, the blank and the byte 0xE4 come
// out unchanged, so a builder that began to escape values would fail here.
INSTANTIATE_TEST_SUITE_P(
    Cases, CgiRequestBuild,
    testing::Values(BuildCase{"BarePath", kCgiReboot, {}, "/Reboot.cgi"},
                    BuildCase{"CookieOnly", kCgiReboot, {{"Cookie", "ABC123"}}, "/Reboot.cgi?Cookie=ABC123"},
                    BuildCase{"Login",
                              kCgiLogin,
                              {{"Username", "admin"}, {"Password", "p&s=?"}},
                              "/Login.cgi?Username=admin&Password=p&s=?"},
                    BuildCase{"SysCfgCookieLast",
                              kCgiGetSysCfg,
                              {{"Option", "ALL"}, {"Size", "#0"}, {"Cookie", "C"}},
                              "/GetSysCfg.cgi?Option=ALL&Size=0&Cookie=C"},
                    BuildCase{"NegativeInt", kCgiSetColor, {{"B", "#-12"}}, "/SetColor.cgi?B=-12"},
                    BuildCase{"EmptyValue", kCgiGetLog, {{"Cookie", ""}}, "/Getlog.cgi?Cookie="},
                    BuildCase{
                        "BlankAndHighBytes", kCgiLogin, {{"Username", "a b\xE4"}}, "/Login.cgi?Username=a b\xE4"}),
    [](const testing::TestParamInfo<BuildCase>& paramInfo) { return paramInfo.param.name; });

TEST(CgiRequest, ResetStartsAgainWithQuestionMark)
{
    CgiRequest request(kCgiSetChannel);
    request.AddIntParam("CH", 1);
    EXPECT_EQ(request.Reset(), 1);
    EXPECT_STREQ(request.GetUrl(), "/SetChannel.cgi");
    // After Reset() the next parameter counts as the first again, so it gets '?' and not '&', and
    // CH=1 is gone.
    request.AddIntParam("CH", 2);
    EXPECT_STREQ(request.GetUrl(), "/SetChannel.cgi?CH=2");
}

TEST(CgiRequest, LineBreakOrNulInAValueMakesTheRequestUnsendable)
{
    // The last string needs its explicit length of 3; without it the constructor would stop at the
    // NUL and yield a plain "a", an ordinary value.
    for (const std::string& bad :
         {std::string("a\r\nHost: x"), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
        CgiRequest request(kCgiLogin);
        // A good parameter goes in first to show that the refusal also discards what was already
        // built.
        EXPECT_EQ(request.AddTextParam("Username", "admin"), 1);
        EXPECT_EQ(request.AddTextParam("Password", bad), 0);
        EXPECT_FALSE(request.IsSendable());
        // An empty URL is what the sender refuses: a caller that ignores the
        // result cannot send the request without its password.
        EXPECT_STREQ(request.GetUrl(), "");
        EXPECT_EQ(request.GetUrlLength(), 0u);
        request.Reset();
        EXPECT_TRUE(request.IsSendable());
        EXPECT_STREQ(request.GetUrl(), "/Login.cgi");
    }
    CgiRequest named(kCgiLogin);
    // Names are checked for line breaks too, even when the value is a number.
    EXPECT_EQ(named.AddIntParam("X\n", 1), 0);
    EXPECT_FALSE(named.IsSendable());
}

TEST(CgiRequest, CommandOutsideTheTableGivesAnEmptyUrl)
{
    CgiRequest request(39);
    EXPECT_STREQ(request.GetUrl(), "");
    // With only the low 8 bits kept, 256 + kCgiReboot is kCgiReboot again, while 39 stays 39 and
    // lies outside the table.
    CgiRequest wrapped(256 + kCgiReboot); // only the low 8 bits count
    EXPECT_STREQ(wrapped.GetUrl(), "/Reboot.cgi");
}

// The session cookie goes first (or where the caller adds it) and only while there
// is one; the hand-written request lines carry the parameter even when it is empty.
TEST(CgiRequest, CookieBuildersAddTheSessionParameterAsTheCallersDidByHand)
{
    struct Case {
        std::string cookie;
        const char* request;   // CookieRequest(kCgiGetLog) + AddIntParam("CH", 3)
        const char* sysCfg;    // Option first, AddCookie last
        const char* queryItem; // CookieQueryItem
        RequestParams params;  // AddCookieParam after one pair
    };
    // Without a cookie, CH becomes the first parameter and takes the '?'. CookieQueryItem still
    // yields "Cookie=" with nothing after it.
    const Case cases[] = {
        {"ABC123",
         "/Getlog.cgi?Cookie=ABC123&CH=3",
         "/GetSysCfg.cgi?Option=ALL&Cookie=ABC123",
         "Cookie=ABC123",
         {{"time", "stop"}, {"Cookie", "ABC123"}}},
        {"", "/Getlog.cgi?CH=3", "/GetSysCfg.cgi?Option=ALL", "Cookie=", {{"time", "stop"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cookie);
        CgiRequest first = CookieRequest(kCgiGetLog, c.cookie);
        first.AddIntParam("CH", 3);
        EXPECT_STREQ(first.GetUrl(), c.request);
        CgiRequest last(kCgiGetSysCfg);
        last.AddTextParam("Option", "ALL");
        // An empty cookie also returns 1: leaving it out is no failure.
        EXPECT_EQ(last.AddCookie(c.cookie), 1);
        EXPECT_STREQ(last.GetUrl(), c.sysCfg);
        EXPECT_EQ(CookieQueryItem(c.cookie), c.queryItem);
        RequestParams params{{"time", "stop"}};
        AddCookieParam(params, c.cookie);
        EXPECT_EQ(params, c.params);
    }
    // A cookie that would break the request line is refused like any other value.
    CgiRequest bad = CookieRequest(kCgiReboot, "a\r\nb");
    EXPECT_FALSE(bad.IsSendable());
}
