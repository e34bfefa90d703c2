#pragma once
// One channel's row of the recorder's per-channel lists. The camera page edits
// its title, picture and switch fields, the detection page its detection fields,
// motion-area mask and alarm input; both confirm a row at a time (the row before
// and after the edit), and each page writes only its own fields back.

#include <array>
#include <cstdint>
#include <string>

namespace config {

// A motion-area mask: 16 columns by 12 rows. Row r is a 16-bit word stored high
// byte first (bytes 2r, 2r + 1); column c is bit c of that word, so columns 0-7
// live in byte 2r + 1 and columns 8-15 in byte 2r. A set bit is a tinted cell.
struct MotionMask {
    static constexpr int kColumns = 16;
    static constexpr int kRows = 12;
    std::array<uint8_t, 24> bytes{};

    static size_t byteOf(int row, int column) { return size_t(2 * row + (column < 8 ? 1 : 0)); }
    static uint8_t bitOf(int column) { return uint8_t(1u << (column % 8)); }
    bool test(int row, int column) const { return (bytes[byteOf(row, column)] & bitOf(column)) != 0; }
    void flip(int row, int column) { bytes[byteOf(row, column)] ^= bitOf(column); }
    void set(int row, int column, bool on)
    {
        if (on)
            bytes[byteOf(row, column)] |= bitOf(column);
        else
            bytes[byteOf(row, column)] &= uint8_t(~bitOf(column));
    }
    bool any() const
    {
        for (uint8_t b : bytes)
            if (b)
                return true;
        return false;
    }
    // "( + ) SELECT ALL" clears every bit, "( - ) CLEAR ALL" sets every bit.
    void selectAll() { bytes.fill(0x00); }
    void clearAll() { bytes.fill(0xFF); }
    bool operator==(const MotionMask&) const = default;
};

struct ChannelRow {
    // The camera page.
    std::string title; // up to 6 characters, 0-9 and A-Z
    uint8_t brightness = 0, contrast = 0, saturation = 0, hue = 0;
    uint8_t covert = 0; // 0 NO, 1 YES
    uint8_t record = 0; // 0 NO, 1 YES
    // The detection page.
    uint8_t detect = 0; // 0 OFF, 1 ON
    uint8_t ls = 0, ss = 0, ts = 0, re = 0;
    MotionMask mask;
    uint8_t alarmInput = 0; // 0, 1, 2
    bool operator==(const ChannelRow&) const = default;
};

} // namespace config
