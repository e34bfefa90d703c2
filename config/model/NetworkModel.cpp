/*
 * Turns the IP and PPPOE section bytes into one editable record and writes back the fields that
 * differ from a baseline. The product code and firmware select the PPPoE text offsets and width
 * for both directions, so load and store must get the same device identity. Store queues a section
 * for sending once one of its fields has changed. The pending-address step reads the sections
 * again, so it belongs after the store and after the DDNS domain has been written.
 */
#include "config/model/NetworkModel.h"

#include "config/model/ConfigTexts.h"
#include "core/SectionLayouts.h"
#include "core/SysConfig.h"
#include "platform/Bytes.h"

namespace config {

namespace b = platform::bytes;
namespace LI = core::ip_section;
namespace LP = core::pppoe_section;

namespace {

struct PppoeFields {
    // The first two are byte offsets into the PPPOE section; the one width, taken from the user
    // name, serves the password as well.
    size_t user, password, width;
};

PppoeFields pppoeFields(const DeviceIdentity& device)
{
    return core::PppoeLayoutRule(device.productId, device.firmware) == core::PppoeLayout::New
        ? PppoeFields{LP::kUserNew.offset, LP::kPasswordNew.offset, LP::kUserNew.width}
        : PppoeFields{LP::kUserOld.offset, LP::kPasswordOld.offset, LP::kUserOld.width};
}

Ipv4 readIp(std::span<const uint8_t> s, size_t at)
{
    return {b::getU8(s, at), b::getU8(s, at + 1), b::getU8(s, at + 2), b::getU8(s, at + 3)};
}

void writeIp(std::span<uint8_t> s, size_t at, const Ipv4& ip)
{
    // The first dotted number goes to the lowest offset, the same order readIp uses, so an address
    // survives a round trip unchanged.
    for (size_t i = 0; i < 4; ++i)
        b::putU8(s, at + i, ip[i]);
}

} // namespace

std::string dottedText(const Ipv4& a)
{
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// One byte of the field width is kept back, the same limit load reads with and store cuts to; a
// width of 32 gives 31 characters.
size_t NetworkModel::pppoeTextLimit(const DeviceIdentity& device) { return pppoeFields(device).width - 1; }

NetworkModel::Values NetworkModel::load(const SectionSet& sections, const DeviceIdentity& device)
{
    const auto ip = sections.span(core::kSysCfgIP);
    const auto pppoe = sections.span(core::kSysCfgPPPOE);
    const PppoeFields f = pppoeFields(device);
    Values v;
    v.address = readIp(ip, LI::kAddress.offset);
    v.mask = readIp(ip, LI::kMask.offset);
    v.gateway = readIp(ip, LI::kGateway.offset);
    v.webPort = b::getU16(ip, LI::kWebPort.offset);
    v.addressType = b::getU8(ip, LI::kAddressType.offset);
    v.user = b::readFixedText(pppoe, f.user, f.width - 1);
    v.password = b::readFixedText(pppoe, f.password, f.width - 1);
    return v;
}

std::optional<uint32_t> NetworkModel::validate(const Values& v, const Values* baseline)
{
    // No device identity reaches this check, so the limit is the fixed 31 rather than
    // pppoeTextLimit.
    auto fits = [](const std::string& text) { return text.size() <= 31; };
    // The order decides the message: a bad port is reported before a long user name, and that
    // before a long password. With a baseline, unchanged fields are skipped.
    return FieldChecks(v, baseline)
        .field(
            &Values::webPort, [](int port) { return port >= 1 && port <= 65535; }, kTextPortRange)
        .field(&Values::user, fits, kTextFieldTooLong)
        .field(&Values::password, fits, kTextFieldTooLong)
        .result();
}

StoreResult NetworkModel::store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                                SectionSet& sections)
{
    // An unchanged field is never rewritten, so its section bytes, including any the Values record
    // does not show, stay as they were read.
    StoreResult result;
    const PppoeFields f = pppoeFields(device);
    auto pppoe = sections.span(core::kSysCfgPPPOE);
    bool pppoeChanged = false;
    if (edited.user != baseline.user) {
        // The cut to width - 1 characters matches what load reads back, so the stored text
        // compares equal on the next load.
        b::writeFixedText(pppoe, f.user, f.width, edited.user.substr(0, f.width - 1));
        pppoeChanged = true;
    }
    if (edited.password != baseline.password) {
        b::writeFixedText(pppoe, f.password, f.width, edited.password.substr(0, f.width - 1));
        pppoeChanged = true;
    }
    // PPPOE is queued before the IP part begins, so the early return on a bad port still hands it
    // back for sending.
    if (pppoeChanged)
        result.sectionsToSend.push_back(core::kSysCfgPPPOE);

    auto ip = sections.span(core::kSysCfgIP);
    bool ipChanged = false;
    const std::pair<const Ipv4*, const Ipv4*> addresses[] = {
        {&edited.address, &baseline.address}, {&edited.mask, &baseline.mask}, {&edited.gateway, &baseline.gateway}};
    // Runs parallel to the address pairs above; index i must name the same field in both arrays.
    const size_t offsets[] = {LI::kAddress.offset, LI::kMask.offset, LI::kGateway.offset};
    for (size_t i = 0; i < 3; ++i)
        if (*addresses[i].first != *addresses[i].second) {
            writeIp(ip, offsets[i], *addresses[i].first);
            ipChanged = true;
        }
    if (edited.webPort != baseline.webPort) {
        if (edited.webPort < 1 || edited.webPort > 65535)
            return result; // nothing of the IP section goes out
        b::putU16(ip, LI::kWebPort.offset, uint16_t(edited.webPort));
        ipChanged = true;
    }
    if (edited.addressType != baseline.addressType) {
        b::putU8(ip, LI::kAddressType.offset, edited.addressType);
        ipChanged = true;
    }
    if (ipChanged)
        result.sectionsToSend.push_back(core::kSysCfgIP);
    return result;
}

NetworkModel::Pending NetworkModel::pendingAfterStore(const Values& edited, const Values& baseline,
                                                      const SectionSet& sections)
{
    Pending pending;
    // Only the device's own address moves the program; a changed mask or gateway does not.
    if (edited.address != baseline.address)
        pending.address = dottedText(edited.address);
    // The range is tested before the narrowing cast: 80 changed to 8080 gives 8080, while 80
    // changed to 65536 leaves the port unset instead of wrapping to 0.
    if (edited.webPort != baseline.webPort && edited.webPort >= 1 && edited.webPort <= 65535)
        pending.webPort = uint16_t(edited.webPort);
    // Comes after the address comparison because a new address type overrides what that step set.
    if (edited.addressType != baseline.addressType) {
        if (edited.addressType == kStatic) {
            // Read from the section, not from the edit, so switching to a static address yields
            // one even when the address field itself was not touched.
            pending.address = dottedText(readIp(sections.span(core::kSysCfgIP), LI::kAddress.offset));
        } else {
            // PPPoE and DHCP: the device is reached by its dynamic-DNS name, when it has one.
            const auto& field = core::smtp_section::kDdnsDomain;
            const std::string domain = b::readFixedText(sections.span(core::kSysCfgSMTP), field.offset, field.width);
            if (!domain.empty()) {
                pending.address = domain;
            } else {
                // An address typed in the same edit is withdrawn too, since without a domain
                // nothing here tells where the device will be.
                pending.address.reset();
                pending.dropAddress = true;
            }
        }
    }
    return pending;
}

} // namespace config
