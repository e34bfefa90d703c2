#pragma once
// Field tables of the configuration sections and views with named accessors over
// a section's bytes. A table lists every field the program reads or writes (offset,
// width, kind); a view reads and writes those fields in place through the
// little-endian and fixed-text helpers, so no structure is ever laid over the
// bytes. A field that does not lie inside the bytes a view holds reads as 0 / ""
// and is not written.
//
// Some fields share bytes: they belong to different models or firmware and the
// device keeps one or the other there. Each layout names the pairs that may
// overlap; every other pair lies apart (tests/core check it).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/SysConfig.h"

namespace core {

enum class FieldKind : uint8_t {
    Carried, // not interpreted: sent back as read
    U8,
    U16,     // little-endian
    U32,     // little-endian
    Text,    // zero-filled fixed-width text, no terminator when full
    Bytes,   // an array of bytes with their own meaning
};

struct SectionField {
    const char* name;
    uint16_t offset;
    uint16_t width;
    FieldKind kind;
    constexpr size_t end() const { return size_t(offset) + width; }
};

// Two fields of one layout that may share bytes.
struct FieldOverlap {
    const SectionField* first;
    const SectionField* second;
};

struct SectionLayout {
    int option; // SysCfgOption
    std::span<const SectionField* const> fields;
    std::span<const FieldOverlap> overlaps;
};

// ---- INF (44 bytes)
namespace inf_section {
inline constexpr SectionField kCapabilityMask{"capability mask", kInfCapabilityOffset, 4, FieldKind::U32};
inline constexpr SectionField kModelText{"model text", 24, 8, FieldKind::Text};
} // namespace inf_section

// ---- SYSTEM (36 bytes)
namespace system_section {
inline constexpr SectionField kHead{"head", 0, 4, FieldKind::Carried};
// 412E, 427W family, 650C with firmware "1003" or newer: characters 16 to 42 of the
// mail sender address.
inline constexpr SectionField kSenderOverflow{"sender address overflow", 4, 32, FieldKind::Text};
// 467E family, and 412E with firmware "1010" or newer: the device title.
inline constexpr SectionField kTitle{"device title", 20, 16, FieldKind::Text};
} // namespace system_section

// ---- ALARM (24 bytes)
namespace alarm_section {
inline constexpr SectionField kHead{"head", 0, 2, FieldKind::Carried};
inline constexpr SectionField kPostPictures{"post pictures", 2, 1, FieldKind::U8};     // 1..10
inline constexpr SectionField kMethod{"alarm method", 3, 1, FieldKind::U8};            // 0 off, 1 mail, 2 FTP, 3 both
inline constexpr SectionField kByte4{"byte 4", 4, 1, FieldKind::Carried};
inline constexpr SectionField kResolution{"alarm image resolution", 5, 1, FieldKind::U8}; // 1 VGA, 2 320x240, 3 160x120
inline constexpr SectionField kDuration{"alarm duration", 6, 2, FieldKind::U16};       // seconds; 65535 "AUTO"
// 467E family: the alarm input mode of each of 16 channels (0, 1, 2).
inline constexpr SectionField kInputModes{"alarm input modes", 8, 16, FieldKind::Bytes};
// 412E: bit k set shows alarm video source k + 1 on CH2, clear on CH1.
inline constexpr SectionField kVideoSourceMap{"alarm video source map", 9, 1, FieldKind::U8};
inline constexpr size_t kInputModeChannels = 16;
} // namespace alarm_section

// The tables of the sections above.
std::span<const SectionLayout> sectionLayouts();

// Reads and writes one field of any kind in bytes (U8/U16/U32 as numbers; Text as
// the text; Carried and Bytes are not numbers and read as 0).
uint32_t readNumber(std::span<const uint8_t> bytes, const SectionField& field);
bool writeNumber(std::span<uint8_t> bytes, const SectionField& field, uint32_t value);
std::string readText(std::span<const uint8_t> bytes, const SectionField& field);
bool writeText(std::span<uint8_t> bytes, const SectionField& field, std::string_view text);

class InfSection {
public:
    explicit InfSection(std::span<uint8_t> bytes) : bytes_(bytes) {}
    uint32_t capabilityMask() const { return readNumber(bytes_, inf_section::kCapabilityMask); }
    std::string modelText() const { return readText(bytes_, inf_section::kModelText); }
    // The raw bytes of the model text field (an 8-byte field compared by prefix).
    std::span<uint8_t> modelTextBytes() const;
    bool setModelText(std::string_view text) { return writeText(bytes_, inf_section::kModelText, text); }

private:
    std::span<uint8_t> bytes_;
};

class SystemSection {
public:
    explicit SystemSection(std::span<uint8_t> bytes) : bytes_(bytes) {}
    std::string title() const { return readText(bytes_, system_section::kTitle); }
    bool setTitle(std::string_view text) { return writeText(bytes_, system_section::kTitle, text); }
    std::string senderOverflow() const { return readText(bytes_, system_section::kSenderOverflow); }
    bool setSenderOverflow(std::string_view text) { return writeText(bytes_, system_section::kSenderOverflow, text); }

private:
    std::span<uint8_t> bytes_;
};

class AlarmSection {
public:
    explicit AlarmSection(std::span<uint8_t> bytes) : bytes_(bytes) {}
    uint8_t postPictures() const { return uint8_t(readNumber(bytes_, alarm_section::kPostPictures)); }
    bool setPostPictures(uint8_t v) { return writeNumber(bytes_, alarm_section::kPostPictures, v); }
    uint8_t method() const { return uint8_t(readNumber(bytes_, alarm_section::kMethod)); }
    bool setMethod(uint8_t v) { return writeNumber(bytes_, alarm_section::kMethod, v); }
    uint8_t resolution() const { return uint8_t(readNumber(bytes_, alarm_section::kResolution)); }
    bool setResolution(uint8_t v) { return writeNumber(bytes_, alarm_section::kResolution, v); }
    uint16_t duration() const { return uint16_t(readNumber(bytes_, alarm_section::kDuration)); }
    bool setDuration(uint16_t v) { return writeNumber(bytes_, alarm_section::kDuration, v); }
    uint8_t videoSourceMap() const { return uint8_t(readNumber(bytes_, alarm_section::kVideoSourceMap)); }
    bool setVideoSourceMap(uint8_t v) { return writeNumber(bytes_, alarm_section::kVideoSourceMap, v); }
    // Channel 0..15; 0 for a channel outside the field.
    uint8_t inputMode(size_t channel) const;
    bool setInputMode(size_t channel, uint8_t mode);

private:
    std::span<uint8_t> bytes_;
};

} // namespace core
