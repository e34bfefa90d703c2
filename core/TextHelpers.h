#pragma once
// Small text and number helpers shared by the request code, the pipeline and the
// dialogs. None keeps state; all may run on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Removes every separator, upper-cases, clears out[0..outSize) and turns each pair of
// characters into one byte (first character = high four bits; a character from 'A'
// on counts as code - 55, any other as code - 48, unchecked); an odd last character is
// ignored; at most outSize bytes are written. Returns 1.
int HexTextToBytes(std::string_view text, uint8_t* out, size_t outSize, char separator);

// Clears out[0..outSize), splits text at any of the separators (runs count as one,
// empty pieces are skipped) and stores the decimal value of each piece (leading
// blanks and a sign accepted, low 8 bits kept) in consecutive bytes, at most outSize.
// 0 when there is no piece, else 1. Used for dotted IPv4 addresses.
int SplitTextToBytes(std::string_view text, uint8_t* out, size_t outSize, std::string_view separators);

// The strict MAC parser of the login replies: 0 without touching out when out is null
// or text is not exactly 12 characters; otherwise clears the 6 bytes, and 0 (bytes
// left cleared) on a character other than 0-9, A-F (either case), else 1.
int ParseMacAddress(std::string_view text, uint8_t* out);

// number % 100 (sign kept) as "0%d" below 10, else "%d": 7 -> "07", 2006 -> "06".
std::string TwoDigitText(int number);

// 2 when every character is a decimal digit or '.' (also for an empty text): a dotted
// address; 1 otherwise: a host name to look up.
inline constexpr int kHostTextName = 1;
inline constexpr int kHostTextDotted = 2;
int HostTextKind(std::string_view text);

// Filters an edit text in place. Mode 1 keeps the digits only; mode 0 keeps the
// digits and one '-' met before anything was kept. Texts of 256 characters or more
// stay unchanged and give 0; otherwise 1.
int FilterDigits(std::string& text, uint8_t mode);

// Draws the click-to-aim marker centred on (x, y) (y counted from the top) into a
// bottom-up 24-bit frame of width x height pixels with rows of exactly width * 3
// bytes; colour's lowest byte goes to byte 0 of each pixel. Nothing outside the frame
// is written. style and the second point are not used. Returns 1.
int DrawFrameMarker(uint8_t* frame, uint16_t width, uint16_t height, uint32_t colour, int style,
                    uint16_t x, uint16_t y, uint16_t x2, uint16_t y2);

// Size of each output of SplitResourceString, terminator included.
inline constexpr size_t kSplitTextSize = 50;
// Loads string id from the string table and splits it at the first '$': the text
// before it goes into first, the text after it into second; both outputs are zero
// filled first and hold at most 49 characters. A text without '$' goes whole into
// first; an unknown id leaves both empty. Returns 1.
int SplitResourceString(uint32_t id, char* first, char* second);

} // namespace core
