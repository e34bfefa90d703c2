// The viewer window's small texts: the status line's two-digit numbers and a
// dotted address split into bytes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "viewer/model/ViewerTexts.h"

using namespace viewer;

TEST(ViewerTexts, TwoDigitText)
{
    const std::pair<int, const char*> cases[] = {{5, "05"}, {10, "10"},   {100, "00"},
                                                 {7, "07"}, {2006, "06"}, {123, "23"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(TwoDigitText(n), text) << n;
}

TEST(ViewerTexts, SplitTextToBytes)
{
    std::array<uint8_t, 4> out{};
    EXPECT_EQ(SplitTextToBytes("192.168.1.10", out.data(), 4, "."), 1);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{192, 168, 1, 10}));
    EXPECT_EQ(SplitTextToBytes("10..0.7", out.data(), 4, "."), 1); // the empty piece is skipped
    EXPECT_EQ(out, (std::array<uint8_t, 4>{10, 0, 7, 0}));
    EXPECT_EQ(SplitTextToBytes(" 300.-1.+2x.9.99", out.data(), 4, "."), 1); // low 8 bits, only 4 written
    EXPECT_EQ(out, (std::array<uint8_t, 4>{44, 255, 2, 9}));
    out.fill(7);
    EXPECT_EQ(SplitTextToBytes("...", out.data(), 4, "."), 0);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{0, 0, 0, 0}));
}
