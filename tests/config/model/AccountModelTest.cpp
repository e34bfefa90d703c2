// The Account page over SECURE: accounts listed, the add/edit/delete rules, the
// maximum-user edit and what Apply writes.

#include <gtest/gtest.h>

#include <functional>

#include "PageTestSupport.h"
#include "config/model/AccountModel.h"
#include "core/SectionLayouts.h"

using namespace config;
using pagetest::applyPage;
using Entry = AccountModel::Entry;

namespace {

// Builds a SECURE section from zeroed bytes, with accounts only in the slots named, so a test can
// leave gaps. Slot 2, for example, has its name at byte 40, its password at 120, its level at 170
// and its life time at 184. The password is the name plus "pw", which lets a test tell whose
// password ended up where.
SectionSet secureWith(std::vector<std::pair<int, std::string>> names, uint8_t maxUsers = 5)
{
    SectionSet s = pagetest::zeroSections();
    auto b = s.span(core::kSysCfgSECURE);
    b[2] = maxUsers;
    for (auto& [slot, name] : names) {
        platform::bytes::writeFixedText(b, static_cast<size_t>(8 + 16 * slot), 16, name);
        platform::bytes::writeFixedText(b, static_cast<size_t>(88 + 16 * slot), 16, name + "pw");
        b[static_cast<size_t>(168 + slot)] = 20;
        platform::bytes::putU32(b, static_cast<size_t>(176 + 4 * slot), 60);
    }
    return s;
}

// Loads accounts from slots 0, 2 and 4, deletes the last and applies. The list index is the
// position among occupied slots, not the slot number, so "guest" from slot 2 is accounts[1] and
// Apply writes it back to slot 1.
TEST(AccountModel, EmptySlotsAreSkippedAndApplyCompacts)
{
    SectionSet sections = secureWith({{0, "admin"}, {2, "guest"}, {4, "old"}});
    // Slot 4 is still occupied by "old" here; it becomes free only through the delete below. The 7
    // differs from the 20 of the other accounts, so the last check can recognise it.
    sections.span(core::kSysCfgSECURE)[168 + 4] = 7; // a free slot's level byte stays
    const DeviceIdentity device{"412E", "1010"};
    const auto baseline = AccountModel::load(sections, device);
    ASSERT_EQ(baseline.accounts.size(), 3u);
    EXPECT_EQ(baseline.accounts[1].name, "guest");
    EXPECT_EQ(baseline.accounts[1].password, "guestpw");
    EXPECT_EQ(AccountModel::levelText(baseline.accounts[1].level), "HIGH USER");
    EXPECT_EQ(AccountModel::lifeTimeText(baseline.accounts[1].lifeTime), "1 HOUR");

    auto edited = baseline;
    ASSERT_EQ(AccountModel::remove(edited, 2, "admin"), std::nullopt);
    pagetest::RecordingTransport transport;
    const auto result = applyPage<AccountModel>(PageId::Account, edited, baseline, device, sections, transport);
    EXPECT_EQ(result.sent, std::vector<int>{core::kSysCfgSECURE});
    // The accepted write is also reflected in the local sections, which is why the result can be
    // read from here instead of from the transport.
    const auto b = sections.span(core::kSysCfgSECURE);
    EXPECT_EQ(platform::bytes::readFixedText(b, 8, 16), "admin");
    // Slot 1 now holds "guest": name at 8 + 16 = 24, password at 88 + 16 = 104, level at 168 + 1 =
    // 169.
    EXPECT_EQ(platform::bytes::readFixedText(b, 24, 16), "guest");
    EXPECT_EQ(platform::bytes::readFixedText(b, 104, 16), "guestpw");
    EXPECT_EQ(b[169], 20);
    // Slot 2 is where "guest" came from and slot 4 held the deleted account; without blanking,
    // their old names and passwords would remain in the section.
    for (int slot = 2; slot < 5; ++slot) {
        EXPECT_EQ(platform::bytes::readFixedText(b, static_cast<size_t>(8 + 16 * slot), 16), "") << slot;
        EXPECT_EQ(platform::bytes::readFixedText(b, static_cast<size_t>(88 + 16 * slot), 16), "") << slot;
    }
    EXPECT_EQ(b[172], 7);
}

// Runs each operation on a fresh list of "Admin" and "user", then compares both the message and
// the remaining names, so a refused operation must also leave the names and their order unchanged.
TEST(AccountModel, OperationsAndTheirMessages)
{
    struct Case {
        const char* name;
        std::function<std::optional<uint32_t>(AccountModel::Values&)> op;
        // Empty means the operation was accepted.
        std::optional<uint32_t> message;
        std::vector<std::string> names; // accounts afterwards
    };
    // The last two members are choice indices, not the stored level and minutes.
    const Entry fresh{"new", "pw", 2, 1};
    const Case cases[] = {
        {"Add", [&](auto& v) { return AccountModel::add(v, fresh); }, std::nullopt, {"Admin", "user", "new"}},
        {"AddDuplicate",
         [&](auto& v) {
             return AccountModel::add(v, {"user", "x", 0, 0});
         },
         4118u,
         {"Admin", "user"}},
        // Names are compared exactly: a new name differing in case only is accepted.
        {"AddOtherCase",
         [&](auto& v) {
             return AccountModel::add(v, {"USER", "x", 0, 0});
         },
         std::nullopt,
         {"Admin", "user", "USER"}},
        {"AddNoLevel",
         [&](auto& v) {
             // A level index of -1 stands for no choice made.
             return AccountModel::add(v, {"x", "x", -1, 0});
         },
         4002u,
         {"Admin", "user"}},
        {"AddEmptyPassword",
         [&](auto& v) {
             return AccountModel::add(v, {"x", "", 0, 0});
         },
         4002u,
         {"Admin", "user"}},
        // Names and passwords take at most 15 characters.
        {"Add16CharacterName",
         [&](auto& v) {
             return AccountModel::add(v, {std::string(16, 'n'), "pw", 0, 0});
         },
         4002u,
         {"Admin", "user"}},
        {"Add15CharacterName",
         [&](auto& v) {
             return AccountModel::add(v, {std::string(15, 'n'), "pw", 0, 0});
         },
         std::nullopt,
         {"Admin", "user", std::string(15, 'n')}},
        {"AddAtMaximum",
         [&](auto& v) {
             // Lowering the maximum to the two accounts already present makes the list full, so an
             // otherwise valid entry is refused.
             v.maxUsers = 2;
             return AccountModel::add(v, fresh);
         },
         4002u,
         {"Admin", "user"}},
        {"EditToExistingName",
         [&](auto& v) {
             // Row 1 is "user", and the name asked for belongs to row 0, so this is a clash with
             // another account.
             return AccountModel::edit(v, 1, {"Admin", "x", 0, 0}, "admin");
         },
         4118u,
         {"Admin", "user"}},
        {"Edit16CharacterPassword",
         [&](auto& v) {
             return AccountModel::edit(v, 1, {"user", std::string(16, 'p'), 0, 0}, "admin");
         },
         4022u,
         {"Admin", "user"}},
        {"Edit",
         [&](auto& v) {
             return AccountModel::edit(v, 1, {"renamed", "x", 3, 5}, "admin");
         },
         std::nullopt,
         {"Admin", "renamed"}},
        {"DeleteLoginAnyCase", [&](auto& v) { return AccountModel::remove(v, 0, "ADMIN"); }, 4069u, {"Admin", "user"}},
        {"DeleteNoSelection",
         [&](auto& v) { return AccountModel::remove(v, std::nullopt, "admin"); },
         4086u,
         {"Admin", "user"}},
        {"Delete", [&](auto& v) { return AccountModel::remove(v, 1, "admin"); }, std::nullopt, {"Admin"}},
        {"EditNoSelection", [&](auto& v) { return AccountModel::canEdit(v, std::nullopt); }, 4087u, {"Admin", "user"}},
    };
    for (const Case& c : cases) {
        // Rebuilt for every case, because the operations change the values in place.
        SectionSet sections = secureWith({{0, "Admin"}, {1, "user"}});
        auto values = AccountModel::load(sections, {"467E", "1060"});
        EXPECT_EQ(c.op(values), c.message) << c.name;
        std::vector<std::string> names;
        for (const auto& a : values.accounts)
            names.push_back(a.name);
        EXPECT_EQ(names, c.names) << c.name;
    }
}

// The login "admin" matches the account "Admin" regardless of case, so row 0 is the operator's own
// account and row 1 is someone else's.
TEST(AccountModel, EditingTheOwnAccountKeepsItsLevel)
{
    SectionSet sections = secureWith({{0, "Admin"}, {1, "user"}});
    auto values = AccountModel::load(sections, {"467E", "1060"});
    // 30 is neither the loaded 20 nor the 0 that level index 3 gives, so the check below can only
    // pass if the edit leaves the level alone.
    values.accounts[0].level = 30;
    ASSERT_EQ(AccountModel::edit(values, 0, {"boss", "secret", 3, 5}, "admin"), std::nullopt);
    EXPECT_EQ(values.accounts[0].level, 30);
    EXPECT_EQ(values.accounts[0].lifeTime, AccountModel::kInfinite);
    // For another account the chosen indices do take effect: level index 3 is stored as 0 and life
    // time index 0 as 1 minute.
    ASSERT_EQ(AccountModel::edit(values, 1, {"user", "pw", 3, 0}, "admin"), std::nullopt);
    EXPECT_EQ(values.accounts[1].level, 0);
    EXPECT_EQ(values.accounts[1].lifeTime, 1u);
    // entryOf goes the other way, from stored values to indices: level 10 gives 2 and 1440 minutes
    // gives 4. Values without a choice of their own, such as level 7 and 3 minutes, give 3 and 5.
    const Entry e = AccountModel::entryOf({"a", "b", 10, 1440});
    EXPECT_EQ(e.level, 2);
    EXPECT_EQ(e.lifeTime, 4);
    EXPECT_EQ(AccountModel::entryOf({"a", "b", 7, 3}).level, 3);
    EXPECT_EQ(AccountModel::entryOf({"a", "b", 7, 3}).lifeTime, 5);
    EXPECT_EQ(AccountModel::lifeTimeText(5), "5 MIN");
}

// First checks how typed text becomes a maximum, then applies a changed maximum that the device
// refuses.
TEST(AccountModel, MaxUsersEditAndApply)
{
    struct Case {
        std::string text;
        // Empty when the text holds no number, in which case the edit returns nothing at all. Out
        // of range numbers still give a value, with a message: "0" becomes 3 and "9" becomes 5.
        std::optional<unsigned> value;
        std::optional<uint32_t> message;
    };
    const Case cases[] = {{"0", 3, 4043u},
                          {"9", 5, 4043u},
                          {"abc", std::nullopt, std::nullopt},
                          {"", std::nullopt, std::nullopt},
                          {"2", 2, std::nullopt},
                          {"x4", 4, std::nullopt}};
    for (const auto& c : cases) {
        const auto r = AccountModel::maxUsersEdit(c.text);
        // Must stop the test on a mismatch, since the block below dereferences c.value whenever r
        // is set.
        ASSERT_EQ(r.has_value(), c.value.has_value()) << c.text;
        if (r) {
            EXPECT_EQ(r->value, *c.value) << c.text;
            EXPECT_EQ(r->message, c.message) << c.text;
        }
    }
    // Only the maximum changed: SECURE carries it and nothing else differs. The
    // device refuses it: the copy keeps what the device holds.
    SectionSet sections = secureWith({{0, "admin"}});
    // A copy taken before Apply, used both to find the bytes that the write changed and to show
    // that the local section did not.
    const auto before = sections.bytes[core::kSysCfgSECURE];
    const auto baseline = AccountModel::load(sections, {"412E", "1010"});
    auto edited = baseline;
    edited.maxUsers = 2;
    pagetest::RecordingTransport transport;
    // The transport still records a refused write, so its bytes can be examined below.
    transport.failing = {core::kSysCfgSECURE};
    const auto result =
        applyPage<AccountModel>(PageId::Account, edited, baseline, {"412E", "1010"}, sections, transport);
    ASSERT_EQ(transport.writes.size(), 1u);
    // Byte 2 is the maximum, going from 5 to 2. It being the sole difference also shows that
    // writing the unchanged account back reproduces its bytes.
    EXPECT_EQ(pagetest::changedBytes(before, transport.writes[0].bytes), std::vector<size_t>{2});
    EXPECT_EQ(sections.bytes[core::kSysCfgSECURE], before);
    EXPECT_EQ(result.message, "Set the system config is failed\n");
}

} // namespace
