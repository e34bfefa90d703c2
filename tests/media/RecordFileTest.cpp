// The kdx and kd4 layouts, the frame record builder, names and the address bytes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "RecordFormatReader.h"
#include "RecordTestSupport.h"
#include "fakes/FileTraps.h"
#include "media/RecordFile.h"

using namespace media;
using namespace recordtest;

namespace {

// Expected positions for one header form. The two forms share bytes 0 to 22; a set loss flag adds
// one byte at 23, so each later field moves up by one. sizeField is the value stored in the
// header, not an offset.
struct RecordCase {
    const char* name;
    uint8_t loss;
    size_t magicAt, sizeField, sumAt, ffffAt, jpegAt;
    uint32_t mask;
};

class FrameRecordLayout : public ::testing::TestWithParam<RecordCase> {};

// Builds one record around a 300-byte picture and checks it with literal offsets, so a moved field
// fails here even if the writer and its callers still agree with each other.
TEST_P(FrameRecordLayout, FieldsAtTheirOffsets)
{
    const RecordCase& c = GetParam();
    RecordFrameInfo info;
    info.sequence = 7;
    info.width = 704;
    info.height = 480;
    info.timeStamp = 0x11223344;
    info.view = 3;
    info.flags = c.loss;
    const auto jpeg = makeJpeg(1, 300);
    std::vector<uint8_t> out(kRecordBufferBytes);
    const size_t size = buildFrameRecord(info, jpeg.data(), 300, out.data(), out.size());
    // The return value counts header and picture together: 31 + 300 = 331 for the plain form, 332
    // with the loss byte. The buffer is cut to it so the later reads see only what was built.
    ASSERT_EQ(size, c.jpegAt + 300);
    out.resize(size);
    EXPECT_EQ(u32(out, 0), c.mask);
    EXPECT_EQ(u32(out, 4), 7u);
    EXPECT_EQ(u32(out, 8), 300u);
    EXPECT_EQ(u16(out, 12), 704);
    EXPECT_EQ(u16(out, 14), 480);
    EXPECT_EQ(u32(out, 16), 0x11223344u);
    EXPECT_EQ(out[20], 3);
    EXPECT_EQ(out[21], 0);
    EXPECT_EQ(out[22], 5);
    // A plain record has no such byte: its offset 23 already holds the low byte of the 0x514D
    // word.
    if (c.loss) {
        EXPECT_EQ(out[23], 1);
    }
    EXPECT_EQ(u16(out, c.magicAt), 0x514D);
    // The stored size stops before the FFFF word, so the picture starts two bytes after it: 29 + 2
    // = 31, or 30 + 2 = 32.
    EXPECT_EQ(u16(out, c.magicAt + 2), c.sizeField);
    // The sum covers every byte before its own field, including the magic and the stored size, and
    // is kept modulo 65536. Those fields must therefore be in place before the sum is taken.
    uint32_t sum = 0;
    for (size_t i = 0; i < c.sumAt; ++i)
        sum += out[i];
    EXPECT_EQ(u16(out, c.sumAt), static_cast<uint16_t>(sum));
    EXPECT_EQ(u16(out, c.ffffAt), 0xFFFF);
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), out.begin() + static_cast<long>(c.jpegAt)));
}

