/*
 * Checks how platform::bytes lays out integers, low byte first, and texts in fields of fixed
 * width. The pointer forms rely on the caller for enough room, while the span forms compare offset
 * and width with the length and answer a misfit with false, 0 or an empty text. Filler bytes such
 * as 0xAA and 0xEE make a stray write visible.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/Bytes.h"

namespace bytes = platform::bytes;

TEST(Bytes, LittleEndianFieldsRoundTripAndReadTheLowByteFirst)
{
    std::array<uint8_t, 6> b{};
    bytes::putU16(b.data(), 0xBEEF);
    bytes::putU32(b.data() + 2, 0x12345678);
    EXPECT_EQ(b, (std::array<uint8_t, 6>{0xEF, 0xBE, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(bytes::getU16(b.data()), 0xBEEF);
    EXPECT_EQ(bytes::getU32(b.data() + 2), 0x12345678u);
    // High bits survive (no sign extension of the top byte).
    bytes::putU32(b.data(), 0xFF000080);
    EXPECT_EQ(bytes::getU32(b.data()), 0xFF000080u);
}

TEST(Bytes, SpanFormsReadZeroAndWriteNothingOutsideTheBytes)
{
    std::vector<uint8_t> b(6, 0xAA);
    const std::span<uint8_t> s(b);
    EXPECT_TRUE(bytes::putU32(s, 2, 0x01020304));
    // Offset 3 plus 4 bytes is 7, one past the end; a refused write leaves even the bytes that
    // would fit untouched.
    EXPECT_FALSE(bytes::putU32(s, 3, 0xFFFFFFFF));
    EXPECT_FALSE(bytes::putU16(s, 5, 0xFFFF));
    EXPECT_FALSE(bytes::putU8(s, 6, 0xFF));
    // The largest offset plus 1 wraps round to 0, so a bounds check that simply adds the two would
    // let this through.
    EXPECT_FALSE(bytes::putU8(s, size_t(-1), 0xFF));
    EXPECT_EQ(b, (std::vector<uint8_t>{0xAA, 0xAA, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(bytes::getU32(s, 2), 0x01020304u);
    EXPECT_EQ(bytes::getU32(s, 3), 0u);
    EXPECT_EQ(bytes::getU16(s, size_t(-1)), 0u);
    EXPECT_EQ(bytes::getU8(s, 6), 0u);
    // An empty field may start right at the end (6), but not beyond it.
    EXPECT_FALSE(bytes::fits(s, 7, 0));
    EXPECT_TRUE(bytes::fits(s, 6, 0));
}

TEST(Bytes, FixedTextsAreZeroFilledCutToTheWidthAndUnterminatedWhenFull)
{
    struct Case {
        const char* text;
        std::array<uint8_t, 4> field;
        const char* readBack;
    };
    const Case cases[] = {
        {"", {0, 0, 0, 0}, ""},
        {"ab", {'a', 'b', 0, 0}, "ab"},
        {"abcd", {'a', 'b', 'c', 'd'}, "abcd"},
        {"abcdef", {'a', 'b', 'c', 'd'}, "abcd"},
    };
    for (const Case& c : cases) {
        // The field is bytes 1 to 4; bytes 0 and 5 are guards on either side.
        std::array<uint8_t, 6> b;
        b.fill(0xEE);
        bytes::writeFixedText(b.data() + 1, 4, c.text);
        EXPECT_EQ(b[0], 0xEE) << c.text;
        EXPECT_EQ(b[5], 0xEE) << c.text; // never past the field
        EXPECT_TRUE(std::equal(c.field.begin(), c.field.end(), b.begin() + 1)) << c.text;
        EXPECT_EQ(bytes::readFixedText(b.data() + 1, 4), c.readBack);
    }
    // A text stops at its first zero byte.
    const uint8_t held[] = {'x', 0, 'y', 'z'};
    EXPECT_EQ(bytes::readFixedText(held, 4), "x");
    // Span forms refuse a field that does not fit.
    std::vector<uint8_t> small(3, 0x11);
    EXPECT_FALSE(bytes::writeFixedText(std::span<uint8_t>(small), 1, 4, "ab"));
    EXPECT_EQ(small, (std::vector<uint8_t>(3, 0x11)));
    EXPECT_EQ(bytes::readFixedText(std::span<const uint8_t>(small), 1, 4), "");
}

TEST(Bytes, TerminatedTextsKeepAZeroByteInsideTheirField)
{
    std::array<uint8_t, 4> b;
    b.fill(0xEE);
    // Width 4 leaves room for three characters and the zero; the result is the number of
    // characters written.
    EXPECT_EQ(bytes::writeTerminatedText(b.data(), 4, "abcdef"), 3u);
    EXPECT_EQ(b, (std::array<uint8_t, 4>{'a', 'b', 'c', 0}));
    // The rest of the field is cleared, so nothing of the earlier "abc" remains.
    EXPECT_EQ(bytes::writeTerminatedText(b.data(), 4, "a"), 1u);
    EXPECT_EQ(b, (std::array<uint8_t, 4>{'a', 0, 0, 0}));
    EXPECT_EQ(bytes::writeTerminatedText(b.data(), 0, "a"), 0u);
}
