/*
 * Decides which parts of the General page a device has and carries the title and the two channel
 * names between the sections and plain values. The family and firmware tests steer both load and
 * store, so a field the device lacks stays empty on reading and is not written. The text helpers
 * stand apart: they format the firmware and MAC address for display and read the typed log limit.
 */
#include "config/model/GeneralModel.h"

#include <algorithm>

#include "config/model/ConfigTexts.h"
#include "config/model/MailModel.h"
#include "core/DeviceModels.h"
#include "core/SectionLayouts.h"
#include "core/SysConfig.h"
#include "platform/Bytes.h"

namespace config {

namespace b = platform::bytes;
namespace LY = core::system_section;
namespace L485 = core::rs485_section;

bool GeneralModel::titleShown(const DeviceIdentity& device)
{
    const Family family = familyOf(device.productId);
    return family == Family::A || family == Family::B;
}

bool GeneralModel::channelNamesShown(const DeviceIdentity& device)
{
    return familyOf(device.productId) == Family::B && !core::FirmwareOlderThan("1010", device.firmware);
}

bool GeneralModel::serverLogShown(const DeviceIdentity& device)
{
    const Family family = familyOf(device.productId);
    // Only families B and W with firmware before "1007" hide the server log; any other device
    // shows it, including one of no known family.
    return !((family == Family::B || family == Family::W) && core::FirmwareOlderThan("1007", device.firmware));
}

std::string GeneralModel::firmwareText(std::string_view firmware)
{
    std::string text;
    for (size_t i = 0; i < firmware.size() && i < 4; ++i) {
        if (i > 0)
            text += '.';
        text += firmware[i];
    }
    return text;
}

std::string GeneralModel::macText(std::string_view mac)
{
    std::string text;
    // Steps through at most twelve characters in pairs. substr stops at the end of the text, so an
    // odd length leaves a single last character: "00AAB" gives "00:AA:B".
    for (size_t i = 0; i < mac.size() && i < 12; i += 2) {
        if (i > 0)
            text += ':';
        text += mac.substr(i, 2);
    }
    return text;
}

std::optional<int> GeneralModel::maxLogFromText(std::string_view text)
{
    long long n = 0;
    bool digits = false;
    for (char c : text)
        if (c >= '0' && c <= '9') {
            digits = true;
            // Capping the running number at each digit keeps input of any length from overflowing.
            // The cap lies far above 2048, so it does not alter the result: "12x5" gives 125 and
            // "3000" gives 2048.
            n = std::min<long long>(n * 10 + (c - '0'), 1000000);
        }
    if (!digits)
        return std::nullopt;
    return int(std::min<long long>(n, 2048));
}

GeneralModel::Values GeneralModel::load(const SectionSet& sections, const DeviceIdentity& device)
{
    Values v;
    if (titleShown(device)) {
        // The title is cut to the length validate accepts. Since the baseline comes from the same
        // cut, a longer stored title counts as unchanged until the user edits it, and store leaves
        // its bytes alone.
        v.title = b::readFixedText(sections.span(core::kSysCfgSYSTEM), LY::kTitle.offset, LY::kTitle.width)
                      .substr(0, kTitleChars);
        v.titleHoldsSender = MailModel::senderRunsIntoTitle(sections, device);
    }
    if (channelNamesShown(device)) {
        const auto rs485 = sections.span(core::kSysCfgRS485);
        v.channel1 =
            b::readFixedText(rs485, L485::kChannelName.at(0), L485::kChannelName.width).substr(0, kChannelChars);
        v.channel2 =
            b::readFixedText(rs485, L485::kChannelName.at(1), L485::kChannelName.width).substr(0, kChannelChars);
    }
    return v;
}

std::optional<uint32_t> GeneralModel::validate(const Values& v, const Values* baseline)
{
    // The inner lambda copies chars, because the parameter is gone by the time the check runs.
    auto atMost = [](size_t chars) { return [chars](const std::string& text) { return text.size() <= chars; }; };
    return FieldChecks(v, baseline)
        .field(&Values::title, atMost(kTitleChars), kTextFieldTooLong)
        .field(
            &Values::title, [&v](const std::string&) { return !v.titleHoldsSender; }, kTextTitleHoldsSender)
        .field(&Values::channel1, atMost(kChannelChars), kTextFieldTooLong)
        .field(&Values::channel2, atMost(kChannelChars), kTextFieldTooLong)
        .result();
}

StoreResult GeneralModel::store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                                SectionSet& sections)
{
    StoreResult result;
    const Family family = familyOf(device.productId);
    // The same two families as in titleShown; for any other device nothing is written and no
    // section is listed for sending.
    if (family != Family::A && family != Family::B)
        return result;
    if (edited.title != baseline.title) {
        b::writeFixedText(sections.span(core::kSysCfgSYSTEM), LY::kTitle.offset, LY::kTitle.width,
                          edited.title.substr(0, kTitleChars));
        result.sectionsToSend.push_back(core::kSysCfgSYSTEM);
    }
    // The names are tested for support again, since a family A device reaches this point for its
    // title but has no channel names.
    if (channelNamesShown(device) && (edited.channel1 != baseline.channel1 || edited.channel2 != baseline.channel2)) {
        auto rs485 = sections.span(core::kSysCfgRS485);
        // An empty text goes over the name area first and both names are then written anew, even
        // when only one was edited.
        b::writeFixedText(rs485, L485::kChannelName.offset, L485::kChannelName.bytes(), "");
        if (edited.channel1.size() <= kChannelChars)
            b::writeFixedText(rs485, L485::kChannelName.at(0), L485::kChannelName.width, edited.channel1);
        if (edited.channel2.size() <= kChannelChars)
            b::writeFixedText(rs485, L485::kChannelName.at(1), L485::kChannelName.width, edited.channel2);
        result.sectionsToSend.push_back(core::kSysCfgRS485);
    }
    return result;
}

} // namespace config
