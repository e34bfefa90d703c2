// JPEG decoding into the show slot and the snapshot writer.

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes/FileTraps.h"
#include "fakes/ScratchFolder.h"
#include "media/JpegCodec.h"
#include "media/StreamFixtures.h"

using namespace media;
using namespace testing_media;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(JpegCodec, DecodesDevicePicturesBottomUpBgr)
{
    struct Size {
        int w, h;
    };
    for (Size s : {Size{640, 480}, Size{704, 576}, Size{352, 240}, Size{160, 120}}) {
        const std::vector<uint8_t> original = makePicture(s.w, s.h, 3);
        const std::string jpeg = deviceJpeg(s.w, s.h, 3, 95);
        std::vector<uint8_t> slot(kShowSlotBytes);
        uint16_t w = 0, h = 0;
        ASSERT_EQ(DecodeJpegToBgr(reinterpret_cast<const uint8_t*>(jpeg.data()), uint32_t(jpeg.size()), slot.data(),
                                  slot.size(), &w, &h),
                  1);
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
        // Row order and channel order: the first row in memory is the bottom row,
        // whose green is 255 in the test picture; blue grows to the right.
        EXPECT_LT(meanDifference(slot.data(), original.data(), original.size()), 3.0);
        const uint8_t* bottomLeft = slot.data();
        EXPECT_LT(bottomLeft[0], 10);
        EXPECT_LT(bottomLeft[1], 10);
        const uint8_t* topRight = slot.data() + (size_t(s.h) * size_t(s.w) - 1) * 3;
        EXPECT_GT(topRight[0], 245);
        EXPECT_GT(topRight[1], 245);
    }
}

TEST(JpegCodec, RejectsWhatDoesNotFitTheShowSlot)
{
    std::vector<uint8_t> slot(kShowSlotBytes + 16, 0xAB);
    uint16_t w = 7, h = 7;
    // 1024 x 576 x 3 = 1,769,472 bytes: larger than the slot.
    const std::string big = deviceJpeg(1024, 576, 1);
    EXPECT_EQ(DecodeJpegToBgr(reinterpret_cast<const uint8_t*>(big.data()), uint32_t(big.size()), slot.data(),
                              kShowSlotBytes, &w, &h),
              0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(slot[0], 0xAB);

    // A CMYK picture (four channels) cannot be shown.
    tjhandle encoder = tjInitCompress();
    std::vector<uint8_t> cmyk(16 * 16 * 4, 40);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(encoder, cmyk.data(), 16, 16 * 4, 16, TJPF_CMYK, &out, &size, TJSAMP_444, 80, 0), 0);
    EXPECT_EQ(DecodeJpegToBgr(out, uint32_t(size), slot.data(), kShowSlotBytes, &w, &h), 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(slot[0], 0xAB);
    tjFree(out);
    tjDestroy(encoder);

    // Not a JPEG, and a picture cut in its header.
    const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x01};
    EXPECT_EQ(DecodeJpegToBgr(junk, sizeof junk, slot.data(), kShowSlotBytes, &w, &h), 0);
    EXPECT_EQ(DecodeJpegToBgr(nullptr, 10, slot.data(), kShowSlotBytes, &w, &h), 0);
    EXPECT_EQ(slot[kShowSlotBytes], 0xAB);

    // A failed picture leaves the decoder usable for the next one.
    const std::string good = deviceJpeg(32, 32, 1);
    EXPECT_EQ(DecodeJpegToBgr(reinterpret_cast<const uint8_t*>(good.data()), uint32_t(good.size()), slot.data(),
                              kShowSlotBytes, &w, &h),
              1);
}

TEST(JpegCodec, SnapshotNamesFollowLocalTime)
{
    std::tm t{};
    t.tm_year = 106;
    t.tm_mon = 6;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 3;
    t.tm_sec = 4;
    EXPECT_EQ(SnapshotFileName("/snaps", t, true), "/snaps/060705T090304.jpg");
    EXPECT_EQ(SnapshotFileName("/snaps/", t, true), "/snaps/060705T090304.jpg");
    EXPECT_EQ(SnapshotFileName("/snaps", t, false), "/snaps/060705T090304.bmp");
}

class SnapshotTest : public ::testing::Test {
protected:
    // A folder of this process's own: the tests run in parallel processes, and a
    // name made of the seed and the fixture's address repeats between them.
    testfakes::ScratchFolder scratch{"corvexa-snap"};
    std::filesystem::path folder = scratch.fsPath();
};

