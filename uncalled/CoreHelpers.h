#pragma once
// Helpers of the core that nothing in the program calls: the text and buffer
// searches of the device replies, the firmware image header check, the default
// camera control file and the comb-line smoothing. They build into the library of
// uncalled code (corvexa_uncalled), which only its tests link.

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
