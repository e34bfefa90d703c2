/*
 * Translates the account slots and the user limit of the secure section into a list of accounts,
 * and applies the rules for changing that list. load() fills Values, the add, edit and remove
 * steps work on Values alone, and store() writes the outcome back to the section bytes. An Entry
 * holds a dialog's choices as indexes, which two tables here turn into stored levels and life
 * times. The checking functions answer with the id of a message to show, or with nothing when the
 * step is allowed.
 */
#include "config/model/AccountModel.h"

#include <algorithm>
#include <cctype>

#include "core/SectionLayouts.h"
#include "core/StringTable.h"
#include "platform/Bytes.h"

namespace config {

namespace LS = core::secure_section;
using namespace platform::bytes;

namespace {

// Indexed by Entry::level. entryOf() spells out the reverse mapping by hand, so a change here
// needs the same change there.
constexpr std::array<uint8_t, 4> kLevels = {30, 20, 10, 0};
// Minutes, indexed by Entry::lifeTime. The last place, index 5, is the one entryOf() falls back
// to.
constexpr std::array<uint32_t, 6> kLifeTimes = {1, 5, 10, 60, 1440, AccountModel::kInfinite};

// The sizes are compared first, which also keeps std::equal within b. The characters are taken as
// unsigned because tolower() is undefined for negative values.
bool equalNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Besides asking for a name and a password, this guards the table lookups in add() and edit(),
// which use both indexes without a further test.
bool entryComplete(const AccountModel::Entry& e)
{
    return !e.name.empty() && !e.password.empty() && e.level >= 0 && e.level < int(kLevels.size()) && e.lifeTime >= 0
        && e.lifeTime < int(kLifeTimes.size());
}

// store() cuts texts at kMaxText, so longer ones are refused here before they could be shortened
// unnoticed.
bool entryFits(const AccountModel::Entry& e)
{
    return e.name.size() <= AccountModel::kMaxText && e.password.size() <= AccountModel::kMaxText;
}

} // namespace

AccountModel::Values AccountModel::load(const SectionSet& sections, const DeviceIdentity&)
{
    Values v;
    const auto b = sections.span(core::kSysCfgSECURE);
    v.maxUsers = getU8(b, LS::kMaxUsers.offset);
    // A slot whose name starts with a zero byte is free. Used slots are packed together: with
    // slots 0 and 2 in use, the accounts get indexes 0 and 1, and the next store of a changed list
    // writes them to slots 0 and 1.
    for (int i = 0; i < kSlots; ++i) {
        if (getU8(b, LS::kName.at(i)) == 0)
            continue;
        Account a;
        a.name = readFixedText(b, LS::kName.at(i), LS::kName.width);
        a.password = readFixedText(b, LS::kPassword.at(i), LS::kPassword.width);
        a.level = getU8(b, LS::kLevel.at(i));
        a.lifeTime = getU32(b, LS::kLifeTime.at(i));
        v.accounts.push_back(a);
    }
    return v;
}

std::optional<uint32_t> AccountModel::validate(const Values& values, const Values* baseline)
{
    // Only the user limit is checked here; the texts and choices of an account are checked one
    // entry at a time in add() and edit().
    return FieldChecks(values, baseline)
        .field(
            &Values::maxUsers, [](unsigned n) { return n >= 1 && n <= 5; }, core::IDS_MAX_USERS_RANGE)
        .result();
}

StoreResult AccountModel::store(const Values& edited, const Values& baseline, const DeviceIdentity&,
                                SectionSet& sections)
{
    auto& bytes = sections.bytes[core::kSysCfgSECURE];
    bool changed = false;
    if (edited.accounts != baseline.accounts) {
        // The section must have its full size before the span is taken, since resizing may move
        // the bytes and leave an older span pointing at freed memory.
        if (bytes.size() < LS::kSize)
            bytes.resize(LS::kSize, 0);
        const auto b = sections.span(core::kSysCfgSECURE);
        for (int i = 0; i < kSlots; ++i) {
            if (size_t(i) < edited.accounts.size()) {
                const Account& a = edited.accounts[size_t(i)];
                putU8(b, LS::kLevel.at(i), a.level);
                putU32(b, LS::kLifeTime.at(i), a.lifeTime);
                writeFixedText(b, LS::kName.at(i), LS::kName.width, a.name.substr(0, kMaxText));
                writeFixedText(b, LS::kPassword.at(i), LS::kPassword.width, a.password.substr(0, kMaxText));
            } else {
                // A free slot loses its texts; its level and life time bytes stay.
                writeFixedText(b, LS::kName.at(i), LS::kName.width, "");
                writeFixedText(b, LS::kPassword.at(i), LS::kPassword.width, "");
            }
        }
        changed = true;
    }
    // Compared with the byte in the section, not with the baseline, so the limit is written
    // whenever the section holds something else.
    if (edited.maxUsers != getU8(sections.span(core::kSysCfgSECURE), LS::kMaxUsers.offset)) {
        if (bytes.size() < LS::kSize)
            bytes.resize(LS::kSize, 0);
        putU8(sections.span(core::kSysCfgSECURE), LS::kMaxUsers.offset, uint8_t(edited.maxUsers));
        changed = true;
    }
    // Names the section only when something was written; otherwise the result is empty.
    return changed ? StoreResult{{core::kSysCfgSECURE}} : StoreResult{};
}

std::string AccountModel::levelText(uint8_t level)
{
    switch (level) {
    case 0: return std::string(core::LoadResourceString(3013));
    case 10: return std::string(core::LoadResourceString(3012));
    case 20: return std::string(core::LoadResourceString(8332));
    default: return std::string(core::LoadResourceString(3011));
    }
}

std::string AccountModel::lifeTimeText(uint32_t minutes)
{
    if (minutes == kInfinite)
        return std::string(core::LoadResourceString(3018));
    if (minutes == 1440)
        return std::string(core::LoadResourceString(3019));
    if (minutes == 60)
        return std::string(core::LoadResourceString(3020));
    return std::to_string(minutes) + " " + std::string(core::LoadResourceString(3021));
}

AccountModel::Entry AccountModel::entryOf(const Account& account)
{
    Entry e;
    e.name = account.name;
    e.password = account.password;
    e.level = account.level == 30 ? 0 : account.level == 20 ? 1 : account.level == 10 ? 2 : 3;
    // A life time missing from the table, such as 30 minutes, gets index 5, which stands for
    // kInfinite. In the same way a level other than 30, 20 or 10 gets index 3.
    const auto life = std::find(kLifeTimes.begin(), kLifeTimes.end(), account.lifeTime);
    e.lifeTime = life == kLifeTimes.end() ? 5 : int(life - kLifeTimes.begin());
    return e;
}

bool AccountModel::isLogin(const Account& account, const std::string& loginName)
{
    return equalNoCase(account.name, loginName);
}

std::optional<uint32_t> AccountModel::canAdd(const Values& values)
{
    if (values.accounts.size() >= values.maxUsers)
        return core::IDS_ADD_ACCOUNT_FAILED;
    return std::nullopt;
}

std::optional<uint32_t> AccountModel::canEdit(const Values& values, std::optional<size_t> index)
{
    // An empty list is tested before the selection, so the message tells "nothing there" apart
    // from "nothing selected".
    if (values.accounts.empty())
        return core::IDS_NOTHING_TO_EDIT;
    if (!index || *index >= values.accounts.size())
        return core::IDS_SELECT_ACCOUNT_TO_EDIT;
    return std::nullopt;
}

std::optional<uint32_t> AccountModel::add(Values& values, const Entry& entry)
{
    // The order of the tests decides which message appears when several apply. The list is changed
    // only after the last one, so a refused entry leaves it as it was.
    if (!entryComplete(entry) || !entryFits(entry))
        return core::IDS_ADD_ACCOUNT_FAILED;
    for (const Account& a : values.accounts)
        if (a.name == entry.name)
            return core::IDS_USER_NAME_EXISTS;
    if (values.accounts.size() >= size_t(kSlots))
        return core::IDS_ACCOUNT_MEMORY_FULL;
    if (values.accounts.size() >= values.maxUsers)
        return core::IDS_ADD_ACCOUNT_FAILED;
    values.accounts.push_back(
        {entry.name, entry.password, kLevels[size_t(entry.level)], kLifeTimes[size_t(entry.lifeTime)]});
    return std::nullopt;
}

std::optional<uint32_t> AccountModel::edit(Values& values, size_t index, const Entry& entry,
                                           const std::string& loginName)
{
    if (index >= values.accounts.size() || !entryComplete(entry) || !entryFits(entry))
        return core::IDS_EDIT_ACCOUNT_FAILED;
    // The edited account is left out of the comparison, otherwise keeping its own name would count
    // as a duplicate.
    for (size_t i = 0; i < values.accounts.size(); ++i)
        if (i != index && values.accounts[i].name == entry.name)
            return core::IDS_USER_NAME_EXISTS;
    Account& a = values.accounts[index];
    // The client's own account keeps its level.
    if (!isLogin(a, loginName))
        a.level = kLevels[size_t(entry.level)];
    a.lifeTime = kLifeTimes[size_t(entry.lifeTime)];
    a.name = entry.name;
    a.password = entry.password;
    return std::nullopt;
}

std::optional<uint32_t> AccountModel::remove(Values& values, std::optional<size_t> index, const std::string& loginName)
{
    if (values.accounts.empty())
        return core::IDS_NOTHING_TO_DELETE;
    if (!index || *index >= values.accounts.size())
        return core::IDS_SELECT_ACCOUNT_TO_DELETE;
    // Reads the account at the index, so it must follow the range test above.
    if (isLogin(values.accounts[*index], loginName))
        return core::IDS_DELETE_OWN_ACCOUNT;
    values.accounts.erase(values.accounts.begin() + std::ptrdiff_t(*index));
    return std::nullopt;
}

std::optional<AccountModel::MaxUsersEdit> AccountModel::maxUsersEdit(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    std::string digits;
    // Other characters are dropped, not refused: "-4" counts as 4, and "1 2" becomes 12.
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.empty())
        return std::nullopt;
    const size_t first = digits.find_first_not_of('0');
    // Leading zeros do not count, so "0003" is 3. With more than nine remaining digits the number
    // is replaced by 1000, which is over the limit anyway and spares stoul() a value it could not
    // hold.
    const bool big = first != std::string::npos && digits.size() - first > 9;
    const unsigned n = first == std::string::npos ? 0u : big ? 1000u : unsigned(std::stoul(digits.substr(first)));
    // Whatever the digits, the result lies within 1 to 5, as validate() demands: 12 becomes 5 and
    // 0 becomes 3, both with the range message.
    if (n > 5)
        return MaxUsersEdit{5, core::IDS_MAX_USERS_RANGE};
    if (n == 0)
        return MaxUsersEdit{3, core::IDS_MAX_USERS_RANGE};
    return MaxUsersEdit{n, std::nullopt};
}

} // namespace config
