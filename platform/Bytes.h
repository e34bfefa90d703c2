#pragma once
// Little-endian fields and fixed-width texts of the byte layouts the program reads
// and writes: configuration sections, frame headers, record files, datagrams.
// Callers check the bytes they hold against the layout before they use these;
// the span forms below check it themselves and read 0 / write nothing outside.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace platform::bytes {

inline uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void putU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bounds-checked forms over a span: a field that does not lie wholly inside the
// bytes reads as 0 and is not written.
inline bool fits(std::span<const uint8_t> b, size_t offset, size_t width)
{
    return offset <= b.size() && width <= b.size() - offset;
}
inline uint8_t getU8(std::span<const uint8_t> b, size_t offset) { return fits(b, offset, 1) ? b[offset] : 0; }
inline uint16_t getU16(std::span<const uint8_t> b, size_t offset)
{
    return fits(b, offset, 2) ? getU16(b.data() + offset) : 0;
}
inline uint32_t getU32(std::span<const uint8_t> b, size_t offset)
{
    return fits(b, offset, 4) ? getU32(b.data() + offset) : 0;
}
inline bool putU8(std::span<uint8_t> b, size_t offset, uint8_t v)
{
    if (!fits(b, offset, 1))
        return false;
    b[offset] = v;
    return true;
}
inline bool putU16(std::span<uint8_t> b, size_t offset, uint16_t v)
{
    if (!fits(b, offset, 2))
        return false;
    putU16(b.data() + offset, v);
    return true;
}
inline bool putU32(std::span<uint8_t> b, size_t offset, uint32_t v)
{
    if (!fits(b, offset, 4))
        return false;
    putU32(b.data() + offset, v);
    return true;
}

// A fixed-width text field: the characters up to the first NUL or the field's
// end, whichever comes first (a field filled to its width has no terminator).
inline std::string readFixedText(const uint8_t* p, size_t width)
{
    const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, width));
    return std::string(reinterpret_cast<const char*>(p), end ? size_t(end - p) : width);
}
// Writes text zero-filled to the field's width, cut to the width (no terminator
// when the text fills it). Returns the characters written.
inline size_t writeFixedText(uint8_t* p, size_t width, std::string_view text)
{
    const size_t n = std::min(width, text.size());
    std::memcpy(p, text.data(), n);
    std::memset(p + n, 0, width - n);
    return n;
}
// Writes text zero-filled to the field's width, cut so that at least one zero byte
// ends it (for layouts whose texts are always terminated). Returns the characters
// written; a field of width 0 takes nothing.
inline size_t writeTerminatedText(uint8_t* p, size_t width, std::string_view text)
{
    if (width == 0)
        return 0;
    return writeFixedText(p, width, text.substr(0, std::min(text.size(), width - 1)));
}
inline std::string readFixedText(std::span<const uint8_t> b, size_t offset, size_t width)
{
    return fits(b, offset, width) ? readFixedText(b.data() + offset, width) : std::string();
}
inline bool writeFixedText(std::span<uint8_t> b, size_t offset, size_t width, std::string_view text)
{
    if (!fits(b, offset, width))
        return false;
    writeFixedText(b.data() + offset, width, text);
    return true;
}

} // namespace platform::bytes
