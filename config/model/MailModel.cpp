/*
 * Reads the mail settings out of the device's section bytes, checks edited values and writes the
 * changed ones back. load() fills Values, validate() tests an edited copy, and store() compares it
 * with the baseline, writes the fields that differ and names the sections to send. A long sender
 * address is split between SMTP and a second section, and continuation() tells both load() and
 * store() where the rest lives. store() needs the sections still holding the bytes the baseline
 * was loaded from, because it copies unedited recipients from them.
 */
#include "config/model/MailModel.h"

#include <algorithm>
#include <cstddef>

#include "config/model/ConfigTexts.h"
#include "config/model/Family.h"
#include "core/DeviceModels.h"
#include "core/SectionLayouts.h"
#include "core/SysConfig.h"
#include "platform/Bytes.h"

namespace config {

namespace b = platform::bytes;

namespace LM = core::smtp_section;

namespace {
// The sender's characters SMTP holds: its field less the terminator.
constexpr size_t kSenderHead = LM::kSender.width - 1u;
// The recipient loops walk the section with the model's constants, so the build stops when the
// layout's slot width or count no longer matches them.
static_assert(LM::kRecipients.width == MailModel::kRecipientSlot && LM::kRecipients.count == MailModel::kMaxRecipients);
} // namespace

MailModel::Continuation MailModel::continuation(const DeviceIdentity& device)
{
    const Family family = familyOf(device.productId);
    if (family == Family::A && !core::FirmwareOlderThan("1027", device.firmware))
        return {core::kSysCfgSNTP, core::sntp_section::kSenderOverflow.offset,
                core::sntp_section::kSenderOverflow.width, 27};
    // Must stay ahead of the next test, which names family B too and would give it 27 characters
    // instead of 15.
    if (family == Family::B && !core::FirmwareOlderThan("1003", device.firmware))
        // The General page edits the device title in SYSTEM 20-35 on every 412E: the
        // continuation keeps to the bytes before it, 15 characters in 4-19 with byte
        // 19 left 0, so the sender the device reads ends before the title and
        // neither page's edit changes the other's field.
        return {core::kSysCfgSYSTEM, core::system_section::kSenderOverflowShort.offset,
                core::system_section::kSenderOverflowShort.width, 15};
    if ((family == Family::B || family == Family::C || family == Family::W)
        && !core::FirmwareOlderThan("1003", device.firmware))
        return {core::kSysCfgSYSTEM, core::system_section::kSenderOverflow.offset,
                core::system_section::kSenderOverflow.width, 27};
    return {};
}

// Without a continuation maxChars is 0 and 15 characters remain; the short one gives 15 + 15 = 30,
// the others 15 + 27 = 42.
size_t MailModel::senderLimit(const DeviceIdentity& device) { return kSenderHead + continuation(device).maxChars; }

bool MailModel::senderRunsIntoTitle(const SectionSet& sections, const DeviceIdentity& device)
{
    const Continuation c = continuation(device);
    if (c.option != core::kSysCfgSYSTEM || c.offset + c.width != core::system_section::kTitle.offset)
        return false;
    // A text as long as its field means no zero byte ended it. store() puts at most 15 characters
    // into the 16 bytes, so a sender it wrote does not meet this.
    return b::readFixedText(sections.span(core::kSysCfgSMTP), LM::kSender.offset, kSenderHead).size() == kSenderHead
        && b::readFixedText(sections.span(c.option), c.offset, c.width).size() == c.width;
}

std::string MailModel::storedForm(const std::string& shown)
{
    // "a@b" becomes "a <a@b>"; with nothing before the "@", or no "@" at all, there is no name to
    // repeat and "@b" becomes "<@b>".
    const size_t at = shown.find('@');
    if (at != std::string::npos && at >= 1)
        return shown.substr(0, at) + " <" + shown + ">";
    return "<" + shown + ">";
}

std::string MailModel::shownForm(const std::string& stored)
{
    const size_t open = stored.find('<');
    const size_t close = stored.rfind('>');
    // Also keeps the length below from wrapping round when the last ">" stands before the first
    // "<". In "a <a@b>" the brackets are at 2 and 6, which leaves 3 characters from index 3.
    if (open == std::string::npos || close == std::string::npos || close < open)
        return stored; // written by other means: shown as it stands
    return stored.substr(open + 1, close - open - 1);
}

std::string MailModel::recipientTooLongText(const std::string& shown)
{
    const std::string stored = storedForm(shown);
    if (stored.size() <= kRecipientSlot)
        return {};
    // With a name, the stored form takes the address, the name again and 3 characters more: 30
    // characters with "@" at index 20 need 30 + 20 + 3 = 53, which is 5 over the slot.
    const size_t excess = stored.size() - kRecipientSlot;
    const std::string slot = std::to_string(kRecipientSlot);
    std::string text = "The e-mail address is " + std::to_string(excess) + (excess == 1 ? " character" : " characters")
        + " too long. The device keeps it as ";
    // Only the "name <address>" form holds characters twice.
    const size_t at = shown.find('@');
    if (at == std::string::npos || at == 0)
        return text + "\"<address>\" in " + slot + " characters.";
    return text + "\"name <address>\" in " + slot + " characters, so each character before \"@\" counts twice.";
}

MailModel::Values MailModel::load(const SectionSet& sections, const DeviceIdentity& device)
{
    const auto smtp = sections.span(core::kSysCfgSMTP);
    Values v;
    v.sender = b::readFixedText(smtp, LM::kSender.offset, kSenderHead);
    const Continuation c = continuation(device);
    // The rest counts only when the SMTP part is full; a shorter sender has already ended there. A
    // sender of 20 characters comes as 15 and 5.
    if (c.option >= 0 && v.sender.size() == kSenderHead) {
        std::string rest = b::readFixedText(sections.span(c.option), c.offset, c.width);
        v.sender += rest.substr(0, c.maxChars);
    }
    // At most the characters a terminated field holds.
    v.server = b::readFixedText(smtp, LM::kServer.offset, LM::kServer.width - 1u);
    v.password = b::readFixedText(smtp, LM::kPassword.offset, LM::kPassword.width - 1u);
    v.user = b::readFixedText(smtp, LM::kUser.offset, LM::kUser.width - 1u);
    v.authentication = b::getU8(smtp, LM::kAuthentication.offset);
    // Empty slots are skipped, so a list index is not a slot number: with slots 0 and 2 in use,
    // slot 2 becomes entry 1. store() counts the same way.
    for (size_t slot = 0; slot < kMaxRecipients; ++slot) {
        const size_t at = LM::kRecipients.at(slot);
        if (b::getU8(smtp, at) != 0)
            v.recipients.push_back(shownForm(b::readFixedText(smtp, at, kRecipientSlot)));
    }
    return v;
}

// load() stops one character short of each of these fields, so clearing their last bytes leaves
// the loaded values as they are.
void MailModel::amendBaseline(SectionSet& sections)
{
    auto smtp = sections.span(core::kSysCfgSMTP);
    for (size_t at : {LM::kServer.end() - 1, LM::kSender.end() - 1, LM::kUser.end() - 1, LM::kPassword.end() - 1})
        if (at < smtp.size())
            smtp[at] = 0;
}

std::optional<uint32_t> MailModel::validate(const Values& v, const Values* baseline)
{
    // The inner test copies the limit, since the parameter is gone by the time the check runs. The
    // sender's 42 is the largest senderLimit(); store() cuts to the device's own.
    auto atMost = [](size_t chars) { return [chars](const std::string& text) { return text.size() <= chars; }; };
    return FieldChecks(v, baseline)
        .field(
            &Values::recipients, [](const auto& list) { return list.size() <= kMaxRecipients; }, kTextFourRecipients)
        .entries(
            &Values::recipients, [](const std::string& r) { return storedForm(r).size() <= kRecipientSlot; },
            kTextRecipientTooLong)
        .field(&Values::server, atMost(63), kTextFieldTooLong)
        .field(&Values::user, atMost(31), kTextFieldTooLong)
        .field(&Values::password, atMost(31), kTextFieldTooLong)
        .field(&Values::sender, atMost(42), kTextFieldTooLong)
        .result();
}

StoreResult MailModel::store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections)
{
    StoreResult result;
    auto smtp = sections.span(core::kSysCfgSMTP);
    bool smtpChanged = false;
    int continuationSection = -1;
    if (edited.sender != baseline.sender) {
        const Continuation c = continuation(device);
        const std::string sender = edited.sender.substr(0, kSenderHead + c.maxChars);
        b::writeFixedText(smtp, LM::kSender.offset, LM::kSender.width, sender.substr(0, kSenderHead));
        // Written for a short sender too, as empty text: after a change to exactly 15 characters,
        // load() would otherwise append the old address's remainder.
        if (c.option >= 0) {
            auto target = sections.span(c.option);
            b::writeFixedText(target, c.offset, c.width,
                              sender.size() > kSenderHead ? sender.substr(kSenderHead) : std::string());
            continuationSection = c.option;
        }
        smtpChanged = true;
    }
    const struct {
        const std::string& now;
        const std::string& before;
        size_t offset, width;
    } texts[] = {{edited.server, baseline.server, LM::kServer.offset, LM::kServer.width},
                 {edited.user, baseline.user, LM::kUser.offset, LM::kUser.width},
                 {edited.password, baseline.password, LM::kPassword.offset, LM::kPassword.width}};
    for (const auto& t : texts)
        if (t.now != t.before) {
            b::writeFixedText(smtp, t.offset, t.width, t.now.substr(0, t.width - 1));
            smtpChanged = true;
        }
    if (edited.authentication != baseline.authentication) {
        b::putU8(smtp, LM::kAuthentication.offset, edited.authentication);
        smtpChanged = true;
    }
    if (edited.recipients != baseline.recipients) {
        // The used slots as read, in list order: an entry the operator left alone
        // goes back byte for byte, in whatever form the device keeps it (a plain
        // address, a stored form that fills its slot).
        std::vector<std::vector<uint8_t>> read;
        // Copied out before the loop below overwrites the slots: when the first of several entries
        // is deleted, the bytes of the second have to move into slot 0.
        for (size_t slot = 0; slot < kMaxRecipients; ++slot) {
            const size_t at = LM::kRecipients.at(slot);
            if (at + kRecipientSlot <= smtp.size() && smtp[at] != 0)
                read.emplace_back(smtp.begin() + ptrdiff_t(at), smtp.begin() + ptrdiff_t(at + kRecipientSlot));
        }
        const auto untouched = untouchedEntries(edited.recipients, baseline.recipients);
        for (size_t slot = 0; slot < kMaxRecipients; ++slot) {
            const size_t at = LM::kRecipients.at(slot);
            const auto from = slot < untouched.size() ? untouched[slot] : std::nullopt;
            // The old bytes are reused only while they still decode to the baseline's text;
            // otherwise the entry is encoded anew like an edited one.
            if (from && *from < read.size() && at + kRecipientSlot <= smtp.size()
                && shownForm(b::readFixedText(read[*from].data(), kRecipientSlot)) == baseline.recipients[*from]) {
                std::copy(read[*from].begin(), read[*from].end(), smtp.begin() + ptrdiff_t(at));
                continue;
            }
            // Slots past the end of the list get empty text, so a shortened list leaves no old
            // recipient behind and the used slots close up to the front.
            const std::string stored = slot < edited.recipients.size() ? storedForm(edited.recipients[slot]) : "";
            // validate() refuses an edited entry whose stored form passes its slot;
            // nothing is cut here.
            b::writeFixedText(smtp, at, kRecipientSlot, stored.size() <= kRecipientSlot ? stored : std::string());
        }
        smtpChanged = true;
    }
    if (smtpChanged)
        result.sectionsToSend.push_back(core::kSysCfgSMTP);
    if (continuationSection == core::kSysCfgSNTP)
        result.sectionsToSend.push_back(core::kSysCfgSNTP);
    if (continuationSection == core::kSysCfgSYSTEM)
        result.sectionsToSend.push_back(core::kSysCfgSYSTEM);
    return result;
}

} // namespace config
