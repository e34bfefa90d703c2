/*
 * Splits a firmware image into located parts, translates part types for the two upload protocols,
 * holds the file names of a folder upgrade and works out progress. ParseFirmwareImage lets through
 * only types that IsKnownPartType accepts, so both translations have a real value for each part it
 * returns. A new part type therefore has to be added to all three functions.
 */
#include "connect/model/FirmwareImage.h"

#include "platform/Bytes.h"

namespace connection {

ImageParseResult ParseFirmwareImage(std::span<const uint8_t> image, std::vector<FirmwareImagePart>& parts)
{
    parts.clear();
    std::vector<FirmwareImagePart> found;
    size_t position = 0;
    // A word of 0x641 at position 0 means type 1 and length 0x64 = 100: data at offset 4, next
    // header at 104. A part of length 0 is valid and still moves on by 4, so the loop ends.
    while (position < image.size()) {
        if (!platform::bytes::fits(image, position, kPartHeaderSize))
            return ImageParseResult::Truncated;
        const uint32_t word = platform::bytes::getU32(image, position);
        FirmwareImagePart part;
        part.type = static_cast<uint8_t>(word & kPartTypeMask);
        part.length = word >> kPartLengthShift;
        part.offset = position + kPartHeaderSize;
        // The last part must end with the file: bytes it claims beyond it were
        // never firmware.
        if (!platform::bytes::fits(image, part.offset, part.length))
            return ImageParseResult::Truncated;
        if (!IsKnownPartType(part.type))
            return ImageParseResult::UnknownType;
        // Exactly 255 parts pass; a 256th is refused.
        if (found.size() == kMaxImageParts)
            return ImageParseResult::TooManyParts;
        found.push_back(part);
        position = part.offset + part.length;
    }
    if (found.empty())
        return ImageParseResult::NoPart;
    parts = std::move(found);
    return ImageParseResult::Ok;
}

bool IsKnownPartType(uint8_t type) { return type == kPartTypeBoot || type == kPartTypeKernel || type == kPartTypeWeb; }

std::string_view ChunkedPartTypeName(uint8_t type)
{
    switch (type) {
    case kPartTypeBoot: return "BOOT";
    case kPartTypeKernel: return "KERNEL";
    case kPartTypeWeb: return "HTML";
    default: return {};
    }
}

// Boot and kernel trade numbers against the header word (boot is 0 there, 1 here), so the image's
// type must not be sent as it is.
int StreamPartTypeValue(uint8_t type)
{
    switch (type) {
    case kPartTypeBoot: return 1;
    case kPartTypeKernel: return 0;
    case kPartTypeWeb: return 2;
    default: return -1;
    }
}

namespace {

// Rows 1 to 18 are the same for the three models; row 0 names the kernel by
// channel count.
constexpr FirmwareFileNames withKernel(std::string_view kernel)
{
    return {kernel,      "BOOT.BIN",   "MCU.BIN",    "QM071.BIN",  "QM006.BIN", "HTML.BIN",  "LANGU1.GZ",
            "LANGU2.GZ", "LANGU3.GZ",  "LANGU4.GZ",  "LANGU5.GZ",  "LANGU6.GZ", "LANGU7.GZ", "LANGU8.GZ",
            "LANGU9.GZ", "LANGU10.GZ", "LANGU11.GZ", "LANGU12.GZ", "PLAYER.BIN"};
}

constexpr FirmwareFileNames k467Table = withKernel("KERNEL16.BIN");
constexpr FirmwareFileNames k465Table = withKernel("KERNEL8.BIN");
constexpr FirmwareFileNames k463Table = withKernel("KERNEL4.BIN");

} // namespace

const FirmwareFileNames* FirmwareFileTable(std::string_view productCode)
{
    if (productCode == "467E")
        return &k467Table;
    if (productCode == "465E")
        return &k465Table;
    if (productCode == "463E")
        return &k463Table;
    return nullptr;
}

int ProgressPercent(uint64_t sent, uint64_t total)
{
    if (total == 0)
        return 0;
    // Rounds down, so 1 of 3 gives 33 and 100 appears only once everything is sent; the comparison
    // also covers sent beyond total.
    const uint64_t percent = sent >= total ? 100 : sent * 100 / total;
    return static_cast<int>(percent > 100 ? 100 : percent);
}

} // namespace connection
