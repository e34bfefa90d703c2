/*
 * Feeds hand-written reply texts to the login and device-information parsers and checks what they
 * store. The item, number and RequestResult helpers are tested on plain strings; ApplyLoginReply,
 * ApplyDeviceInfoReply and BuildDeviceInfoRequest work on the AppKernel of a KernelFixture. The
 * ReplyExchange argument picks the rules, so one reply can give different results for a connect, a
 * login dialog, a re-login or the main dialog. Product, firmware and capability mask are read from
 * the kernel, so a test has to store them before it applies a reply or builds a request.
 */
#include <gtest/gtest.h>

#include <random>

#include "SessionTestSupport.h"
#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/PtzTargetList.h"
#include "core/RequestResult.h"

using namespace core;
using namespace sessiontest;

TEST(SessionReplyItems, FoundBySubstringWithOneSeparator)
{
    struct Case {
        std::string reply;
        std::string key;
        bool login;
        bool found;
        std::string value;
    };
    // An info key is searched for as bare text, one character after it is skipped, and the value
    // runs to the next ";". In "X=9;USERLEVEL:20;" the ":" is skipped and "20" remains. Login keys
    // carry their "=" as part of the key, so "Session-ID:ab;" does not match at all. A key without
    // a value is still found, with an empty value.
    const Case cases[] = {
        {"A=1;LIFETIME=42;B=2;", "LIFETIME", false, true, "42"},
        {"X=9;USERLEVEL:20;", "USERLEVEL", false, true, "20"}, // any separator is skipped
        {"Session-ID=ab;", "Session-ID=", true, true, "ab"},
        {"Session-ID:ab;", "Session-ID=", true, false, ""}, // a login key needs its "="
        {"LIFETIME=42", "LIFETIME", false, true, "42"},     // no ";": ends with the reply
        {"Q=1;LIFETIME", "LIFETIME", false, true, ""},      // key at the very end
        {"LIFETIME;", "LIFETIME", false, true, ""},
        {"", "LIFETIME", false, false, ""},
    };
    for (const Case& c : cases) {
        const ReplyItem item = c.login ? FindLoginItem(c.reply, c.key) : FindInfoItem(c.reply, c.key);
        EXPECT_EQ(item.found, c.found) << c.reply;
        EXPECT_EQ(std::string(item.value), c.value) << c.reply;
        // The end must stay within the reply even where the ";" is missing or the key is the last
        // text, so a search resumed from it cannot start out of bounds.
        EXPECT_LE(item.end, c.reply.size());
    }
}

// A device-information reply is one that holds at least one item the exchange reads,
// wherever it stands and whatever else the reply holds.
TEST(SessionReplyItems, DeviceInformationHoldsAtLeastOneKnownItem)
{
    // Only the key decides, not its value: "-1" and "0" count as well. The login reply has the
    // same key=value form but none of the keys looked for, so form alone is not enough.
    const std::pair<std::string, bool> cases[] = {
        {"junk", false},
        {"", false},
        {"\r\n", false},
        {"<html>404 Not Found</html>", false},
        {"Session-ID=3F2A;Product-ID=467E;", false}, // a login reply
        {"LIFETIME=-1;", true},
        {"junk;USERLEVEL=30;", true},
        {"FPGA-Version=1.2", true}, // without its ";"
        {"MASTERNUM=1;MID=0;MTYPE=14;", true},
        {"LINKDEVICE=0;", true},
        {"SPROTOCOL=1;", true},
    };
    for (const auto& [reply, holds] : cases)
        EXPECT_EQ(HoldsDeviceInfoItem(reply), holds) << reply;
}

TEST(SessionReplyItems, NumbersReadLikeADecimalInteger)
{
    // Leading blanks and a sign are accepted and reading stops at the first other character.
    // Values beyond 32 bits stop at the limits instead of wrapping round. Text without digits
    // gives 0, which a caller cannot tell from a real 0.
    const std::pair<std::string, int32_t> cases[] = {
        {"42", 42},
        {"  -7x", -7},
        {"+3", 3},
        {"", 0},
        {"abc", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"\t12;", 12},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ReplyNumber(text), value) << text;
}

