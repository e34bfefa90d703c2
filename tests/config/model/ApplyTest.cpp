// APPLY's senders over a recording section transport.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "config/model/AccountModel.h"
#include "config/model/Apply.h"
#include "config/model/ConfigTexts.h"
#include "config/model/DdnsModel.h"
#include "config/model/FtpModel.h"
#include "config/model/GeneralModel.h"
#include "config/model/LoadConfig.h"
#include "config/model/MailModel.h"
#include "config/model/NetworkModel.h"
#include "config/model/SntpModel.h"
#include "core/DeviceRequest.h"
#include "core/PtzTargetList.h"
#include "core/SectionLayouts.h"
#include "core/StringTable.h"
#include "core/SysConfig.h"
#include "tests/config/model/RecordingTransport.h"

namespace {

using namespace config;
using core::kSysCfgDNS;
using core::kSysCfgFTP;
using core::kSysCfgIP;
using core::kSysCfgPPPOE;
using core::kSysCfgSMTP;
using core::kSysCfgSNTP;
using core::kSysCfgSYSTEM;

// A sheet's worth of state without the sheet: sections, shown page models, reports.
class ApplyFixture : public ::testing::Test {
protected:
    // Seeds the zeroed sections with values the tests start from: port bytes 80 and 21 are low
    // bytes, their high bytes staying 0. Only the identity and the working copy are replaced here.
    // Shown pages, reports, pauses and recorded writes survive, so a test that opens a second time
    // must clear those it wants fresh.
    void open(const DeviceIdentity& device)
    {
        device_ = device;
        sections_ = SectionSet::fromDevice(core::DeviceConfigSections{}, device);
        sections_.span(kSysCfgIP)[16] = 80;
        sections_.span(kSysCfgSMTP)[5] = 1; // dynamic DNS on
        sections_.span(kSysCfgFTP)[100] = 21;
    }
    // The page is loaded from the working copy at this moment, so section bytes have to be patched
    // before the call. The returned reference points into a heap object owned by shown_: showing
    // other pages leaves it valid, while showing the same id again destroys it. The cast is
    // unchecked, so M must be the type that makePageModel was given.
    template <class M>
    PageModelSlot<M>& show(PageId id)
    {
        auto model = makePageModel<M>();
        model->load(sections_, device_);
        auto& slot = static_cast<PageModelSlot<M>&>(*model);
        shown_[id] = std::move(model);
        return slot;
    }
    // May run several times in one test. Sections, page models and pending settings are handed
    // over by pointer, so a second run starts from what the first left behind, and reports and
    // pauses keep adding up.
    ApplyOutcome apply()
    {
        ApplyContext context;
        context.device = device_;
        context.sections = &sections_;
        // A page that was not opened yields null, which is how the senders learn that they have
        // nothing to compare.
        context.shownModel = [this](PageId id) -> AnyPageModel* {
            const auto it = shown_.find(id);
            return it == shown_.end() ? nullptr : it->second.get();
        };
        context.report = [this](const std::string& text) { reports_.push_back(text); };
        context.pause = [this](uint32_t ms) { pauses_.push_back(ms); };
        context.pending = &pending_;
        return runApply(context);
    }

