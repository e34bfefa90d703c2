// The idle media writers: the two AVI writers (checked with a RIFF/AVI reader
// written here from the AVI 1.0 layout), the packed-DIB conversion, the
// stream-record file writer and the decoder buffer holder.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "media/RecordFormatReader.h"
#include "media/RecordTestSupport.h"
#include "uncalled/AviWriter.h"
#include "uncalled/DecoderBufferSet.h"
#include "uncalled/PacketFileWriter.h"

using namespace media;
using namespace recordtest;

namespace {

// ---------------------------------------------------------------- AVI reader

std::string fcc(const std::vector<uint8_t>& b, size_t at)
{
    // The length is given because the four characters have no terminator in the file. The caller
    // must know that at + 4 is inside the buffer.
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// A chunk as offsets into the file's bytes, with no copy of its data. For a LIST, id, data and
// size are shifted past the list type, so data + size is the end of the contents in both cases.
struct Chunk {
    std::string id; // chunk id, or the list type for a LIST
    bool list = false;
    size_t data = 0; // offset of the chunk's data (after the list type for a LIST)
    uint32_t size = 0;
    size_t at = 0; // offset of the chunk id
};

// The chunks between begin and end; fails the test on a chunk that leaves its parent.
std::vector<Chunk> chunks(const std::vector<uint8_t>& b, size_t begin, size_t end)
{
    std::vector<Chunk> out;
    size_t at = begin;
    // Goes on while a whole eight-byte chunk header still fits.
    while (at + 8 <= end) {
        Chunk c;
        c.at = at;
        c.id = fcc(b, at);
        c.size = u32(b, at + 4);
        c.data = at + 8;
        EXPECT_LE(c.data + c.size, end) << "chunk " << c.id << " at " << at << " runs past its parent";
        // The expectation above records the failure but does not leave the function, and a fatal
        // assertion cannot be used in one that returns a value. The break keeps the later reads
        // inside the parent.
        if (c.data + c.size > end)
            break;
        // The stored size of a LIST counts its four-byte type. With size 100 the data starts at at
        // + 12 and is 96 long, so the end stays at at + 108.
        if (c.id == "LIST") {
            c.list = true;
            c.id = fcc(b, at + 8);
            c.data = at + 12;
            c.size -= 4;
        }
        out.push_back(c);
        // RIFF chunks start on even offsets. A chunk of 9 bytes is followed by one pad byte that
        // its size does not count.
        at = c.data + c.size + (c.size & 1);
    }
    // Fails for one to seven leftover bytes, and also after the break above.
    EXPECT_EQ(at, end) << "stray bytes after the last chunk";
    return out;
}

// Returns the first match or null. The pointer goes into the caller's vector, which therefore has
// to stay alive in a named variable while the result is used.
const Chunk* find(const std::vector<Chunk>& cs, const std::string& id)
{
    for (const auto& c : cs)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The parts of an AVI file that the tests compare. Fields start at zero or empty, so a reading
// broken off early returns values that fail the caller's checks as well.
struct AviFile {
    uint32_t microSecPerFrame = 0, flags = 0, totalFrames = 0, streams = 0, suggested = 0, width = 0, height = 0;
    std::string type, handler;
    uint32_t scale = 0, rate = 0, length = 0, streamSuggested = 0, quality = 0;
    // Left, top, right, bottom; in the tests the last two equal the picture's width and height.
    int16_t rect[4] = {};
    std::vector<uint8_t> strf;
    std::string name;
    struct Frame {
        std::string id;
        std::vector<uint8_t> data;
    };
    std::vector<Frame> frames;
    struct IndexEntry {
        std::string id;
        uint32_t flags, offset, size;
    };
    std::vector<IndexEntry> index;
    size_t moviFourcc = 0; // file offset of the 'movi' list type
};

// Reads a whole AVI 1.0 file, checking the nesting and sizes on the way.
AviFile readAvi(const std::string& path)
{
    AviFile a;
    const std::vector<uint8_t> b = readFile(path);
    EXPECT_GE(b.size(), 12u);
    // Repeats the condition as a real exit, since the expectation alone would let the header reads
    // run past the end. The missing-chunk checks below do the same for null pointers.
    if (b.size() < 12)
        return a;
    EXPECT_EQ(fcc(b, 0), "RIFF");
    EXPECT_EQ(fcc(b, 8), "AVI ");
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    // The top-level chunks start after "RIFF", the size and "AVI ".
    const auto top = chunks(b, 12, b.size());
    const Chunk* hdrl = find(top, "hdrl");
    const Chunk* movi = find(top, "movi");
    const Chunk* idx1 = find(top, "idx1");
    EXPECT_TRUE(hdrl && movi && idx1);
    if (!hdrl || !movi || !idx1)
        return a;
    EXPECT_TRUE(hdrl->list && movi->list && !idx1->list);
    const auto h = chunks(b, hdrl->data, hdrl->data + hdrl->size);
    const Chunk* avih = find(h, "avih");
    const Chunk* strl = find(h, "strl");
    EXPECT_TRUE(avih && strl);
    if (!avih || !strl)
        return a;
    // The main header is fourteen 32-bit fields. Those read below are at fixed offsets; the ones
    // skipped are the data rate (4), the padding (8) and the initial frames (20), among others.
    EXPECT_EQ(avih->size, 56u);
    a.microSecPerFrame = u32(b, avih->data);
    a.flags = u32(b, avih->data + 12);
    a.totalFrames = u32(b, avih->data + 16);
    a.streams = u32(b, avih->data + 24);
    a.suggested = u32(b, avih->data + 28);
    a.width = u32(b, avih->data + 32);
    a.height = u32(b, avih->data + 36);
    const auto s = chunks(b, strl->data, strl->data + strl->size);
    const Chunk* strh = find(s, "strh");
    const Chunk* strf = find(s, "strf");
    EXPECT_TRUE(strh && strf);
    if (!strh || !strf)
        return a;
    // The stream header ends with four 16-bit rectangle values at offset 48, which bring it to 56
    // bytes.
    EXPECT_EQ(strh->size, 56u);
    a.type = fcc(b, strh->data);
    a.handler = fcc(b, strh->data + 4);
    a.scale = u32(b, strh->data + 20);
    a.rate = u32(b, strh->data + 24);
    a.length = u32(b, strh->data + 32);
    a.streamSuggested = u32(b, strh->data + 36);
    a.quality = u32(b, strh->data + 40);
    for (size_t k = 0; k < 4; ++k)
        a.rect[k] = static_cast<int16_t>(u16(b, strh->data + 48 + 2 * k));
    a.strf.assign(b.begin() + static_cast<std::ptrdiff_t>(strf->data),
                  b.begin() + static_cast<std::ptrdiff_t>(strf->data + strf->size));
    // The name chunk is optional. The text is read up to its terminating zero, which must
    // therefore be part of the chunk.
    if (const Chunk* strn = find(s, "strn"))
        a.name = std::string(reinterpret_cast<const char*>(b.data() + strn->data));
    // data points behind the list type, so four bytes back is the point from which the index
    // counts its offsets.
    a.moviFourcc = movi->data - 4;
    for (const auto& c : chunks(b, movi->data, movi->data + movi->size))
        a.frames.push_back({c.id,
                            std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(c.data),
                                                 b.begin() + static_cast<std::ptrdiff_t>(c.data + c.size))});
    EXPECT_EQ(idx1->size % 16, 0u);
    // An index entry is 16 bytes: chunk id, flags, offset and size.
    for (size_t e = idx1->data; e + 16 <= idx1->data + idx1->size; e += 16) {
        a.index.push_back({fcc(b, e), u32(b, e + 4), u32(b, e + 8), u32(b, e + 12)});
        // The entry's offset, from the 'movi' list type, names a chunk of that id and size.
        const size_t chunkAt = a.moviFourcc + a.index.back().offset;
        EXPECT_EQ(fcc(b, chunkAt), a.index.back().id);
        EXPECT_EQ(u32(b, chunkAt + 4), a.index.back().size);
    }
    return a;
}

// Makes repeatable test bytes: v[i] is (7 * i + 31 * seed) modulo 256, so seed 1 starts 31, 38,
// 45. Different seeds give different frames, so a lost or swapped frame shows up in the
// comparison.
std::vector<uint8_t> pattern(size_t size, int seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(seed) * 31);
    return v;
}

// Collects the messages a writer would show. The callback holds a pointer to this object, so the
// log must be declared before the writer: the writer is then destroyed first and can still report
// from its destructor.
struct MessageLog {
    std::vector<std::tuple<uint32_t, std::string, std::string>> boxes;
    MovieMessage callback()
    {
        return [this](uint32_t id, const std::string& text, const std::string& caption) {
            boxes.emplace_back(id, text, caption);
        };
    }
};

// ---------------------------------------------------------------- AviBitmapWriter

struct BitmapCase {
    int32_t width, height;
    uint16_t bits;
    int frames;
};

class AviBitmapFrames : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(AviBitmapFrames, FileHoldsEveryFrameWithCountsAndIndex)
{
    const BitmapCase c = GetParam();
    TempDir dir;
    const std::string path = dir.path() + "movie.avi";
    // Frames given as raw bytes have no row padding: 3 x 1 at 24 bits is 9 bytes, an odd size that
    // makes the file pad the chunk.
    const uint32_t size = static_cast<uint32_t>(c.width * c.height * c.bits / 8);
    std::vector<std::vector<uint8_t>> sent;
    {
        MessageLog log;
        AviBitmapWriter writer(path, log.callback());
        // The state is 1 before the first frame, 2 once a frame has been accepted and 0 after a
        // failure.
        EXPECT_EQ(writer.state(), 1);
        for (int f = 0; f < c.frames; ++f) {
            sent.push_back(pattern(size, f));
            ASSERT_EQ(writer.AppendFrame(c.width, c.height, sent.back().data(), c.bits), kSOk);
        }
        EXPECT_EQ(writer.state(), 2);
        EXPECT_TRUE(log.boxes.empty());
    } // the destructor finishes the file

