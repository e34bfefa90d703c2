/*
 * Parses separated numbers into bytes, pads and filters digits, and paints an aiming cross into a
 * pixel frame. The functions do not call each other and work only on their arguments. Unusable
 * input is mostly dropped rather than reported, so a result of 1 does not prove that the whole
 * input was used.
 */
#include "core/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace core {

int SplitTextToBytes(std::string_view text, uint8_t* out, size_t outSize, std::string_view separators)
{
    if (out)
        std::memset(out, 0, outSize);
    size_t written = 0;
    bool anyPiece = false;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(separators, pos);
        if (start == std::string_view::npos)
            break;
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = text.size();
        anyPiece = true;
        // The integer reader: leading blanks, a sign, digits up to the first other character.
        std::string_view piece = text.substr(start, end - start);
        size_t i = 0;
        while (i < piece.size() && std::isspace(static_cast<unsigned char>(piece[i])))
            ++i;
        bool negative = false;
        if (i < piece.size() && (piece[i] == '-' || piece[i] == '+'))
            negative = piece[i++] == '-';
        uint32_t value = 0; // wraps; only the low 8 bits are kept
        while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9')
            value = value * 10 + static_cast<uint32_t>(piece[i++] - '0');
        // Unsigned negation wraps, so "-1" becomes 0xFFFFFFFF and is stored as 255.
        if (negative)
            value = 0u - value;
        if (out && written < outSize)
            out[written++] = static_cast<uint8_t>(value & 0xFF);
        pos = end;
    }
    return anyPiece ? 1 : 0;
}

std::string TwoDigitText(int number)
{
    const int r = number % 100;
    return r < 10 ? "0" + std::to_string(r) : std::to_string(r);
}

// In mode 0 "a-1-2" becomes "-12": the letter is not kept, so the first '-' still counts as
// leading, and the second comes too late.
int FilterDigits(std::string& text, uint8_t mode)
{
    if (text.size() >= 256)
        return 0;
    std::string kept;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            kept += c;
        else if (mode == 0 && c == '-' && kept.empty())
            kept += c;
    }
    text = std::move(kept);
    return 1;
}

int DrawFrameMarker(uint8_t* frame, uint16_t width, uint16_t height, uint32_t colour, int /*style*/, uint16_t x,
                    uint16_t y, uint16_t /*x2*/, uint16_t /*y2*/)
{
    if (!frame)
        return 1;
    const int w = width, h = height, cx = x;
    const int r = h - static_cast<int>(y); // centre row in the bottom-up frame
    auto inside = [&](int col, int row) { return col >= 0 && col < w && row >= 0 && row < h; };
    auto plot = [&](int col, int row) {
        if (!inside(col, row))
            return;
        // Rows have no padding: at width 10, column 2 of row 1 starts at byte (10 + 2) * 3 = 36.
        uint8_t* p = frame + (static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)) * 3;
        p[0] = static_cast<uint8_t>(colour & 0xFF);
        p[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
        p[2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    };
    // The outer four offsets at each end; drawn on all four sides, they form the corners of a 17
    // by 17 square.
    auto inBracket = [](int d) { return (d >= -8 && d <= -5) || (d >= 5 && d <= 8); };
    // Horizontal bar (three rows) with the bracket pixels of its columns.
    for (int col = cx - 8; col <= cx + 8; ++col) {
        // A column whose centre pixel is off the frame is skipped, brackets included; plot tests
        // again because the rows around r may still lie outside.
        if (!inside(col, r))
            continue;
        plot(col, r - 1);
        plot(col, r);
        plot(col, r + 1);
        if (inBracket(col - cx)) {
            plot(col, r - 8);
            plot(col, r + 8);
        }
    }
    // Vertical bar (three columns) with the bracket pixels of its rows.
    for (int row = r - 8; row <= r + 8; ++row) {
        if (!inside(cx, row))
            continue;
        plot(cx - 1, row);
        plot(cx, row);
        plot(cx + 1, row);
        if (inBracket(row - r)) {
            plot(cx - 8, row);
            plot(cx + 8, row);
        }
    }
    return 1;
}

} // namespace core