// How a reply without what its caller needs is told in trace.log: a blank or empty
// reply as what it is, a short one with the bytes that came and those needed, one
// cut short of its announced body with both counts; a good reply stays taken, and
// an outcome that was no answer stays one.
TEST(SessionReplyItems, RepliesWithoutWhatTheCallerNeedsAreToldAsTheyCame)
{
    const RequestResult taken = RequestResult::Taken();
    // Each need check only downgrades a taken result; NoAnswer and Refused pass through with their
    // own wording. Zero bytes read as "empty", not as "0 of the 33", while a body cut short keeps
    // both counts even at 0. For needItems every missing key is named, here both, since "A=1;"
    // holds neither.
    const std::pair<RequestResult, std::string> cases[] = {
        {taken.needText(""), "answered with an empty reply"},
        {taken.needText(" \r\n\t"), "answered with a blank reply"},
        {taken.needText("\r\n"), "answered with a blank reply"},
        {taken.needText("KRV-316 V1.0.6.9"), "taken"},
        {taken.needText(" 1.0 \r\n"), "taken"},
        {RequestResult::NoAnswer().needText(""), "no answer"},
        {taken.needLength(0, 33), "answered with an empty reply"},
        {taken.needLength(20, 33), "answered with 20 of the 33 bytes needed"},
        {taken.needLength(0, 1), "answered with an empty reply"},
        {taken.needLength(33, 33), "taken"},
        {RequestResult::Refused(500).needLength(0, 33), "refused with status 500"},
        {RequestResult::CutShort(0, 20), "answered with 0 of its 20 body bytes"},
        {RequestResult::CutShort(10, 20), "answered with 10 of its 20 body bytes"},
        {taken.needItems("A=1;", {"DATE", "TIME"}), "answered without the items DATE, TIME"},
    };
    for (const auto& [result, told] : cases)
        EXPECT_EQ(result.describe(), told);
    // A result that fails a need check is no longer taken but incomplete, the same class as a body
    // cut short in transit, so callers need only one test for both.
    EXPECT_TRUE(taken.needText("").incomplete());
    EXPECT_TRUE(taken.needLength(20, 33).incomplete());
}

class SessionReplies : public testing::Test {
protected:
    AppKernel& app() { return fixture.kernel(); }
    KernelFixture fixture;
};

TEST_F(SessionReplies, LoginReplyInAnyOrderFillsTheIdentity)
{
    // The order differs from the order of the checks below, and the unknown X item in front has to
    // be skipped without harm.
    const std::string reply =
        "X=1;Host-Name=NVR-1;MAC-Address=000e5c0a1B2c;Product-ID=412E;Firmware-Version=1013;Session-ID=C00K1E;";
    EXPECT_EQ(ApplyLoginReply(reply, ReplyExchange::ReLogin, app()), LoginReplyResult::Ok);
    EXPECT_EQ(g_szCookie.get(), "C00K1E");
    EXPECT_EQ(app().str_FWVersion.get(), "1013");
    EXPECT_EQ(app().str_ProductID.get(), "412E");
    EXPECT_EQ(app().sz_MacAddress.get(), "000e5c0a1B2c");
    EXPECT_EQ(app().str_HostName.get(), "NVR-1");
    // The settings keep the last two of the six MAC bytes: 000e5c0a1B2c ends in 1B and 2c. Upper
    // and lower case digits are both read, while sz_MacAddress keeps the text as it came.
    EXPECT_EQ(app().m_Settings.m_wLastConnectionMAC1.load(), 0x1B);
    EXPECT_EQ(app().m_Settings.m_wLastConnectionMAC2.load(), 0x2C);
}

