/*
 * Loads, checks and stores the name server settings of the DNS section and the dynamic-DNS fields
 * that lie inside the SMTP section. The provider travels as a list index in the values and as text
 * in the section, and a capability bit from the INF section decides which list that index refers
 * to. Storing compares field by field with the baseline, so other bytes of the two sections stay
 * as they were, and it lists a section for sending only if one of its fields changed.
 */
#include "config/model/DdnsModel.h"

#include "config/model/ConfigTexts.h"
#include "core/DeviceModels.h"
#include "core/SectionLayouts.h"
#include "core/SysConfig.h"
#include "platform/Bytes.h"

namespace config {

namespace b = platform::bytes;
namespace LD = core::dns_section;
namespace LM = core::smtp_section;

namespace {
// The first three entries follow the order of the list shown without the capability, so an index
// from that list picks the right text.
constexpr const char* kProviders[] = {"custom", "dyndns", "statdns", "kelvadine"};
} // namespace

bool DdnsModel::hasProviderCapability(const SectionSet& sections)
{
    const uint32_t mask = b::getU32(sections.span(core::kSysCfgINF), core::inf_section::kCapabilityMask.offset);
    return core::TestDeviceCapability(core::kCapabilityDnsMotion, mask) != 0;
}

// Must agree with providerList. With the capability "kelvadine" is the sole entry, index 0;
// without it that stored text selects index 1, "dyndns". Unknown or empty text falls back to 0.
int DdnsModel::providerIndex(std::string_view text, bool capability)
{
    if (text == "custom")
        return 0;
    if (text == "dyndns")
        return 1;
    if (text == "statdns")
        return 2;
    if (text == "kelvadine")
        return capability ? 0 : 1;
    return 0;
}

std::vector<std::string> DdnsModel::providerList(bool capability)
{
    if (capability)
        return {"kelvadine"};
    return {"custom", "dyndns", "statdns"};
}

bool DdnsModel::autoVisible(Family family, uint8_t addressType)
{
    return family == Family::A && addressType == NetworkModel::kDhcp;
}

DdnsModel::Values DdnsModel::load(const SectionSet& sections, const DeviceIdentity&)
{
    const auto dns = sections.span(core::kSysCfgDNS);
    const auto smtp = sections.span(core::kSysCfgSMTP);
    Values v;
    for (size_t i = 0; i < LD::kNameServer.width; ++i)
        v.nameServer[i] = b::getU8(dns, LD::kNameServer.offset + i);
    v.automatic = b::getU8(dns, LD::kAutomatic.offset);
    v.enabled = b::getU8(smtp, LM::kDdnsEnabled.offset);
    // At most the characters a terminated field holds.
    v.user = b::readFixedText(smtp, LM::kDdnsUser.offset, LM::kDdnsUser.width - 1u);
    v.password = b::readFixedText(smtp, LM::kDdnsPassword.offset, LM::kDdnsPassword.width - 1u);
    v.domain = b::readFixedText(smtp, LM::kDdnsDomain.offset, LM::kDdnsDomain.width - 1u);
    // The capability is read from the same section set, so the index fits the list the page builds
    // for this device.
    v.provider = providerIndex(b::readFixedText(smtp, LM::kDdnsProvider.offset, LM::kDdnsProvider.width),
                               hasProviderCapability(sections));
    return v;
}

// These limits refuse a long text before store would have to shorten it.
std::optional<uint32_t> DdnsModel::validate(const Values& v, const Values* baseline)
{
    auto atMost = [](size_t chars) { return [chars](const std::string& text) { return text.size() <= chars; }; };
    return FieldChecks(v, baseline)
        .field(&Values::user, atMost(15), kTextFieldTooLong)
        .field(&Values::password, atMost(15), kTextFieldTooLong)
        .field(&Values::domain, atMost(47), kTextFieldTooLong)
        .result();
}

StoreResult DdnsModel::store(const Values& edited, const Values& baseline, const DeviceIdentity&, SectionSet& sections)
{
    StoreResult result;
    auto dns = sections.span(core::kSysCfgDNS);
    bool dnsChanged = false;
    if (edited.nameServer != baseline.nameServer) {
        for (size_t i = 0; i < LD::kNameServer.width; ++i)
            b::putU8(dns, LD::kNameServer.offset + i, edited.nameServer[i]);
        dnsChanged = true;
    }
    if (edited.automatic != baseline.automatic) {
        b::putU8(dns, LD::kAutomatic.offset, edited.automatic);
        dnsChanged = true;
    }
    if (dnsChanged)
        result.sectionsToSend.push_back(core::kSysCfgDNS);

    auto smtp = sections.span(core::kSysCfgSMTP);
    bool smtpChanged = false;
    if (edited.enabled != baseline.enabled) {
        b::putU8(smtp, LM::kDdnsEnabled.offset, edited.enabled);
        smtpChanged = true;
    }
    // The table holds references into edited and baseline, not copies; both outlive the loop. Its
    // widths are the full field widths, terminator included.
    const struct {
        const std::string& now;
        const std::string& before;
        size_t offset, width;
    } texts[] = {{edited.user, baseline.user, LM::kDdnsUser.offset, LM::kDdnsUser.width},
                 {edited.password, baseline.password, LM::kDdnsPassword.offset, LM::kDdnsPassword.width},
                 {edited.domain, baseline.domain, LM::kDdnsDomain.offset, LM::kDdnsDomain.width}};
    for (const auto& t : texts)
        if (t.now != t.before) {
            // Cutting to one less than the width leaves room for the terminator: in a 16-byte
            // field a 20-character text keeps its first 15.
            b::writeFixedText(smtp, t.offset, t.width, t.now.substr(0, t.width - 1));
            smtpChanged = true;
        }
    // The comparison is by index, so an unchanged selection leaves the stored text alone even when
    // that text is not in the list shown. With the capability, a stored "custom" loads as 0 and
    // stays "custom" while 0 remains selected.
    if (edited.provider != baseline.provider) {
        std::string_view text = ""; // never a null view: the field is zero-filled
        // The capability overrides the index, as its list has a single name. Otherwise an index
        // outside the table writes an empty provider.
        if (hasProviderCapability(sections))
            text = "kelvadine";
        else if (edited.provider >= 0 && edited.provider < 4)
            text = kProviders[edited.provider];
        b::writeFixedText(smtp, LM::kDdnsProvider.offset, LM::kDdnsProvider.width, text);
        smtpChanged = true;
    }
    if (smtpChanged)
        result.sectionsToSend.push_back(core::kSysCfgSMTP);
    return result;
}

} // namespace config
