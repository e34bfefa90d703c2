// Cutting the stream into frames: the same frames come out however the stream is
// cut into receives (headers split across reads, several frames in one read), and
// every broken piece is dropped or resynchronised without touching memory past
// the slot.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "media/FrameHeaderBuilder.h"
#include "media/StreamFixtures.h"
#include "media/StreamSplitter.h"

using namespace media;
using namespace testing_media;

namespace {

constexpr size_t kSlot = 102400;
constexpr size_t kGuard = 2048;

struct SplitFrame {
    uint8_t channel;
    std::string jpeg;
    bool operator==(const SplitFrame&) const = default;
};

void append(Bytes& stream, const Bytes& header, const std::string& payload)
{
    stream.insert(stream.end(), header.begin(), header.end());
    stream.insert(stream.end(), payload.begin(), payload.end());
}

// Plays the receive thread's part: receives pieces of the given sizes (cycled),
// never more than the splitter asks for.
std::vector<SplitFrame> split(const Bytes& stream, uint32_t newHeaderFormat, const std::vector<size_t>& pieces,
                              uint64_t* dropped = nullptr)
{
    FrameHeaderParser parser;
    parser.m_dwNewHeaderFormat = newHeaderFormat;
    StreamSplitter splitter(parser);
    std::vector<uint8_t> slot(kSlot + kGuard, 0xEE);
    RTPH_Struct record;
    std::vector<SplitFrame> frames;
    splitter.beginFrame(slot.data(), kSlot, &record);
    size_t pos = 0, piece = 0;
    for (;;) {
        if (splitter.process() == StreamSplitter::Step::FrameReady) {
            EXPECT_LE(record.dwFrameLength, kSlot);
            frames.push_back(
                {record.byChannel, std::string(reinterpret_cast<char*>(slot.data()), record.dwFrameLength)});
            splitter.beginFrame(slot.data(), kSlot, &record);
            continue;
        }
        if (pos == stream.size())
            break;
        const size_t capacity = splitter.receiveCapacity();
        EXPECT_GT(capacity, 0u);
        EXPECT_LE(capacity, StreamSplitter::kReadSize);
        const size_t n = std::min({capacity, pieces[piece++ % pieces.size()], stream.size() - pos});
        std::memcpy(splitter.receiveBuffer(), stream.data() + pos, n);
        splitter.received(n);
        pos += n;
    }
    for (size_t i = kSlot; i < slot.size(); ++i)
        EXPECT_EQ(slot[i], 0xEE) << "slot overrun at " << i;
    if (dropped)
        *dropped = splitter.droppedFrames();
    return frames;
}

std::vector<std::vector<size_t>> pieceTables()
{
    std::vector<std::vector<size_t>> tables = {{1400}, {1}, {2}, {3}, {7}, {13, 1400, 5}, {1399}, {100000}};
    std::mt19937 random(42);
    std::vector<size_t> randomPieces;
    for (int i = 0; i < 200; ++i)
        randomPieces.push_back(1 + random() % 1400);
    tables.push_back(randomPieces);
    return tables;
}

HeaderA headerA(size_t length, uint8_t channel)
{
    HeaderA h;
    h.length = uint16_t(length);
    h.channel = channel;
    h.timeStamp = 100u * channel;
    h.motion = 0;
    return h;
}

TEST(StreamSplitter, FormatAStreamGivesSameFramesForEveryCut)
{
    const std::string j1 = deviceJpeg(64, 48, 1), j2 = deviceJpeg(32, 16, 2), j3 = deviceJpeg(48, 32, 3);
    const std::string j4 = deviceJpeg(16, 16, 4), j5 = deviceJpeg(80, 64, 5);
    ASSERT_TRUE(IsJpegFrame(reinterpret_cast<const uint8_t*>(j1.data()), j1.size()));

    Bytes s;
    append(s, headerA(j1.size(), 1).bytes(), j1);
    // A JPEG with an application segment first: dropped whole, by its length.
    std::string app = j2;
    app.insert(2, std::string("\xFF\xE0\x00\x04\x00\x00", 6));
    append(s, headerA(app.size(), 9).bytes(), app);
    append(s, headerA(j2.size(), 2).bytes(), j2);
    // Bytes that are no header (a rejected version): resynchronised at FF D9.
    append(s, Bytes(37, 0x55), std::string("\xFF\xD9", 2));
    append(s, headerA(j3.size(), 3).bytes(), j3);
    // A frame too short to be a picture: dropped by its length.
    append(s, headerA(2, 9).bytes(), std::string("\xFF\xD8", 2));
    append(s, headerA(j4.size(), 4).bytes(), j4);
    // A payload that does not begin FF D8: resynchronised after its FF D9.
    std::string unframed(48, '\x11');
    unframed.append("\xFF\xD9", 2);
    append(s, headerA(50, 9).bytes(), unframed);
    append(s, headerA(j5.size(), 5).bytes(), j5);
    // Two small frames back to back, the second ending the stream.
    append(s, headerA(j4.size(), 6).bytes(), j4);
    append(s, headerA(j2.size(), 7).bytes(), j2);

    const std::vector<SplitFrame> expected = {{1, j1}, {2, j2}, {3, j3}, {4, j4}, {5, j5}, {6, j4}, {7, j2}};
    for (const auto& pieces : pieceTables()) {
        uint64_t dropped = 0;
        EXPECT_EQ(split(s, 1, pieces, &dropped), expected) << "first piece " << pieces.front();
        EXPECT_EQ(dropped, 2u);
    }
}

TEST(StreamSplitter, FormatBFramesLongerThanTheSlotAreDropped)
{
    const std::string j1 = deviceJpeg(64, 48, 1), j2 = deviceJpeg(40, 40, 2), j3 = deviceJpeg(24, 24, 3);
    auto headerB = [](uint32_t length, uint8_t channel) {
        HeaderB h;
        h.length = length;
        h.channel = channel;
        h.timeStamp = 7;
        return h.bytes();
    };
    Bytes s;
    append(s, headerB(uint32_t(j1.size()), 1), j1);
    // A 32-bit length beyond the slot: the frame is dropped and the stream resynchronised
    // at the end of its picture.
    append(s, headerB(200000, 9), j2);
    append(s, headerB(uint32_t(j2.size()), 2), j2);
    // Exactly one slot long is still held.
    std::string big = j3;
    big.resize(kSlot, '\0');
    append(s, headerB(uint32_t(big.size()), 3), big);
    // One byte more is not.
    std::string tooBig = j3 + std::string(kSlot + 1 - j3.size(), '\0');
    tooBig.replace(tooBig.size() - 2, 2, "\xFF\xD9");
    append(s, headerB(uint32_t(tooBig.size()), 9), tooBig);
    append(s, headerB(uint32_t(j3.size()), 4), j3);

    const std::vector<SplitFrame> expected = {{1, j1}, {2, j2}, {3, big}, {4, j3}};
    for (const auto& pieces : pieceTables())
        EXPECT_EQ(split(s, 0, pieces), expected) << "first piece " << pieces.front();
}

TEST(StreamSplitter, ResyncFindsEndMarkerSplitAcrossReads)
{
    const std::string j = deviceJpeg(16, 16, 1);
    Bytes s;
    append(s, headerA(10, 9).bytes(), std::string(8, '\x22') + "\xFF\xD9");
    append(s, headerA(j.size(), 1).bytes(), j);
    // Cut exactly between FF and D9 of the end marker.
    const size_t cut = headerA(10, 9).bytes().size() + 9;
    ASSERT_EQ(s[cut - 1], 0xFF);
    EXPECT_EQ(split(s, 1, {cut, 1400}), (std::vector<SplitFrame>{{1, j}}));
}

TEST(StreamSplitter, IsJpegFrameNeedsFourBytesOfBaselineStart)
{
    const uint8_t good[] = {0xFF, 0xD8, 0xFF, 0xDB};
    const uint8_t app[] = {0xFF, 0xD8, 0xFF, 0xE0};
    EXPECT_TRUE(IsJpegFrame(good, 4));
    EXPECT_FALSE(IsJpegFrame(good, 3));
    EXPECT_FALSE(IsJpegFrame(app, 4));
    EXPECT_FALSE(IsJpegFrame(nullptr, 4));
}

} // namespace