TEST_F(SessionReplies, LoginReplyRulesByExchange)
{
    // 255 is a marker: converting the MAC text of the next reply would replace it with 0x1B. No
    // call in between converts an address, so the same marker serves the last check too.
    app().m_Settings.m_wLastConnectionMAC1.store(255);
    // The connect exchange neither checks the product nor converts the MAC address.
    EXPECT_EQ(ApplyLoginReply("Session-ID=a;Product-ID=430W;MAC-Address=000E5C0A1B2C;", ReplyExchange::Connect, app()),
              LoginReplyResult::Ok);
    EXPECT_EQ(app().m_Settings.m_wLastConnectionMAC1.load(), 255);
    // The login dialog refuses an unsupported product and reads no later key.
    app().str_HostName.set("before");
    // The same product 430W passed under Connect just above, so the refusal comes from the
    // exchange and not from the reply, which does hold a Session-ID.
    EXPECT_EQ(ApplyLoginReply("Session-ID=a;Product-ID=430W;Host-Name=after;", ReplyExchange::LoginDialog, app()),
              LoginReplyResult::UnsupportedProduct);
    EXPECT_EQ(app().str_HostName.get(), "before");
    // No Session-ID: a failure whatever else the reply holds.
    EXPECT_EQ(ApplyLoginReply("Firmware-Version=1070;Product-ID=467E;", ReplyExchange::ReLogin, app()),
              LoginReplyResult::NoSessionId);
    // A MAC text that is not 12 hexadecimal digits leaves the settings bytes alone.
    EXPECT_EQ(ApplyLoginReply("Session-ID=a;MAC-Address=00:0E:5C:0A;", ReplyExchange::ReLogin, app()),
              LoginReplyResult::Ok);
    EXPECT_EQ(app().m_Settings.m_wLastConnectionMAC1.load(), 255);
}

TEST_F(SessionReplies, OverlongValuesAreCutAndNeverOverrun)
{
    // 100 and 600 characters exceed what the two fields keep, the first 63 and 255. A longer value
    // is shortened, and the rest of the reply is still used.
    const std::string longId(100, 'S');
    const std::string longHost(600, 'H');
    ApplyLoginReply("Session-ID=" + longId + ";Host-Name=" + longHost, ReplyExchange::ReLogin, app());
    EXPECT_EQ(g_szCookie.get(), std::string(63, 'S'));
    EXPECT_EQ(app().str_HostName.get(), std::string(255, 'H')); // and no ";" at all: ends with the reply

    // Random bytes through both parsers: at most a failed exchange, never a fault.
    std::mt19937 random(7);
    // Made of the letters, digits and separators that the keys consist of, plus blanks, line ends
    // and two bytes outside printable ASCII, so that fragments of keys turn up often. The
    // generator has a fixed seed, so a failing round can be repeated.
    const std::string alphabet = "=;0123456789-SIDMTYPELAVNUMRC \r\n\x01\xff";
    for (int round = 0; round < 500; ++round) {
        std::string reply;
        const int length = static_cast<int>(random() % 300);
        for (int i = 0; i < length; ++i)
            reply += alphabet[random() % alphabet.size()];
        // Random text rarely spells a whole key. Every third round therefore starts with valid
        // counts that ask for 255 + 255 = 510 targets, which drives the list towards its limit.
        if (round % 3 == 0)
            reply = "Session-ID=x;MASTERNUM=255;SLAVENUM=255;" + reply;
        ApplyLoginReply(reply, ReplyExchange::ReLogin, app());
        ApplyDeviceInfoReply(reply, ReplyExchange::ReLogin, app());
        ApplyDeviceInfoReply(reply, ReplyExchange::MainDialog, app());
        // The counts in a reply are only requests: however large they are, the list must not grow
        // past its capacity.
        EXPECT_LE(app().C_ControlD.state().count, PtzTargetList::kCapacity);
    }
}

TEST_F(SessionReplies, DeviceInformationFillsTheRecord)
{
    app().str_ProductID.set("412E");
    // A value other than 0 is needed to tell "kept" from "cleared" when the reply has no MULTICH
    // item.
    app().b_MultiChannel.store(3);
    ApplyDeviceInfoReply("LIFETIME=90;VIDEOMODE=1;USERLEVEL=20;Boot-Version=B1;2041-Version=V2;FPGA-Version=F3;",
                         ReplyExchange::MainDialog, app());
    EXPECT_EQ(app().i_LifeTime.load(), 90);
    EXPECT_EQ(app().b_VideoMode.load(), 1);
    EXPECT_EQ(app().w_UserLevel.load(), 20);
    EXPECT_EQ(app().str_BootVersion.get(), "B1");
    EXPECT_EQ(app().str_2041Version.get(), "V2");
    EXPECT_EQ(app().str_FPGAVersion.get(), "F3");
    EXPECT_EQ(app().b_MultiChannel.load(), 3); // absent: the main dialog keeps it
    // The same missing item has the opposite effect here. Code that shares the two paths must keep
    // this difference, or a re-login would go on with the old multi-channel value.
    ApplyDeviceInfoReply("LIFETIME=5;", ReplyExchange::ReLogin, app());
    EXPECT_EQ(app().b_MultiChannel.load(), 0); // absent: the re-login clears it
}

