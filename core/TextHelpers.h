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


// ---- Helpers without callers in the program, kept as a library.

// The folder part of a path: the characters before the last '/' found searching
// from the end down to the second character; empty when no '/' stands after the
// first character ("/file" and "file" both give ""). The program's own paths use
// '/' only. Returns 1.
int FolderOfPath(std::string_view path, std::string& folder);

// Finds key in text and copies the value behind it into destination: at least one
// character, then on until the character that follows is terminator. Returns the
// terminator's index in text; -1, with destination untouched, when the key does not
// occur or no terminator follows the value before the text ends.
int ExtractValueAfterKey(std::string_view text, std::string& destination, std::string_view key, char terminator);

// Makes the "online-user-num" key of a reply findable by text searches when zero
// bytes stand before it: only when the text up to the first NUL is shorter than
// "online-user-num:" (16 characters) and length > 16, walks the buffer from its start,
// keeps each byte equal to the next still expected character of "online-user-num",
// writes '0' over every other byte, and stops when all 15 key characters were met or
// the length is used up.
void MaskBeforeOnlineUserNum(char* buffer, int length);

// Index of the first 0xFF byte of buffer[0..length); length when there is none.
int FindFirstFF(const uint8_t* buffer, int length);

// Index of the first place in buffer[0..length) where the whole pattern occurs; 0
// when it does not occur or is longer than the buffer (a match at index 0 also
// gives 0).
int FindStringInBuffer(const uint8_t* buffer, const uint8_t* pattern, int length, int patternLength);

// Position, counted from 1, of the first byte of the first run FF D9 FF FF (the JPEG
// end-of-image marker and two fill bytes) lying wholly inside data[0..length); 0
// when there is none or length is not positive.
int FindJpegEndMarker(const uint8_t* data, int length);

// Results of CheckFirmwareImageHeader.
inline constexpr int kImageHeaderAccepted = 0;
inline constexpr int kImageHeaderWrongProduct = -1;
inline constexpr int kImageHeaderNotNewer = -2;
// Checks the header text at the start of a firmware image: within its first 100
// characters three fields, each closed by ';': maker word, four-character version and
// model name. -1 unless maker is "Quelmo" and model "QM412S" (also when a field is
// not closed within the 100 characters); -2 unless the image version is newer than
// the device firmware (CompareFirmwareVersion; a version text that is not 4
// characters never counts as newer); otherwise 0, with the count of characters up to
// and including the third ';' stored in *headerLength (when not null). The second
// argument is not read. The overload without deviceFirmware reads str_FWVersion of
// the shared record (empty while there is none).
int CheckFirmwareImageHeader(std::string_view text, int unused, int* headerLength);
int CheckFirmwareImageHeader(std::string_view text, int unused, int* headerLength, std::string_view deviceFirmware);

// Writes the default camera control file (167 LF-ended lines) to path. 1 when written;
// 0 after message 4009 when the file cannot be created or written.
inline constexpr int kDefaultControlFileLines = 167;
int WriteDefaultControlFile(const std::string& path);

// Smooths comb lines of a frame of 2-byte pixels (rows of width * 2 bytes) in place:
// for each odd row between two even rows, a pixel whose first byte stands out from
// both neighbours' (a, b, c halved: (a - b) * (c - b) - 625 * ((a - c)^2 / 4096) > 73)
// gets the sum of the halved bytes above and below, in both bytes. Rows are handled in
// groups of four pixels; a remainder of fewer than four stays, and so does the last
// odd row. Returns 1.
int DeinterlaceMmx(uint8_t* frame, int width, int height);

} // namespace core