// Besides the shifted offsets, the loss form sets bit 0x800 in the mask, which is how a reader
// knows that the extra byte is there.
INSTANTIATE_TEST_SUITE_P(Records, FrameRecordLayout,
                         ::testing::Values(RecordCase{"plain", 0, 23, 29, 27, 29, 31, 0xE00000FF},
                                           RecordCase{"videoLoss", 1, 24, 30, 28, 30, 32, 0xE00008FF}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A picture that fills a whole ring slot must still fit behind the 32-byte header, which ties
// kRecordBufferBytes to kRingSlotBytes: raising the slot size alone would break this.
TEST(RecordFile, LargestFrameFitsTheRecordBuffer)
{
    RecordFrameInfo info;
    info.flags = 1; // the larger header
    const auto jpeg = makeJpeg(2, kRingSlotBytes);
    std::vector<uint8_t> out(kRecordBufferBytes);
    EXPECT_EQ(buildFrameRecord(info, jpeg.data(), kRingSlotBytes, out.data(), out.size()), kRingSlotBytes + 32);
}

// Parsing is lenient and has no failure result. Each dotted part gives its leading digits, so
// "12abc" is 12 and "camera" is 0; parts after the fourth are ignored, missing ones stay 0, and a
// value keeps its low byte, as 300 - 256 = 44.
TEST(RecordFile, AddressBytesOfServerName)
{
    const struct {
        const char* text;
        std::array<uint8_t, 4> bytes;
    } cases[] = {
        {"192.168.1.10", {192, 168, 1, 10}},
        {"10.0.0.1.99.7", {10, 0, 0, 1}},
        {"camera.example", {0, 0, 0, 0}},
        {"12abc.7", {12, 7, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"300.1", {44, 1, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addressBytes(c.text), c.bytes) << c.text;
}

// Types 0 and 4 have their own magic; 2 stands for a type without one and gives 0.
TEST(RecordFile, StreamMagicOfStreamType)
{
    EXPECT_EQ(streamMagicFor(0), 0x01234567u);
    EXPECT_EQ(streamMagicFor(4), 0x89ABCDEFu);
    EXPECT_EQ(streamMagicFor(2), 0u);
}

// Each time field takes two digits with a leading zero, and the year keeps its last two, so names
// of one prefix sort by time within a century.
TEST(RecordFile, TimeTextAndFolder)
{
    SystemTime t;
    t.year = 2006;
    t.month = 7;
    t.day = 27;
    t.hour = 9;
    t.minute = 5;
    t.second = 3;
    EXPECT_EQ(recordTimeText(t), "060727T090503");
    EXPECT_EQ(withTrailingSlash("/rec"), "/rec/");
    EXPECT_EQ(withTrailingSlash("/rec/"), "/rec/");
    // A session cookie from the device never names a folder or a bad file name.
    EXPECT_EQ(fileNamePart("AB12"), "AB12");
    // Only the slash is replaced. The dots may stay, because without a separator they cannot lead
    // to another folder.
    EXPECT_EQ(fileNamePart("../x"), ".._x");
    // The explicit length 4 keeps the embedded zero byte in the string; a plain literal would end
    // at it and leave that replacement untested.
    EXPECT_EQ(fileNamePart(std::string("a\n\0b", 4)), "a__b");
}

// Finishing without a single frame must still leave a file that the reader accepts as closed, with
// zero stamps and an index count of 0.
TEST(RecordFile, EmptyFileIsAValidRecording)
{
    TempDir dir;
    KdxWriter w;
    KdxWriter::Identity id;
    id.recordingType = 0;
    id.address = {192, 168, 1, 10};
    id.userName = "an-operator-name-of-20"; // cut to 16 bytes, no terminator
    SystemTime t;
    t.year = 2006;
    t.month = 7;
    t.day = 27;
    t.hour = 9;
    t.minute = 5;
    t.second = 3;
    ASSERT_TRUE(w.create(dir.path(), "USER_MJPEG_060727T090503_UR", id, t));
    EXPECT_EQ(w.path(), dir.path() + "USER_MJPEG_060727T090503_UR.kdx");
    ASSERT_TRUE(w.finish());

    const auto bytes = readFile(w.path());
    // 88 header bytes, the two-byte FFFF word and the four-byte index count: 88 + 2 + 4 = 94.
    // There are no index entries.
    ASSERT_EQ(bytes.size(), 94u);
    const KdxFile k = readKdx(w.path());
    EXPECT_EQ(k.error, "");
    EXPECT_EQ(k.magic, 0x514D);
    EXPECT_EQ(k.headerLength, 88);
    EXPECT_EQ(k.model, "412E");
    EXPECT_EQ(k.createdYear, 2006);
    EXPECT_EQ(k.createdSecond, 3);
    EXPECT_EQ(k.firstStamp, 0u);
    EXPECT_EQ(k.lastStamp, 0u);
    EXPECT_EQ(k.frameCount, 0u);
    EXPECT_EQ(k.address[0], 192);
    EXPECT_EQ(k.address[3], 10);
    EXPECT_EQ(k.const23, 23);
    EXPECT_EQ(k.recordingType, 0);
    EXPECT_EQ(k.userName, "an-operator-name");
    // The name field is bytes 60 to 75, so its last byte holds the sixteenth letter, not a zero. A
    // reader must stop after 16 bytes or it runs into the flags at 76.
    EXPECT_EQ(bytes[75], 'e');
    EXPECT_EQ(k.flags, 2u);
    EXPECT_EQ(k.ext1, 0xFFFFFFFFu);
    EXPECT_EQ(k.ext2, 0u);
    EXPECT_EQ(k.extFFFF, 0xFFFF);
    EXPECT_EQ(k.indexCount, 0u);
}

// All three writers are open at once, so the name must already be taken when a file is created,
// not when it is finished. Otherwise two recordings would share one file.
TEST(RecordFile, SecondFileInTheSameSecondGetsAFreeName)
{
    TempDir dir;
    KdxWriter a, b, c;
    ASSERT_TRUE(a.create(dir.path(), "ALARM_MJPEG_060727T090503_AB12", {}, {}));
    ASSERT_TRUE(b.create(dir.path(), "ALARM_MJPEG_060727T090503_AB12", {}, {}));
    ASSERT_TRUE(c.create(dir.path(), "ALARM_MJPEG_060727T090503_AB12", {}, {}));
    EXPECT_EQ(b.path(), dir.path() + "ALARM_MJPEG_060727T090503_AB12_2.kdx");
    EXPECT_EQ(c.path(), dir.path() + "ALARM_MJPEG_060727T090503_AB12_3.kdx");
    EXPECT_TRUE(a.finish() && b.finish() && c.finish());
    EXPECT_EQ(dir.files(".kdx").size(), 3u);
}

// Mixes a loss record and a slot-sized picture among small ones, so the offsets cannot come from a
// fixed record size. With pictures of 50, 51 and 52 bytes the first records start at 90, 90 + 31 +
// 50 = 171 and 171 + 31 + 51 = 253.
TEST(RecordFile, FramesIndexAndHeaderRewrite)
{
    TempDir dir;
    KdxWriter w;
    ASSERT_TRUE(w.create(dir.path(), "f", {}, {}));
    std::vector<std::vector<uint8_t>> jpegs;
    for (uint32_t n = 0; n < 5; ++n) {
        RecordFrameInfo info;
        info.timeStamp = 100 + n;
        info.flags = n == 2 ? 1 : 0;
        info.sequence = 99; // the writer numbers the records itself
        jpegs.push_back(makeJpeg(n, n == 4 ? kRingSlotBytes : 50 + n));
        ASSERT_TRUE(w.WriteFrame(info, jpegs.back().data(), static_cast<uint32_t>(jpegs.back().size())));
    }
    ASSERT_TRUE(w.finish());
    const KdxFile k = readKdx(w.path());
    // An empty error means the reader walked from the header to the index and found each mask,
    // byte sum and FFFF word sound.
    EXPECT_EQ(k.error, "");
    EXPECT_EQ(k.firstStamp, 100u);
    EXPECT_EQ(k.lastStamp, 104u);
    EXPECT_EQ(k.frameCount, 5u);
    ASSERT_EQ(k.frames.size(), 5u);
    ASSERT_EQ(k.index.size(), 5u);
    EXPECT_EQ(k.index[0], 90u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(k.frames[i].sequence, i + 1);
        // The frame's offset comes from walking the records and the index entry from the end of
        // the file, so this compares two separate sources.
        EXPECT_EQ(k.index[i], k.frames[i].offset);
        EXPECT_EQ(k.frames[i].jpeg, jpegs[i]);
        EXPECT_EQ(k.frames[i].videoLoss, i == 2);
    }
}

// A disk that fills up while the writer works on its second file. Every record is
// 1031 bytes (1000 of picture), so the records end at 90 + 1031 n and the index of
// n records takes 8 n + 4 bytes after them.
struct FullDiskCase {
    const char* name;
    rlim_t room;  // bytes the second file can grow to
    bool created; // its first 90 bytes fit
    int kept;     // records it keeps, -1 when no file is left
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the struct's raw bytes.
void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }

class KdxOnAFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// A full disk must cost the newest frames, never the file's validity: what remains has a matching
// header, records and index, or there is no file. The limit is set in a child, which leaves the
// test's own process free to read the results.
TEST_P(KdxOnAFullDisk, KeepsAClosedFileOfTheRecordsWrittenOrNone)
{
    const FullDiskCase& c = GetParam();
    TempDir dir;
    std::vector<std::vector<uint8_t>> jpegs;
    for (uint32_t n = 0; n < 5; ++n)
        jpegs.push_back(makeJpeg(n, 1000));
    // The child reports: 1 the second file was created, 2 it was finished without a
    // failure, 4 the failures it reported were EFBIG, the size limit's error.
    const int report = testfakes::runWithFileSizeLimit(RLIM_INFINITY, [&] {
        // One writer makes both files on purpose, so an index, count or sequence left over from
        // the first would show up in the second.
        KdxWriter w;
        auto writeAll = [&] {
            for (uint32_t n = 0; n < jpegs.size(); ++n) {
                RecordFrameInfo info;
                info.timeStamp = 100 + n;
                if (!w.WriteFrame(info, jpegs[n].data(), 1000))
                    break;
            }
        };
        // The first file fills more of the disk than the second may take: none of its
        // offsets may reach the second.
        if (!w.create(dir.path(), "first", {}, {}))
            return 100;
        writeAll();
        // The first file is closed before the limit is lowered, so its index and header rewrite
        // cannot be hit by it. The codes 100 and 101 lie above the largest bit report, 7, and so
        // cannot pass for one.
        if (!w.finish())
            return 101;
        testfakes::limitFileSize(c.room);
        int bits = 0;
        if (w.create(dir.path(), "second", {}, {})) {
            bits |= 1;
            writeAll();
        }
        // Called even when create failed, and it must then return false. It also returns false
        // when records were dropped, although the file left behind is valid.
        if (w.finish())
            bits |= 2;
        if (w.lastError() == 0 || w.lastError() == EFBIG)
            bits |= 4;
        return bits;
    });
    const bool whole = c.kept == 5;
    // For example, three records kept gives 1 + 0 + 4 = 5, and a failed create gives 4 alone.
    EXPECT_EQ(report, (c.created ? 1 : 0) | (whole ? 2 : 0) | 4);

    const KdxFile first = readKdx(dir.path() + "first.kdx");
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.frames.size(), 5u);
    const std::string second = dir.path() + "second.kdx";
    ASSERT_EQ(std::filesystem::exists(second), c.kept >= 0);
    // Counting the files also catches a remainder left under another name.
    EXPECT_EQ(dir.files(".kdx").size(), c.kept >= 0 ? 2u : 1u);
    if (c.kept < 0)
        return;
    EXPECT_LE(std::filesystem::file_size(second), c.room);
    const KdxFile k = readKdx(second);
    EXPECT_EQ(k.error, "");
    ASSERT_EQ(k.frames.size(), size_t(c.kept));
    EXPECT_EQ(k.indexCount, uint32_t(c.kept));
    // The header must count the records kept, not those attempted: with two kept it says 2 frames
    // and stamps 100 to 101, even if a third was written and then given up.
    EXPECT_EQ(k.frameCount, uint32_t(c.kept));
    EXPECT_EQ(k.firstStamp, c.kept ? 100u : 0u);
    EXPECT_EQ(k.lastStamp, c.kept ? 100u + uint32_t(c.kept) - 1 : 0u);
    for (size_t i = 0; i < k.frames.size(); ++i) {
        EXPECT_EQ(k.frames[i].sequence, i + 1);
        EXPECT_EQ(k.index[i], k.frames[i].offset);
        EXPECT_EQ(k.frames[i].jpeg, jpegs[i]);
    }
}

// The limits sit on the boundaries. Three records end at 90 + 3093 = 3183 and their index needs 28
// more, so 3211 bytes keep three. One byte less keeps two, which need only 90 + 2062 + 20 = 2172.
INSTANTIATE_TEST_SUITE_P(Limits, KdxOnAFullDisk,
                         ::testing::Values(FullDiskCase{"NoRoomForTheBeginning", 50, false, -1},
                                           FullDiskCase{"NoRoomForTheCount", 92, true, -1},
                                           FullDiskCase{"RoomForAnEmptyRecording", 94, true, 0},
                                           FullDiskCase{"ThreeRecordsAndTheirIndex", 90 + 3 * 1031 + 28, true, 3},
                                           // Three records fit but not their index: the third makes room for it.
                                           FullDiskCase{"ThreeRecordsWithoutRoomForTheIndex", 90 + 3 * 1031 + 27, true,
                                                        2},
                                           FullDiskCase{"AllRecords", 90 + 5 * 1031 + 44, true, 5}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// This layout has a 96-byte file header, 56 bytes before each picture, then 8 index bytes per
// record and a final count.
TEST(RecordFile, Kd4Layout)
{
    TempDir dir;
    Kd4Writer w;
    ScheduleFileHeader h;
    h.startTime = 77;
    h.endTime = 77;
    h.address = {1, 2, 3, 4};
    h.streamMagic = kStreamMagicJpeg;
    ASSERT_TRUE(w.create(dir.path(), "SCH_MJPEG_060727T090503", h));
    const auto j1 = makeJpeg(1, 40), j2 = makeJpeg(2, 60);
    RecordFrameInfo info;
    info.timeStamp = 5;
    ASSERT_TRUE(w.writeRecord(info, j1.data(), 40, 3));
    ASSERT_TRUE(w.writeRecord(info, j2.data(), 60, 1));
    ASSERT_TRUE(w.finish(80));
    const auto b = readFile(w.path());
    ASSERT_EQ(b.size(), 96u + 56 + 40 + 56 + 60 + 16 + 4);
    EXPECT_EQ(u32(b, 0), 2u);  // frame count
    EXPECT_EQ(u32(b, 4), 77u); // start
    // The header was created with end time 77; finish(80) goes back and replaces it, as it does
    // with the frame count.
    EXPECT_EQ(u32(b, 8), 80u); // end
    EXPECT_EQ(b[12], 1);
    EXPECT_EQ(b[16], 0);
    EXPECT_EQ(b[17], 3);
    EXPECT_EQ(u32(b, 68), 0x01234567u);
    EXPECT_EQ(u32(b, 96), 1u);          // sequence
    EXPECT_EQ(u32(b, 96 + 4), 40u);     // length
    EXPECT_EQ(u32(b, 96 + 8), 0xFFFFu); // start mark of the first record
    // The second record starts at 96 + 56 + 40 = 192, written here as 96 + 96. Only the first
    // record carries the start mark.
    EXPECT_EQ(u32(b, 96 + 96 + 8), 0u);
    EXPECT_EQ(u32(b, 96 + 96 + 0), 2u);
    const size_t idx = b.size() - 4 - 16;
    // Each entry is an offset word followed by the last argument of writeRecord, here 3 and 1. The
    // first entry stores 0 although its record lies at 96, while the second stores the real
    // position, 192.
    EXPECT_EQ(u32(b, idx), 0u);
    EXPECT_EQ(u32(b, idx + 4), 3u);
    EXPECT_EQ(u32(b, idx + 8), 96u + 56 + 40);
    EXPECT_EQ(u32(b, idx + 12), 1u);
    EXPECT_EQ(u32(b, b.size() - 4), 2u);
}

} // namespace
