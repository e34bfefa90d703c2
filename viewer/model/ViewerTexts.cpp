/*
 * Turns separated decimal text into bytes and numbers into two-digit text, using only the
 * arguments and locals.
 */
#include "viewer/model/ViewerTexts.h"

#include <cctype>
#include <cstring>

namespace viewer {

int SplitTextToBytes(std::string_view text, uint8_t* out, size_t outSize, std::string_view separators)
{
    // Clearing first means bytes without a piece read as 0: "10.1" into four bytes gives 10, 1, 0,
    // 0.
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
        // Set before any digit is read, so a piece without digits stores 0 and still makes the
        // result 1.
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
        // Unsigned negation wraps, so "-1" is stored as 255.
        if (negative)
            value = 0u - value;
        // Pieces beyond outSize are parsed but dropped, and a null out only tests whether a piece
        // exists.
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

} // namespace viewer