    // Declared first, so it is constructed before the members below and destroyed after them.
    configtest::TransportScope transport_;
    DeviceIdentity device_;
    // The working copy: pages load from it and APPLY stores into it, so tests also read it
    // afterwards to see what was kept.
    SectionSet sections_;
    std::map<PageId, std::unique_ptr<AnyPageModel>> shown_;
    std::vector<std::string> reports_;
    std::vector<uint32_t> pauses_;
    core::PendingNetworkSettings pending_;
};

// Steps are counted from 1 while the table is indexed from 0, so row 14 below is step 15, the
// network sender. Reordering the table changes the order of requests that the device sees, which
// several tests below depend on.
TEST(ApplySenders, TheFifteenRowsRunInTheirOrderForTheirFamilies)
{
    const auto& rows = applySenders();
    const PageId pages[] = {PageId::Account,    PageId::Alarm,     PageId::Mail,    PageId::Ftp,
                            PageId::Device,     PageId::Detection, PageId::Camera,  PageId::Ddns,
                            PageId::Peripheral, PageId::Sntp,      PageId::General, PageId::TimerRecord,
                            PageId::DvrDate,    PageId::DvrRecord, PageId::Network};
    for (int i = 0; i < kSenderCount; ++i) {
        EXPECT_EQ(rows[size_t(i)].step, i + 1);
        EXPECT_EQ(rows[size_t(i)].page, pages[i]) << rows[size_t(i)].name;
    }
    EXPECT_EQ(rows[14].families & kFamilyW, 0) << "the 427W family never sends IP";
    EXPECT_EQ(rows[10].families, kFamilyA | kFamilyB);
    EXPECT_EQ(rows[9].families, kFamilyB | kFamilyC);
    EXPECT_STREQ(rows[0].failureLiteral, kAccountFailureText);
    // A row without a literal text must carry the general failure id, otherwise its refusal would
    // be reported with some other text.
    for (const auto& row : rows)
        if (row.failureLiteral == nullptr) {
            EXPECT_EQ(row.failureText, uint32_t(core::IDS_SYSTEM_CONFIG_FAILED)) << row.name << " reports its failure";
        }
}

TEST_F(ApplyFixture, NothingShownSendsNothing)
{
    open({"467E", "1052"});
    const auto outcome = apply();
    EXPECT_FALSE(outcome.refused);
    EXPECT_TRUE(transport_->writes.empty());
    EXPECT_TRUE(pauses_.empty());
}

// Loading a page and storing it back must reproduce the same bytes. Any normalising in a load or
// store would show up here as a write nobody asked for.
TEST_F(ApplyFixture, ShownButUnchangedPagesSendNothing)
{
    open({"412E", "1010"});
    show<NetworkModel>(PageId::Network);
    show<DdnsModel>(PageId::Ddns);
    show<MailModel>(PageId::Mail);
    show<FtpModel>(PageId::Ftp);
    show<SntpModel>(PageId::Sntp);
    show<GeneralModel>(PageId::General);
    apply();
    EXPECT_TRUE(transport_->writes.empty());
}

TEST_F(ApplyFixture, OneFtpFieldSendsTheFtpSectionOnceWithOnlyThatFieldChanged)
{
    open({"412E", "1010"});
    // Copied before the edit, because APPLY changes the working copy itself and there would be
    // nothing left to compare with.
    const auto read = sections_.bytes[kSysCfgFTP];
    show<FtpModel>(PageId::Ftp).values.user = "upload";
    apply();
    ASSERT_EQ(transport_->writtenOptions(), std::vector<int>{kSysCfgFTP});
    const auto& body = transport_->writes[0].bytes;
    ASSERT_EQ(body.size(), 104u);
    EXPECT_EQ(transport_->writes[0].refresh, 0);
    // The user text occupies bytes 36 to 51, sixteen in all. Everything outside that range has to
    // equal what was read, which proves that the section goes out whole with the other fields
    // carried along.
    for (size_t i = 0; i < body.size(); ++i)
        if (i < 36 || i >= 52) {
            EXPECT_EQ(body[i], read[i]) << i;
        }
    EXPECT_EQ(std::string(body.begin() + 36, body.begin() + 42), "upload");
}

TEST_F(ApplyFixture, PppoeWithDynamicDnsOffIsRefusedBeforeAnyRequest)
{
    open({"412E", "1010"});
    sections_.span(kSysCfgSMTP)[5] = 0;
    // The FTP sender is step 4 and the network sender step 15. With an FTP edit waiting, an empty
    // write list proves that the refusal comes before the first sender, not just before the
    // network one.
    show<FtpModel>(PageId::Ftp).values.user = "x";
    show<NetworkModel>(PageId::Network).values.addressType = NetworkModel::kPppoe;
    EXPECT_TRUE(apply().refused);
    EXPECT_TRUE(transport_->writes.empty());
    EXPECT_EQ(reports_, std::vector<std::string>{configText(4101)});

    // The DDNS page, when shown, decides instead of SMTP byte 5.
    reports_.clear();
    // The edits from the refused run are still in place, so this run sends them too. Enabling
    // dynamic DNS changes SMTP byte 5 from 0 to 1, which puts SMTP between FTP (step 4) and IP
    // (step 15). PPPOE is absent because only the address type changed, and that lives in IP.
    show<DdnsModel>(PageId::Ddns).values.enabled = 1;
    EXPECT_FALSE(apply().refused);
    EXPECT_EQ(transport_->writtenOptions(), (std::vector<int>{kSysCfgFTP, kSysCfgSMTP, kSysCfgIP}));
}

// The pause and the pending port follow from a successful IP write: the device is about to answer
// on 8080, so later connections need to know the new port.
TEST_F(ApplyFixture, AWebPortChangeSendsIpRaisesThePendingPortAndPauses)
{
    open({"467E", "1052"});
    show<NetworkModel>(PageId::Network).values.webPort = 8080;
    const auto outcome = apply();
    EXPECT_TRUE(outcome.ipChanged);
    EXPECT_EQ(transport_->writtenOptions(), std::vector<int>{kSysCfgIP});
    EXPECT_EQ(pauses_, std::vector<uint32_t>{kAddressChangePauseMs});
    EXPECT_TRUE(pending_.isPortPending());
    EXPECT_EQ(pending_.webPort(), 8080);
}

TEST_F(ApplyFixture, AFailedIpSendLeavesNothingPending)
{
    open({"467E", "1052"});
    transport_->failing.insert(kSysCfgIP);
    // Both the port and the address are edited, so either one would become pending if the sender
    // raised it before knowing the result of the write.
    auto& network = show<NetworkModel>(PageId::Network);
    network.values.webPort = 8080;
    network.values.address = {10, 1, 2, 3};
    EXPECT_FALSE(apply().ipChanged);
    EXPECT_FALSE(pending_.isPortPending());
    EXPECT_FALSE(pending_.isAddressPending());
    EXPECT_EQ(reports_, std::vector<std::string>{configText(4012)});
    EXPECT_TRUE(pauses_.empty()) << "the device did not move: no pause for it";
}

// The PPPoE user belongs to the PPPOE section and the web port to IP, so two writes are due. The
// first is refused and the second is not tried. The transport records refused attempts as well,
// which is why PPPOE is in the list.
TEST_F(ApplyFixture, AFailedPppoeSendEndsTheNetworkSenderBeforeIp)
{
    open({"412E", "1010"});
    transport_->failing.insert(kSysCfgPPPOE);
    auto& network = show<NetworkModel>(PageId::Network);
    network.values.user = "new";
    network.values.webPort = 81;
    const auto outcome = apply();
    EXPECT_FALSE(outcome.ipChanged);
    EXPECT_EQ(transport_->writtenOptions(), std::vector<int>{kSysCfgPPPOE});
    EXPECT_TRUE(pauses_.empty());
}

// Two edits are waiting, yet neither goes out: the table leaves this family out of the network
// row, and the general row covers families A and B only.
TEST_F(ApplyFixture, TheNetworkSenderNeverRunsForThe427WFamily)
{
    open({"427W", "1010"});
    show<NetworkModel>(PageId::Network).values.webPort = 8080;
    show<GeneralModel>(PageId::General).values.title = "X";
    apply();
    EXPECT_TRUE(transport_->writes.empty());
}

// A refusal ends one sender's own chain of requests, not the whole run. Mail is step 3 and FTP
// step 4, so FTP still follows the failed SMTP write, and one report is made for the one failure.
TEST_F(ApplyFixture, MailFailureEndsTheMailSenderAndTheNextSenderRuns)
{
    open({"467E", "1027"});
    transport_->failing.insert(kSysCfgSMTP);
    show<MailModel>(PageId::Mail).values.sender = "abcdefghijklmnopqrst";
    show<FtpModel>(PageId::Ftp).values.server = "ftp.example.test";
    apply();
    EXPECT_EQ(transport_->writtenOptions(), (std::vector<int>{kSysCfgSMTP, kSysCfgFTP}));
    EXPECT_EQ(reports_, std::vector<std::string>{configText(4012)});
}

// The mail page's baseline ends the server, sender, user and password texts in the
// sheet's copy, so SMTP goes out with those four bytes zeroed whatever page sends it.
TEST_F(ApplyFixture, MailBaselineTerminatesTheSmtpTexts)
{
    open({"412E", "1010"});
    auto smtp = sections_.span(kSysCfgSMTP);
    for (size_t at = 8; at < smtp.size(); ++at)
        if (at < 136 || at >= 328)
            smtp[at] = 'x'; // every text filling its field; the recipients left alone
    // This edit is what makes SMTP differ and go out. It lands in byte 4, away from the texts, so
    // the zeros checked below come from the baseline and not from an edited text.
    show<MailModel>(PageId::Mail).values.authentication = 2;
    apply();
    ASSERT_EQ(transport_->writtenOptions(), std::vector<int>{kSysCfgSMTP});
    const auto& sent = transport_->writes.front().bytes;
    for (size_t at : {71u, 87u, 407u, 439u})
        EXPECT_EQ(sent.at(at), 0) << at;
    // The neighbours of the four zeroed bytes keep their filling, so exactly the last byte of each
    // text is cut: byte 71 becomes 0 while 70 and 72 stay 'x'.
    for (size_t at : {70u, 72u, 86u, 88u, 406u, 408u, 438u})
        EXPECT_EQ(sent.at(at), 'x') << at;
    EXPECT_EQ(sent.at(4), 2);
}

// Pages are opened in the reverse of the sender order, network first and mail last. The expected
// sequence can therefore come only from the table, not from the order in which pages were shown.
TEST_F(ApplyFixture, SendersRunInTableOrderAndAPageCheckStopsApplyFirst)
{
    open({"412E", "1010"});
    show<NetworkModel>(PageId::Network).values.webPort = 81;
    show<GeneralModel>(PageId::General).values.title = "GATE";
    show<SntpModel>(PageId::Sntp).values.mode = 1;
    show<DdnsModel>(PageId::Ddns).values.nameServer = {1, 1, 1, 1};
    show<FtpModel>(PageId::Ftp).values.port = 2121;
    auto& mail = show<MailModel>(PageId::Mail);
    // Sixty characters are too many for one recipient. The mail check fails before any sender
    // starts, so the five valid edits on the other pages are held back as well.
    mail.values.recipients = {std::string(60, 'r')};
    EXPECT_TRUE(apply().refused);
    EXPECT_TRUE(transport_->writes.empty());
    EXPECT_EQ(reports_, std::vector<std::string>{configText(kTextRecipientTooLong)});

    // Only the recipient is corrected. The other five edits go out now because a refused run
    // leaves the page values and their baselines untouched.
    mail.values.recipients = {"ops@example.test"};
    const auto outcome = apply();
    EXPECT_EQ(transport_->writtenOptions(),
              (std::vector<int>{kSysCfgSMTP, kSysCfgFTP, kSysCfgDNS, kSysCfgSNTP, kSysCfgSYSTEM, kSysCfgIP}));
    EXPECT_EQ(outcome.newDeviceTitle, "GATE");
}

// Values read from the device that a page's checks would refuse (an FTP port of 0,
// a "max users" of 9) do not stop APPLY when the operator did not make them: the
// edit on another page is sent and the untouched sections stay as read.
TEST_F(ApplyFixture, DeviceValuesOutOfRangeOnUntouchedPagesDoNotHoldUpAnEdit)
{
    open({"412E", "1010"});
    // Both bytes of the FTP port are cleared, since open put 21 in the low one. This comes before
    // the pages are shown, so the bad values are in the baseline as well as in the page and do not
    // count as edits.
    sections_.span(kSysCfgFTP)[100] = 0;
    sections_.span(kSysCfgFTP)[101] = 0;
    sections_.span(core::kSysCfgSECURE)[core::secure_section::kMaxUsers.offset] = 9;
    show<FtpModel>(PageId::Ftp);
    show<AccountModel>(PageId::Account);
    show<GeneralModel>(PageId::General).values.title = "GATE";
    const auto outcome = apply();
    EXPECT_FALSE(outcome.refused);
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(transport_->writtenOptions(), std::vector<int>{kSysCfgSYSTEM});

    // An out-of-range value the operator puts in is still refused.
    const struct {
        const char* what;
        std::function<void()> edit;
        uint32_t text;
    } typed[] = {
        {"ftp port", [this] { show<FtpModel>(PageId::Ftp).values.port = 0; }, 4054},
        {"max users",
         [this] {
             // The section holds 3 while the page is set to 7, so the value differs from its
             // baseline and is checked as an edit.
             sections_.span(core::kSysCfgSECURE)[core::secure_section::kMaxUsers.offset] = 3;
             show<AccountModel>(PageId::Account).values.maxUsers = 7;
         },
         4043},
    };
    for (const auto& c : typed) {
        open({"412E", "1010"});
        // Without this, the page edited in the previous case would still be shown and its refusal
        // would be reported in place of the one expected here.
        shown_.clear();
        reports_.clear();
        transport_->writes.clear();
        c.edit();
        EXPECT_TRUE(apply().refused) << c.what;
        EXPECT_EQ(reports_, std::vector<std::string>{configText(c.text)}) << c.what;
        EXPECT_TRUE(transport_->writes.empty()) << c.what;
    }
}

// A successful sync also moves the page's baseline to the sent values. Otherwise the later APPLY
// would find zone and mode still different and send SNTP a second time. The written list is not
// cleared in between, so a single entry proves there was one request.
TEST_F(ApplyFixture, SyncTimeThenApplySendsSntpOnce)
{
    open({"412E", "1010"});
    auto& sntp = show<SntpModel>(PageId::Sntp);
    sntp.values.zone = 57;
    sntp.values.mode = 1;
    EXPECT_TRUE(applySyncTime(sntp, sections_));
    EXPECT_EQ(transport_->writtenOptions(), std::vector<int>{kSysCfgSNTP});
    EXPECT_EQ(sections_.span(kSysCfgSNTP)[5], 57);
    apply();
    EXPECT_EQ(transport_->writtenOptions(), std::vector<int>{kSysCfgSNTP});
    // With nothing to send the call still counts as a success, so true does not mean that a
    // request was made.
    EXPECT_TRUE(applySyncTime(sntp, sections_));
    EXPECT_EQ(transport_->writes.size(), 1u) << "nothing differs from the section";
}

// A section the device refuses is left in the working copy as the device holds
// it, as is one its sender never sent after an earlier refusal; what the device
// took is kept.
TEST_F(ApplyFixture, WhatTheDeviceRefusedLeavesTheCopyAsTheDeviceHoldsIt)
{
    open({"412E", "1010"});
    // A full copy of what the device holds, taken before any edit. Whatever differs from it after
    // APPLY must be something the device accepted.
    const SectionSet held = sections_;
    transport_->failing.insert(kSysCfgSMTP);
    transport_->failing.insert(kSysCfgSYSTEM);
    // This sender text needs two sections. SMTP is refused first, so the mail sender stops and its
    // SYSTEM write is not tried; the single SYSTEM write below is the general sender's.
    show<MailModel>(PageId::Mail).values.sender = "a.very.long.sender@example.test"; // SMTP, then SYSTEM
    show<FtpModel>(PageId::Ftp).values.user = "upload";
    show<GeneralModel>(PageId::General).values.title = "GATE";
    const auto outcome = apply();
    EXPECT_EQ(outcome.failed, (std::vector<int>{kSysCfgSMTP, kSysCfgSYSTEM}));
    EXPECT_EQ(transport_->writtenOptions(), (std::vector<int>{kSysCfgSMTP, kSysCfgFTP, kSysCfgSYSTEM}));
    // Changes to SMTP and SYSTEM must be rolled back. If they stayed in the copy, the next APPLY
    // would find no difference and the device would not get them.
    EXPECT_EQ(sections_.differingFrom(held), std::vector<int>{kSysCfgFTP});
    EXPECT_EQ(sections_.bytes[kSysCfgFTP], transport_->writes[1].bytes);
    // The title travels in SYSTEM, which was refused, so no new name may be announced.
    EXPECT_FALSE(outcome.newDeviceTitle);
}

// Sync Time whose SNTP section the device refuses leaves the section and the page's
// baseline as they were: APPLY then sends the page's values, once.
TEST_F(ApplyFixture, ARefusedSyncTimeLeavesTheBaselineSoApplySendsTheValues)
{
    open({"412E", "1010"});
    const auto held = sections_.bytes[kSysCfgSNTP];
    auto& sntp = show<SntpModel>(PageId::Sntp);
    // Copied by value, so a baseline that moved despite the refusal would be noticed.
    const auto baseline = sntp.baseline;
    sntp.values.zone = 57;
    sntp.values.mode = 1;
    transport_->failing.insert(kSysCfgSNTP);
    EXPECT_FALSE(applySyncTime(sntp, sections_));
    EXPECT_EQ(sections_.bytes[kSysCfgSNTP], held);
    EXPECT_EQ(sntp.baseline, baseline);
    // The device accepts from here on. The second body has to equal the first, which shows that
    // the refusal lost none of the page's values.
    transport_->failing.clear();
    apply();
    ASSERT_EQ(transport_->writtenOptions(), (std::vector<int>{kSysCfgSNTP, kSysCfgSNTP}));
    EXPECT_EQ(transport_->writes[1].bytes, transport_->writes[0].bytes);
    EXPECT_EQ(sections_.span(kSysCfgSNTP)[5], 57);
}

// An empty read order marks firmware that is not read section by section. The limits differ by
// product: 412E has left this path by 0003, and 467E is still on it at 1023 but off it at 1024.
TEST(LoadConfig, OldFirmwareReadsSectionBySectionAndStopsAtTheFirstFailure)
{
    EXPECT_TRUE(sectionReadOrder({"412E", "0003"}).empty());
    EXPECT_TRUE(sectionReadOrder({"467E", "1024"}).empty());
    EXPECT_EQ(sectionReadOrder({"650C", "0002"}).size(), 11u);
    EXPECT_EQ(sectionReadOrder({"467E", "1023"})[7], core::kSysCfgDVRLIVE);

    configtest::TransportScope transport;
    core::DeviceConfigSections sections;
    sections.area(core::kSysCfgONLINE)[0] = 9;
    transport->readable[kSysCfgIP] = std::vector<uint8_t>(24, 7);
    std::vector<uint8_t> pppoe(68, 0);
    pppoe[36] = 'u';
    transport->readable[kSysCfgPPPOE] = pppoe;
    // IP is readable and ONLINE is not, so the load ends after two reads, the failed one included.
    // What was read before the failure stays: IP already holds its 7s.
    EXPECT_FALSE(loadDeviceConfig({"412E", "0002"}, sections));
    EXPECT_EQ(transport->reads, (std::vector<int>{kSysCfgIP, core::kSysCfgONLINE}));
    EXPECT_EQ(sections.read(kSysCfgIP)[0], 7);
    EXPECT_EQ(sections.read(core::kSysCfgONLINE)[0], 0) << "ONLINE is zeroed before its read";

    // try_emplace leaves the IP and PPPOE answers prepared above in place and adds zeroed ones,
    // each of its section's size, for the rest.
    for (int option : sectionReadOrder({"412E", "0002"}))
        transport->readable.try_emplace(option, std::vector<uint8_t>(core::DeviceConfigSections::size(option), 0));
    EXPECT_TRUE(loadDeviceConfig({"412E", "0002"}, sections));
    // This firmware's 68-byte PPPOE goes to the old layout. Read through the new layout, byte 36
    // is still 0, so callers must ask for the layout that matches the firmware.
    EXPECT_EQ(sections.readPppoe(core::PppoeLayout::Old)[36], 'u');
    EXPECT_EQ(sections.readPppoe(core::PppoeLayout::New)[36], 0);
}

} // namespace

