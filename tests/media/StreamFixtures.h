#pragma once
// Pictures and device-style JPEG frames for the stream and pipeline tests.

#include <cstdint>
#include <string>
#include <vector>

#include "media/JpegCodec.h"

namespace testing_media {

// A bottom-up BGR test picture: smooth colour ramps (they survive JPEG coding)
// that differ by seed.
inline std::vector<uint8_t> makePicture(int width, int height, int seed)
{
    std::vector<uint8_t> p(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p[(size_t(y) * size_t(width) + size_t(x)) * 3];
            px[0] = uint8_t((x * 255) / (width > 1 ? width - 1 : 1));
            px[1] = uint8_t((y * 255) / (height > 1 ? height - 1 : 1));
            px[2] = uint8_t(seed * 40);
        }
    }
    return p;
}

// Removes the application segments (FF E0 - FF EF) after the start of image, as
// the devices send their pictures: FF D8 FF DB ...
inline std::string stripAppSegments(const std::string& jpeg)
{
    if (jpeg.size() < 4)
        return jpeg;
    std::string out = jpeg.substr(0, 2);
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && uint8_t(jpeg[pos]) == 0xFF && (uint8_t(jpeg[pos + 1]) & 0xF0) == 0xE0) {
        const size_t len = (size_t(uint8_t(jpeg[pos + 2])) << 8) | uint8_t(jpeg[pos + 3]);
        pos += 2 + len;
    }
    out += jpeg.substr(pos);
    return out;
}

// A JPEG as the devices send it (no application segment).
inline std::string deviceJpeg(int width, int height, int seed, int quality = 75)
{
    const std::vector<uint8_t> pic = makePicture(width, height, seed);
    std::string jpeg;
    media::EncodeBgrToJpeg(pic.data(), width, height, jpeg, quality);
    return stripAppSegments(jpeg);
}

// Mean absolute difference per byte between two pictures of equal size.
inline double meanDifference(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return n ? sum / double(n) : 0.0;
}

} // namespace testing_media
