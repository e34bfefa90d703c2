#pragma once
// Field tables of the configuration sections and views with named accessors over
// a section's bytes. A table lists every field the program reads or writes (offset,
// element width, kind, elements); a view reads and writes those fields in place through the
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
    U16,   // little-endian
    U32,   // little-endian
    Text,  // zero-filled fixed-width text, no terminator when full
    Bytes, // an array of bytes with their own meaning
};

struct SectionField {
    const char* name;
    uint16_t offset;
    uint16_t width; // bytes of one element
    FieldKind kind;
    // Elements, `width` bytes apart; element n of a per-channel array belongs to
    // channel n + 1.
    uint16_t count = 1;
    // Bytes the whole field spans.
    constexpr size_t bytes() const { return size_t(width) * count; }
    constexpr size_t end() const { return size_t(offset) + bytes(); }
    // The offset of element n.
    template <typename Index>
    constexpr size_t at(Index n) const
    {
        return size_t(offset) + size_t(width) * static_cast<size_t>(n);
    }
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
    // 0: the offsets count from the section's start. Otherwise the section is a run
    // of records of this many bytes and the offsets count from a record's start.
    size_t recordSize = 0;
};

// ---- INF (44 bytes)
namespace inf_section {
inline constexpr SectionField kCapabilityMask{"capability mask", kInfCapabilityOffset, 4, FieldKind::U32};
inline constexpr SectionField kModelText{"model text", 24, 8, FieldKind::Text};
} // namespace inf_section

// ---- IP (24 bytes)
namespace ip_section {
inline constexpr SectionField kHead{"head", 0, 4, FieldKind::Carried};
// IPv4 addresses, first dotted number first.
inline constexpr SectionField kAddress{"address", 4, 4, FieldKind::Bytes};
inline constexpr SectionField kMask{"mask", 8, 4, FieldKind::Bytes};
inline constexpr SectionField kGateway{"gateway", 12, 4, FieldKind::Bytes};
inline constexpr SectionField kWebPort{"web port", 16, 2, FieldKind::U16};
inline constexpr SectionField kMiddle{"bytes 18-21", 18, 4, FieldKind::Carried};
inline constexpr SectionField kAddressType{"address type", 22, 1, FieldKind::U8}; // static, DHCP, PPPoE
inline constexpr SectionField kTail{"byte 23", 23, 1, FieldKind::Carried};
} // namespace ip_section

// ---- SECURE (196 bytes): five accounts.
namespace secure_section {
inline constexpr uint16_t kSize = 196;
inline constexpr SectionField kMaxUsers{"max users", 2, 1, FieldKind::U8};
inline constexpr SectionField kName{"name", 8, 16, FieldKind::Text, 5};
inline constexpr SectionField kPassword{"password", 88, 16, FieldKind::Text, 5};
inline constexpr SectionField kLevel{"level", 168, 1, FieldKind::U8, 5};
inline constexpr SectionField kLifeTime{"life time", 176, 4, FieldKind::U32, 5}; // minutes, 0xFFFFFFFF infinite
} // namespace secure_section

// ---- DNS (12 bytes)
namespace dns_section {
inline constexpr SectionField kAutomatic{"automatic", 3, 1, FieldKind::U8};
inline constexpr SectionField kNameServer{"name server", 4, 4, FieldKind::Bytes}; // IPv4, first dotted number first
} // namespace dns_section

// ---- SMTP (440 bytes): the mail page's fields and the dynamic-DNS page's.
namespace smtp_section {
inline constexpr SectionField kAuthentication{"authentication", 4, 1, FieldKind::U8};
inline constexpr SectionField kDdnsEnabled{"dynamic-DNS enabled", 5, 1, FieldKind::U8};
inline constexpr SectionField kServer{"SMTP server", 8, 64, FieldKind::Text};
// The first 15 characters of the sender address.
inline constexpr SectionField kSender{"sender address", 72, 16, FieldKind::Text};
inline constexpr SectionField kDdnsProvider{"dynamic-DNS provider", 88, 16, FieldKind::Text};
inline constexpr SectionField kDdnsUser{"dynamic-DNS user name", 104, 16, FieldKind::Text};
inline constexpr SectionField kDdnsPassword{"dynamic-DNS password", 120, 16, FieldKind::Text};
// Four slots; an empty slot begins with a zero byte.
inline constexpr SectionField kRecipients{"recipients", 136, 48, FieldKind::Text, 4};
inline constexpr SectionField kDdnsDomain{"dynamic-DNS domain", 328, 48, FieldKind::Text};
inline constexpr SectionField kUser{"SMTP user name", 376, 32, FieldKind::Text};
inline constexpr SectionField kPassword{"SMTP password", 408, 32, FieldKind::Text};
} // namespace smtp_section

