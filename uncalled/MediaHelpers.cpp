/*
 * Works on byte buffers the caller owns and keeps no state between calls. The start-code scan only
 * reads its input, while the size patch and the JPEG decode write straight into the caller's
 * buffer. Both line doublers run through one row loop, lineDouble, and differ only in the per-byte
 * arithmetic they hand to it; the integer one builds on SubSatWords and ClampWordToByte. A doubler
 * returns 1 even when a null pointer or a non-positive size leaves the destination untouched.
 */
#include "uncalled/MediaHelpers.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace media {

namespace {

void clear(uint32_t* out)
{
    if (out)
        *out = 0;
}

// Rows r - 2 .. r + 3 of the six-row kernel; the caller has checked they exist.
struct Rows {
    const uint8_t* m2;
    const uint8_t* m1;
    const uint8_t* r0;
    const uint8_t* p1;
    const uint8_t* p2;
    const uint8_t* p3;
};

// Chooses copy, average or kernel for each output row, and calls interpolate(rows, i) only where
// all six source rows exist. The index i counts bytes, not pixels, so the three colour channels
// are filtered independently. Where the destination is wider than the source, the rest of each row
// is left as it was.
template <class Interpolate>
int lineDouble(const uint8_t* source, uint8_t* destination, int sourceWidth, int sourceHeight, int destinationWidth,
               int destinationRows, Interpolate interpolate)
{
    if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0)
        return 1;
    const size_t sourceStride = size_t(sourceWidth) * 3;
    const size_t rowBytes = size_t(std::min(destinationWidth, sourceWidth)) * 3;
    const size_t destinationStride = size_t(destinationWidth) * 3;
    const int rows = std::min(destinationRows, 2 * sourceHeight);
    auto row = [&](int r) { return source + size_t(r) * sourceStride; };
    for (int y = 0; y < rows; ++y) {
        uint8_t* out = destination + size_t(y) * destinationStride;
        const int r = y / 2;
        if (y % 2 == 0 || r >= sourceHeight - 1) {
            // The kernel needs two rows above r and three below. With 8 source rows, r = 2, 3 and
            // 4 use it, r = 0, 1, 5 and 6 are averaged, and r = 7 has no row below and was copied
            // above.
            std::memcpy(out, row(r), rowBytes);
        } else if (r < 2 || r >= sourceHeight - 3) {
            const uint8_t* a = row(r);
            const uint8_t* b = row(r + 1);
            for (size_t i = 0; i < rowBytes; ++i)
                out[i] = uint8_t((a[i] + b[i]) >> 1);
        } else {
            const Rows rs{row(r - 2), row(r - 1), row(r), row(r + 1), row(r + 2), row(r + 3)};
            for (size_t i = 0; i < rowBytes; ++i)
                out[i] = interpolate(rs, i);
        }
    }
    return 1;
}

} // namespace

uint32_t ScanMpeg4StartCodes(const uint8_t* bytes, size_t length, uint32_t* timeStamp, uint32_t* out1, uint32_t* out2,
                             uint32_t* out3, uint32_t* codingType)
{
    for (uint32_t* out : {timeStamp, out1, out2, out3, codingType})
        clear(out);
    if (!bytes)
        return 0;
    uint32_t flags = 0;
    // c stands on the byte after a possible 00 00 01 prefix, so fewer than four bytes are never
    // examined. Packet contents are not skipped, so a later time stamp replaces an earlier one.
    for (size_t c = 3; c < length; ++c) {
        if (bytes[c - 3] != 0 || bytes[c - 2] != 0 || bytes[c - 1] != 1)
            continue;
        const uint8_t code = bytes[c];
        if (code >= 0xC0 && code <= 0xEF) {
            if (c + 4 >= length)
                continue;
            // The top two bits tell which stamps follow. The PTS starts 6 bytes after the stream
            // code and takes 5 bytes, so with value 3 the stamp read at c + 11 is the DTS.
            const int ptsDts = bytes[c + 4] >> 6;
            size_t at;
            if (ptsDts == 2)
                at = c + 6;
            else if (ptsDts == 3)
                at = c + 11;
            else
                continue;
            if (at + 5 > length)
                continue;
            const uint8_t* p = bytes + at;
            // The stamp has 33 bits, spread as 3, 15 and 15 between marker bits; the mask 0x03
            // drops the topmost so that the rest fits 32 bits. The bytes 21 00 05 BF 21 give (2 <<
            // 15) + 24464 = 90000.
            const uint32_t stamp = (uint32_t((p[0] >> 1) & 0x03) << 30)
                | ((uint32_t(p[1]) << 7 | uint32_t(p[2] >> 1)) << 15) | (uint32_t(p[3]) << 7 | uint32_t(p[4] >> 1));
            if (timeStamp)
                *timeStamp = stamp;
            flags |= kScanTimeStamp;
        } else if (code == 0xB6) {
            if (c + 1 >= length)
                continue;
            if (codingType)
                *codingType = uint32_t(bytes[c + 1] >> 6) + 1;
            flags |= kScanVopType;
            break;
        }
    }
    return flags;
}

