#include "core/SectionLayouts.h"

#include "platform/Bytes.h"

namespace core {
namespace {

namespace b = platform::bytes;

constexpr const SectionField* kInfFields[] = {&inf_section::kCapabilityMask, &inf_section::kModelText};

constexpr const SectionField* kSystemFields[] = {&system_section::kHead, &system_section::kSenderOverflow,
                                                 &system_section::kTitle};
// The title shares bytes 20-35 with the second half of the sender-address overflow
// (both on a 412E with firmware "1010" or newer).
constexpr FieldOverlap kSystemOverlaps[] = {{&system_section::kSenderOverflow, &system_section::kTitle}};

constexpr const SectionField* kAlarmFields[] = {&alarm_section::kHead,     &alarm_section::kPostPictures, &alarm_section::kMethod,
                                                &alarm_section::kByte4,    &alarm_section::kResolution,   &alarm_section::kDuration,
                                                &alarm_section::kInputModes, &alarm_section::kVideoSourceMap};
// Bytes 8-23 hold the 467E family's input modes, byte 9 the 412E's source map.
constexpr FieldOverlap kAlarmOverlaps[] = {{&alarm_section::kInputModes, &alarm_section::kVideoSourceMap}};

constexpr SectionLayout kLayouts[] = {
    {kSysCfgINF, kInfFields, {}},
    {kSysCfgSYSTEM, kSystemFields, kSystemOverlaps},
    {kSysCfgALARM, kAlarmFields, kAlarmOverlaps},
};

} // namespace

std::span<const SectionLayout> sectionLayouts()
{
    return kLayouts;
}

uint32_t readNumber(std::span<const uint8_t> bytes, const SectionField& field)
{
    switch (field.kind) {
    case FieldKind::U8:
        return b::getU8(bytes, field.offset);
    case FieldKind::U16:
        return b::getU16(bytes, field.offset);
    case FieldKind::U32:
        return b::getU32(bytes, field.offset);
    default:
        return 0;
    }
}

bool writeNumber(std::span<uint8_t> bytes, const SectionField& field, uint32_t value)
{
    switch (field.kind) {
    case FieldKind::U8:
        return b::putU8(bytes, field.offset, uint8_t(value));
    case FieldKind::U16:
        return b::putU16(bytes, field.offset, uint16_t(value));
    case FieldKind::U32:
        return b::putU32(bytes, field.offset, value);
    default:
        return false;
    }
}

std::string readText(std::span<const uint8_t> bytes, const SectionField& field)
{
    return field.kind == FieldKind::Text ? b::readFixedText(bytes, field.offset, field.width) : std::string();
}

bool writeText(std::span<uint8_t> bytes, const SectionField& field, std::string_view text)
{
    return field.kind == FieldKind::Text && b::writeFixedText(bytes, field.offset, field.width, text);
}

std::span<uint8_t> InfSection::modelTextBytes() const
{
    if (!b::fits(bytes_, inf_section::kModelText.offset, inf_section::kModelText.width))
        return {};
    return bytes_.subspan(inf_section::kModelText.offset, inf_section::kModelText.width);
}

uint8_t AlarmSection::inputMode(size_t channel) const
{
    if (channel >= alarm_section::kInputModeChannels)
        return 0;
    return b::getU8(bytes_, alarm_section::kInputModes.offset + channel);
}

bool AlarmSection::setInputMode(size_t channel, uint8_t mode)
{
    if (channel >= alarm_section::kInputModeChannels)
        return false;
    return b::putU8(bytes_, alarm_section::kInputModes.offset + channel, mode);
}

} // namespace core
