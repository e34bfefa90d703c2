/*
 * Checks how section bytes are copied from a device and back, and how a page slot judges an edit.
 * The first tests change a SectionSet, compare it with the copy taken on opening and write back
 * just the sections that differ. The rest is a table: afterEdit loads the same baseline into both
 * halves of a PageModelSlot, applies one edit and returns the verdict of validate, which
 * PageChecks compares with the expected message id. An expected nullopt means the edit is
 * accepted, even if the baseline itself holds a value that would be refused as an edit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "config/model/AccountModel.h"
#include "config/model/ConfigTexts.h"
#include "config/model/FtpModel.h"
#include "config/model/GeneralModel.h"
#include "config/model/MailModel.h"
#include "config/model/NetworkModel.h"
#include "config/model/PageModel.h"
#include "core/StringTable.h"

namespace {

TEST(SectionSet, CopiesEverySectionAndThePppoeLayoutOfTheDevice)
{
    // Both PPPoE layouts get a different mark, so the byte found under kSysCfgPPPOE tells which
    // one was copied: the old one for firmware 1006, the new one for 1007.
    core::DeviceConfigSections device;
    device.area(core::kSysCfgFTP)[0] = 0x5A;
    device.pppoeArea(core::PppoeLayout::Old)[0] = 0x01;
    device.pppoeArea(core::PppoeLayout::New)[0] = 0x02;

    const auto oldFirmware = config::SectionSet::fromDevice(device, {"412E", "1006"});
    const auto newFirmware = config::SectionSet::fromDevice(device, {"412E", "1007"});
    EXPECT_EQ(oldFirmware.span(core::kSysCfgFTP)[0], 0x5A);
    EXPECT_EQ(oldFirmware.span(core::kSysCfgFTP).size(), core::DeviceConfigSections::size(core::kSysCfgFTP));
    EXPECT_EQ(oldFirmware.span(core::kSysCfgPPPOE)[0], 0x01);
    EXPECT_EQ(newFirmware.span(core::kSysCfgPPPOE)[0], 0x02);
    EXPECT_FALSE(oldFirmware.has(core::kSysCfgALL));
}

TEST(SectionSet, WritesBackOnlyTheListedSectionsIntoTheDevicesLayout)
{
    const config::DeviceIdentity identity{"412E", "1006"};
    core::DeviceConfigSections device;
    auto set = config::SectionSet::fromDevice(device, identity);
    // The reference copy has to be taken before the edits, since differingFrom finds the sections
    // to write by comparing with it.
    const auto opened = set;
    set.span(core::kSysCfgPPPOE)[1] = 0x11;
    set.span(core::kSysCfgFTP)[1] = 0x22;
    EXPECT_EQ(set.differingFrom(opened), (std::vector<int>{core::kSysCfgFTP, core::kSysCfgPPPOE}));
    // The set still holds 0 here, so writing back sections that were not edited would undo this
    // change.
    device.area(core::kSysCfgIP)[0] = 0x33; // changed elsewhere meanwhile
    set.toDevice(device, identity, set.differingFrom(opened));
    EXPECT_EQ(device.read(core::kSysCfgFTP)[1], 0x22);
    EXPECT_EQ(device.readPppoe(core::PppoeLayout::Old)[1], 0x11);
    EXPECT_EQ(device.readPppoe(core::PppoeLayout::New)[1], 0);
    EXPECT_EQ(device.read(core::kSysCfgIP)[0], 0x33);
}

// ---- The pages' checks judge only what the operator changed

// A plain address the device holds whose "name <address>" form passes the 48-byte slot.
const std::string kLongPlain = "a.rather.long.mailbox.name@example.test";

struct CheckCase {
    const char* name;
    std::function<std::optional<uint32_t>()> judge; // the slot's verdict after the edit
    std::optional<uint32_t> expected;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of CheckCase; without
// it a failure would print the raw bytes of the case.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

// The verdict of a page whose device held baseline, after edit.
template <class M>
std::function<std::optional<uint32_t>()> afterEdit(typename M::Values baseline,
                                                   std::function<void(typename M::Values&)> edit)
{
    // The captures are copies because the closure runs inside the test, long after the arguments
    // of afterEdit are gone.
    return [baseline, edit] {
        config::PageModelSlot<M> slot;
        slot.baseline = baseline;
        slot.values = baseline;
        edit(slot.values);
        return slot.validate();
    };
}

// The first recipient takes 26 + 2 + 39 + 1 = 68 characters in its "name <address>" form, so it
// would be refused if it were newly typed.
config::MailModel::Values deviceMail()
{
    config::MailModel::Values v;
    v.recipients = {kLongPlain, "bo@x.test"};
    return v;
}

config::AccountModel::Values deviceAccounts()
{
    config::AccountModel::Values v;
    v.maxUsers = 9; // outside 1..5
    v.accounts = {{"admin", "admin", 30, 0}};
    return v;
}

config::FtpModel::Values deviceFtp()
{
    config::FtpModel::Values v;
    v.port = 0;
    return v;
}

config::NetworkModel::Values deviceNetwork()
{
    config::NetworkModel::Values v;
    v.webPort = 0;
    return v;
}

class PageChecks : public ::testing::TestWithParam<CheckCase> {};

// A value the device holds that fails a check travels back as read and never
// refuses; a field the operator changed is judged on its own, even when an
// untouched one fails with the same message.
TEST_P(PageChecks, JudgeOnlyTheFieldsTheOperatorChanged) { EXPECT_EQ(GetParam().judge(), GetParam().expected); }

using config::AccountModel;
using config::FtpModel;
using config::GeneralModel;
using config::MailModel;
using config::NetworkModel;

// These rows are built during static initialization and read kLongPlain through deviceMail, so
// that string must stay defined above them in this same file.
const CheckCase kCheckCases[] = {
    {"MailUntouched", afterEdit<MailModel>(deviceMail(), [](auto&) {}), std::nullopt},
    {"MailServerEdited", afterEdit<MailModel>(deviceMail(), [](auto& v) { v.server = "smtp.example.test"; }),
     std::nullopt},
    {"MailOtherRecipientDeleted",
     afterEdit<MailModel>(deviceMail(), [](auto& v) { v.recipients.erase(v.recipients.begin() + 1); }), std::nullopt},
    {"MailRecipientAdded", afterEdit<MailModel>(deviceMail(), [](auto& v) { v.recipients.push_back("cy@x.test"); }),
     std::nullopt},
    {"MailLongRecipientAdded",
     afterEdit<MailModel>(deviceMail(), [](auto& v) { v.recipients.push_back("z" + kLongPlain); }),
     config::kTextRecipientTooLong},
    {"MailLongRecipientEdited", afterEdit<MailModel>(deviceMail(), [](auto& v) { v.recipients[0] += "x"; }),
     config::kTextRecipientTooLong},
    {"MailFifthRecipient",
     afterEdit<MailModel>(deviceMail(),
                          [](auto& v) {
                              // Two held recipients plus three short ones make five, one over the
                              // limit; the verdict is the count, not the length of the untouched
                              // first entry.
                              v.recipients.insert(v.recipients.end(), {"c@x", "d@x", "e@x"});
                          }),
     config::kTextFourRecipients},
    {"AccountMaxUsersUntouched",
     afterEdit<AccountModel>(deviceAccounts(), [](auto& v) { v.accounts[0].password = "new"; }), std::nullopt},
    {"AccountMaxUsersEditedOutOfRange", afterEdit<AccountModel>(deviceAccounts(), [](auto& v) { v.maxUsers = 7; }),
     core::IDS_MAX_USERS_RANGE},
    {"AccountMaxUsersEditedIntoRange", afterEdit<AccountModel>(deviceAccounts(), [](auto& v) { v.maxUsers = 3; }),
     std::nullopt},
    {"FtpPortUntouched", afterEdit<FtpModel>(deviceFtp(), [](auto& v) { v.server = "ftp.example.test"; }),
     std::nullopt},
    {"FtpPortEditedOutOfRange", afterEdit<FtpModel>(deviceFtp(), [](auto& v) { v.port = 70000; }),
     core::IDS_PORT_WRONG},
    {"NetworkPortUntouched",
     afterEdit<NetworkModel>(deviceNetwork(),
                             [](auto& v) {
                                 // The web port stays at the 0 the device held, and the address
                                 // edit must still be accepted.
                                 v.address = {10, 0, 0, 9};
                             }),
     std::nullopt},
    {"NetworkUserTooLong", afterEdit<NetworkModel>(deviceNetwork(), [](auto& v) { v.user = std::string(32, 'u'); }),
     config::kTextFieldTooLong},
    {"GeneralTitleTooLong", afterEdit<GeneralModel>({}, [](auto& v) { v.title = "NINECHARS"; }),
     config::kTextFieldTooLong},
};

// GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Pages, PageChecks, ::testing::ValuesIn(kCheckCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