TEST_F(SessionReplies, MasterAndSlaveTargets)
{
    // Flags are 3 for a master and 5 for a slave; the first number is 2400 for listed targets and
    // 0 for a LINKDEVICE entry.
    struct Case {
        const char* name;
        const char* product;
        ReplyExchange who;
        std::string reply;
        std::vector<std::tuple<int, int, int, int>> entries; // value, id, class, flags
    };
    // The count decides how many entries are made, not the items present: a third MID is ignored
    // with MASTERNUM=2, and an entry without its own items takes id and class from the one before,
    // even when a slave follows a master. Class 1 becomes 11 in a re-login, but in the main dialog
    // only for 467E. A slave of class 1 with SPROTOCOL=1 becomes 18 instead, while class 5 is left
    // as it is. With MULTICH=1 a slave is entered with the master flags.
    const Case cases[] = {
        {"TwoOfThreeMasters",
         "412E",
         ReplyExchange::MainDialog,
         "MASTERNUM=2;MID=1;MTYPE=3;MID=2;MTYPE=4;MID=3;MTYPE=5;",
         {{2400, 1, 3, 3}, {2400, 2, 4, 3}}},
        {"MissingItemsRepeatTheEntryBefore",
         "412E",
         ReplyExchange::MainDialog,
         "MASTERNUM=2;MID=7;MTYPE=9;",
         {{2400, 7, 9, 3}, {2400, 7, 9, 3}}},
        {"FirstEntryWithoutItemsGetsZero", "412E", ReplyExchange::MainDialog, "MASTERNUM=1;", {{2400, 0, 0, 3}}},
        {"LinkDeviceWins",
         "412E",
         ReplyExchange::MainDialog,
         "LINKDEVICE=6;MASTERNUM=1;MID=1;MTYPE=1;",
         {{0, 0, 6, 3}}},
        {"ClassOneOnlyFor467InMainDialog",
         "412E",
         ReplyExchange::MainDialog,
         "MASTERNUM=1;MID=1;MTYPE=1;",
         {{2400, 1, 1, 3}}},
        {"ClassOneFor467", "467E", ReplyExchange::MainDialog, "MASTERNUM=1;MID=1;MTYPE=1;", {{2400, 1, 11, 3}}},
        {"ClassOneAlwaysInReLogin",
         "412E",
         ReplyExchange::ReLogin,
         "MULTICH=0;MASTERNUM=1;MID=1;MTYPE=1;",
         {{2400, 1, 11, 3}}},
        {"SlaveProtocols",
         "412E",
         ReplyExchange::ReLogin,
         "SLAVENUM=3;SID=5;STYPE=1;SPROTOCOL=1;SID=6;STYPE=1;SPROTOCOL=0;SID=7;STYPE=5;SPROTOCOL=1;",
         {{2400, 5, 18, 5}, {2400, 6, 11, 5}, {2400, 7, 5, 5}}},
        {"SlavesAsMastersWithMultiChannel",
         "467E",
         ReplyExchange::ReLogin,
         "MULTICH=1;SLAVENUM=1;SID=2;STYPE=0;",
         {{2400, 2, 0, 3}}},
        {"SlaveWithoutItemsRepeatsTheLastMaster",
         "412E",
         ReplyExchange::ReLogin,
         "MASTERNUM=1;MID=9;MTYPE=8;SLAVENUM=1;",
         {{2400, 9, 8, 3}, {2400, 9, 8, 5}}},
        {"SlaveWithoutIdRepeatsTheSlaveBefore",
         "412E",
         ReplyExchange::ReLogin,
         "SLAVENUM=2;SID=5;STYPE=1;SPROTOCOL=1;STYPE=3;",
         {{2400, 5, 18, 5}, {2400, 5, 3, 5}}},
    };
    for (const Case& c : cases) {
        // All cases share one kernel, so the list is emptied and the model set again each time.
        // b_MultiChannel is not reset; the re-login cases after the MULTICH=1 row clear it
        // themselves, as their replies lack the item. A main-dialog case placed there would
        // inherit it.
        app().C_ControlD.Clear();
        app().str_ProductID.set(c.product);
        app().str_FWVersion.set("1000");
        ApplyDeviceInfoReply(c.reply, c.who, app());
        const auto state = app().C_ControlD.state();
        // An assertion, because the loop below reads entries by index and must not go past the end
        // of a list that is too short.
        ASSERT_EQ(state.count, c.entries.size()) << c.name;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const PtzTarget e = app().C_ControlD.entry(static_cast<int>(i));
            EXPECT_EQ(std::make_tuple(int(e.value), int(e.id), int(e.deviceClass), int(e.flags)), c.entries[i])
                << c.name << " entry " << i;
        }
    }
}

