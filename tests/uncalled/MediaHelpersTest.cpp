// The small media helpers: start-code scan, in-place decode, frame-size patch,
// byte order, Internet checksum and the two line doublers.

#include <gtest/gtest.h>

#include "media/StreamFixtures.h"
#include "uncalled/MediaHelpers.h"

using namespace media;
using namespace testing_media;

namespace {

TEST(MediaHelpers, InternetChecksumAndByteOrder)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t expected;
    };
    const std::vector<Case> cases = {
        // An IPv4 header whose checksum field is B8 61 on the wire.
        {{0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
          0x00, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7},
         0x61B8},
        // The RFC's example: sum 2DDF0, folded DDF2, complemented 220D.
        {{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, 0x0D22},
        // An odd last byte is the high byte of a final word.
        {{0x01}, 0xFFFE},
        {{}, 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InternetChecksum16(c.bytes.data(), uint16_t(c.bytes.size())), c.expected) << c.bytes.size();

    uint8_t be[4] = {};
    PutU32BigEndian(0x12345678, be);
    EXPECT_EQ(std::vector<uint8_t>(be, be + 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    PutU32BigEndian(1, nullptr);
    uint32_t v = 0x12345678;
    SwapU32(&v);
    EXPECT_EQ(v, 0x78563412u);
    SwapU32(nullptr);
}

TEST(MediaHelpers, ScanFindsPesTimeStampsAndVopType)
{
    // PES packet with PTS only (flags 2): the stamp's five bytes start six after E0.
    std::vector<uint8_t> s = {0x47, 0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0x80, 0x05, 0x21, 0x00, 0x07, 0xD8, 0x61};
    uint32_t stamp = 99, a = 9, b = 9, c = 9, type = 9;
    EXPECT_EQ(ScanMpeg4StartCodes(s.data(), s.size(), &stamp, &a, &b, &c, &type), kScanTimeStamp);
    // (0x21 >> 1 & 3) << 30 | (0x00 << 7 | 0x07 >> 1) << 15 | (0xD8 << 7 | 0x61 >> 1)
    EXPECT_EQ(stamp, (0u << 30) | (3u << 15) | ((0xD8u << 7) | 0x30u));
    EXPECT_EQ(std::vector<uint32_t>({a, b, c, type}), std::vector<uint32_t>({0, 0, 0, 0}));

    // The same packet cut off inside its stamp yields nothing.
    EXPECT_EQ(ScanMpeg4StartCodes(s.data(), s.size() - 1, &stamp, &a, &b, &c, &type), 0u);
    EXPECT_EQ(stamp, 0u);

    // PTS and DTS (flags 3): the DTS eleven bytes after C0 is taken; then a VOP
    // start (B6) gives its coding type and ends the scan (the PES after it is not read).
    std::vector<uint8_t> t = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x80, 0xC0, 0x0A, 0x31, 0x00, 0x01, 0x00,
                              0x01, 0x11, 0x00, 0x03, 0x00, 0x05, 0x00, 0x00, 0x01, 0xB6, 0x80, 0x00, 0x00,
                              0x01, 0xE0, 0x00, 0x00, 0x80, 0x80, 0x05, 0x2F, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ScanMpeg4StartCodes(t.data(), t.size(), &stamp, &a, &b, &c, &type), kScanTimeStamp | kScanVopType);
    EXPECT_EQ(stamp, (0u << 30) | (1u << 15) | 2u);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(ScanMpeg4StartCodes(nullptr, 10, &stamp, nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST(MediaHelpers, InPlaceDecodeAndFrameSizePatch)
{
    const std::string jpeg = deviceJpeg(64, 48, 2, 95);
    const auto* bytes = reinterpret_cast<const uint8_t*>(jpeg.data());
    std::vector<uint8_t> picture(64 * 48 * 3);
    ASSERT_EQ(DecodeJpegInPlace(bytes, uint32_t(jpeg.size()), picture.data(), picture.size(), 64, 48), 1);
    const std::vector<uint8_t> original = makePicture(64, 48, 2);
    EXPECT_LT(meanDifference(picture.data(), original.data(), original.size()), 3.0); // bottom-up BGR
    EXPECT_EQ(DecodeJpegInPlace(bytes, uint32_t(jpeg.size()), picture.data(), picture.size(), 32, 48), 0);
    EXPECT_EQ(DecodeJpegInPlace(bytes, uint32_t(jpeg.size()), picture.data(), picture.size() - 1, 64, 48), 0);

    // A start of frame at byte 20: FF C0, length, precision, height, width.
    std::vector<uint8_t> frame(40, 0);
    const std::vector<uint8_t> sof = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0xF0, 0x01, 0x40};
    std::copy(sof.begin(), sof.end(), frame.begin() + 20);
    ASSERT_EQ(PatchJpegFrameSize(frame.data(), frame.size(), 704, 576), 1);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 25, frame.begin() + 29),
              (std::vector<uint8_t>{0x02, 0x40, 0x02, 0xC0}));

    // The marker is looked for in the first 100 bytes only.
    std::vector<uint8_t> late(200, 0);
    late[120] = 0xFF;
    late[121] = 0xC0;
    EXPECT_EQ(PatchJpegFrameSize(late.data(), late.size(), 1, 1), 0);
    EXPECT_EQ(late[125], 0);
}

TEST(MediaHelpers, LineDoublersInterpolateWithTheSixRowKernelAndPlainEdges)
{
    // One pixel wide, ten rows; blue and red carry a mixed ramp, green a square wave
    // whose kernel overshoots above 255 and below 0.
    const std::vector<uint8_t> ramp = {10, 20, 40, 200, 60, 250, 5, 255, 0, 100};
    const std::vector<uint8_t> wave = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0};
    std::vector<uint8_t> source;
    for (size_t r = 0; r < ramp.size(); ++r)
        source.insert(source.end(), {ramp[r], wave[r], ramp[r]});
    // Even rows copy, rows 1, 3, 15 and 17 average, 19 copies the last row, the
    // others use the kernel (truncated, limited to 0..255).
    const std::vector<uint8_t> rampDoubled = {10,  15,  20, 30,  40,  156, 200, 104, 60,  176,
                                              250, 109, 5,  124, 255, 127, 0,   50,  100, 100};
    const std::vector<uint8_t> waveDoubled = {0, 0,   0,   127, 255, 255, 255, 127, 0, 0,
                                              0, 127, 255, 255, 255, 127, 0,   0,   0, 0};
    for (auto doubler : {LineDoubleFloat, LineDoubleMmx}) {
        std::vector<uint8_t> out(20 * 3 + 3, 0xEE);
        // Rows beyond twice the source height are not written.
        EXPECT_EQ(doubler(source.data(), out.data(), 1, 10, 1, 21), 1);
        for (size_t y = 0; y < 20; ++y) {
            EXPECT_EQ(out[y * 3], rampDoubled[y]) << y;
            EXPECT_EQ(out[y * 3 + 1], waveDoubled[y]) << y;
            EXPECT_EQ(out[y * 3 + 2], rampDoubled[y]) << y;
        }
        EXPECT_EQ(out[60], 0xEE);
    }
}

} // namespace
