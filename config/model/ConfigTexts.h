#pragma once
// Texts of the configuration pages by string id: the program's string table first,
// then the few texts that only the configuration pages use.

#include <cstdint>
#include <string>

namespace config {

// Texts of the pages' own checks.
enum ConfigTextId : uint32_t {
    kTextRecipientTooLong = 9101, // a recipient whose stored form passes its 48-byte slot
    kTextFieldTooLong = 9102,     // a text longer than its field
    kTextFourRecipients = 9103,   // ADD with four addresses listed
    kTextPortRange = 9104,        // a port outside 1 to 65535
    kTextZoneMissing = 9105,      // a time zone outside the table
    kTextTitleHoldsSender = 9106, // a title edit over the end of the mail sender address
};

// The literal failure text of the account sender.
inline constexpr const char* kAccountFailureText = "Set the system config is failed\n";

std::string configText(uint32_t id);

} // namespace config