// An honoured RETR item empties the target list and may put one entry in its place. In the main
// dialog the model decides: 467E gives class 19, 465E gives 22, 412E none. In a re-login the class
// of the last master decides: with MTYPE 3 and then 21, the 21 leads to class 23. For 467E,
// firmware 1034 needs no capability, but 1035 with a mask of 0 leaves the masters in place.
TEST_F(SessionReplies, RetrRuleReplacesTheMasters)
{
    struct Case {
        const char* name;
        const char* product;
        const char* firmware;
        uint32_t capability;
        ReplyExchange who;
        std::string reply;
        int entryClass; // -1: masters kept; 0: list cleared without an entry
        int retrState;  // -1: not honoured
    };
    const Case cases[] = {
        {"OldFirmwareNoCheck", "467E", "1034", 0, ReplyExchange::MainDialog, "MASTERNUM=1;MID=1;MTYPE=3;RETR=1;", 19,
         1},
        {"NewFirmwareNeedsCapability", "467E", "1035", 0, ReplyExchange::MainDialog,
         "MASTERNUM=1;MID=1;MTYPE=3;RETR=1;", -1, -1},
        {"CapabilityBitSet", "465E", "1070", 0x01, ReplyExchange::MainDialog, "RETR=0;", 22, 0},
        {"OtherModelNoEntry", "412E", "1013", 0, ReplyExchange::MainDialog, "MASTERNUM=1;MID=1;MTYPE=3;RETR=1;", 0, 1},
        {"ReLoginByLastMaster", "412E", "1013", 0, ReplyExchange::ReLogin,
         "MASTERNUM=2;MID=1;MTYPE=3;MID=2;MTYPE=21;RETR=1;", 23, 1},
        {"ReLoginUnknownClass", "412E", "1013", 0, ReplyExchange::ReLogin, "LINKDEVICE=5;RETR=1;", 0, 1},
        // The re-login goes by the last master's class alone, not by the model.
        {"ReLoginOtherClassNoEntry", "467E", "1034", 0, ReplyExchange::ReLogin, "MASTERNUM=1;MID=1;MTYPE=3;RETR=1;", 0,
         1},
        {"ReLoginNoMasterNoEntry", "465E", "1070", 0x01, ReplyExchange::ReLogin, "RETR=0;", 0, 0},
    };
    for (const Case& c : cases) {
        app().C_ControlD.Clear();
        app().str_ProductID.set(c.product);
        app().str_FWVersion.set(c.firmware);
        app().DeviceCapabilityMask.store(c.capability);
        const DeviceInfoResult result = ApplyDeviceInfoReply(c.reply, c.who, app());
        // RETR=0 is honoured too and returns a state of 0, so "not honoured" needs a value of its
        // own; -1 stands for an empty retrState.
        EXPECT_EQ(result.retrState ? int(*result.retrState) : -1, c.retrState) << c.name;
        const auto state = app().C_ControlD.state();
        if (c.entryClass < 0) {
            EXPECT_GT(state.count, 0) << c.name;
            // The reply of this case names MID=1, so a kept master cannot have id 0.
            EXPECT_NE(app().C_ControlD.entry(0).id, 0) << c.name;
        } else if (c.entryClass == 0) {
            EXPECT_EQ(state.count, 0) << c.name;
        } else {
            ASSERT_EQ(state.count, 1) << c.name;
            EXPECT_EQ(app().C_ControlD.entry(0).deviceClass, c.entryClass) << c.name;
            EXPECT_EQ(app().C_ControlD.entry(0).flags, kTargetUsed | kTargetMaster) << c.name;
        }
    }
    // The re-login hands the state over at once; the main dialog does so later itself.
    app().C_ControlD.Clear();
    // Firmware 1070 and capability 0x01 are still stored from the last case of the loop; only the
    // list and the model are set anew.
    app().str_ProductID.set("412E");
    ApplyDeviceInfoReply("RETR=1;", ReplyExchange::MainDialog, app());
    EXPECT_EQ(app().C_ControlD.GetRetrState(), 0);
    ApplyDeviceInfoReply("RETR=1;", ReplyExchange::ReLogin, app());
    EXPECT_EQ(app().C_ControlD.GetRetrState(), 1);
}