    const AviFile a = readAvi(path);
    // The count is stored twice, in the main header and as the stream's length, and both have to
    // be brought up to date when the file is finished.
    EXPECT_EQ(a.totalFrames, static_cast<uint32_t>(c.frames));
    EXPECT_EQ(a.length, static_cast<uint32_t>(c.frames));
    EXPECT_EQ(a.streams, 1u);
    EXPECT_EQ(a.flags & 0x10, 0x10u); // has an index
    EXPECT_EQ(a.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(a.height, static_cast<uint32_t>(c.height));
    // The frame time is 1,000,000 * scale / rate microseconds.
    EXPECT_EQ(a.microSecPerFrame, 1000000u); // scale 1, rate 1
    EXPECT_EQ(a.type, "vids");
    EXPECT_EQ(a.scale, 1u);
    EXPECT_EQ(a.rate, 1u);
    // This is -1, the value that stands for default quality.
    EXPECT_EQ(a.quality, 0xFFFFFFFFu);
    // A player may size its read buffer from this field, so it must not be below the largest
    // frame.
    EXPECT_GE(a.streamSuggested, size);
    EXPECT_EQ(a.rect[2], c.width);
    EXPECT_EQ(a.rect[3], c.height);
    EXPECT_EQ(a.name, "Video Stream");
    // Just a BITMAPINFOHEADER with no palette after it: size, width, height, planes, depth,
    // compression and image size.
    ASSERT_EQ(a.strf.size(), 40u);
    EXPECT_EQ(u32(a.strf, 0), 40u);
    EXPECT_EQ(u32(a.strf, 4), static_cast<uint32_t>(c.width));
    EXPECT_EQ(u32(a.strf, 8), static_cast<uint32_t>(c.height));
    EXPECT_EQ(u16(a.strf, 12), 1u);
    EXPECT_EQ(u16(a.strf, 14), c.bits);
    EXPECT_EQ(u32(a.strf, 16), 0u);
    EXPECT_EQ(u32(a.strf, 20), size);
    ASSERT_EQ(a.frames.size(), sent.size());
    ASSERT_EQ(a.index.size(), sent.size());
    uint32_t expectedOffset = 4; // the first chunk follows the 'movi' list type
    for (size_t f = 0; f < sent.size(); ++f) {
        // Stream 00, uncompressed picture.
        EXPECT_EQ(a.frames[f].id, "00db");
        EXPECT_EQ(a.frames[f].data, sent[f]) << "frame " << f;
        EXPECT_EQ(a.index[f].id, "00db");
        EXPECT_EQ(a.index[f].flags, 0x10u); // key frame
        EXPECT_EQ(a.index[f].offset, expectedOffset);
        EXPECT_EQ(a.index[f].size, size);
        // Moves on by the chunk header, the data and the pad byte. For 9-byte frames the offsets
        // are 4, 22, 40.
        expectedOffset += 8 + size + (size & 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AviBitmapFrames,
                         ::testing::Values(BitmapCase{16, 8, 24, 1}, // one frame
                                           BitmapCase{3, 1, 24, 5},  // odd chunk size: padded
                                           BitmapCase{32, 24, 32, 40}));

TEST(AviBitmapWriter, BitmapFramesAndRefusedFrames)
{
    TempDir dir;
    const std::string path = dir.path() + "bitmaps.avi";
    Bitmap bm;
    bm.width = 5; // 15 bytes a row, padded to 16
    bm.height = 3;
    bm.bitsPerPixel = 24;
    bm.bits = pattern(16 * 3, 1);
    {
        AviBitmapWriter writer(path);
        // The first accepted picture fixes the size and depth that later ones must have.
        EXPECT_EQ(writer.AppendBitmap(bm), kSOk);
        Bitmap other = bm;
        other.width = 4;
        EXPECT_EQ(writer.AppendBitmap(other), kEFail); // another size than the movie's
        const auto bits = pattern(5 * 3 * 3, 2);
        EXPECT_EQ(writer.AppendFrame(5, 3, bits.data(), 32), kEFail); // another depth
        EXPECT_EQ(writer.AppendFrame(5, 3, nullptr, 24), kEFail);
        Bitmap shortBits = bm;
        // Ten bytes against the 48 that three padded rows need.
        shortBits.bits.resize(10); // fewer bytes than its rows
        EXPECT_EQ(writer.AppendBitmap(shortBits), kEFail);
        EXPECT_EQ(writer.AppendBitmap(bm), kSOk);
        // The refused pictures have not ended the movie: the append before this worked, and the
        // file below holds just the two good frames.
        EXPECT_EQ(writer.state(), 2);
    }
    const AviFile a = readAvi(path);
    EXPECT_EQ(a.totalFrames, 2u);
    ASSERT_EQ(a.frames.size(), 2u);
    // Unlike raw frames, a Bitmap's rows go into the file with their padding.
    EXPECT_EQ(a.frames[0].data, bm.bits);
    EXPECT_EQ(u32(a.strf, 20), 48u); // image size of the padded rows
}

TEST(AviBitmapWriter, OpenFailureIsReportedAndFinal)
{
    TempDir dir;
    const auto bits = pattern(4 * 4 * 3, 0);
    struct Case {
        std::string name;
        int32_t width;
    };
    const Case cases[] = {
        {dir.path() + "missing/movie.avi", 4}, // the folder does not exist
        {dir.path() + "bad.avi", 0},           // no picture to take the format from
    };
    for (const auto& c : cases) {
        MessageLog log;
        AviBitmapWriter writer(c.name, log.callback());
        EXPECT_EQ(writer.AppendFrame(c.width, 4, bits.data(), 24), kEFail) << c.name;
        EXPECT_EQ(writer.state(), 0);
        // Exactly one message for the failed open; the appends further down must not add another.
        ASSERT_EQ(log.boxes.size(), 1u);
        // Id, text and caption are compared exactly, so the text must keep the writer's spelling.
        EXPECT_EQ(log.boxes[0],
                  std::make_tuple(4025u, std::string("Error Occured While Rendering the Movie"), std::string("Error")));
        // State 0: every later append fails at once, without another message.
        EXPECT_EQ(writer.AppendFrame(4, 4, bits.data(), 24), kEFail);
        Bitmap bm;
        EXPECT_EQ(writer.AppendBitmap(bm), kEFail);
        EXPECT_EQ(log.boxes.size(), 1u);
    }
    // A name longer than the writer keeps is never cut into another file's name.
    MessageLog log;
    AviBitmapWriter tooLong(dir.path() + std::string(300, 'a') + ".avi", log.callback());
    // The name is turned down in the constructor, before a frame is given.
    EXPECT_EQ(tooLong.state(), 0);
    EXPECT_EQ(tooLong.AppendFrame(4, 4, bits.data(), 24), kEFail);
}

// A write that fails half way (file size limit) is reported; the file is cut back
// to the last whole frame and still closes into a valid AVI.
TEST(AviBitmapWriter, WriteFailureKeepsTheFramesBeforeIt)
{
    TempDir dir;
    const std::string path = dir.path() + "limited.avi";
    const auto bits = pattern(64 * 64 * 3, 3);
    AviBitmapWriter writer(path);
    ASSERT_EQ(writer.AppendFrame(64, 64, bits.data(), 24), kSOk);
    ASSERT_EQ(writer.AppendFrame(64, 64, bits.data(), 24), kSOk);

    // The limit applies to the whole process, so the old value is kept and put back straight after
    // the one write.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. With it ignored, the write returns an error that
    // the writer can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Two frames with their chunk headers take 2 * 12,296 = 24,592 bytes, so they fit together
    // with the file's headers, while a third would end beyond 36,000. Just the soft limit changes,
    // as a lowered hard limit could not be raised again without privileges.
    small.rlim_cur = 30000; // inside the third frame (each is 12,288 bytes)
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is checked after the limit and the signal handler are restored, so that the
    // test's own output is not affected.
    const int32_t third = writer.AppendFrame(64, 64, bits.data(), 24);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(third, kEFail);
    // The limit is gone by now, so this failure comes from the remembered state and not from the
    // disk.
    EXPECT_EQ(writer.AppendFrame(64, 64, bits.data(), 24), kEFail); // the file stays failed
    // The file is read after close, which has to leave a complete index and correct counts even
    // though it returns false.
    EXPECT_FALSE(writer.close());                                   // reported at close too

    const AviFile a = readAvi(path);
    EXPECT_EQ(a.totalFrames, 2u);
    EXPECT_EQ(a.frames.size(), 2u);
    EXPECT_EQ(a.index.size(), 2u);
}

TEST(AviFileWriter, RefusesAFrameThatWouldPassTheSizeLimit)
{
    TempDir dir;
    AviFileWriter avi;
    ASSERT_TRUE(avi.open(dir.path() + "cap.avi"));
    std::vector<uint8_t> strf(40);
    BitmapInfoHeader h;
    h.width = 10;
    h.height = 10;
    h.bitCount = 8;
    h.store(strf.data());
    // The format is set before the first frame is written.
    ASSERT_TRUE(avi.setFormat({}, strf));
    const auto frame = pattern(1000, 4);
    // A frame costs 1000 bytes, an 8-byte chunk header and a 16-byte index entry. Four would need
    // 4096 bytes before any header, so fewer than four fit.
    avi.maxFileBytes = 4000;
    int written = 0;
    while (avi.writeFrame(frame.data(), frame.size(), true))
        ++written;
    EXPECT_GT(written, 0);
    EXPECT_FALSE(avi.failed()); // refused, not failed
    EXPECT_TRUE(avi.close());
    const std::vector<uint8_t> b = readFile(dir.path() + "cap.avi");
    // The limit holds for the finished file, so room for the index must be reckoned in when a
    // frame is accepted, not just when the file is closed.
    EXPECT_LE(b.size(), 4000u);
    EXPECT_EQ(readAvi(dir.path() + "cap.avi").totalFrames, static_cast<uint32_t>(written));
}

// ---------------------------------------------------------------- AviDibWriter

Bitmap paletteBitmap(int32_t w, int32_t h)
{
    Bitmap bm;
    bm.width = w;
    bm.height = h;
    bm.bitsPerPixel = 8;
    // Black, red, green and blue as 0xRRGGBB. Four entries are enough, because the pixel values
    // are taken modulo 4.
    bm.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // Filled with zeros first, so the padding at the end of each row has a known value.
    bm.bits.assign(Bitmap::stride(w, 8) * static_cast<uint32_t>(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.bits[static_cast<uint32_t>(y) * Bitmap::stride(w, 8) + static_cast<uint32_t>(x)] =
                static_cast<uint8_t>((x + y) % 4);
    return bm;
}

TEST(AviDibWriter, FirstFrameSetsSizeAndRate)
{
    TempDir dir;
    const std::string path = dir.path() + "dib.avi";
    const Bitmap bm = paletteBitmap(6, 4);
    {
        AviDibWriter writer(path); // -1, -1: the first frame sets the size
        EXPECT_TRUE(writer.IsOk());
        EXPECT_TRUE(writer.AppendBitmap(bm, 12.5f));
        // A wrong size is refused without harm: the writer stays usable and the frame count does
        // not move.
        EXPECT_FALSE(writer.AppendBitmap(paletteBitmap(7, 4), 12.5f)); // another size: refused
        EXPECT_TRUE(writer.IsOk());
        EXPECT_TRUE(writer.AppendBitmap(bm, 12.5f));
        EXPECT_EQ(writer.frameCount(), 2u);
    }
    const AviFile a = readAvi(path);
    EXPECT_EQ(a.totalFrames, 2u);
    // The rate is stored in hundredths: 12.5 * 100 = 1250 over a scale of 100, which gives
    // 1,000,000 * 100 / 1250 = 80,000 microseconds a frame.
    EXPECT_EQ(a.scale, 100u);
    EXPECT_EQ(a.rate, 1250u);
    EXPECT_EQ(a.microSecPerFrame, 80000u);
    // The 8-bit picture is stored at 32 bits, the depth used when none is asked for.
    EXPECT_EQ(u16(a.strf, 14), 32u);
    EXPECT_EQ(a.streamSuggested, 6u * 4 * 4);
    ASSERT_EQ(a.frames.size(), 2u);
    // The frame chunk holds the pixels alone. The 40-byte header of the converted picture is cut
    // off, as the format is stored once in the stream header.
    const std::vector<uint8_t> dib = BitmapToDib(bm, 32);
    EXPECT_EQ(a.frames[0].data, std::vector<uint8_t>(dib.begin() + 40, dib.end()));
    for (const auto& e : a.index)
        EXPECT_EQ(e.flags, 0x10u);
}

TEST(AviDibWriter, RateZeroAndFixedSizeAndFailures)
{
    TempDir dir;
    {
        AviDibWriter writer(dir.path() + "fixed.avi", 6, 4);
        // With a size given to the constructor, even the first picture must match it.
        EXPECT_FALSE(writer.AppendBitmap(paletteBitmap(8, 4), 0.0f)); // not the fixed size
        EXPECT_TRUE(writer.IsOk());
        EXPECT_TRUE(writer.AppendBitmap(paletteBitmap(6, 4), 0.0f));
    }
    EXPECT_EQ(readAvi(dir.path() + "fixed.avi").rate, 1u); // rate 0 gives 1

    AviDibWriter missing(dir.path() + "missing/dib.avi");
    EXPECT_FALSE(missing.AppendBitmap(paletteBitmap(6, 4), 25.0f));
    EXPECT_FALSE(missing.IsOk());
    // Once a writer has failed, later appends fail too, unlike after a refused size.
    EXPECT_FALSE(missing.AppendBitmap(paletteBitmap(6, 4), 25.0f));

    AviDibWriter badPicture(dir.path() + "bad.avi");
    Bitmap empty;
    // A picture without content as the first frame leaves no format to open the stream with. This
    // counts as a failure and not as a mere refusal.
    EXPECT_FALSE(badPicture.AppendBitmap(empty, 25.0f));
    EXPECT_FALSE(badPicture.IsOk());

    AviDibWriter tooLong(dir.path() + std::string(300, 'b') + ".avi");
    EXPECT_FALSE(tooLong.IsOk());
}

// ---------------------------------------------------------------- BitmapToDib

TEST(BitmapToDib, HeaderPaletteAndPaddedRows)
{
    // 8-bit with a palette, widened to 24 bits: rows of 3 pixels = 9 bytes, padded to 12.
    Bitmap bm = paletteBitmap(3, 2);
    std::vector<uint8_t> dib = BitmapToDib(bm, 24);
    ASSERT_EQ(dib.size(), 40u + 12 * 2);
    EXPECT_EQ(u32(dib, 0), 40u);
    EXPECT_EQ(u32(dib, 4), 3u);
    EXPECT_EQ(u32(dib, 8), 2u);
    EXPECT_EQ(u16(dib, 12), 1u);
    EXPECT_EQ(u16(dib, 14), 24u);
    // The image size includes the padding: two rows of 12 bytes.
    EXPECT_EQ(u32(dib, 20), 24u);
    EXPECT_EQ(u32(dib, 32), 0u); // no palette above 8 bits
    // Pixel (1, 0) has palette index 1 = 0xFF0000: blue 0, green 0, red 0xFF.
    EXPECT_EQ(dib[40 + 3], 0x00);
    EXPECT_EQ(dib[40 + 5], 0xFF);
    // Offset 9 is the first byte after three pixels of three bytes each.
    EXPECT_EQ(dib[40 + 9], 0x00); // padding

    // Kept at 8 bits: 256 palette entries of 4 bytes, then the rows.
    dib = BitmapToDib(bm, 8);
    ASSERT_EQ(dib.size(), 40u + 1024 + 4 * 2);
    // The palette is filled up to 256 entries although the source has four, so the rows start at
    // 40 + 1024.
    EXPECT_EQ(u32(dib, 32), 256u);
    // Entry 1 follows the first four-byte entry. Read as a little-endian number it has the same
    // 0xRRGGBB form as the source palette.
    EXPECT_EQ(u32(dib, 40 + 4), 0xFF0000u);
    EXPECT_EQ(dib[40 + 1024 + 1], 1);

    // 24 to 32 bits.
    Bitmap rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.bitsPerPixel = 24;
    // Two pixels of three bytes, then two bytes of padding. Widened to 32 bits, each pixel gets a
    // fourth byte of 0 and the padding is gone.
    rgb.bits = {1, 2, 3, 4, 5, 6, 0, 0};
    dib = BitmapToDib(rgb, 32);
    ASSERT_EQ(dib.size(), 48u);
    EXPECT_EQ(std::vector<uint8_t>(dib.begin() + 40, dib.end()), (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));

    // Refused: too few bytes for the rows, a palette larger than the depth, narrowing.
    Bitmap shortBits = rgb;
    // One byte short of a padded row is already too few, even though the pixels themselves are
    // complete.
    shortBits.bits.resize(7);
    EXPECT_TRUE(BitmapToDib(shortBits, 32).empty());
    Bitmap bigPalette = paletteBitmap(2, 2);
    // 8 bits can address 256 entries, so 300 do not fit.
    bigPalette.palette.resize(300);
    EXPECT_TRUE(BitmapToDib(bigPalette, 32).empty());
    EXPECT_TRUE(BitmapToDib(rgb, 8).empty());
    Bitmap huge = rgb;
    // The width now claims rows of more than three million bytes, but eight are there. The
    // conversion must notice this before it reads any row.
    huge.width = 1 << 20;
    EXPECT_TRUE(BitmapToDib(huge, 32).empty());
}

// ---------------------------------------------------------------- PacketFileWriter

TEST(PacketFileWriter, RecordsAreFramedTwiceAndTheHeaderCounts)
{
    TempDir dir;
    const std::string path = dir.path() + "stream.rec";
    uint32_t tick = 5000;
    // The clock is passed in and reads tick by reference, so the test decides the time of each
    // record.
    PacketFileWriter writer(path, 7, 9, [&] { return tick; });
    const auto data = pattern(33, 5);
    EXPECT_FALSE(writer.write(data.data(), 33)); // the stream is not open

    ASSERT_TRUE(writer.open());
    // These take the place of the local time in the first record, as four 32-bit numbers from
    // offset 24.
    const std::array<uint32_t, 4> values{11, 22, 33, 44};
    // The first record passes its own time stamp and values. The others leave them out and have
    // lengths 1 to 11, so the record size changes each time.
    for (int k = 0; k < 12; ++k) {
        tick = static_cast<uint32_t>(6000 + 1000 * k);
        if (k == 0)
            ASSERT_TRUE(writer.write(data.data(), 33, 1234u, &values));
        else
            ASSERT_TRUE(writer.write(data.data(), static_cast<uint32_t>(k)));
        if (k == 9) { // every 10th record the header is rewritten
            // Read while the writer is still open, so the new header must have reached the file by
            // then and not sit in a buffer.
            const auto b = readFile(path);
            EXPECT_EQ(u32(b, 0), 10u);
            EXPECT_EQ(u32(b, 8), 15u); // tick 15000 in seconds
        }
    }
    // Null data is refused and not counted: the header still says 12 at the end.
    EXPECT_FALSE(writer.write(nullptr, 4));
    // close writes the header once more, with the final count and the closing time of 30 seconds.
    tick = 30000;
    EXPECT_TRUE(writer.close());

    const auto b = readFile(path);
    ASSERT_GE(b.size(), 80u);
    EXPECT_EQ(u32(b, 0), 12u);
    EXPECT_EQ(u32(b, 8), 30u);
    // Records start after the 80-byte file header. Each is a 40-byte head, the data and the same
    // head again, so the first one, with 33 bytes of data, ends at 80 + 80 + 33 = 193.
    size_t at = 80;
    for (uint32_t k = 0; k < 12; ++k) {
        // The head must be inside the file before its length is read, and the length must fit
        // before the data is compared.
        ASSERT_LE(at + 40, b.size());
        const uint32_t length = u32(b, at + 8);
        ASSERT_LE(at + 80 + length, b.size());
        // Record numbers start at 1, not 0.
        EXPECT_EQ(u32(b, at), k + 1);
        EXPECT_EQ(u32(b, at + 4), k == 0 ? 1234u : 6000 + 1000 * k);
        EXPECT_EQ(length, k == 0 ? 33u : k);
        EXPECT_EQ(u32(b, at + 12), 0xADFBCE23u);
        // The two numbers given to the constructor, stored as one byte each.
        EXPECT_EQ(b[at + 16], 7);
        EXPECT_EQ(b[at + 17], 9);
        if (k == 0) {
            EXPECT_EQ(u32(b, at + 24), 11u);
            EXPECT_EQ(u32(b, at + 36), 44u);
        } else {
            EXPECT_GE(u16(b, at + 24), 2020u); // the local time's year
        }
        const auto chunk = b.begin() + static_cast<std::ptrdiff_t>(at);
        EXPECT_TRUE(std::equal(chunk + 40, chunk + 40 + length, data.begin()));
        // The same 40 bytes after the data.
        EXPECT_TRUE(std::equal(chunk, chunk + 40, chunk + 40 + length));
        at += 80 + length;
    }
    // Nothing may follow the last record, which also shows that the refused write left no bytes
    // behind.
    EXPECT_EQ(at, b.size());

    PacketFileWriter missing(dir.path() + "missing/x.rec", 0, 0);
    EXPECT_FALSE(missing.open());
    EXPECT_FALSE(missing.write(data.data(), 4));
}

TEST(DecoderBufferSet, ConstructionClearsTheStateWords)
{
    // The words are global, so they are set to non-zero values first; otherwise the clearing could
    // not be seen. Constructing a set resets them for the whole program.
    g_decoderStateWords = {1, 2, 3, 4, 5};
    DecoderBufferSet set;
    EXPECT_EQ(g_decoderStateWords, (std::array<uint32_t, 5>{}));
    set.slot.buffers[4].resize(100);
    set.buffer.resize(10); // freed with the object
}

} // namespace