namespace {

// The last argument counts from 1: 2 selects the second peripheral, whose id in byte 13 is 8, and
// 1 selects the first, with id 7 in byte 12.
TEST(TargetRebuild, PeripheralsBecomeTheTwoMastersAndTheSelectedOneIsCurrent)
{
    core::PtzTargetList targets;
    std::vector<uint8_t> peri(16, 0);
    peri[2] = 19;
    peri[3] = 11;
    peri[4] = 0x80; // 9600 = 0x2580
    peri[5] = 0x25;
    peri[12] = 7;
    peri[13] = 8;
    config::rebuildTargetsFromPeri(targets, peri, 2);
    EXPECT_EQ(targets.state().count, 2);
    EXPECT_EQ(targets.entry(0).value, 9600);
    EXPECT_EQ(targets.entry(0).deviceClass, 19);
    EXPECT_EQ(targets.GetCurrentId(), 8);
    config::rebuildTargetsFromPeri(targets, peri, 1);
    EXPECT_EQ(targets.GetCurrentId(), 7);
}

// Ids, types and protocols are parallel arrays of sixteen, starting at 12, 28 and 44, so row 1 is
// at 13, 29 and 45. Row 1 has a type but protocol 0 and becomes a plain slave, while row 0's
// protocol makes it Pelco.
TEST(TargetRebuild, DeviceRowsBecomeSlavesOrMastersByRecorderKind)
{
    std::vector<uint8_t> rs485(124, 0);
    rs485[12] = 3; // row 0 id
    rs485[28] = 1; // row 0 type
    rs485[44] = 1; // row 0 protocol: Pelco
    rs485[13] = 4; // row 1 id
    rs485[29] = 1; // row 1 type only
    core::PtzTargetList targets;
    targets.Add(0, 1, core::kClassKrv316Dvr, core::kTargetMaster);
    targets.MakeCurrent(core::kTargetMaster, 0);
    EXPECT_FALSE(config::rebuildTargetsFromRs485(targets, rs485, false));
    EXPECT_EQ(targets.GetSlaveClassAt(0), core::kClassPtzPelco);
    EXPECT_EQ(targets.GetSlaveClassAt(1), core::kClassPtzSlave);
    // Rebuilding the slaves must not take the selection away from the master that was current
    // before.
    EXPECT_TRUE(targets.IsCurrentMaster());

    core::PtzTargetList multi;
    multi.Add(0, 1, core::kClassKrv316Dvr, core::kTargetMaster);
    config::rebuildTargetsFromRs485(multi, rs485, true);
    // One existing master plus all sixteen rows gives 17, so rows with no type are added too. The
    // existing master keeps index 0 and row n is found at index n + 1.
    EXPECT_EQ(multi.state().count, 17);
    EXPECT_EQ(multi.GetMasterClassAt(0), core::kClassKrv316Dvr);
    EXPECT_EQ(multi.GetMasterClassAt(1), core::kClassPtzPelco);
}

} // namespace

