// JPEG decoding into the show slot, the snapshot files and the snapshot writer.

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "fakes/FileTraps.h"
#include "fakes/ForkedRuns.h"
#include "fakes/ScratchFolder.h"
#include "media/JpegCodec.h"
#include "media/SnapshotWriter.h"
#include "media/StreamFixtures.h"
#include "platform/RegularFile.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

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

// 2006-07-05 09:03:04, the second every press of these tests falls in.
std::tm pressSecond()
{
    std::tm t{};
    t.tm_year = 106;
    t.tm_mon = 6;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 3;
    t.tm_sec = 4;
    return t;
}

TEST(JpegCodec, SnapshotNamesFollowLocalTime)
{
    const std::tm t = pressSecond();
    EXPECT_EQ(SnapshotFileName("/snaps", t, true), "/snaps/060705T090304.jpg");
    EXPECT_EQ(SnapshotFileName("/snaps/", t, true), "/snaps/060705T090304.jpg");
    EXPECT_EQ(SnapshotFileName("/snaps", t, false), "/snaps/060705T090304.bmp");
}

// Room above a promised wait for a loaded machine (sanitizers, busy cores).
constexpr uint32_t kLoadMarginMs = 5000;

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

// The picture a snapshot file holds.
std::vector<uint8_t> decodedSnapshot(const std::string& path)
{
    const std::string jpeg = readFile(path);
    std::vector<uint8_t> decoded(kShowSlotBytes);
    uint16_t w = 0, h = 0;
    if (DecodeJpegToBgr(reinterpret_cast<const uint8_t*>(jpeg.data()), uint32_t(jpeg.size()), decoded.data(),
                        decoded.size(), &w, &h)
        != 1)
        return {};
    decoded.resize(size_t(w) * h * 3);
    return decoded;
}

// Presses in the same second: each picture keeps a file of its own, the later ones
// named "_2", "_3" as recordings are, and none replaces another.
TEST_F(SnapshotTest, PressesInOneSecondKeepEveryPicture)
{
    const std::string name = SnapshotFileName(folder.string(), pressSecond(), true);
    std::vector<std::string> written;
    for (int press = 0; press < 3; ++press) {
        const std::vector<uint8_t> shown = makePicture(64, 48, press + 1);
        std::string path;
        ASSERT_EQ(WriteSnapshotFile(name, shown.data(), 64, 48, 1, &path), 1);
        written.push_back(std::filesystem::path(path).filename().string());
        EXPECT_LT(meanDifference(decodedSnapshot(path).data(), shown.data(), shown.size()), 4.0) << path;
    }
    EXPECT_EQ(written, (std::vector<std::string>{"060705T090304.jpg", "060705T090304_2.jpg", "060705T090304_3.jpg"}));
    for (int press = 0; press < 3; ++press) {
        const std::vector<uint8_t> shown = makePicture(64, 48, press + 1);
        EXPECT_LT(meanDifference(decodedSnapshot((folder / written[size_t(press)]).string()).data(), shown.data(),
                                 shown.size()),
                  4.0)
            << "replaced: " << written[size_t(press)];
    }
}

// Links planted under the names of coming snapshots (one to a file of the
// operator's elsewhere, one to a name that does not exist yet) are never written
// through: the snapshot takes the first name where nothing stands, and the links
// and what they point at stay as they were.
TEST_F(SnapshotTest, ALinkUnderASnapshotNameIsNeverWrittenThrough)
{
    const testfakes::ScratchFolder elsewhere("corvexa-snap-victim");
    const std::string victim = elsewhere.file("operators-file");
    std::ofstream(victim, std::ios::binary) << "the operator's own file";
    std::filesystem::create_symlink(victim, folder / "060705T090304.jpg");
    std::filesystem::create_symlink(elsewhere.file("created-through-a-link"), folder / "060705T090304_2.jpg");

    const std::vector<uint8_t> shown = makePicture(64, 48, 1);
    std::string path;
    ASSERT_EQ(WriteSnapshotFile(SnapshotFileName(folder.string(), pressSecond(), true), shown.data(), 64, 48, 1, &path),
              1);
    EXPECT_EQ(path, (folder / "060705T090304_3.jpg").string());
    EXPECT_TRUE(readFile(victim) == "the operator's own file") << "written through the link";
    EXPECT_FALSE(std::filesystem::exists(elsewhere.file("created-through-a-link")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "060705T090304.jpg"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "060705T090304_2.jpg"));
}

