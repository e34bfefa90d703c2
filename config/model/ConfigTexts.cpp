/*
 * Turns a string id into its text, asking the program's string table first and a small local table
 * second; an id in neither gives an empty string.
 */
#include "config/model/ConfigTexts.h"

#include "config/model/PeripheralModel.h"
#include "core/StringTable.h"

namespace config {

namespace {
struct LocalText {
    uint32_t id;
    const char* text;
};
// The order of entries is free because the lookup compares ids, but each id should appear once, as
// the first match wins.
constexpr LocalText kLocalTexts[] = {
    {kTextRecipientTooLong, "The e-mail address is too long: its stored form must fit in 48 characters."},
    {kTextFieldTooLong, "The text is too long for this field."},
    {kTextFourRecipients, "No more than four e-mail addresses can be listed."},
    {kTextPortRange, "Please enter a port number from 1 to 65535."},
    {kTextZoneMissing, "Please choose a time zone."},
    {kTextTitleHoldsSender,
     "The device keeps the end of the mail sender address where the title goes. Change the sender on the Mail "
     "page to at most 30 characters and apply it before changing the title."},
    {kRangeMessage, "Please enter an integer between 0 and 255."},
};
} // namespace

std::string configText(uint32_t id)
{
    // An id present in both tables takes the string table's text.
    if (core::HasResourceString(id))
        return std::string(core::LoadResourceString(id));
    for (const auto& t : kLocalTexts)
        if (t.id == id)
            return t.text;
    return {};
}

} // namespace config