TEST_F(SnapshotTest, JpegSnapshotDecodesToTheShownPicture)
{
    const std::vector<uint8_t> shown = makePicture(640, 456, 2);
    std::string path;
    ASSERT_EQ(SaveSnapshot(folder.string(), shown.data(), 640, 456, 1, &path), 1);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
    EXPECT_EQ(std::filesystem::path(path).filename().string().size(), std::string("060705T090304.jpg").size());
    const std::string jpeg = readFile(path);
    std::vector<uint8_t> decoded(kShowSlotBytes);
    uint16_t w = 0, h = 0;
    ASSERT_EQ(DecodeJpegToBgr(reinterpret_cast<const uint8_t*>(jpeg.data()), uint32_t(jpeg.size()), decoded.data(),
                              decoded.size(), &w, &h),
              1);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 456);
    EXPECT_LT(meanDifference(decoded.data(), shown.data(), shown.size()), 4.0);
}

TEST_F(SnapshotTest, BmpSnapshotLayoutAndMissingFolder)
{
    const std::vector<uint8_t> shown = makePicture(4, 2, 1);
    std::string path;
    ASSERT_EQ(SaveSnapshot(folder.string() + "/", shown.data(), 4, 2, 0, &path), 1);
    const std::string bmp = readFile(path);
    ASSERT_EQ(bmp.size(), 54u + 24u);
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16
            | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), 78u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 4u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(uint8_t(bmp[26]), 1);
    EXPECT_EQ(uint8_t(bmp[28]), 24);
    EXPECT_EQ(bmp.substr(54), std::string(shown.begin(), shown.end()));

    EXPECT_EQ(SaveSnapshot((folder / "missing").string(), shown.data(), 4, 2, 1), 0);
}

// A disk with room for half a picture: three presses (JPEG, JPEG, BMP) save nothing
// and leave nothing, neither a picture cut short nor an empty file, and a picture
// already under the name being written stays as it was.
TEST_F(SnapshotTest, FullDiskLeavesNoCutPicture)
{
    const std::vector<uint8_t> shown = makePicture(640, 456, 2);
    std::string jpeg;
    ASSERT_TRUE(EncodeBgrToJpeg(shown.data(), 640, 456, jpeg));
    const std::string older = (folder / "060705T090304.jpg").string();
    std::ofstream(older, std::ios::binary) << "an older picture";
    const int saved = testfakes::runWithFileSizeLimit(jpeg.size() / 2, [&] {
        int n = 0;
        for (const int jpegFlag : {1, 1, 0})
            n += SaveSnapshot(folder.string(), shown.data(), 640, 456, jpegFlag);
        return n + WriteSnapshotFile(older, shown.data(), 640, 456, 1);
    });
    EXPECT_EQ(saved, 0);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"060705T090304.jpg"});
    EXPECT_EQ(readFile(older), "an older picture");
}

} // namespace

// A camera in night mode sends greyscale frames: they decode into the BGR picture
// with the grey in all three channels, bottom-up like a colour frame, and as large
// as the slot allows.
TEST(JpegCodec, GreyscaleFramesDecodeIntoBgr)
{
    tjhandle encoder = tjInitCompress();
    const int W = 64, H = 48;
    std::vector<uint8_t> grey(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            grey[size_t(y) * W + size_t(x)] = uint8_t(y < H / 2 ? 30 : 220); // dark top half, light bottom half
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(encoder, grey.data(), W, W, H, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 90, 0), 0);
    std::vector<uint8_t> slot(kShowSlotBytes, 0xAB);
    uint16_t w = 0, h = 0;
    ASSERT_EQ(DecodeJpegToBgr(out, uint32_t(size), slot.data(), slot.size(), &w, &h), 1);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    for (int row : {0, H - 1}) {
        const uint8_t* p = &slot[size_t(row) * W * 3 + 10 * 3];
        EXPECT_EQ(p[0], p[1]) << row;
        EXPECT_EQ(p[1], p[2]) << row;
        // Memory row 0 is the picture's bottom (light), the last row its top (dark).
        EXPECT_NEAR(p[0], row == 0 ? 220 : 30, 4) << row;
    }
    EXPECT_EQ(slot[size_t(W) * H * 3], 0xAB); // nothing past the picture
    // Too large for the destination: refused with nothing written.
    std::vector<uint8_t> small(size_t(W) * H * 3 - 1, 0xAB);
    w = h = 7;
    EXPECT_EQ(DecodeJpegToBgr(out, uint32_t(size), small.data(), small.size(), &w, &h), 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(small[0], 0xAB);
    tjFree(out);
    tjDestroy(encoder);
}
