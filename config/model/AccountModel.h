#pragma once
// The "Account" page: the SECURE section's maximum number of users and up to
// five accounts (name, password, user level, life time). Used accounts form a
// prefix of the table; Apply writes them back compacted into slots 0 upward.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/model/PageCommon.h"

namespace config {

struct AccountModel {
    static constexpr int kSlots = 5;
    // Names and passwords have 16 bytes in the section and end with a zero byte
    // there, so an edit takes at most 15 characters.
    static constexpr size_t kMaxText = 15;
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    struct Account {
        std::string name;
        std::string password;
        uint8_t level = 0;     // 30, 20, 10, 0
        uint32_t lifeTime = 0; // minutes; kInfinite
        bool operator==(const Account&) const = default;
    };
    struct Values {
        unsigned maxUsers = 5;
        std::vector<Account> accounts; // the used entries, at most five
        bool operator==(const Values&) const = default;
    };
    // The entry form: name, password and the two combo indexes (-1 none).
    struct Entry {
        std::string name;
        std::string password;
        int level = -1;    // 0 SUPERVISOR, 1 HIGH USER, 2 NORMAL USER, 3 GUEST
        int lifeTime = -1; // 0 1 min, 1 5 min, 2 10 min, 3 1 hour, 4 1 day, 5 infinite
    };

    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);

    // The list texts of an account.
    static std::string levelText(uint8_t level);
    static std::string lifeTimeText(uint32_t minutes);
    // The form opened on an account.
    static Entry entryOf(const Account& account);

    // Each operation changes values only on success and returns the message id
    // to show otherwise.
    static std::optional<uint32_t> add(Values& values, const Entry& entry);
    // loginName: the client's own login; editing that account keeps its level,
    // and the caller then stores the new name and password as its login.
    static std::optional<uint32_t> edit(Values& values, size_t index, const Entry& entry, const std::string& loginName);
    static std::optional<uint32_t> remove(Values& values, std::optional<size_t> index, const std::string& loginName);
    // Why ADD cannot open the form (4002 when the table is full), or nothing.
    static std::optional<uint32_t> canAdd(const Values& values);
    static std::optional<uint32_t> canEdit(const Values& values, std::optional<size_t> index);
    // The "Max User(s)" edit after a change of its text: the value to show and a
    // message (4043 when out of 1..5); nothing when the text has no digit.
    struct MaxUsersEdit {
        unsigned value = 0;
        std::optional<uint32_t> message;
    };
    static std::optional<MaxUsersEdit> maxUsersEdit(const std::string& text);
    static bool isLogin(const Account& account, const std::string& loginName);
};

} // namespace config
