// Each page model over section bytes: load -> shown values -> edit -> store -> bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/model/ConfigTexts.h"
#include "config/model/DdnsModel.h"
#include "config/model/FtpModel.h"
#include "config/model/GeneralModel.h"
#include "config/model/MailModel.h"
#include "config/model/NetworkModel.h"
#include "config/model/SntpModel.h"
#include "core/StringTable.h"
#include "core/SysConfig.h"

namespace {

using namespace config;
using core::kSysCfgDNS;
using core::kSysCfgFTP;
using core::kSysCfgINF;
using core::kSysCfgIP;
using core::kSysCfgPPPOE;
using core::kSysCfgRS485;
using core::kSysCfgSMTP;
using core::kSysCfgSNTP;
using core::kSysCfgSYSTEM;

// Starts from freshly constructed device sections; the identity matters because it selects the
// PPPoE layout that is copied.
SectionSet blank(const DeviceIdentity& device) { return SectionSet::fromDevice(core::DeviceConfigSections{}, device); }

// Copies the characters without a terminator, so what follows must already be zero for the field
// to end there. The caller keeps offset plus length inside the section, as nothing is checked
// here.
void put(SectionSet& s, int option, size_t offset, const std::string& text)
{
    std::memcpy(s.span(option).data() + offset, text.data(), text.size());
}

// Returns exactly width bytes, zeros included, so an expected value has to spell out its zero
// padding.
std::string text(const SectionSet& s, int option, size_t offset, size_t width)
{
    return std::string(reinterpret_cast<const char*>(s.span(option).data() + offset), width);
}

// Offsets of the bytes that differ between two copies of one section.
std::vector<size_t> changedBytes(const SectionSet& a, const SectionSet& b, int option)
{
    // Both copies must hold the section at the same size, as the length is taken from the first
    // one.
    std::vector<size_t> out;
    for (size_t i = 0; i < a.span(option).size(); ++i)
        if (a.span(option)[i] != b.span(option)[i])
            out.push_back(i);
    return out;
}

// Both ends are included: range(52, 57) gives six offsets.
std::vector<size_t> range(size_t from, size_t to)
{
    std::vector<size_t> out;
    for (size_t i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

// ---- Network

struct PppoeCase {
    // limit is the longest text the user field takes; the field itself is one byte wider for the
    // terminator.
    DeviceIdentity device;
    size_t userOffset;
    size_t limit;
};

class NetworkPppoeLayouts : public ::testing::TestWithParam<PppoeCase> {};

TEST_P(NetworkPppoeLayouts, ReadsAndWritesTheUserInTheLayoutInForce)
{
    const auto& c = GetParam();
    SectionSet s = blank(c.device);
    put(s, kSysCfgPPPOE, c.userOffset, "someone");
    s.span(kSysCfgPPPOE)[0] = 0x77; // carried through
    const auto before = s;
    auto v = NetworkModel::load(s, c.device);
    EXPECT_EQ(v.user, "someone");
    EXPECT_EQ(NetworkModel::pppoeTextLimit(c.device), c.limit);
    const auto baseline = v;
    v.user = "other";
    const auto result = NetworkModel::store(v, baseline, c.device, s);
    EXPECT_EQ(result.sectionsToSend, std::vector<int>{kSysCfgPPPOE});
    EXPECT_EQ(NetworkModel::load(s, c.device).user, "other");
    // Changes must stay inside the user field: bytes 36-51 in the old layout with its limit of 15,
    // bytes 4-35 in the new one with its limit of 31. The mark in byte 0 lies outside both.
    for (size_t i : changedBytes(before, s, kSysCfgPPPOE))
        EXPECT_TRUE(i >= c.userOffset && i < c.userOffset + c.limit + 1) << i;
}

// The pairs sit on either side of the switch to the new layout: between 1006 and 1007 for the
// 412E, between 1051 and 1052 for the 467E.
INSTANTIATE_TEST_SUITE_P(Layouts, NetworkPppoeLayouts,
                         ::testing::Values(PppoeCase{{"412E", "1006"}, 36, 15}, PppoeCase{{"412E", "1007"}, 4, 31},
                                           PppoeCase{{"467E", "1051"}, 36, 15}, PppoeCase{{"467E", "1052"}, 4, 31}));

TEST(NetworkModel, UnchangedValuesSendNothingAndAnUnknownTypeIsKept)
{
    const DeviceIdentity device{"412E", "1010"};
    SectionSet s = blank(device);
    // Byte 22 holds the address type. A 5 is loaded as it stands rather than mapped to a known
    // type, so storing it untouched makes no difference to send.
    s.span(kSysCfgIP)[22] = 5;
    s.span(kSysCfgIP)[16] = 0x50; // port 80
    const auto v = NetworkModel::load(s, device);
    EXPECT_EQ(v.addressType, 5);
    EXPECT_EQ(v.webPort, 80);
    EXPECT_TRUE(NetworkModel::store(v, v, device, s).sectionsToSend.empty());
}

TEST(NetworkModel, APortOutsideTheRangeLeavesTheIpSectionAlone)
{
    const DeviceIdentity device{"412E", "1010"};
    SectionSet s = blank(device);
    const auto baseline = NetworkModel::load(s, device);
    auto v = baseline;
    v.webPort = 70000;
    v.address = {10, 0, 0, 9};
    // The bad port holds back the whole IP section, so the valid new address is not sent on its
    // own either.
    EXPECT_TRUE(NetworkModel::store(v, baseline, device, s).sectionsToSend.empty());
    EXPECT_EQ(NetworkModel::validate(v), kTextPortRange);
    // 8080 is 0x1F90, stored low byte first as 0x90 in byte 16 and 0x1F in byte 17; with the port
    // in range the address goes along in bytes 4-7.
    v.webPort = 8080;
    EXPECT_EQ(NetworkModel::store(v, baseline, device, s).sectionsToSend, std::vector<int>{kSysCfgIP});
    EXPECT_EQ(s.span(kSysCfgIP)[16], 0x90);
    EXPECT_EQ(s.span(kSysCfgIP)[17], 0x1F);
    EXPECT_EQ(s.span(kSysCfgIP)[4], 10);
    EXPECT_EQ(s.span(kSysCfgIP)[7], 9);
}

TEST(NetworkModel, PendingAddressFollowsTheAddressTypeAndNeverAnEmptyDomain)
{
    const DeviceIdentity device{"412E", "1010"};
    SectionSet s = blank(device);
    s.span(kSysCfgIP)[4] = 192;
    s.span(kSysCfgIP)[5] = 168;
    s.span(kSysCfgIP)[6] = 1;
    s.span(kSysCfgIP)[7] = 20;
    const auto baseline = NetworkModel::load(s, device);

    auto v = baseline;
    v.mask = {255, 255, 0, 0};
    EXPECT_FALSE(NetworkModel::pendingAfterStore(v, baseline, s).address) << "a mask is no address";

    // With PPPoE or DHCP the new address cannot be known from the page. Without a domain name the
    // result is therefore no address together with dropAddress, not an empty name to connect to.
    v = baseline;
    v.addressType = NetworkModel::kPppoe;
    auto pending = NetworkModel::pendingAfterStore(v, baseline, s);
    EXPECT_FALSE(pending.address);
    EXPECT_TRUE(pending.dropAddress);

    v.addressType = NetworkModel::kDhcp;
    EXPECT_TRUE(NetworkModel::pendingAfterStore(v, baseline, s).dropAddress);

    // The domain is read from the SMTP section at 328, and once it is filled it becomes the
    // pending address for both dynamic types.
    put(s, kSysCfgSMTP, 328, "cam.example.test");
    EXPECT_EQ(NetworkModel::pendingAfterStore(v, baseline, s).address, "cam.example.test");
    v.addressType = NetworkModel::kPppoe;
    EXPECT_EQ(NetworkModel::pendingAfterStore(v, baseline, s).address, "cam.example.test");

    // Going from DHCP back to a static address makes the typed address pending although its four
    // numbers did not change, and the edited web port comes with it.
    auto dhcpBaseline = baseline;
    dhcpBaseline.addressType = NetworkModel::kDhcp;
    v = dhcpBaseline;
    v.addressType = NetworkModel::kStatic;
    v.webPort = 8081;
    pending = NetworkModel::pendingAfterStore(v, dhcpBaseline, s);
    EXPECT_EQ(pending.address, "192.168.1.20");
    EXPECT_EQ(pending.webPort, 8081);
}

// ---- DDNS

TEST(DdnsModel, ProviderIndexDependsOnTheCapabilityAndIsSentBackUnchangedWhenUntouched)
{
    const DeviceIdentity device{"467E", "1052"};
    SectionSet s = blank(device);
    // The stored provider is a name, while the page holds its index in a list that depends on the
    // device, so the same bytes can load as different indexes.
    put(s, kSysCfgSMTP, 88, "kelvadine");
    auto v = DdnsModel::load(s, device);
    EXPECT_EQ(v.provider, 1);
    EXPECT_EQ(DdnsModel::providerList(false).size(), 3u);
    EXPECT_TRUE(DdnsModel::store(v, v, device, s).sectionsToSend.empty());

    // This bit in INF shrinks the list from three names to one, and the unchanged stored name
    // moves from index 1 to index 0.
    s.span(kSysCfgINF)[20] = 0x80;
    v = DdnsModel::load(s, device);
    EXPECT_EQ(v.provider, 0);
    EXPECT_EQ(DdnsModel::providerList(true), std::vector<std::string>{"kelvadine"});

    // The three zeros matter: the name is six characters long and put adds no terminator, so the
    // last three letters of the nine-letter name before it would otherwise remain.
    put(s, kSysCfgSMTP, 88, std::string("dyndns\0\0\0", 9));
    const auto baseline = DdnsModel::load(s, device);
    v = baseline;
    // Index 2 lies beyond the one-name list, yet with the bit set the store writes that single
    // name. Without the bit, an index outside the list empties the field instead, as the next test
    // shows.
    v.provider = 2;
    EXPECT_EQ(DdnsModel::store(v, baseline, device, s).sectionsToSend, std::vector<int>{kSysCfgSMTP});
    EXPECT_EQ(text(s, kSysCfgSMTP, 88, 10), std::string("kelvadine\0", 10));
}

TEST(DdnsModel, AProviderIndexOutsideTheListEmptiesTheProviderField)
{
    const DeviceIdentity device{"412E", "1010"};
    SectionSet s = blank(device);
    put(s, kSysCfgSMTP, 88, "dyndns");
    const auto baseline = DdnsModel::load(s, device);
    auto v = baseline;
    // The list for this device ends at index 2, so 9 has no name; the 16 bytes of the field are
    // zeroed and the section is still sent.
    v.provider = 9;
    EXPECT_EQ(DdnsModel::store(v, baseline, device, s).sectionsToSend, std::vector<int>{kSysCfgSMTP});
    EXPECT_EQ(text(s, kSysCfgSMTP, 88, 16), std::string(16, '\0'));
}

TEST(DdnsModel, NameServerGoesToDnsBeforeTheAccountGoesToSmtp)
{
    const DeviceIdentity device{"412E", "1010"};
    SectionSet s = blank(device);
    s.span(kSysCfgDNS)[0] = 0x11; // carried through
    const auto before = s;
    const auto baseline = DdnsModel::load(s, device);
    auto v = baseline;
    v.nameServer = {8, 8, 4, 4};
    v.domain = "cam.example.test";
    v.enabled = 1;
    // The order of this list is part of the contract: DNS comes first, then SMTP with the domain
    // and the enable flag.
    EXPECT_EQ(DdnsModel::store(v, baseline, device, s).sectionsToSend, (std::vector<int>{kSysCfgDNS, kSysCfgSMTP}));
    EXPECT_EQ(changedBytes(before, s, kSysCfgDNS), (std::vector<size_t>{4, 5, 6, 7}));
    EXPECT_EQ(DdnsModel::load(s, device), v);
    // Of the combinations checked, the automatic choice shows for family A with DHCP, and either a
    // static address or family B hides it.
    EXPECT_TRUE(DdnsModel::autoVisible(Family::A, NetworkModel::kDhcp));
    EXPECT_FALSE(DdnsModel::autoVisible(Family::A, NetworkModel::kStatic));
    EXPECT_FALSE(DdnsModel::autoVisible(Family::B, NetworkModel::kDhcp));
}

// ---- Mail

struct SenderCase {
    DeviceIdentity device;
    // limit counts the whole sender, of which SMTP takes the first 15 characters; the continuation
    // option and offset say where the remainder goes.
    size_t limit;
    int continuationOption; // -1 none
    size_t continuationOffset;
};

class MailSenderOverflow : public ::testing::TestWithParam<SenderCase> {};

TEST_P(MailSenderOverflow, SplitsALongSenderAndReadsItBackWhole)
{
    const auto& c = GetParam();
    SectionSet s = blank(c.device);
    put(s, kSysCfgSYSTEM, 20, "TITLE-ABC");
    const auto before = s;
    const auto baseline = MailModel::load(s, c.device);
    EXPECT_EQ(MailModel::senderLimit(c.device), c.limit);
    auto v = baseline;
    // The source text has 42 characters, the largest limit in the table, so substr fills the
    // sender to the limit in each case.
    v.sender = std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCDEF").substr(0, c.limit);
    const auto result = MailModel::store(v, baseline, c.device, s);
    // SMTP is expected first and the section with the continuation second; for a limit of 15 there
    // is no second section.
    std::vector<int> expected{kSysCfgSMTP};
    if (c.continuationOption >= 0)
        expected.push_back(c.continuationOption);
    EXPECT_EQ(result.sectionsToSend, expected);
    EXPECT_EQ(text(s, kSysCfgSMTP, 72, 15), "abcdefghijklmno");
    EXPECT_EQ(MailModel::load(s, c.device).sender, v.sender);
    if (c.continuationOption >= 0) {
        EXPECT_EQ(text(s, c.continuationOption, c.continuationOffset, c.limit - 15), v.sender.substr(15));
    }
    // The device title survives a sender change wherever the continuation goes.
    if (c.continuationOption != kSysCfgSYSTEM || c.limit == 30) {
        // Cases with 42 characters and a continuation in SYSTEM do not get here: their 27
        // remaining characters fill bytes 4-30 and run across the title at 20. With a limit of 30
        // the 15 remaining characters end at byte 18.
        EXPECT_EQ(text(s, kSysCfgSYSTEM, 20, 9), "TITLE-ABC");
    }
}

// The pairs 1026 and 1027 for the 467E and 1002 and 1003 for the 412E mark the firmware from which
// a continuation exists. The 467E keeps it in SNTP, the other models listed with one keep it in
// SYSTEM.
INSTANTIATE_TEST_SUITE_P(Firmware, MailSenderOverflow,
                         ::testing::Values(SenderCase{{"467E", "1026"}, 15, -1, 0},
                                           SenderCase{{"467E", "1027"}, 42, kSysCfgSNTP, 8},
                                           SenderCase{{"412E", "1002"}, 15, -1, 0},
                                           SenderCase{{"412E", "1003"}, 30, kSysCfgSYSTEM, 4},
                                           SenderCase{{"412E", "1010"}, 30, kSysCfgSYSTEM, 4},
                                           SenderCase{{"650C", "1003"}, 42, kSysCfgSYSTEM, 4},
                                           SenderCase{{"427W", "1003"}, 42, kSysCfgSYSTEM, 4}));

TEST(MailModel, ContinuationIsReadOnlyAfterAFullFifteenCharacterHead)
{
    const DeviceIdentity device{"467E", "1027"};
    SectionSet s = blank(device);
    // A head shorter than 15 characters is a complete sender, so the bytes at SNTP 8 are not part
    // of it. One more character fills the head, and the same xyz is then appended.
    put(s, kSysCfgSMTP, 72, "abcdefghijklmn"); // 14 characters
    put(s, kSysCfgSNTP, 8, "xyz");
    EXPECT_EQ(MailModel::load(s, device).sender, "abcdefghijklmn");
    put(s, kSysCfgSMTP, 72, "abcdefghijklmno");
    EXPECT_EQ(MailModel::load(s, device).sender, "abcdefghijklmnoxyz");
}

TEST(MailModel, RecipientsRoundTripThroughTheirStoredForm)
{
    // The name is the part before "@", and it is left out together with its space when that part
    // is empty or there is no "@". shownForm takes the text between the brackets and returns text
    // without brackets as it is.
    EXPECT_EQ(MailModel::storedForm("ana@x.test"), "ana <ana@x.test>");
    EXPECT_EQ(MailModel::storedForm("@x.test"), "<@x.test>");
    EXPECT_EQ(MailModel::storedForm("plain"), "<plain>");
    EXPECT_EQ(MailModel::shownForm("ana <ana@x.test>"), "ana@x.test");
    EXPECT_EQ(MailModel::shownForm("odd text"), "odd text");

    const DeviceIdentity device{"412E", "1010"};
    SectionSet s = blank(device);
    const auto baseline = MailModel::load(s, device);
    auto v = baseline;
    v.recipients = {"ana@x.test", "", "plain"};
    EXPECT_EQ(MailModel::store(v, baseline, device, s).sectionsToSend, std::vector<int>{kSysCfgSMTP});
    EXPECT_EQ(text(s, kSysCfgSMTP, 136, 17), "ana <ana@x.test>" + std::string(1, '\0'));
    // An empty recipient still takes its slot as "<>", which keeps the list position: without it
    // the entry after it could not be read back as the third.
    EXPECT_EQ(text(s, kSysCfgSMTP, 184, 3), std::string("<>\0", 3));
    EXPECT_EQ(MailModel::load(s, device).recipients, v.recipients);
}

// DELETE of one recipient writes the list again: the entries the operator left
// alone go back byte for byte as the device held them (a plain address whose
// stored form would pass the slot, a stored form that fills its slot without a
// terminator), moved up in list order; only added entries take the stored form.
TEST(MailModel, UntouchedRecipientsGoBackAsTheDeviceHeldThem)
{
    const DeviceIdentity device{"412E", "1010"};
    SectionSet s = blank(device);
    const std::string plain = "a.rather.long.mailbox.name@example.test";
    const std::string full = "cy <cy.fills.its.whole.slot.0123456789@example.t"; // 48 bytes, no '>'
    ASSERT_EQ(full.size(), 48u);
    // Recipient slots are 48 bytes wide and start at 136, 184, 232 and 280. The plain address has
    // 39 characters and fits as it is, but its stored form would need 26 + 2 + 39 + 1 = 68.
    put(s, kSysCfgSMTP, 136, plain);
    put(s, kSysCfgSMTP, 184, "bo <bo@x.test>");
    put(s, kSysCfgSMTP, 232, full);
    // Kept as the reference for the byte comparisons, because the store below overwrites the slots
    // in s.
    const auto read = s;
    const auto baseline = MailModel::load(s, device);
    ASSERT_EQ(baseline.recipients, (std::vector<std::string>{plain, "bo@x.test", full}));

    auto v = baseline;
    v.recipients.erase(v.recipients.begin() + 1);
    v.recipients.push_back("dee@x.test");
    EXPECT_EQ(MailModel::store(v, baseline, device, s).sectionsToSend, std::vector<int>{kSysCfgSMTP});
    // The first slot stays, and the third moves up from 232 to 184 with its 48 bytes intact,
    // including the missing ">". The added entry has a stored form of 16 characters, followed by
    // 32 zeros. The unused fourth slot ends at 327, right before the domain field at 328.
    EXPECT_EQ(text(s, kSysCfgSMTP, 136, 48), text(read, kSysCfgSMTP, 136, 48));
    EXPECT_EQ(text(s, kSysCfgSMTP, 184, 48), text(read, kSysCfgSMTP, 232, 48));
    EXPECT_EQ(text(s, kSysCfgSMTP, 232, 48), "dee <dee@x.test>" + std::string(32, '\0'));
    EXPECT_EQ(text(s, kSysCfgSMTP, 280, 48), std::string(48, '\0'));
    EXPECT_EQ(MailModel::load(s, device).recipients, v.recipients);
}

TEST(MailModel, ARecipientLongerThanItsSlotIsRefusedNotCut)
{
    MailModel::Values v;
    const std::string a20(20, 'a'), b10(10, 'b');
    v.recipients = {a20 + "@" + b10}; // stored form 55 bytes
    EXPECT_EQ(MailModel::validate(v), kTextRecipientTooLong);
    EXPECT_FALSE(configText(kTextRecipientTooLong).empty());
    v.recipients = {std::string(14, 'a') + "@" + std::string(15, 'b')}; // stored form 47 bytes
    EXPECT_EQ(MailModel::validate(v), std::nullopt);
    // These addresses are short enough for their slots, so the verdict comes from the count of
    // five.
    v.recipients = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(MailModel::validate(v), kTextFourRecipients);
}

// The text for an address the device cannot keep says by how many characters it
// is too long: its stored form's excess over the 48-character slot, where the part
// before "@" counts twice; shortening the address by that many always makes it fit.
TEST(MailModel, ATooLongRecipientIsToldByHowManyCharacters)
{
    // The wording follows the address: with a name before "@" each of its characters is stored
    // twice, while an address without one just gains the two brackets.
    const std::string twice = " too long. The device keeps it as \"name <address>\" in 48 characters, so each "
                              "character before \"@\" counts twice.";
    const std::string once = " too long. The device keeps it as \"<address>\" in 48 characters.";
    struct Case {
        std::string address;
        std::string told; // empty: it fits
    };
    // With a name the stored form has name + 3 + address characters. The second row gives 14 + 3 +
    // 32 = 49, one too many, and the third 14 + 3 + 35 = 52, four too many. Without a name it is
    // address + 2, so 46 characters just fit and 51 are five too many.
    const Case cases[] = {
        {std::string(14, 'a') + "@" + std::string(16, 'b'), ""}, // stored form 48
        {std::string(14, 'a') + "@" + std::string(17, 'b'), "The e-mail address is 1 character" + twice},
        {"maria.gonzalez@northwind-traders.io", "The e-mail address is 4 characters" + twice}, // 35 characters
        {"ops@regional-office.northwind-traders.io", ""},                                      // 40 characters
        {std::string(46, 'p'), ""},
        {std::string(47, 'p'), "The e-mail address is 1 character" + once},
        {"@" + std::string(50, 'd'), "The e-mail address is 5 characters" + once},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MailModel::recipientTooLongText(c.address), c.told) << c.address;
        if (c.told.empty())
            continue;
        // The number is read back out of the message itself, so this checks what the operator is
        // told rather than a second calculation.
        const size_t excess = std::stoul(c.told.substr(std::string("The e-mail address is ").size()));
        // Characters are cut from the end, where they count once, which is the least favourable
        // place to shorten. The third row keeps 31 characters and lands on 14 + 3 + 31 = 48.
        const std::string shortened = c.address.substr(0, c.address.size() - excess);
        EXPECT_EQ(MailModel::recipientTooLongText(shortened), "") << shortened;
    }
}

// ---- FTP

TEST(FtpModel, AFullFieldShowsEmptyAndOneEditChangesOnlyItsField)
{
    const DeviceIdentity device{"412E", "1010"};
    SectionSet s = blank(device);
    // The server field spans bytes 4-35, so 32 characters leave no room for a terminator, and such
    // a field loads as empty.
    put(s, kSysCfgFTP, 4, std::string(32, 'S'));
    put(s, kSysCfgFTP, 36, "user");
    s.span(kSysCfgFTP)[100] = 21;
    s.span(kSysCfgFTP)[0] = 0x42;
    s.span(kSysCfgFTP)[103] = 0x43;
    const auto before = s;
    const auto baseline = FtpModel::load(s, device);
    EXPECT_EQ(baseline.server, "");
    EXPECT_EQ(baseline.user, "user");
    EXPECT_EQ(baseline.port, 21);

    auto v = baseline;
    v.directory = std::string(32, 'd'); // too long: left out
    // A field that is too long is skipped by the store and reported by validate, so nothing is cut
    // to size and no section is sent.
    EXPECT_TRUE(FtpModel::store(v, baseline, device, s).sectionsToSend.empty());
    EXPECT_EQ(FtpModel::validate(v), kTextFieldTooLong);

    v = baseline;
    v.password = "secret";
    EXPECT_EQ(FtpModel::store(v, baseline, device, s).sectionsToSend, std::vector<int>{kSysCfgFTP});
    // The six letters of the password land in bytes 52-57. The server bytes stay as they were
    // although the page shows that field empty, because an unedited field is not written back.
    EXPECT_EQ(changedBytes(before, s, kSysCfgFTP), range(52, 57));
}

TEST(FtpModel, PortTypingKeepsDigitsAndFallsBackToTwentyOne)
{
    // Characters other than digits are dropped before the number is judged, so 8x0 becomes 80. A
    // number outside 1-65535 gives 21 with the error flag, also when it has too many digits for an
    // int. Text without digits gives no port and no error.
    struct Case {
        const char* typed;
        std::optional<int> port;
        bool error;
    } cases[] = {
        {"8x0", 80, false},           {"0", 21, true},           {"65536", 21, true},    {"99999999999", 21, true},
        {"abc", std::nullopt, false}, {"", std::nullopt, false}, {"65535", 65535, false}};
    for (const auto& c : cases) {
        const auto got = FtpModel::portFromText(c.typed);
        // This has to stop the test on a mismatch, because the expected port is dereferenced below
        // on the strength of the result having a value.
        ASSERT_EQ(got.has_value(), c.port.has_value()) << c.typed;
        if (got) {
            EXPECT_EQ(got->port, *c.port) << c.typed;
            EXPECT_EQ(got->error, c.error) << c.typed;
        }
    }
}

// ---- Server time

TEST(SntpModel, TheZoneTableMatchesTheOffsetsInTheZoneNames)
{
    for (int i = 0; i < kTimeZoneCount; ++i) {
        const auto& row = timeZoneTable()[size_t(i)];
        const std::string name(core::LoadResourceString(row.nameId));
        ASSERT_EQ(name.rfind("(GMT", 0), 0u) << i;
        int hours = 0, minutes = 0;
        // A name that starts with "(GMT)" has no offset and keeps 0:00. Otherwise the sign is at
        // index 4, the hours at 5-6 and the minutes at 8-9.
        if (name[4] != ')') {
            hours = std::stoi(name.substr(5, 2));
            minutes = std::stoi(name.substr(8, 2));
            // The sign applies to both parts, as the table stores a zone three and a half hours
            // behind as -3 and -30, not -3 and 30.
            if (name[4] == '-') {
                hours = -hours;
                minutes = -minutes;
            }
        }
        EXPECT_EQ(row.hours, hours) << name;
        EXPECT_EQ(row.minutes, minutes) << name;
    }
}

TEST(SntpModel, ZoneWritesItsOffsetAndAZoneOutsideTheTableWritesNothing)
{
    const DeviceIdentity device{"412E", "1010"};
    SectionSet s = blank(device);
    // Byte 5 holds the zone index. 80 is not in the table and loads as -1, which the store takes
    // as no zone chosen, so saving another field leaves the zone and offset bytes alone.
    s.span(kSysCfgSNTP)[5] = 80;
    s.span(kSysCfgSNTP)[2] = 0x33;
    auto baseline = SntpModel::load(s, device);
    EXPECT_EQ(baseline.zone, -1);
    EXPECT_EQ(baseline.automatic, 1);

    auto v = baseline;
    v.mode = 1;
    EXPECT_EQ(SntpModel::store(v, baseline, device, s).sectionsToSend, std::vector<int>{kSysCfgSNTP});
    EXPECT_EQ(s.span(kSysCfgSNTP)[5], 80) << "no zone written";
    EXPECT_EQ(s.span(kSysCfgSNTP)[2], 0x33);

    // The offset is stored as signed bytes, hours in byte 2 and minutes in byte 3: zone 18 is
    // -3:30, so they become 256 - 3 = 0xFD and 256 - 30 = 0xE2. Zone 49 is 5:45 and needs no sign.
    v.zone = 18;
    SntpModel::store(v, baseline, device, s);
    EXPECT_EQ(s.span(kSysCfgSNTP)[2], 0xFD);
    EXPECT_EQ(s.span(kSysCfgSNTP)[3], 0xE2);
    EXPECT_EQ(s.span(kSysCfgSNTP)[5], 18);
    v.zone = 49;
    SntpModel::store(v, baseline, device, s);
    EXPECT_EQ(s.span(kSysCfgSNTP)[2], 5);
    EXPECT_EQ(s.span(kSysCfgSNTP)[3], 45);

    v.automatic = 0;
    v.server = "time.example.test";
    SntpModel::store(v, baseline, device, s);
    EXPECT_EQ(SntpModel::load(s, device).server, "time.example.test");
    // Loading again makes the saved server part of the baseline, so the next store sees the switch
    // to automatic as its one edit.
    baseline = SntpModel::load(s, device);
    v = baseline;
    v.automatic = 1; // the device picks the server: the field is emptied
    SntpModel::store(v, baseline, device, s);
    EXPECT_EQ(SntpModel::load(s, device).server, "");
}

TEST(SntpModel, SyncTimeRequestCarriesTheModesKeys)
{
    SntpModel::Values v;
    v.mode = 0;
    // Mode 0 sends this date and time, with single digits left unpadded. Mode 1 leaves them out
    // and sends the server settings instead.
    const SntpModel::DateTime t{2026, 12, 12, 8, 9, 10};
    EXPECT_STREQ(SntpModel::syncTimeRequest(v, t, "abc").GetUrl(),
                 "/SyncTime.cgi?Cookie=abc&Mode=0&Year=2026&Month=12&Day=12&Hour=8&Minute=9&Second=10");
    v.mode = 1;
    v.automatic = 1;
    v.server = "ignored";
    // While automatic is 1 the server name stays out of the request, and zone 18 brings its index
    // with the signed offset.
    v.zone = 18;
    EXPECT_STREQ(SntpModel::syncTimeRequest(v, t, "").GetUrl(),
                 "/SyncTime.cgi?Mode=1&ServerMode=1&NationID=18&Hour=-3&Minute=-30");
    v.automatic = 0;
    // Without a zone the NationID, Hour and Minute keys are dropped together; with automatic at 0
    // the server name is now included.
    v.zone = -1;
    EXPECT_STREQ(SntpModel::syncTimeRequest(v, t, "").GetUrl(), "/SyncTime.cgi?Mode=1&ServerMode=0&Server=ignored");
}

// ---- General

TEST(GeneralModel, DisplayRulesFollowModelAndFirmware)
{
    EXPECT_EQ(GeneralModel::firmwareText("1052"), "1.0.5.2");
    EXPECT_EQ(GeneralModel::firmwareText("10"), "1.0");
    EXPECT_EQ(GeneralModel::macText("00AABB112233"), "00:AA:BB:11:22:33");
    // Non-digits are dropped, the number is capped at 2048, and text without a digit gives no
    // value at all.
    EXPECT_EQ(GeneralModel::maxLogFromText("12a3"), 123);
    EXPECT_EQ(GeneralModel::maxLogFromText("5000"), 2048);
    EXPECT_EQ(GeneralModel::maxLogFromText("x"), std::nullopt);

    // The 412E shows the title on both firmwares but gains the channel names between 1006 and
    // 1010. The 650C hides the title and shows the server log.
    const DeviceIdentity old412{"412E", "1006"}, new412{"412E", "1010"}, c650{"650C", "1010"};
    EXPECT_TRUE(GeneralModel::titleShown(old412));
    EXPECT_FALSE(GeneralModel::channelNamesShown(old412));
    EXPECT_FALSE(GeneralModel::serverLogShown(old412));
    EXPECT_TRUE(GeneralModel::channelNamesShown(new412));
    EXPECT_FALSE(GeneralModel::titleShown(c650));
    EXPECT_TRUE(GeneralModel::serverLogShown(c650));
}

TEST(GeneralModel, TitleAndChannelNamesGoToSystemAndRs485)
{
    const DeviceIdentity device{"412E", "1010"};
    SectionSet s = blank(device);
    // The page holds eight characters of the title, so a longer stored text loads shortened to
    // LONGTITL.
    put(s, kSysCfgSYSTEM, 20, "LONGTITLE123");
    put(s, kSysCfgRS485, 44, "AB");
    const auto before = s;
    const auto baseline = GeneralModel::load(s, device);
    EXPECT_EQ(baseline.title, "LONGTITL");
    EXPECT_EQ(baseline.channel1, "AB");
    auto v = baseline;
    v.title = "DOOR";
    v.channel2 = "CH2";
    EXPECT_EQ(GeneralModel::store(v, baseline, device, s).sectionsToSend,
              (std::vector<int>{kSysCfgSYSTEM, kSysCfgRS485}));
    // A title edit clears the full 16 bytes at 20-35, not just the eight shown, or the 123 at the
    // end of the old text would remain behind.
    EXPECT_EQ(text(s, kSysCfgSYSTEM, 20, 16), std::string("DOOR") + std::string(12, '\0'));
    EXPECT_EQ(GeneralModel::load(s, device), v);
    // Channel names have eight bytes each, the first at 44 and the second at 52, so editing the
    // second must leave 44-51 untouched.
    for (size_t i : changedBytes(before, s, kSysCfgRS485))
        EXPECT_TRUE(i >= 52 && i < 60) << i;

    // The same edits give nothing to send on a 427W.
    const DeviceIdentity w{"427W", "1010"};
    EXPECT_TRUE(GeneralModel::store(v, baseline, w, s).sectionsToSend.empty());
}

// ---- Mail sender and General title on a 412E

// From firmware "1003" the 412E keeps the mail sender's continuation in SYSTEM and
// its General page edits the title in SYSTEM 20-35, inside the continuation's
// area. The sender keeps to SYSTEM 4-19, ended by a zero byte, so neither page's
// edit changes what the other shows, alone or both in one APPLY (Mail first).
TEST(MailAndGeneral, OnA412ENeitherTheSenderNorTheTitleChangesTheOther)
{
    for (const char* firmware : {"1003", "1006", "1010", "1070"}) {
        SCOPED_TRACE(firmware);
        const DeviceIdentity device{"412E", firmware};
        SectionSet read = blank(device);
        put(read, kSysCfgSMTP, 72, "abcdefghijklmno");
        // Fifteen characters fill bytes 4-18 and leave byte 19 as the zero that separates the
        // sender from the title at 20.
        put(read, kSysCfgSYSTEM, 4, "pqrstuvwxyz0123");
        put(read, kSysCfgSYSTEM, 20, "GATE");
        const auto mail = MailModel::load(read, device);
        const auto general = GeneralModel::load(read, device);
        ASSERT_EQ(mail.sender, "abcdefghijklmnopqrstuvwxyz0123");
        ASSERT_EQ(general.title, "GATE");
        EXPECT_EQ(MailModel::senderLimit(device), 30u);

        auto sender = mail;
        // After the 15 characters in SMTP, 13 remain for SYSTEM bytes 4-16; the two old characters
        // in 17 and 18 have to be cleared, or they would be read as part of the sender.
        sender.sender = "first.last@mail.example.test"; // 28 characters
        auto title = general;
        title.title = "DOOR";

        SectionSet s = read;
        EXPECT_EQ(MailModel::store(sender, mail, device, s).sectionsToSend,
                  (std::vector<int>{kSysCfgSMTP, kSysCfgSYSTEM}));
        EXPECT_EQ(GeneralModel::load(s, device).title, "GATE");
        EXPECT_EQ(MailModel::load(s, device).sender, sender.sender);
        for (size_t i : changedBytes(read, s, kSysCfgSYSTEM))
            EXPECT_TRUE(i >= 4 && i < 19) << i;

        // Each round starts again from the bytes as read, so one edit's result cannot hide a fault
        // in the other.
        s = read;
        GeneralModel::store(title, general, device, s);
        EXPECT_EQ(MailModel::load(s, device).sender, mail.sender);
        EXPECT_EQ(GeneralModel::load(s, device).title, "DOOR");

        // Both stores work on the same set with baselines loaded before either edit, so the second
        // must not put back SYSTEM bytes the first has just changed.
        s = read;
        MailModel::store(sender, mail, device, s);
        GeneralModel::store(title, general, device, s);
        EXPECT_EQ(MailModel::load(s, device).sender, sender.sender);
        EXPECT_EQ(GeneralModel::load(s, device).title, "DOOR");
    }
}

// A sender written by other means may run on from SYSTEM 4-19 into the title's
// bytes. The title shown there is left alone while untouched; a title edit would
// change the sender and is refused. A sender edit ends the sender before the title
// and leaves the title's bytes as they are.
TEST(MailAndGeneral, ATitleEditOverTheEndOfTheSenderIsRefused)
{
    const DeviceIdentity device{"412E", "1006"};
    SectionSet read = blank(device);
    put(read, kSysCfgSMTP, 72, "abcdefghijklmno");
    // With no zero at byte 19 the sender runs on, and the title field at 20 begins in the middle
    // of it, showing 56789ABC.
    put(read, kSysCfgSYSTEM, 4, "pqrstuvwxyz0123456789ABCDEFG"); // bytes 4-31

    PageModelSlot<GeneralModel> general;
    general.load(read, device);
    EXPECT_EQ(general.baseline.title, "56789ABC");
    EXPECT_TRUE(general.baseline.titleHoldsSender);
    EXPECT_EQ(general.validate(), std::nullopt);
    general.values.channel1 = "X"; // not shown on this firmware, and not the title
    EXPECT_EQ(general.validate(), std::nullopt);
    // The refusal hangs on the title itself having changed; the two checks above pass with the
    // same overlapping bytes in place.
    general.values.title = "DOOR";
    EXPECT_EQ(general.validate(), kTextTitleHoldsSender);
    EXPECT_FALSE(configText(kTextTitleHoldsSender).empty());

    PageModelSlot<MailModel> mail;
    mail.load(read, device);
    // The page takes 30 characters: 15 from SMTP and the 15 in SYSTEM 4-18. The rest of the run is
    // not shown here.
    EXPECT_EQ(mail.baseline.sender, "abcdefghijklmnopqrstuvwxyz0123"); // what the page can hold
    mail.values.sender = "abcdefghijklmnopqrstuvwxyz012";              // shortened by one
    SectionSet s = read;
    EXPECT_EQ(mail.store(device, s).sectionsToSend, (std::vector<int>{kSysCfgSMTP, kSysCfgSYSTEM}));
    // The shortened sender ends at byte 17. Byte 18 loses its old character and byte 19 becomes
    // the separating zero, while the bytes from 20 on are left as they are.
    EXPECT_EQ(changedBytes(read, s, kSysCfgSYSTEM), (std::vector<size_t>{18, 19}));
    const auto after = GeneralModel::load(s, device);
    EXPECT_EQ(after.title, general.baseline.title);
    // With the zero at byte 19 the sender no longer reaches the title, so the same title text now
    // counts as a title of its own.
    EXPECT_FALSE(after.titleHoldsSender);

    // Other models keep no title in SYSTEM, or no sender there.
    for (const DeviceIdentity& other :
         {DeviceIdentity{"412E", "1002"}, DeviceIdentity{"650C", "1006"}, DeviceIdentity{"467E", "1070"}})
        EXPECT_FALSE(GeneralModel::load(read, other).titleHoldsSender) << other.productId << " " << other.firmware;
}

} // namespace
