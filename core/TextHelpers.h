#pragma once
// Small text and picture helpers of the windows: the status text's two-digit
// numbers, a dotted address split into bytes, the edit filter for digits and the
// click-to-aim marker. None keeps state; all may run on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Clears out[0..outSize), splits text at any of the separators (runs count as one,
// empty pieces are skipped) and stores the decimal value of each piece (leading
// blanks and a sign accepted, low 8 bits kept) in consecutive bytes, at most outSize.
// 0 when there is no piece, else 1. Used for dotted IPv4 addresses.
int SplitTextToBytes(std::string_view text, uint8_t* out, size_t outSize, std::string_view separators);

// number % 100 (sign kept) as "0%d" below 10, else "%d": 7 -> "07", 2006 -> "06".
std::string TwoDigitText(int number);

// Filters an edit text in place. Mode 1 keeps the digits only; mode 0 keeps the
// digits and one '-' met before anything was kept. Texts of 256 characters or more
// stay unchanged and give 0; otherwise 1.
int FilterDigits(std::string& text, uint8_t mode);

// Draws the click-to-aim marker centred on (x, y) (y counted from the top) into a
// bottom-up 24-bit frame of width x height pixels with rows of exactly width * 3
// bytes; colour's lowest byte goes to byte 0 of each pixel. Nothing outside the frame
// is written. style and the second point are not used. Returns 1.
int DrawFrameMarker(uint8_t* frame, uint16_t width, uint16_t height, uint32_t colour, int style, uint16_t x, uint16_t y,
                    uint16_t x2, uint16_t y2);

} // namespace core
