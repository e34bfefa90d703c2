// Arbitrary bytes as a firmware image of typed parts. An accepted image must be
// covered exactly by its parts (headers and data, in order, nothing left over), hold
// 1 to 255 parts of known types; a refused image yields no part at all.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "connect/model/FirmwareImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<connection::FirmwareImagePart> parts;
    const auto result = connection::ParseFirmwareImage(std::span<const uint8_t>(data, size), parts);
    if (result != connection::ImageParseResult::Ok) {
        if (!parts.empty())
            __builtin_trap();
        return 0;
    }
    if (parts.empty() || parts.size() > connection::kMaxImageParts)
        __builtin_trap();
    size_t position = 0;
    for (const auto& part : parts) {
        if (part.offset != position + connection::kPartHeaderSize || part.offset > size
            || part.length > size - part.offset || !connection::IsKnownPartType(part.type))
            __builtin_trap();
        // Touch every byte the upload would send.
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < part.length; ++i)
            sink = sink ^ data[part.offset + i];
        (void)sink;
        position = part.offset + part.length;
    }
    if (position != size)
        __builtin_trap();
    return 0;
}
