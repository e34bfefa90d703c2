#pragma once
// Small media helpers that nothing in the program calls, kept in the library of
// uncalled code: an MPEG start-code scanner, an in-place JPEG decode, a
// start-of-frame size patch, byte-order helpers, the Internet checksum and two
// vertical line doublers. Every input is bounds-checked against the bytes given.

#include <cstddef>
#include <cstdint>

namespace media {

// ScanMpeg4StartCodes flag bits.
inline constexpr uint32_t kScanTimeStamp = 0x01; // a PES time stamp was found
inline constexpr uint32_t kScanVopType = 0x08;   // a video-object-plane start was found

// Slides over the bytes looking for start-code prefixes 00 00 01. For a PES packet
// (next byte C0-EF) with PTS (flags 2) or PTS and DTS (flags 3) the last time stamp
// read goes to *timeStamp and flag kScanTimeStamp is set; a packet cut off by the end
// yields nothing. A video-object-plane start (B6) puts (next byte >> 6) + 1 into
// *codingType, sets kScanVopType and ends the scan. The three further outputs are
// only cleared. Every output is cleared first; null outputs are skipped.
uint32_t ScanMpeg4StartCodes(const uint8_t* bytes, size_t length, uint32_t* timeStamp, uint32_t* out1, uint32_t* out2,
                             uint32_t* out3, uint32_t* codingType);

// Decodes a JPEG of exactly width x height three-channel pixels into destination
// (packed blue, green, red) with the rows bottom-up. 1 on success, 0 when the JPEG
// cannot be decoded, has another size or channel count, or does not fit capacity.
int DecodeJpegInPlace(const uint8_t* jpeg, uint32_t length, uint8_t* destination, size_t capacity, uint16_t width,
                      uint16_t height);

// Looks in the first 100 bytes of picture for a baseline start-of-frame marker
// FF C0 and writes the height (most significant byte first) into bytes 5-6 after
// the FF and the width into bytes 7-8. 1 when patched, 0 when no marker was found.
int PatchJpegFrameSize(uint8_t* picture, size_t length, uint16_t width, uint16_t height);

// Stores value most significant byte first; nothing for a null destination.
void PutU32BigEndian(uint32_t value, uint8_t* destination);
// Reverses the byte order of *value in place; nothing for a null pointer.
void SwapU32(uint32_t* value);

// The RFC 1071 ones'-complement sum over big-endian 16-bit words (an odd last byte
// is the high byte of a final word), complemented and returned byte-swapped, so
// that storing it little-endian puts it in network order.
uint16_t InternetChecksum16(const uint8_t* bytes, uint16_t length);

// Doubles a packed 24-bit picture vertically. Destination row y (of destinationRows,
// at most twice the source height) is source row y / 2 for even y; odd rows
// interpolate between rows r = y / 2 and r + 1 with the six-row kernel
// 0.08, -0.22, 0.64, 0.64, -0.22, 0.08 where rows r - 2 to r + 3 exist, the average
// of rows r and r + 1 near the edges, and a copy of row r for the last row.
// destinationWidth (at most sourceWidth) pixels are written per row. Returns 1.
int LineDoubleFloat(const uint8_t* source, uint8_t* destination, int sourceWidth, int sourceHeight,
                    int destinationWidth, int destinationRows);
// The same rows in 16-bit integer arithmetic: weights 8, 64, 64, 8 added, 22, 22
// subtracted with unsigned saturation, the sum divided by 100 and limited to 255.
int LineDoubleMmx(const uint8_t* source, uint8_t* destination, int sourceWidth, int sourceHeight, int destinationWidth,
                  int destinationRows);

// Unsigned saturating subtraction of 16-bit words, and a word limited to a byte.
uint16_t SubSatWords(uint16_t a, uint16_t b);
uint8_t ClampWordToByte(uint16_t value);

} // namespace media