TEST_F(SessionReplies, DeviceInformationRequestByExchangeModelAndFirmware)
{
    struct Case {
        const char* product;
        const char* firmware;
        ReplyExchange who;
        uint8_t channelBefore;
        std::string expected;
        uint32_t newHeader;
    };
    // Rows with 1045 and 1046, and with 1005 and 1006, stand on either side of the firmware limit
    // for NEWHR on 467E and 412E. Stored channels 17 on 467E and 9 on 465E are sent as CH=0. For
    // 412E and 650C the main dialog sends the stored channel plus one, 0 as 1 and 1 as 2, while
    // the re-login rows for 412E and 427W send it unchanged. Connect sends neither CH nor NEWHR.
    const Case cases[] = {
        {"467E", "1046", ReplyExchange::ReLogin, 3, "/Getdeviceinfo.cgi?Cookie=K&RES=1&QUA=2&CH=3&NEWHR=1", 1},
        {"467E", "1045", ReplyExchange::ReLogin, 17, "/Getdeviceinfo.cgi?Cookie=K&RES=1&QUA=2&CH=0", 0},
        {"465E", "1070", ReplyExchange::MainDialog, 9, "/Getdeviceinfo.cgi?Cookie=K&RES=1&QUA=2&CH=0&NEWHR=1", 1},
        {"412E", "1005", ReplyExchange::MainDialog, 0, "/Getdeviceinfo.cgi?Cookie=K&RES=1&QUA=2&CH=1", 0},
        {"412E", "1006", ReplyExchange::ReLogin, 2, "/Getdeviceinfo.cgi?Cookie=K&RES=1&QUA=2&CH=2&NEWHR=1", 1},
        {"650C", "0001", ReplyExchange::MainDialog, 1, "/Getdeviceinfo.cgi?Cookie=K&RES=1&QUA=2&CH=2&NEWHR=1", 1},
        {"427W", "1070", ReplyExchange::ReLogin, 1, "/Getdeviceinfo.cgi?Cookie=K&RES=1&QUA=2&CH=1", 0},
        {"467E", "1070", ReplyExchange::Connect, 30, "/Getdeviceinfo.cgi?Cookie=K&RES=1&QUA=2", 7},
    };
    g_szCookie.set("K");
    app().m_Settings.m_dwImageResolution.store(1);
    app().m_Settings.m_dwAlarmTriggerQuality.store(2);
    for (const Case& c : cases) {
        app().str_ProductID.set(c.product);
        app().str_FWVersion.set(c.firmware);
        app().m_Settings.m_bSelectedChannel.store(c.channelBefore);
        // 7 is neither of the values a request stores, so the Connect row can show that this
        // exchange leaves b_NewFrameHeader alone. The other rows expect it to match the NEWHR item
        // in the URL.
        app().b_NewFrameHeader.store(7);
        const CgiRequest request = BuildDeviceInfoRequest(c.who, app());
        EXPECT_STREQ(request.GetUrl(), c.expected.c_str()) << c.product << " " << c.firmware;
        EXPECT_EQ(app().b_NewFrameHeader.load(), c.newHeader) << c.product << " " << c.firmware;
    }
    // Without a cookie the parameter is dropped altogether instead of being sent empty. Clearing
    // it here also keeps the global from carrying "K" into later tests.
    g_szCookie.clear();
    EXPECT_STREQ(BuildDeviceInfoRequest(ReplyExchange::Connect, app()).GetUrl(), "/Getdeviceinfo.cgi?RES=1&QUA=2");
}