// A snapshot folder grows to tens of thousands of pictures: the snapshots read it
// for the temporaries a killed run left (stale ones) at the first snapshot of a run
// into it, not at every snapshot, while Setting.ini, replaced now and then in a
// folder of a few files, looks at every write. Each run is a process of its own (a
// forked child): a stale temporary that appears after a run's first snapshot stays
// until the first snapshot of the next run.
TEST_F(SnapshotTest, ASnapshotFolderIsReadForStaleTemporariesOnceARun)
{
    const std::vector<uint8_t> shown = makePicture(64, 48, 1);
    const std::string snapshotName = SnapshotFileName(folder.string(), pressSecond(), true);
    struct Case {
        const char* what;
        std::string temporary; // what a killed write left
        std::function<bool()> write;
        bool staysForTheRun;
    };
    const Case cases[] = {
        {"snapshots", "Snapshot.tmp-Ab12cd",
         [&] { return WriteSnapshotFile(snapshotName, shown.data(), 64, 48, 1) == 1; }, true},
        {"Setting.ini", "Setting.ini.tmp-Ab12cd",
         [&] { return platform::replaceFile((folder / "Setting.ini").string(), "[Server]\n"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string temporary = (folder / c.temporary).string();
        const auto leave = [&] {
            std::ofstream(temporary, std::ios::binary) << "left by a killed run";
            return testfakes::setAge(temporary, 25 * 3600);
        };
        const auto left = [&] { return std::filesystem::exists(temporary); };
        ASSERT_TRUE(leave());
        // The first run: its first write removes what an earlier run left; what appears
        // after it is removed by the writes of the same run only where they look each time.
        EXPECT_TRUE(testfakes::runTogether(1, [&](int) {
            return c.write() && !left() && leave() && c.write() && c.write() && left() == c.staysForTheRun;
        }));
        EXPECT_EQ(left(), c.staysForTheRun);
        // The next run's first write removes it.
        EXPECT_TRUE(testfakes::runTogether(1, [&](int) { return c.write(); }));
        EXPECT_FALSE(left());
    }
}

// The moment of pressSecond(), which names a job "060705T090304.jpg".
std::time_t pressTime()
{
    std::tm t = pressSecond();
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Names of what a folder holds, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a writer told and traced, from either of its threads.
struct Told {
    std::mutex mutex;
    std::vector<std::string> told, traced;
    SnapshotWriter::Report report()
    {
        return [this](const std::string& text) {
            std::lock_guard lock(mutex);
            told.push_back(text);
        };
    }
    SnapshotWriter::Trace trace()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            traced.push_back(line);
        };
    }
};

const std::string kSnapshotFailed = "Snapshot is failed,please check snapshot path is valid.";

// The writer's thread, its report and its trace: why a snapshot failed comes on a
// second line of the box (a full disk, a missing folder), and every failure is
// written to the trace log with the file's name, the step that failed and why, as a
// failed recording is. Nothing of a failed snapshot is left in the folder.
TEST_F(SnapshotTest, TheWriterTellsAndTracesWhyASnapshotFailed)
{
    const std::vector<uint8_t> shown = makePicture(640, 456, 2);
    std::string jpeg;
    ASSERT_TRUE(EncodeBgrToJpeg(shown.data(), 640, 456, jpeg));
    const std::string missing = (folder / "missing").string();
    struct Case {
        std::string folder;
        int width;
        std::string told;   // the box; one ending in a line break is followed by a reason
        std::string traced; // the trace line; one ending in ": " is followed by a reason
    };
    const std::string name = "/060705T090304.jpg";
    const std::vector<Case> cases = {
        {folder.string(), 640, kSnapshotFailed + "\nFile too large",
         "Snapshot file " + folder.string() + name + " write failed: File too large"},
        {missing, 640, kSnapshotFailed + "\nNo such file or directory",
         "Snapshot file " + missing + name + " create failed: No such file or directory"},
        // Wider than a JPEG can be: the encoder's words follow.
        {folder.string(), 70000, kSnapshotFailed + "\n",
         "Snapshot file " + folder.string() + name + " encode failed: "},
    };
    // In a child, under a file-size limit of half a picture: a full disk.
    const int mismatch = testfakes::runWithFileSizeLimit(jpeg.size() / 2, [&] {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            Told seen;
            {
                SnapshotWriter writer(seen.report(), {}, seen.trace());
                const int height = c.width == 640 ? 456 : 1;
                SnapshotJob job{c.folder, makePicture(c.width, height, 2), c.width, height, pressTime(), true};
                if (!writer.submit(std::move(job)) || !writer.waitIdle(20000))
                    return int(i) + 10;
            }
            // The encoder's words are its own: the line holds some after the colon.
            const bool traced = seen.traced.size() == 1
                && (c.traced.ends_with(": ")
                        ? seen.traced[0].starts_with(c.traced) && seen.traced[0].size() > c.traced.size()
                        : seen.traced[0] == c.traced);
            const bool told = seen.told.size() == 1
                && (c.told.ends_with("\n") ? seen.told[0].starts_with(c.told) && seen.told[0].size() > c.told.size()
                                           : seen.told[0] == c.told);
            if (!told || !traced || !namesIn(folder).empty()) {
                std::fprintf(stderr, "case %zu: told \"%s\", traced \"%s\", %zu file(s) left\n", i + 1,
                             seen.told.empty() ? "" : seen.told[0].c_str(),
                             seen.traced.empty() ? "" : seen.traced[0].c_str(), namesIn(folder).size());
                return int(i) + 1;
            }
        }
        return 0;
    });
    EXPECT_EQ(mismatch, 0) << "the case that was told, traced or left otherwise, counted from 1";
}

// A press that finds kMaxPending snapshots waiting for a slow disk (writes held until
// the test releases them) is refused, told and traced; so is a press after the stop.
TEST(SnapshotWriter, ARefusedPressIsToldAndTraced)
{
    platform::Event release(platform::EventReset::Manual, false);
    Told seen;
    std::atomic<int> written{0};
    SnapshotWriter writer(
        seen.report(),
        [&](const SnapshotJob&, const SnapshotStop& stop, SnapshotFileFailure&) {
            platform::waitAny({&release, &stop.quit}, platform::kInfinite);
            ++written;
            return true;
        },
        seen.trace());
    const SnapshotJob job{"/snaps", std::vector<uint8_t>(12), 2, 2, pressTime(), true};
    for (size_t press = 0; press < SnapshotWriter::kMaxPending; ++press)
        ASSERT_TRUE(writer.submit(job));
    EXPECT_FALSE(writer.submit(job));
    release.set();
    ASSERT_TRUE(writer.waitIdle(20000));
    EXPECT_EQ(written.load(), int(SnapshotWriter::kMaxPending));
    writer.stop();
    EXPECT_FALSE(writer.submit(job));
    EXPECT_EQ(seen.told,
              (std::vector<std::string>{kSnapshotFailed + "\n" + kTextSnapshotsStillWaiting, kSnapshotFailed}));
    EXPECT_EQ(seen.traced,
              (std::vector<std::string>{
                  "Snapshot file /snaps/060705T090304.jpg not written: " + std::string(kTextSnapshotsStillWaiting),
                  "Snapshot file /snaps/060705T090304.jpg not written: the program was closing"}));
}

// The failed snapshot is no longer waiting when its box is told: a press made on
// seeing it (here at once, from the report itself) finds room, even when the writer
// was full.
TEST(SnapshotWriter, APressMadeOnSeeingTheBoxFindsRoom)
{
    platform::Event release(platform::EventReset::Manual, false);
    std::atomic<int> written{0}, failed{0};
    std::vector<std::string> told;
    std::vector<bool> accepted;
    bool pressed = false;
    SnapshotWriter* writerSeen = nullptr;
    const SnapshotJob job{"/snaps", std::vector<uint8_t>(12), 2, 2, pressTime(), true};
    SnapshotWriter writer(
        [&](const std::string& text) {
            told.push_back(text);
            if (!pressed) {
                pressed = true;
                accepted.push_back(writerSeen->submit(job));
            }
        },
        [&](const SnapshotJob&, const SnapshotStop& stop, SnapshotFileFailure& failure) {
            platform::waitAny({&release, &stop.quit}, platform::kInfinite);
            if (failed++ == 0) {
                failure.step = SnapshotFileFailure::Step::Write;
                failure.error = ENOSPC;
                return false;
            }
            ++written;
            return true;
        },
        [](const std::string&) {});
    writerSeen = &writer;
    for (size_t press = 0; press < SnapshotWriter::kMaxPending; ++press)
        ASSERT_TRUE(writer.submit(job));
    release.set();
    ASSERT_TRUE(writer.waitIdle(20000));
    writer.stop();
    EXPECT_EQ(accepted, std::vector<bool>{true});
    EXPECT_EQ(told, std::vector<std::string>{kSnapshotFailed + "\nNo space left on device"});
    EXPECT_EQ(written.load(), int(SnapshotWriter::kMaxPending));
}

// A quit while a picture is being written on a slow disk: the writer goes on with the
// snapshots already taken while the stop's drain time lasts, so a quit just after a
// press keeps its pictures when the disk can take them in time. A disk that cannot
// holds the quit no longer than the stop wait: the picture being written is given up
// between two of its pieces, nothing of it left (neither under its name nor as a
// temporary), and traced; those still waiting are traced as dropped.
TEST_F(SnapshotTest, AQuitKeepsWhatTheDiskTakesInTimeAndGivesUpTheRest)
{
    // Noise: a picture of several pieces.
    std::vector<uint8_t> noise(640 * 456 * 3);
    std::mt19937 random(7);
    for (uint8_t& byte : noise)
        byte = uint8_t(random());
    std::string jpeg;
    ASSERT_TRUE(EncodeBgrToJpeg(noise.data(), 640, 456, jpeg));
    ASSERT_GT(jpeg.size(), 2 * kSnapshotPieceBytes);

    struct Case {
        const char* what;
        bool diskGoesOnAtTheQuit; // else it holds its second piece until the writer gives up
        uint32_t drainMs;
        std::vector<std::string> kept;
        std::vector<std::string> traced;
    };
    const std::string first = folder.string() + "/060705T090304.jpg";
    const Case cases[] = {
        {"a disk that takes them in time",
         true,
         3'600'000,
         {"060705T090304.jpg", "060705T090304_2.jpg", "060705T090304_3.jpg"},
         {}},
        {"a disk that does not",
         false,
         SnapshotWriter::kStopDrainMs,
         {},
         {"Snapshot file " + first + " not finished: the program was closing",
          "Snapshot not written: the program was closing", "Snapshot not written: the program was closing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Event halfWritten(platform::EventReset::Manual, false);
        platform::Event release(platform::EventReset::Manual, false);
        std::atomic<bool> held{false};
        std::atomic<int> asked{0};
        Told seen;
        SnapshotWriter writer(
            seen.report(),
            [&](const SnapshotJob& job, const SnapshotStop& stop, SnapshotFileFailure& failure) {
                // The slow disk: the first picture's second piece waits (the stop is
                // looked at before every piece, the first one's included).
                return writeSnapshotJob(
                    job,
                    [&] {
                        if (asked++ == 1 && !held.exchange(true)) {
                            halfWritten.set();
                            platform::waitAny({&release, c.diskGoesOnAtTheQuit ? &stop.quit : &stop.cut},
                                              platform::kInfinite);
                        }
                        return !stop.cut.isSet();
                    },
                    failure);
            },
            seen.trace(), c.drainMs);
        for (int press = 0; press < 3; ++press)
            ASSERT_TRUE(writer.submit(SnapshotJob{folder.string(), noise, 640, 456, pressTime(), true}));
        ASSERT_TRUE(halfWritten.wait(20000));
        ASSERT_EQ(namesIn(folder).size(), 1u);
        EXPECT_TRUE(namesIn(folder)[0].starts_with("Snapshot.tmp-")) << namesIn(folder)[0];

        platform::Event stopped(platform::EventReset::Manual, false);
        std::thread stopping([&] {
            writer.stop();
            stopped.set();
        });
        // The promised stop wait, with room for a loaded machine.
        EXPECT_TRUE(stopped.wait(SnapshotWriter::kStopWaitMs + kLoadMarginMs)) << "the stop waited for the disk";
        release.set();
        stopping.join();
        EXPECT_EQ(namesIn(folder), c.kept);
        for (const std::string& name : c.kept)
            EXPECT_TRUE(readFile((folder / name).string()) == jpeg) << name << " is not the whole picture";
        EXPECT_EQ(seen.traced, c.traced);
        EXPECT_TRUE(seen.told.empty());
        for (const std::string& name : c.kept)
            std::filesystem::remove(folder / name);
    }
}

// The program's quit while the disk holds a one-piece picture (a stuck network
// folder, a USB stick: the create and the flushes wake on no event), at its create,
// at its flush, or at its folder's flush once it stands under its name: the stop
// returns within its promised wait, and trace.log says what became of the picture
// and names the one still waiting as dropped. The writer's thread, left running to
// the process's end, touches nothing of the writer's when the disk answers at last,
// and gives up a picture whose create it held past the stop (the stop is looked at
// before the first piece too).
TEST_F(SnapshotTest, AQuitWaitsNoLongerThanTheStopWaitForAHeldFlush)
{
    const std::vector<uint8_t> picture = makePicture(320, 240, 3);
    std::string jpeg;
    ASSERT_TRUE(EncodeBgrToJpeg(picture.data(), 320, 240, jpeg));
    ASSERT_LE(jpeg.size(), kSnapshotPieceBytes) << "not a picture of one piece";
    const std::string first = folder.string() + "/060705T090304.jpg";
    const std::string dropped = "Snapshot not written: the program was closing";

    enum class Held { Create, Flush, FolderFlush };
    struct Case {
        const char* what;
        Held held;
        std::string traced;
        std::optional<std::vector<std::string>> left; // in the folder once the disk answers
    };
    const Case cases[] = {
        {"the create", Held::Create, "Snapshot file " + first + " not finished: the program was closing",
         std::vector<std::string>{}},
        {"the picture's flush", Held::Flush, "Snapshot file " + first + " not finished: the program was closing",
         std::nullopt},
        {"the folder's flush", Held::FolderFlush,
         "Snapshot file " + first + " written, but its folder was not flushed to the disk: the program was closing",
         std::vector<std::string>{"060705T090304.jpg"}},
    };
    const platform::FileWriteSeams kept = platform::fileWriteSeamsForTests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Thread::beginProgramEnd();
        // The disk holds for half a minute, or until the case has seen the stop return.
        const auto holding = std::make_shared<platform::Event>(platform::EventReset::Manual);
        const auto release = std::make_shared<platform::Event>(platform::EventReset::Manual);
        const auto hold = [holding, release] {
            if (!holding->isSet()) {
                holding->set();
                release->wait(30000);
            }
        };
        const bool temporary = c.held != Held::FolderFlush;
        const std::function<void(const std::string&)> at = [hold, temporary,
                                                            slashed = scratch.slashed()](const std::string& name) {
            if (temporary ? name.find("/Snapshot.tmp-") != std::string::npos : name == slashed)
                hold();
        };
        platform::FileWriteSeams seams = kept;
        // The create is the temporary file's first (empty) write.
        (c.held == Held::Create ? seams.written : seams.synced) = at;
        platform::setFileWriteSeamsForTests(seams);

        Told seen;
        {
            auto writer =
                std::make_unique<SnapshotWriter>(seen.report(), SnapshotWriter::WriteFunction{}, seen.trace());
            const SnapshotJob job{folder.string(), picture, 320, 240, pressTime(), true};
            ASSERT_TRUE(writer->submit(job));
            ASSERT_TRUE(writer->submit(job));
            ASSERT_TRUE(holding->wait(20000));

            platform::Event stopped(platform::EventReset::Manual, false);
            std::thread stopping([&] {
                writer.reset(); // the quit: the writer goes with the window
                stopped.set();
            });
            EXPECT_TRUE(stopped.wait(SnapshotWriter::kStopWaitMs + kLoadMarginMs)) << "the quit waited for the disk";
            release->set();
            stopping.join();
        }
        {
            std::lock_guard lock(seen.mutex);
            EXPECT_EQ(seen.traced, (std::vector<std::string>{c.traced, dropped}));
            EXPECT_TRUE(seen.told.empty());
        }
        // The disk answers: the thread ends by itself, telling nothing more.
        EXPECT_TRUE(platform::Thread::waitAbandoned(30000));
        platform::setFileWriteSeamsForTests(kept);
        {
            std::lock_guard lock(seen.mutex);
            EXPECT_EQ(seen.traced.size(), 2u);
            EXPECT_TRUE(seen.told.empty());
        }
        if (c.left) {
            EXPECT_EQ(namesIn(folder), *c.left);
            for (const std::string& name : *c.left)
                EXPECT_TRUE(readFile((folder / name).string()) == jpeg) << name << " is not the whole picture";
        }
        platform::Thread::resetProgramEndForTests();
        for (const std::string& name : namesIn(folder))
            std::filesystem::remove(folder / name);
    }
}

// A burst of snapshots in one second: the first stands under the second's name, the
// next ones under "_2", "_3". The quit while the disk holds the third, at its create
// or at its flush: trace.log names that picture by the name it was to take, not the
// first of its second (which stands whole); once the disk answers, a picture whose
// flush was held takes just that name.
TEST_F(SnapshotTest, AQuitNamesTheUnfinishedPictureOfABurst)
{
    const std::vector<uint8_t> picture = makePicture(320, 240, 3);
    std::string jpeg;
    ASSERT_TRUE(EncodeBgrToJpeg(picture.data(), 320, 240, jpeg));
    const std::string third = folder.string() + "/060705T090304_3.jpg";
    const struct {
        const char* what;
        bool atCreate; // else at the picture's flush
        std::vector<std::string> left;
    } cases[] = {
        {"the create", true, {"060705T090304.jpg", "060705T090304_2.jpg"}},
        {"the picture's flush", false, {"060705T090304.jpg", "060705T090304_2.jpg", "060705T090304_3.jpg"}},
    };
    const platform::FileWriteSeams kept = platform::fileWriteSeamsForTests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Thread::beginProgramEnd();
        // The disk holds the third picture's temporary file, for half a minute or
        // until the case has seen the stop return.
        const auto holding = std::make_shared<platform::Event>(platform::EventReset::Manual);
        const auto release = std::make_shared<platform::Event>(platform::EventReset::Manual);
        const auto temporaries = std::make_shared<std::vector<std::string>>();
        platform::FileWriteSeams seams = kept;
        (c.atCreate ? seams.written : seams.synced) = [=](const std::string& name) {
            if (name.find("/Snapshot.tmp-") == std::string::npos)
                return;
            if (std::find(temporaries->begin(), temporaries->end(), name) == temporaries->end())
                temporaries->push_back(name);
            if (temporaries->size() == 3 && name == temporaries->back() && !holding->isSet()) {
                holding->set();
                release->wait(30000);
            }
        };
        platform::setFileWriteSeamsForTests(seams);

        Told seen;
        {
            auto writer =
                std::make_unique<SnapshotWriter>(seen.report(), SnapshotWriter::WriteFunction{}, seen.trace());
            for (int press = 0; press < 3; ++press)
                ASSERT_TRUE(writer->submit(SnapshotJob{folder.string(), picture, 320, 240, pressTime(), true}));
            ASSERT_TRUE(holding->wait(20000));
            platform::Event stopped(platform::EventReset::Manual, false);
            std::thread stopping([&] {
                writer.reset(); // the quit: the writer goes with the window
                stopped.set();
            });
            EXPECT_TRUE(stopped.wait(SnapshotWriter::kStopWaitMs + kLoadMarginMs)) << "the quit waited for the disk";
            release->set();
            stopping.join();
        }
        {
            std::lock_guard lock(seen.mutex);
            EXPECT_EQ(seen.traced,
                      std::vector<std::string>{"Snapshot file " + third + " not finished: the program was closing"});
        }
        EXPECT_TRUE(platform::Thread::waitAbandoned(30000));
        platform::setFileWriteSeamsForTests(kept);
        EXPECT_EQ(namesIn(folder), c.left);
        for (const std::string& name : namesIn(folder))
            EXPECT_TRUE(readFile((folder / name).string()) == jpeg) << name << " is not the whole picture";
        platform::Thread::resetProgramEndForTests();
        for (const std::string& name : namesIn(folder))
            std::filesystem::remove(folder / name);
    }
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
