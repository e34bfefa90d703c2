// Arbitrary bytes as frame headers of both formats. Checks that a parsed header
// never claims more bytes than it was given, that every shorter prefix of a parsed
// header asks for more bytes, and that rejected or short headers change nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzEnvironment.h"
#include "media/FrameHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzing::FuzzEnvironment env(data[0]);
    media::FrameHeaderParser parser(&env);
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    for (uint32_t format = 0; format < 2; ++format) {
        parser.m_dwNewHeaderFormat = format;
        uint32_t headerLength = 0xFFFFFFFF;
        media::RTPH_Struct slot;
        const media::HeaderStatus status = parser.ParseFrameHeader(bytes, length, headerLength, &slot);
        if (status == media::HeaderStatus::Parsed) {
            if (headerLength > length || headerLength > media::header::kMaxHeaderLength
                || slot.dwHeaderLength != headerLength)
                __builtin_trap();
            if (headerLength < (format ? media::header::kFormatAFixedLength : media::header::kFormatBFixedLength))
                __builtin_trap();
            // Every cut inside the header must ask for more, never parse differently.
            for (size_t cut = 0; cut < headerLength; ++cut) {
                uint32_t shortLength = 0xFFFFFFFF;
                media::RTPH_Struct shortSlot;
                const media::HeaderStatus s = parser.ParseFrameHeader(bytes, cut, shortLength, &shortSlot);
                if (s == media::HeaderStatus::Parsed || shortLength != 0xFFFFFFFF)
                    __builtin_trap();
            }
        } else if (headerLength != 0xFFFFFFFF) {
            __builtin_trap();
        }
    }
    return 0;
}