// The capacity is checked against the expected size before decoding, and the JPEG's own size must
// then match it exactly, so the decoder cannot write past the buffer. A failure during decoding
// can leave destination partly overwritten.
int DecodeJpegInPlace(const uint8_t* jpeg, uint32_t length, uint8_t* destination, size_t capacity, uint16_t width,
                      uint16_t height)
{
    if (!jpeg || length == 0 || !destination || width == 0 || height == 0)
        return 0;
    const size_t stride = size_t(width) * 3;
    if (stride * height > capacity)
        return 0;
    std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
    if (!decoder)
        return 0;
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder.get(), jpeg, length, &w, &h, &subsampling, &colourspace) != 0)
        return 0;
    if (w != width || h != height || (colourspace != TJCS_YCbCr && colourspace != TJCS_RGB))
        return 0;
    // A warning still counts as success: libjpeg-turbo reports damaged but recoverable data that
    // way and delivers a picture.
    if (tjDecompress2(decoder.get(), jpeg, length, destination, w, int(stride), h, TJPF_BGR, 0) != 0
        && tjGetErrorCode(decoder.get()) != TJERR_WARNING)
        return 0;
    std::vector<uint8_t> temporary(stride);
    // The decoder wrote the rows top-down, so they are swapped pairwise; with an odd height the
    // middle row stays in place.
    for (size_t top = 0, bottom = size_t(h) - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = destination + top * stride;
        uint8_t* b = destination + bottom * stride;
        std::memcpy(temporary.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, temporary.data(), stride);
    }
    return 1;
}

int PatchJpegFrameSize(uint8_t* picture, size_t length, uint16_t width, uint16_t height)
{
    if (!picture)
        return 0;
    const size_t scan = std::min<size_t>(length, 100);
    for (size_t i = 0; i + 1 < scan; ++i) {
        if (picture[i] != 0xFF || picture[i + 1] != 0xC0)
            continue;
        // Only the marker search is limited to 100 bytes. The size fields may lie beyond that, so
        // they are checked against the full length; the first FF C0 decides, even when its fields
        // are cut off.
        if (i + 8 >= length)
            return 0;
        picture[i + 5] = uint8_t(height >> 8);
        picture[i + 6] = uint8_t(height);
        picture[i + 7] = uint8_t(width >> 8);
        picture[i + 8] = uint8_t(width);
        return 1;
    }
    return 0;
}

void PutU32BigEndian(uint32_t value, uint8_t* destination)
{
    if (!destination)
        return;
    destination[0] = uint8_t(value >> 24);
    destination[1] = uint8_t(value >> 16);
    destination[2] = uint8_t(value >> 8);
    destination[3] = uint8_t(value);
}

void SwapU32(uint32_t* value)
{
    if (!value)
        return;
    const uint32_t v = *value;
    *value = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The bytes 00 01 F2 03 sum to F204, whose complement 0DFB is returned swapped as FB0D. Null or
// empty input gives FFFF.
uint16_t InternetChecksum16(const uint8_t* bytes, uint16_t length)
{
    uint32_t sum = 0;
    if (bytes) {
        size_t i = 0;
        for (; i + 1 < length; i += 2)
            sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
        if (i < length)
            sum += uint32_t(bytes[i]) << 8;
    }
    // The first fold can itself carry, so a second is needed: 1FFFF becomes 10000 and then 1. A
    // 16-bit length keeps the 32-bit sum from overflowing.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum = (sum >> 16) + (sum & 0xFFFF);
    const uint16_t checksum = uint16_t(~sum);
    return uint16_t(checksum >> 8 | checksum << 8);
}

uint16_t SubSatWords(uint16_t a, uint16_t b) { return a > b ? uint16_t(a - b) : 0; }

uint8_t ClampWordToByte(uint16_t value) { return value > 255 ? 255 : uint8_t(value); }

int LineDoubleFloat(const uint8_t* source, uint8_t* destination, int sourceWidth, int sourceHeight,
                    int destinationWidth, int destinationRows)
{
    return lineDouble(source, destination, sourceWidth, sourceHeight, destinationWidth, destinationRows,
                      [](const Rows& r, size_t i) -> uint8_t {
                          const float v = 0.08f * float(r.m2[i] + r.p3[i]) - 0.22f * float(r.m1[i] + r.p2[i])
                              + 0.64f * float(r.r0[i] + r.p1[i]);
                          // Limited before the conversion, because converting a float outside the
                          // range of uint8_t is undefined; the fraction is cut off, not rounded.
                          if (v >= 255.0f)
                              return 255;
                          if (v <= 0.0f)
                              return 0;
                          return uint8_t(v);
                      });
}

int LineDoubleMmx(const uint8_t* source, uint8_t* destination, int sourceWidth, int sourceHeight, int destinationWidth,
                  int destinationRows)
{
    return lineDouble(source, destination, sourceWidth, sourceHeight, destinationWidth, destinationRows,
                      [](const Rows& r, size_t i) -> uint8_t {
                          // All additions come first: their largest sum, 144 * 255 = 36720, fits
                          // 16 bits, and the saturating subtractions then stop at 0 instead of
                          // wrapping. The weights total 100, so a flat area of value 100 gives
                          // (14400 - 4400) / 100 = 100.
                          uint16_t sum = uint16_t(8 * r.m2[i] + 64 * r.r0[i] + 64 * r.p1[i] + 8 * r.p3[i]);
                          sum = SubSatWords(sum, uint16_t(22 * r.m1[i]));
                          sum = SubSatWords(sum, uint16_t(22 * r.p2[i]));
                          return ClampWordToByte(uint16_t(sum / 100));
                      });
}

} // namespace media
