#pragma once
// The two kinds of firmware the upgrade sends, without any window or socket:
//
// - one image file of typed parts (412E, 427W family, 650C): each part is a 32-bit
//   little-endian header word (bits 0-3 the part type, bits 4-31 the data length)
//   followed by that many data bytes, up to the end of the file; no file header,
//   no checksum;
// - a folder of up to 19 separately named files (467E family), whose row number in
//   FirmwareFileTable is the type number the device receives with the file.
//
// Only this header's standard-library parts are used, so the parser also builds
// into the fuzz target on its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace connection {

// ---- The image of typed parts

// Part types the device knows.
inline constexpr uint8_t kPartTypeBoot = 0;
inline constexpr uint8_t kPartTypeKernel = 1;
inline constexpr uint8_t kPartTypeWeb = 4;

// The header word: offset 0, 4 bytes, little-endian.
inline constexpr size_t kPartHeaderSize = 4;
inline constexpr uint32_t kPartTypeMask = 0x0F;
inline constexpr int kPartLengthShift = 4;
// The upload counts parts in 8 bits.
inline constexpr size_t kMaxImageParts = 255;

struct FirmwareImagePart {
    uint8_t type = 0;    // header word & 15
    uint32_t length = 0; // header word >> 4
    size_t offset = 0;   // of the part's data within the image
};

enum class ImageParseResult {
    Ok,
    NoPart,       // an empty image
    Truncated,    // a header word or a part's data runs past the end of the image
    TooManyParts, // more than kMaxImageParts
    UnknownType,  // a type other than boot, kernel or web pages
};

// Splits an image into its parts. Anything but Ok leaves parts empty: an image
// that cannot be sent whole is not sent at all.
ImageParseResult ParseFirmwareImage(std::span<const uint8_t> image, std::vector<FirmwareImagePart>& parts);

bool IsKnownPartType(uint8_t type);
// The part's "Type" as the chunked upload names it: "BOOT", "KERNEL", "HTML".
std::string_view ChunkedPartTypeName(uint8_t type);
// The part's "Type" as the streaming upload numbers it: boot 1, kernel 0, web 2.
int StreamPartTypeValue(uint8_t type);

// ---- The folder of files

inline constexpr int kFirmwareFileRows = 19;
using FirmwareFileNames = std::array<std::string_view, kFirmwareFileRows>;

// The file names of the 467E family by product code ("467E", "465E", "463E"); null
// for any other code.
const FirmwareFileNames* FirmwareFileTable(std::string_view productCode);

// ---- Progress

// Percent of total sent, in 64 bits (an image of more than 42 MB would wrap a
// 32-bit product), never above 100; 0 for an empty total.
int ProgressPercent(uint64_t sent, uint64_t total);

} // namespace connection