namespace {

// A page of the recorder family that sends a request of its own (as the date page does).
int g_ownRequests = 0;
// The smallest set of static functions that a page slot is built on here. Its store touches no
// section, so a run can show an effect only through sendRequests.
struct OwnRequestModel {
    struct Values {
        int hour = 0;
        bool operator==(const Values&) const = default;
    };
    static Values load(const config::SectionSet&, const config::DeviceIdentity&) { return {}; }
    static std::optional<uint32_t> validate(const Values&, const Values* = nullptr) { return std::nullopt; }
    static config::StoreResult store(const Values&, const Values&, const config::DeviceIdentity&, config::SectionSet&)
    {
        return {};
    }
    // Called with the page's values and its baseline, and must itself decide whether anything
    // changed. Returning true reports success to the sender.
    static bool sendRequests(const Values& edited, const Values& baseline)
    {
        if (!(edited == baseline))
            ++g_ownRequests;
        return true;
    }
};

TEST_F(ApplyFixture, APluggedModelSendsItsOwnRequestsInItsSendersTurn)
{
    open({"467E", "1052"});
    // The counter is global and outlives the fixture, so it is reset before use.
    g_ownRequests = 0;
    auto model = config::makePageModel<OwnRequestModel>();
    model->load(sections_, device_);
    static_cast<config::PageModelSlot<OwnRequestModel>&>(*model).values.hour = 7;
    shown_[PageId::DvrDate] = std::move(model);
    apply();
    EXPECT_EQ(g_ownRequests, 1);
    EXPECT_TRUE(transport_->writes.empty());

    open({"412E", "1010"}); // the date sender runs for the recorder family only
    apply();
    EXPECT_EQ(g_ownRequests, 1);
}

} // namespace