// ---- FTP (104 bytes)
namespace ftp_section {
inline constexpr SectionField kServer{"server", 4, 32, FieldKind::Text};
inline constexpr SectionField kUser{"user name", 36, 16, FieldKind::Text};
inline constexpr SectionField kPassword{"password", 52, 16, FieldKind::Text};
inline constexpr SectionField kDirectory{"directory", 68, 32, FieldKind::Text};
inline constexpr SectionField kPort{"port", 100, 2, FieldKind::U16};
} // namespace ftp_section

// ---- PPPOE (68 bytes): two layouts, chosen by PppoeLayoutRule.
namespace pppoe_section {
inline constexpr SectionField kUserNew{"user name (new layout)", 4, 32, FieldKind::Text};
inline constexpr SectionField kPasswordNew{"password (new layout)", 36, 32, FieldKind::Text};
inline constexpr SectionField kUserOld{"user name (old layout)", 36, 16, FieldKind::Text};
inline constexpr SectionField kPasswordOld{"password (old layout)", 52, 16, FieldKind::Text};
} // namespace pppoe_section

// ---- SYSTEM (36 bytes)
namespace system_section {
inline constexpr SectionField kHead{"head", 0, 4, FieldKind::Carried};
// 427W family and 650C with firmware "1003" or newer: characters 16 to 42 of the
// mail sender address.
inline constexpr SectionField kSenderOverflow{"sender address overflow", 4, 32, FieldKind::Text};
// 412E with firmware "1003" or newer: the part of the overflow before the title,
// characters 16 to 30 of the sender address, its last byte 0.
inline constexpr SectionField kSenderOverflowShort{"sender address overflow before the title", 4, 16, FieldKind::Text};
// 467E family and 412E: the device title (the 412E keeps it from firmware "1010";
// its General page edits these bytes on every firmware).
inline constexpr SectionField kTitle{"device title", 20, 16, FieldKind::Text};
} // namespace system_section

// ---- SNTP (36 bytes)
namespace sntp_section {
// The time zone's offset from UTC (hours and minutes, two's complement) and its index.
inline constexpr SectionField kZoneHours{"zone hours", 2, 1, FieldKind::U8};
inline constexpr SectionField kZoneMinutes{"zone minutes", 3, 1, FieldKind::U8};
inline constexpr SectionField kZoneIndex{"zone index", 5, 1, FieldKind::U8};
inline constexpr SectionField kMode{"mode", 6, 1, FieldKind::U8};
// Empty: the device picks its server itself.
inline constexpr SectionField kServer{"time server", 8, 28, FieldKind::Text};
// 467E family with firmware "1027" or newer: characters 16 to 42 of the mail sender
// address.
inline constexpr SectionField kSenderOverflow{"sender address overflow", 8, 28, FieldKind::Text};
} // namespace sntp_section

// ---- RS485 (124 bytes): the RS-485 device on each channel's line (467E family).
namespace rs485_section {
inline constexpr uint16_t kSize = 124;
inline constexpr SectionField kDeviceId{"device id", 12, 1, FieldKind::U8, 16};
inline constexpr SectionField kDeviceType{"device type", 28, 1, FieldKind::U8, 16}; // 0 CAMERA, 1 PTZ
inline constexpr SectionField kProtocol{"protocol", 44, 1, FieldKind::U8, 16};      // 0 NORMAL, 1 P-D
inline constexpr SectionField kBaudRate{"baud rate", 60, 4, FieldKind::U32, 16};
// 412E with firmware "1010" or newer: the names of its two channels.
inline constexpr SectionField kChannelName{"channel name", 44, 8, FieldKind::Text, 2};
} // namespace rs485_section

