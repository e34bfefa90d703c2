#pragma once
// The Mail page: section SMTP (server, sender, login, recipients) and, on newer
// firmware, the sender address's continuation in SNTP (467E family) or SYSTEM.

#include <optional>
#include <string>
#include <vector>

#include "config/model/PageModel.h"

namespace config {

struct MailModel {
    static constexpr size_t kMaxRecipients = 4;
    static constexpr size_t kRecipientSlot = 48;

    struct Values {
        std::string server;
        std::string sender;
        std::string user;
        std::string password;
        uint8_t authentication = 0;          // 0 no login, 2 login
        std::vector<std::string> recipients; // shown forms, in list order
        bool operator==(const Values&) const = default;
    };

    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    // Taking the baseline ends the server, sender, user and password texts in the
    // sheet's copy: SMTP bytes 71, 87, 407 and 439 become 0, so a text that filled
    // its field goes back to the device terminated.
    static void amendBaseline(SectionSet& sections);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    // SMTP, then SNTP or SYSTEM when the sender's continuation was written. A
    // recipient the operator left alone is written back as the device held it.
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);

    // Where the sender's continuation lives on a device, if anywhere.
    struct Continuation {
        int option = -1; // core::kSysCfgSNTP or core::kSysCfgSYSTEM; -1 none
        size_t offset = 0;
        size_t width = 0;    // bytes zeroed before writing
        size_t maxChars = 0; // characters it takes
    };
    static Continuation continuation(const DeviceIdentity& device);
    // Characters the sender address may have: 15 plus the continuation's.
    static size_t senderLimit(const DeviceIdentity& device);
    // On a 412E the sender the device holds runs on into the title's bytes (SYSTEM
    // 20-35): its SMTP part fills 15 characters and SYSTEM 4-19 holds no zero byte.
    // It was written so by other means; a title edit would then change the sender.
    static bool senderRunsIntoTitle(const SectionSet& sections, const DeviceIdentity& device);

    // Shown address -> stored form (toStored) and back.
    static std::string storedForm(const std::string& shown);
    static std::string shownForm(const std::string& stored);
    // What the operator is told of an address whose stored form passes its slot:
    // by how many characters it is too long (shortening it by that many always
    // makes it fit) and why. Empty when it fits.
    static std::string recipientTooLongText(const std::string& shown);
};

} // namespace config
