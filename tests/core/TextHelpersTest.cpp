#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "core/TextHelpers.h"

using namespace core;

TEST(TextHelpers, HostTextKind)
{
    const std::pair<const char*, int> cases[] = {
        {"192.168.1.10", 2}, {"", 2}, {"10..1", 2}, {"dvr.example", 1}, {"192.168.1.1 ", 1}, {"1a", 1},
    };
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(HostTextKind(text), kind) << '"' << text << '"';
}

TEST(TextHelpers, FilterDigits)
{
    struct Case {
        std::string in;
        uint8_t mode;
        std::string out;
        int result;
    };
    const Case cases[] = {
        {"12 34", 1, "1234", 1},
        {"abc", 1, "", 1},
        {"-5-3", 1, "53", 1},
        {"-5-3", 0, "-53", 1},
        {"5-3", 0, "53", 1},
        {"x-7", 0, "-7", 1},
        {std::string(256, '1'), 1, std::string(256, '1'), 0},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        EXPECT_EQ(FilterDigits(t, c.mode), c.result) << c.in;
        EXPECT_EQ(t, c.out) << c.in;
    }
}

TEST(TextHelpers, TwoDigitText)
{
    const std::pair<int, const char*> cases[] = {{5, "05"}, {10, "10"},   {100, "00"},
                                                 {7, "07"}, {2006, "06"}, {123, "23"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(TwoDigitText(n), text) << n;
}

TEST(TextHelpers, SplitTextToBytes)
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

TEST(TextHelpers, SplitResourceStringIsBounded)
{
    char first[kSplitTextSize + 4], second[kSplitTextSize + 4];
    std::memset(first, 'G', sizeof first);
    std::memset(second, 'G', sizeof second);
    EXPECT_EQ(SplitResourceString(IDS_RETR_STATES, first, second), 1);
    EXPECT_STREQ(first, "R.E.T.R.(Enable)");
    EXPECT_STREQ(second, "R.E.T.R.(Disable)");
    EXPECT_EQ(first[kSplitTextSize], 'G'); // nothing written past the 50 bytes

    SplitResourceString(IDS_SEND_COMMAND_TIMEOUT, first, second); // no '$': whole text first
    EXPECT_STREQ(first, "Send command timeout");
    EXPECT_STREQ(second, "");

    SplitResourceString(IDS_RECORD_FILE_FAILED, first, second); // 68 characters
    EXPECT_EQ(std::strlen(first), kSplitTextSize - 1);
    EXPECT_EQ(first[kSplitTextSize], 'G');

    SplitResourceString(99999, first, second);
    EXPECT_STREQ(first, "");
    EXPECT_STREQ(second, "");
}

TEST(StringTable, HoldsTheMessageTexts)
{
    EXPECT_EQ(LoadResourceString(4094), "Open device control file is failed");
    EXPECT_EQ(LoadResourceString(4108), "Execuate player is failed");
    EXPECT_EQ(LoadResourceString(1005), "RECORD$RECORDING");
    EXPECT_EQ(LoadResourceString(4001), "Account memory is not enough");
    EXPECT_TRUE(LoadResourceString(9999).empty());
}

namespace {
// A frame with guard bytes around it, to catch writes outside.
struct Frame {
    Frame(int width, int height) : w(width), h(height), bytes(static_cast<size_t>(width * height * 3 + 2 * kGuard), 0)
    {}
    static constexpr int kGuard = 64;
    uint8_t* pixels() { return bytes.data() + kGuard; }
    bool marked(int col, int row) const { return bytes[static_cast<size_t>(kGuard + (row * w + col) * 3 + 2)] == 0xFF; }
    int markedCount() const
    {
        int n = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                n += marked(c, r);
        return n;
    }
    bool guardsClean() const
    {
        for (size_t i = 0; i < static_cast<size_t>(kGuard); ++i)
            if (bytes[i] || bytes[bytes.size() - 1 - i])
                return false;
        return true;
    }
    int w, h;
    std::vector<uint8_t> bytes;
};
} // namespace

TEST(TextHelpers, DrawFrameMarker)
{
    {
        Frame f(64, 48);
        DrawFrameMarker(f.pixels(), 64, 48, 0xFF0000, 0, 32, 24, 0, 0);
        const int r = 48 - 24;
        EXPECT_TRUE(f.marked(32, r));
        EXPECT_TRUE(f.marked(24, r + 1) && f.marked(40, r - 1)); // horizontal bar ends
        EXPECT_TRUE(f.marked(31, r + 8) && f.marked(33, r - 8)); // vertical bar ends
        EXPECT_TRUE(f.marked(24, r + 8) && f.marked(27, r + 8)); // a corner bracket
        EXPECT_FALSE(f.marked(28, r + 8));
        EXPECT_FALSE(f.marked(24, r + 4));
        // Two bars of 17 x 3 sharing 3 x 3, plus four corner brackets of 7 pixels.
        EXPECT_EQ(f.markedCount(), 51 + 51 - 9 + 4 * 7);
        EXPECT_EQ(f.bytes[Frame::kGuard + (r * 64 + 32) * 3], 0); // blue byte stays 0
    }
    {
        Frame f(32, 32);
        DrawFrameMarker(f.pixels(), 32, 32, 0xFF0000, 0, 3, 16, 0, 0); // clipped on the left
        EXPECT_TRUE(f.marked(0, 16));
        EXPECT_TRUE(f.guardsClean());
    }
    {
        Frame f(32, 32);
        DrawFrameMarker(f.pixels(), 32, 32, 0xFF0000, 0, 16, 0, 0, 0); // centre row above the picture
        // Only the 8 rows of the vertical bar below it, 4 of them with their bracket pixels.
        EXPECT_EQ(f.markedCount(), 8 * 3 + 4 * 2);
        EXPECT_TRUE(f.guardsClean());
    }
    {
        Frame f(4, 4);
        DrawFrameMarker(f.pixels(), 4, 4, 0xFF0000, 0, 65535, 65535, 0, 0); // far outside
        EXPECT_EQ(f.markedCount(), 0);
        EXPECT_TRUE(f.guardsClean());
    }
}
