/*
 * Describes which byte ranges of each configuration section the program knows and which may share
 * bytes, and reads or writes single fields through those descriptions. The per-section arrays
 * point to field constants, and one table ties the arrays to the section options. The general
 * functions pick a byte helper by the field's kind, so a caller passes raw section bytes plus a
 * descriptor. They reach an array field at element 0; the alarm input modes have accessors that
 * compute the element's offset.
 */
#include "core/SectionLayouts.h"

#include "platform/Bytes.h"

namespace core {
namespace {

namespace b = platform::bytes;

constexpr const SectionField* kInfFields[] = {&inf_section::kCapabilityMask, &inf_section::kModelText};

constexpr const SectionField* kIpFields[] = {&ip_section::kHead,        &ip_section::kAddress, &ip_section::kMask,
                                             &ip_section::kGateway,     &ip_section::kWebPort, &ip_section::kMiddle,
                                             &ip_section::kAddressType, &ip_section::kTail};

// The account arrays run in parallel, so one index selects the same account in each: index 2 has
// its name at 8 + 2 * 16 = 40, its password at 120, its level at 170 and its life time at 184.
constexpr const SectionField* kSecureFields[] = {&secure_section::kMaxUsers, &secure_section::kName,
                                                 &secure_section::kPassword, &secure_section::kLevel,
                                                 &secure_section::kLifeTime};

constexpr const SectionField* kDnsFields[] = {&dns_section::kAutomatic, &dns_section::kNameServer};

// The four 48-byte recipient slots run from byte 136 to 327, so the dynamic-DNS domain at 328
// follows without a gap.
constexpr const SectionField* kSmtpFields[] = {
    &smtp_section::kAuthentication, &smtp_section::kDdnsEnabled,  &smtp_section::kServer,
    &smtp_section::kSender,         &smtp_section::kDdnsProvider, &smtp_section::kDdnsUser,
    &smtp_section::kDdnsPassword,   &smtp_section::kRecipients,   &smtp_section::kDdnsDomain,
    &smtp_section::kUser,           &smtp_section::kPassword};

constexpr const SectionField* kFtpFields[] = {&ftp_section::kServer, &ftp_section::kUser, &ftp_section::kPassword,
                                              &ftp_section::kDirectory, &ftp_section::kPort};

constexpr const SectionField* kPppoeFields[] = {&pppoe_section::kUserNew, &pppoe_section::kPasswordNew,
                                                &pppoe_section::kUserOld, &pppoe_section::kPasswordOld};
// A device uses one layout or the other: the new password covers the old fields.
constexpr FieldOverlap kPppoeOverlaps[] = {{&pppoe_section::kPasswordNew, &pppoe_section::kUserOld},
                                           {&pppoe_section::kPasswordNew, &pppoe_section::kPasswordOld}};

constexpr const SectionField* kSystemFields[] = {&system_section::kHead, &system_section::kSenderOverflow,
                                                 &system_section::kSenderOverflowShort, &system_section::kTitle};
// The title shares bytes 20-35 with the second half of the sender-address overflow;
// a 412E, which has both, keeps its overflow to the short first half.
constexpr FieldOverlap kSystemOverlaps[] = {{&system_section::kSenderOverflow, &system_section::kTitle},
                                            {&system_section::kSenderOverflow, &system_section::kSenderOverflowShort}};

constexpr const SectionField* kSntpFields[] = {&sntp_section::kZoneHours, &sntp_section::kZoneMinutes,
                                               &sntp_section::kZoneIndex, &sntp_section::kMode,
                                               &sntp_section::kServer,    &sntp_section::kSenderOverflow};
// On the 467E family with firmware "1027" or newer the time server's bytes carry the
// sender-address overflow.
constexpr FieldOverlap kSntpOverlaps[] = {{&sntp_section::kServer, &sntp_section::kSenderOverflow}};

constexpr const SectionField* kRs485Fields[] = {&rs485_section::kDeviceId, &rs485_section::kDeviceType,
                                                &rs485_section::kProtocol, &rs485_section::kBaudRate,
                                                &rs485_section::kChannelName};
// The 467E family's protocols and the 412E's channel names lie on bytes 44-59.
constexpr FieldOverlap kRs485Overlaps[] = {{&rs485_section::kProtocol, &rs485_section::kChannelName}};

constexpr const SectionField* kAlarmFields[] = {&alarm_section::kHead,       &alarm_section::kPostPictures,
                                                &alarm_section::kMethod,     &alarm_section::kByte4,
                                                &alarm_section::kResolution, &alarm_section::kDuration,
                                                &alarm_section::kInputModes, &alarm_section::kVideoSourceMap};
// Bytes 8-23 hold the 467E family's input modes, byte 9 the 412E's source map.
constexpr FieldOverlap kAlarmOverlaps[] = {{&alarm_section::kInputModes, &alarm_section::kVideoSourceMap}};

constexpr const SectionField* kOnlineFields[] = {&online_section::kName,       &online_section::kAddress,
                                                 &online_section::kLevel,      &online_section::kChannel,
                                                 &online_section::kResolution, &online_section::kQuality};

constexpr const SectionField* kDvrLiveFields[] = {
    &dvrlive_section::kBrightness, &dvrlive_section::kContrast, &dvrlive_section::kHue,
    &dvrlive_section::kSaturation, &dvrlive_section::kCovert,   &dvrlive_section::kTitle,
    &dvrlive_section::kDetect,     &dvrlive_section::kLs,       &dvrlive_section::kSs,
    &dvrlive_section::kTs,         &dvrlive_section::kRe,       &dvrlive_section::kMotionMask};

// Timer row n takes one byte at 87 + n and two each at 94 + 2n and 108 + 2n; a start of 13:30 is
// held as 13 * 256 + 30 = 3358.
constexpr const SectionField* kDvrRecFields[] = {&dvrrec_section::kRecord, &dvrrec_section::kTimerDay,
                                                 &dvrrec_section::kTimerStart, &dvrrec_section::kTimerEnd};

constexpr const SectionField* kPeriFields[] = {&peri_section::kModel, &peri_section::kBaudRate, &peri_section::kId};

// Empty braces mean that no two fields may share bytes. Only ONLINE sets a record size: its
// offsets repeat every 24 bytes, so the address in record 2 begins at 2 * 24 + 16 = 64. The spans
// refer to the arrays above, which live as long as the program.
constexpr SectionLayout kLayouts[] = {
    {kSysCfgINF, kInfFields, {}},
    {kSysCfgIP, kIpFields, {}},
    {kSysCfgSECURE, kSecureFields, {}},
    {kSysCfgDNS, kDnsFields, {}},
    {kSysCfgSMTP, kSmtpFields, {}},
    {kSysCfgFTP, kFtpFields, {}},
    {kSysCfgPPPOE, kPppoeFields, kPppoeOverlaps},
    {kSysCfgSYSTEM, kSystemFields, kSystemOverlaps},
    {kSysCfgSNTP, kSntpFields, kSntpOverlaps},
    {kSysCfgRS485, kRs485Fields, kRs485Overlaps},
    {kSysCfgALARM, kAlarmFields, kAlarmOverlaps},
    {kSysCfgONLINE, kOnlineFields, {}, online_section::kEntrySize},
    {kSysCfgDVRLIVE, kDvrLiveFields, {}},
    {kSysCfgDVRREC, kDvrRecFields, {}},
    {kSysCfgPERI, kPeriFields, {}},
};

} // namespace

std::span<const SectionLayout> sectionLayouts() { return kLayouts; }

// Text, byte-array and carried fields give 0 as well, so a result of 0 alone does not tell a
// stored zero from a field that is no number.
uint32_t readNumber(std::span<const uint8_t> bytes, const SectionField& field)
{
    switch (field.kind) {
    case FieldKind::U8: return b::getU8(bytes, field.offset);
    case FieldKind::U16: return b::getU16(bytes, field.offset);
    case FieldKind::U32: return b::getU32(bytes, field.offset);
    default: return 0;
    }
}

bool writeNumber(std::span<uint8_t> bytes, const SectionField& field, uint32_t value)
{
    switch (field.kind) {
    // The cast keeps only the low byte, so 300 is stored as 44; the 16-bit case keeps the low two
    // bytes in the same way. The result does not report the cut, so the caller must check the
    // range first.
    case FieldKind::U8: return b::putU8(bytes, field.offset, uint8_t(value));
    case FieldKind::U16: return b::putU16(bytes, field.offset, uint16_t(value));
    case FieldKind::U32: return b::putU32(bytes, field.offset, value);
    default: return false;
    }
}

std::string readText(std::span<const uint8_t> bytes, const SectionField& field)
{
    // The width is that of one element, so for an array such as the mail recipients only the first
    // slot is read.
    return field.kind == FieldKind::Text ? b::readFixedText(bytes, field.offset, field.width) : std::string();
}

bool writeText(std::span<uint8_t> bytes, const SectionField& field, std::string_view text)
{
    return field.kind == FieldKind::Text && b::writeFixedText(bytes, field.offset, field.width, text);
}

std::span<uint8_t> InfSection::modelTextBytes() const
{
    // The field ends at 24 + 8 = 32, and taking a subspan past the end of a shorter section would
    // be undefined.
    if (!b::fits(bytes_, inf_section::kModelText.offset, inf_section::kModelText.width))
        return {};
    // The result shares the section's bytes: writing through it changes the section, and it must
    // not outlive the buffer.
    return bytes_.subspan(inf_section::kModelText.offset, inf_section::kModelText.width);
}

uint8_t AlarmSection::inputMode(size_t channel) const
{
    // Channel 16 would give offset 24, just past this 24-byte section, and in a larger buffer that
    // byte belongs to something else.
    if (channel >= alarm_section::kInputModeChannels)
        return 0;
    return b::getU8(bytes_, alarm_section::kInputModes.at(channel));
}

// Channel 3 is written at 8 + 3 = 11. Channel 1 falls on byte 9, the 412E's video source map, so
// this is for the 467E family only.
bool AlarmSection::setInputMode(size_t channel, uint8_t mode)
{
    if (channel >= alarm_section::kInputModeChannels)
        return false;
    return b::putU8(bytes_, alarm_section::kInputModes.at(channel), mode);
}

} // namespace core
