/*
 * Each header struct is filled in by setting fields, and its bytes() makes two passes over them:
 * the first collects a flag word from whatever is set, the second appends the matching values in
 * ascending flag-bit order. Both passes must agree, since the flag word is what announces the
 * fields that follow. An optional counts as present once assigned, so a zero value is still
 * written. All multi-byte numbers go through putU16 and putU32, and packTime makes values for the
 * packedTime fields.
 */
#pragma once
// Builds frame headers of both formats byte by byte from the wire tables, for the
// parser and splitter tests (independent of the parser's own reading code).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_media {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
inline void putU16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void putU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

struct HeaderA {
    uint16_t version = 1;
    // Written exactly as given, never computed from the bytes produced, so a test can choose any
    // value.
    uint16_t length = 0;
    uint8_t channel = 0;     // low nibble of byte 4
    uint8_t view = 0;        // high nibble of byte 5
    // ORed into the flag word without adding bytes; a bit that belongs to a field below would
    // announce that field with no data behind it.
    uint16_t extraFlags = 0; // flag bits that carry nothing
    std::optional<uint16_t> motion, input, other;
    std::optional<uint32_t> timeStamp, packedTime;
    std::optional<std::string> title;
    std::optional<uint8_t> extra;
    // Sets the extension bit even when extFlags is empty, giving a header that announces an
    // extension but ends before it.
    bool extensionFlag = false;
    std::optional<uint16_t> extFlags; // extension written when set
    // Each is written only if its own bit is set in extFlags; assigning a value here is not
    // enough.
    uint8_t extResolution = 0, extRetr = 0, extCmos = 0;

    Bytes bytes() const
    {
        Bytes b;
        uint16_t flags = extraFlags;
        if (motion)
            flags |= 0x0002;
        if (input)
            flags |= 0x0004;
        if (other)
            flags |= 0x0008;
        if (timeStamp)
            flags |= 0x0020;
        if (packedTime)
            flags |= 0x0040;
        if (title)
            flags |= 0x0080;
        if (extra)
            flags |= 0x0100;
        if (extensionFlag || extFlags)
            flags |= 0x2000;
        putU16(b, version);
        putU16(b, length);
        b.push_back(uint8_t(0xA0 | (channel & 0x0F))); // high nibble is not read
        // The cast drops view bits above the low four: view 3 gives 0x35, and so does 0x13.
        b.push_back(uint8_t((view << 4) | 0x05));      // low nibble is not read
        putU16(b, flags);
        if (motion)
            putU16(b, *motion);
        if (input)
            putU16(b, *input);
        if (other)
            putU16(b, *other);
        if (timeStamp)
            putU32(b, *timeStamp);
        if (packedTime)
            putU32(b, *packedTime);
        if (title) {
            std::string t = *title;
            // The title always takes 16 bytes: "cam" gets 13 zeros, a longer one is cut and then
            // has no terminator.
            t.resize(16, '\0');
            b.insert(b.end(), t.begin(), t.end());
        }
        if (extra)
            b.push_back(*extra);
        // Four fixed bytes, then one per selected value: extFlags 0x0011 gives 32 00 11 00,
        // extResolution, extCmos.
        if (extFlags) {
            b.push_back(0x32);
            b.push_back(0x00);
            putU16(b, *extFlags);
            if (*extFlags & 0x0001)
                b.push_back(extResolution);
            if (*extFlags & 0x0002)
                b.push_back(extRetr);
            if (*extFlags & 0x0010)
                b.push_back(extCmos);
        }
        return b;
    }
};

// Here the flag word comes first and is 32 bits wide, so an empty header is four bytes. Input
// precedes motion, the reverse of HeaderA.
struct HeaderB {
    uint32_t extraFlags = 0;
    std::optional<uint32_t> length;
    std::optional<std::string> title;
    std::optional<uint8_t> retr;
    std::optional<uint8_t> resolution, extra;
    std::optional<uint32_t> timeStamp;
    std::optional<uint8_t> channel;
    std::optional<uint16_t> input, motion, other;
    // Like videoLoss, this is a flag bit alone and adds no bytes to the body.
    bool networkBackup = false;
    std::optional<uint8_t> view;
    std::optional<uint32_t> packedTime;
    bool videoLoss = false;

    Bytes bytes() const
    {
        Bytes b;
        uint32_t flags = extraFlags;
        if (length)
            flags |= 0x0001;
        if (title)
            flags |= 0x0002;
        if (retr)
            flags |= 0x0004;
        if (resolution)
            flags |= 0x0008;
        if (extra)
            flags |= 0x0010;
        if (timeStamp)
            flags |= 0x0020;
        if (channel)
            flags |= 0x0040;
        if (input)
            flags |= 0x0080;
        if (motion)
            flags |= 0x0100;
        if (other)
            flags |= 0x0200;
        if (networkBackup)
            flags |= 0x0400;
        if (view)
            flags |= 0x0800;
        if (videoLoss)
            flags |= 0x1000;
        if (packedTime)
            flags |= 0x2000;
        putU32(b, flags);
        if (length)
            putU32(b, *length);
        if (title) {
            std::string t = *title;
            t.resize(16, '\0');
            b.insert(b.end(), t.begin(), t.end());
        }
        if (retr) {
            b.push_back(*retr);
            b.push_back(0x77); // not read
        }
        if (resolution)
            b.push_back(*resolution);
        if (extra)
            b.push_back(*extra);
        if (timeStamp)
            putU32(b, *timeStamp);
        if (channel)
            b.push_back(*channel);
        if (input)
            putU16(b, *input);
        if (motion)
            putU16(b, *motion);
        if (other)
            putU16(b, *other);
        if (view)
            b.push_back(*view);
        if (packedTime)
            putU32(b, *packedTime);
        return b;
    }
};

// year-2000, month, day, hour, minute, second packed as on the wire.
inline uint32_t packTime(int year, int month, int day, int hour, int minute, int second)
{
    return uint32_t(year - 2000) << 26 | uint32_t(month) << 22 | uint32_t(day) << 17 | uint32_t(hour) << 12
        | uint32_t(minute) << 6 | uint32_t(second);
}

} // namespace testing_media
