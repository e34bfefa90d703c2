/*
 * Moves the FTP page's four texts and its port between the fixed-width fields of the FTP section
 * and plain values. One table ties each text member to its place in the section, and load,
 * validate and store all walk it, so they share the same length limit. The port is handled beside
 * the table, and portFromText serves typing without touching the section.
 */
#include "config/model/FtpModel.h"

#include "config/model/ConfigTexts.h"
#include "core/SectionLayouts.h"
#include "core/StringTable.h"
#include "core/SysConfig.h"
#include "platform/Bytes.h"

namespace config {

namespace b = platform::bytes;

namespace {
// The member pointer lets one loop reach a different string of Values for each entry. The width
// counts the terminator, so a field of width n holds at most n - 1 characters.
struct TextField {
    std::string FtpModel::Values::*member;
    size_t offset;
    size_t width;
};
namespace LF = core::ftp_section;
constexpr TextField kTexts[] = {{&FtpModel::Values::server, LF::kServer.offset, LF::kServer.width},
                                {&FtpModel::Values::user, LF::kUser.offset, LF::kUser.width},
                                {&FtpModel::Values::password, LF::kPassword.offset, LF::kPassword.width},
                                {&FtpModel::Values::directory, LF::kDirectory.offset, LF::kDirectory.width}};
} // namespace

FtpModel::Values FtpModel::load(const SectionSet& sections, const DeviceIdentity&)
{
    const auto ftp = sections.span(core::kSysCfgFTP);
    Values v;
    for (const auto& f : kTexts) {
        // A text that fills its whole field has no terminator and is shown empty.
        std::string text = b::readFixedText(ftp, f.offset, f.width);
        v.*f.member = text.size() < f.width ? text : std::string();
    }
    v.port = b::getU16(ftp, LF::kPort.offset);
    return v;
}

std::optional<uint32_t> FtpModel::validate(const Values& v, const Values* baseline)
{
    FieldChecks checks(v, baseline);
    checks.field(
        &Values::port, [](int port) { return port >= 1 && port <= 65535; },
        core::IDS_PORT_WRONG); // "Port number is wrong"
    // The length must stay strictly below the width: a text that filled its field would have no
    // terminator and load would show it empty.
    for (const auto& f : kTexts)
        checks.field(
            f.member, [&f](const std::string& text) { return text.size() < f.width; }, kTextFieldTooLong);
    return checks.result();
}

StoreResult FtpModel::store(const Values& edited, const Values& baseline, const DeviceIdentity&, SectionSet& sections)
{
    StoreResult result;
    auto ftp = sections.span(core::kSysCfgFTP);
    bool changed = false;
    for (const auto& f : kTexts) {
        const std::string& text = edited.*f.member;
        // The limits of validate are applied again, so a text that is too long, or a port out of
        // range below, leaves the old bytes in place and does not by itself cause the section to
        // be sent.
        if (text != baseline.*f.member && text.size() < f.width) {
            b::writeFixedText(ftp, f.offset, f.width, text);
            changed = true;
        }
    }
    if (edited.port != baseline.port && edited.port >= 1 && edited.port <= 65535) {
        b::putU16(ftp, LF::kPort.offset, uint16_t(edited.port));
        changed = true;
    }
    if (changed)
        result.sectionsToSend.push_back(core::kSysCfgFTP);
    return result;
}

std::optional<FtpModel::PortInput> FtpModel::portFromText(std::string_view text)
{
    uint64_t number = 0;
    bool digits = false;
    // Characters other than digits are skipped rather than refused, so "2a1" reads as 21.
    for (char c : text)
        if (c >= '0' && c <= '9') {
            digits = true;
            // Digits stop counting once the number is past the limit, which keeps long input from
            // overflowing. "99999999" stays at 99999 and is still reported as an error.
            if (number <= 65535)
                number = number * 10 + uint64_t(c - '0');
        }
    if (!digits)
        return std::nullopt;
    if (number == 0 || number > 65535)
        return PortInput{kDefaultPort, true};
    return PortInput{int(number), false};
}

} // namespace config