// ---- ALARM (24 bytes)
namespace alarm_section {
inline constexpr uint16_t kSize = 24;
inline constexpr SectionField kHead{"head", 0, 2, FieldKind::Carried};
inline constexpr SectionField kPostPictures{"post pictures", 2, 1, FieldKind::U8}; // 1..10
inline constexpr SectionField kMethod{"alarm method", 3, 1, FieldKind::U8};        // 0 off, 1 mail, 2 FTP, 3 both
inline constexpr SectionField kByte4{"byte 4", 4, 1, FieldKind::Carried};
inline constexpr SectionField kResolution{"alarm image resolution", 5, 1, FieldKind::U8}; // 1 VGA, 2 320x240, 3 160x120
inline constexpr SectionField kDuration{"alarm duration", 6, 2, FieldKind::U16};          // seconds; 65535 "AUTO"
// 467E family: the alarm input mode of each of 16 channels (0, 1, 2).
inline constexpr SectionField kInputModes{"alarm input modes", 8, 1, FieldKind::U8, 16};
// 412E: bit k set shows alarm video source k + 1 on CH2, clear on CH1.
inline constexpr SectionField kVideoSourceMap{"alarm video source map", 9, 1, FieldKind::U8};
inline constexpr size_t kInputModeChannels = kInputModes.count;
} // namespace alarm_section

// ---- ONLINE (240 bytes): records of 24 bytes, the first five listed.
namespace online_section {
inline constexpr uint16_t kSize = 240;
inline constexpr uint16_t kEntrySize = 24;
inline constexpr int kListed = 5;
// Offsets within one record.
inline constexpr SectionField kName{"name", 0, 16, FieldKind::Text};
inline constexpr SectionField kAddress{"address", 16, 4, FieldKind::Bytes}; // IPv4, first dotted number first
inline constexpr SectionField kLevel{"level", 20, 1, FieldKind::U8};
inline constexpr SectionField kChannel{"channel", 21, 1, FieldKind::U8};
inline constexpr SectionField kResolution{"resolution", 22, 1, FieldKind::U8};
inline constexpr SectionField kQuality{"quality", 23, 1, FieldKind::U8};
} // namespace online_section

// ---- DVRLIVE (772 bytes): picture, title, covert and motion-detection fields.
namespace dvrlive_section {
inline constexpr uint16_t kSize = 772;
inline constexpr SectionField kBrightness{"brightness", 4, 1, FieldKind::U8, 16};
inline constexpr SectionField kContrast{"contrast", 20, 1, FieldKind::U8, 16};
inline constexpr SectionField kHue{"hue", 36, 1, FieldKind::U8, 16};
inline constexpr SectionField kSaturation{"saturation", 52, 1, FieldKind::U8, 16};
inline constexpr SectionField kCovert{"covert", 84, 1, FieldKind::U8, 16};
inline constexpr SectionField kTitle{"title", 116, 6, FieldKind::Text, 16};
inline constexpr SectionField kDetect{"detect", 308, 1, FieldKind::U8, 16};
inline constexpr SectionField kLs{"LS", 324, 1, FieldKind::U8, 16};
inline constexpr SectionField kSs{"SS", 340, 1, FieldKind::U8, 16};
inline constexpr SectionField kTs{"TS", 356, 1, FieldKind::U8, 16};
inline constexpr SectionField kRe{"RE", 372, 1, FieldKind::U8, 16};
inline constexpr SectionField kMotionMask{"motion mask", 388, 24, FieldKind::Bytes, 16};
} // namespace dvrlive_section

// ---- DVRREC (132 bytes): record switches and the seven timer rows.
namespace dvrrec_section {
inline constexpr uint16_t kSize = 132;
inline constexpr SectionField kRecord{"record", 20, 1, FieldKind::U8, 16};
inline constexpr SectionField kTimerDay{"timer day", 87, 1, FieldKind::U8, 7};
inline constexpr SectionField kTimerStart{"timer start", 94, 2, FieldKind::U16, 7}; // hour * 256 + minute
inline constexpr SectionField kTimerEnd{"timer end", 108, 2, FieldKind::U16, 7};
} // namespace dvrrec_section

// ---- PERI (16 bytes): the two devices on the 412E's RS-485 line.
namespace peri_section {
inline constexpr uint16_t kSize = 16;
inline constexpr SectionField kModel{"model", 2, 1, FieldKind::U8, 2};
inline constexpr SectionField kBaudRate{"baud rate", 4, 4, FieldKind::U32, 2};
inline constexpr SectionField kId{"id", 12, 1, FieldKind::U8, 2};
} // namespace peri_section

// The tables of the sections above.
std::span<const SectionLayout> sectionLayouts();

// Reads and writes one field of any kind in bytes (U8/U16/U32 as numbers; Text as
// the text; Carried and Bytes are not numbers and read as 0). An array field is
// read and written at its first element.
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
