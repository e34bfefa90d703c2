/*
 * Turns PacketFields into the fixed-size discovery datagram and back, and converts MAC and IPv4
 * addresses to and from text. encodePacket and decodePacket go through the same Field constants,
 * so a moved field stays matched, but a new one needs a line in each. The two build functions fill
 * a PacketFields and hand it to encodePacket; buildNetworkRequest first runs its texts through the
 * parsers. Nothing here keeps state between calls.
 */
#include "connect/model/Discovery.h"

// The datagram's layout, the device types and the text forms (no sockets here, so
// the fuzz targets can use this file alone).

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Bytes.h"

namespace connection::discovery {

namespace bytes = platform::bytes;

namespace {

// Texts of the datagram keep a terminating NUL in their 16-byte field.
constexpr size_t kMaxText = 15;

// A longer text is cut silently: a 20-character user name goes out as its first 15 characters.
void putText(Packet& p, Field f, std::string_view text)
{
    bytes::writeFixedText(std::span<uint8_t>(p), f.offset, f.width, text.substr(0, std::min(text.size(), kMaxText)));
}
std::string getText(std::span<const uint8_t> b, Field f)
{
    std::string t = bytes::readFixedText(b, f.offset, f.width);
    // The same limit on reading: a sender that fills all 16 bytes of the field yields at most 15
    // characters, so a decoded text encodes again without a further cut.
    if (t.size() > kMaxText)
        t.resize(kMaxText);
    return t;
}
template <size_t N>
void putBytes(Packet& p, Field f, const std::array<uint8_t, N>& v)
{
    static_assert(N <= 6);
    std::memcpy(p.data() + f.offset, v.data(), std::min(N, f.width));
}
template <size_t N>
std::array<uint8_t, N> getBytes(std::span<const uint8_t> b, Field f)
{
    std::array<uint8_t, N> v{};
    for (size_t i = 0; i < N && i < f.width; ++i)
        v[i] = bytes::getU8(b, f.offset + i);
    return v;
}

} // namespace

// ---- The datagram

Packet encodePacket(const PacketFields& f)
{
    // Zeroed first, so bytes that no field covers go out as 0.
    Packet p{};
    putText(p, kCommandName, f.command);
    p[kCommandCode.offset] = f.code;
    p[kTypeOrStatus.offset] = f.typeOrStatus;
    putBytes(p, kMac, f.mac);
    putText(p, kUser, f.user);
    putText(p, kPassword, f.password);
    putBytes(p, kAddress, f.address);
    putBytes(p, kMask, f.mask);
    putBytes(p, kGateway, f.gateway);
    putBytes(p, kDns, f.dns);
    bytes::putU16(std::span<uint8_t>(p), kPort.offset, f.port);
    return p;
}

std::optional<PacketFields> decodePacket(std::span<const uint8_t> b)
{
    // A longer datagram is accepted and its excess ignored. Only the length is tested: command and
    // code come back as received, for the caller to judge.
    if (b.size() < kPacketSize)
        return std::nullopt;
    b = b.first(kPacketSize);
    PacketFields f;
    f.command = getText(b, kCommandName);
    f.code = bytes::getU8(b, kCommandCode.offset);
    f.typeOrStatus = bytes::getU8(b, kTypeOrStatus.offset);
    f.mac = getBytes<6>(b, kMac);
    f.user = getText(b, kUser);
    f.password = getText(b, kPassword);
    f.address = getBytes<4>(b, kAddress);
    f.mask = getBytes<4>(b, kMask);
    f.gateway = getBytes<4>(b, kGateway);
    f.dns = getBytes<4>(b, kDns);
    f.port = bytes::getU16(b, kPort.offset);
    return f;
}

Packet buildSearchRequest(const Ipv4& ownAddress, uint16_t ownPort)
{
    PacketFields f;
    f.command = kSearchCommand;
    f.code = kSearchCode;
    f.address = ownAddress;
    f.port = ownPort;
    return encodePacket(f);
}

// ---- Device types

namespace {
struct TypeName {
    uint8_t code;
    const char* name;
};
// Searched by code, so row order is free. A code without a row is treated as kTypeVideoServer.
constexpr TypeName kTypeNames[] = {
    {50, "Video Server"},           {83, "4CH MPEG4 DVR"},          {85, "8CH MPEG4 DVR"},
    {87, "16CH MPEG4 DVR"},         {113, "4CH NETWORK DVR"},       {114, "4CH NETWORK DVR"},
    {115, "4CH NETWORK DVR"},       {118, "9CH NETWORK DMR"},       {119, "16CH NETWORK DMR"},
    {128, "4CH NETWORK MPEG2 DVR"}, {132, "4CH NETWORK MPEG2 DVR"}, {138, "4CH NETWORK MPEG2 DVR"},
};
} // namespace

uint8_t normaliseDeviceType(uint8_t code)
{
    for (const TypeName& t : kTypeNames)
        if (t.code == code)
            return code;
    return kTypeVideoServer;
}

// Code 84 has no row, so it takes the name of kTypeVideoServer's row; the last return serves only
// if that type had no row either.
std::string_view deviceTypeName(uint8_t code)
{
    const uint8_t type = normaliseDeviceType(code);
    for (const TypeName& t : kTypeNames)
        if (t.code == type)
            return t.name;
    return "Video Server";
}

// The answer depends on whether the code was normalised: 84 is false as received, but after
// normaliseDeviceType it is judged as kTypeVideoServer.
bool canChangeNetwork(uint8_t type) { return type == 50 || type == 83 || type == 85 || type == 87; }

// ---- Text forms

std::string macText(const MacBytes& m)
{
    char text[20];
    std::snprintf(text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return text;
}

std::string addressText(const Ipv4& a)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return text;
}

// Colons are dropped wherever they stand, so grouping is free; what remains must be exactly 12 hex
// digits, in either case.
std::optional<MacBytes> parseMac(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (c != ':')
            digits += c;
    if (digits.size() != 12)
        return std::nullopt;
    MacBytes mac{};
    for (size_t i = 0; i < 6; ++i) {
        uint8_t v = 0;
        for (size_t j = 0; j < 2; ++j) {
            const char c = digits[2 * i + j];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return std::nullopt;
            v = uint8_t(v * 16 + d);
        }
        mac[i] = v;
    }
    return mac;
}

std::optional<Ipv4> parseAddress(std::string_view text)
{
    Ipv4 a{};
    size_t count = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t dot = text.find('.', pos);
        if (dot == std::string_view::npos)
            dot = text.size();
        const std::string_view piece = text.substr(pos, dot - pos);
        pos = dot + 1;
        if (piece.empty())
            continue; // runs of dots count as one, as the splitter always did
        // Tested before the write, so a fifth number never reaches a[4]; the three-digit limit
        // keeps v at 999 or less, well inside an int.
        if (count == 4 || piece.size() > 3)
            return std::nullopt;
        int v = 0;
        for (char c : piece) {
            if (c < '0' || c > '9')
                return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (v > 255)
            return std::nullopt;
        a[count++] = uint8_t(v);
    }
    return a;
}

// The command name and code are the sole difference between a reset and a plain change; the
// addresses must parse for both. The MAC is tested first, so a request with a bad MAC and a bad
// address reports BadMac. out is written only on Ok.
RequestBuild buildNetworkRequest(const NetworkRequest& r, bool reset, Packet& out)
{
    PacketFields f;
    f.command = reset ? kResetCommand : kSetIpCommand;
    f.code = reset ? kResetCode : kSetIpCode;
    const auto mac = parseMac(r.mac);
    if (!mac)
        return RequestBuild::BadMac;
    f.mac = *mac;
    f.user = r.user;
    f.password = r.password;
    const auto address = parseAddress(r.address);
    const auto mask = parseAddress(r.mask);
    const auto gateway = parseAddress(r.gateway);
    const auto dns = parseAddress(r.dns);
    if (!address || !mask || !gateway || !dns)
        return RequestBuild::BadAddress;
    f.address = *address;
    f.mask = *mask;
    f.gateway = *gateway;
    f.dns = *dns;
    f.port = uint16_t(r.port);
    out = encodePacket(f);
    return RequestBuild::Ok;
}

} // namespace connection::discovery
