// The alarm recorder end to end: ring -> thread -> kdx file -> alarm database.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "RecordFormatReader.h"
#include "RecordTestSupport.h"
#include "core/StringTable.h"
#include "fakes/AnotherRun.h"
#include "fakes/FileTraps.h"
#include "fakes/RecordDisk.h"
#include "media/AlarmRecord.h"
#include "platform/FileLock.h"
#include "platform/RegularFile.h"
#include "platform/Thread.h"

using namespace media;
using namespace recordtest;

namespace {

class AlarmRecorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(recordDir);
        ring = std::make_unique<PreRecordRing>(makeContext(calls, clock));
        ring->Allocate();
        alarm = std::make_unique<CAlarmRecord>(*ring, db, makeContext(calls, clock));
        ring->attachRecorders(&alarm->link(), nullptr, nullptr);
        alarm->CreateResource();
        ASSERT_EQ(alarm->CreateThread(&end), 1);
    }
    void TearDown() override
    {
        end.set();
        alarm->CloseThread();
        alarm->CloseResource();
    }

    // Starts a recording and waits until the thread wants frames.
    void start()
    {
        ASSERT_EQ(alarm->StartRecord(folder), 1);
        ASSERT_EQ(alarm->m_fAlarmRecording.load(), 1u);
        ASSERT_TRUE(eventually([&] { return alarm->link().feeding.load() == 1; }));
    }
    void stop()
    {
        alarm->StopRecord();
        ASSERT_TRUE(alarm->waitIdle(10000));
        EXPECT_EQ(alarm->m_fAlarmRecording.load(), 0u);
    }
    FedFrame push(size_t length = 0, uint8_t loss = 0)
    {
        FedFrame f = feed(*ring, next++, length, loss);
        fed.push_back(f);
        return f;
    }

    TempDir dir;
    std::string recordDir = dir.path() + "rec";
    std::string folder = recordDir; // without the trailing '/'
    Calls calls;
    TestClock clock;
    SystemConfig db{dir.path()};
    platform::Event end{platform::EventReset::Manual, false};
    std::unique_ptr<PreRecordRing> ring;
    std::unique_ptr<CAlarmRecord> alarm;
    std::vector<FedFrame> fed;
    uint32_t next = 0;
};

void expectFrames(const KdxFile& k, const std::vector<FedFrame>& want)
{
    EXPECT_EQ(k.error, "");
    ASSERT_EQ(k.frames.size(), want.size());
    ASSERT_EQ(k.index.size(), want.size());
    ASSERT_EQ(k.indexCount, want.size());
    EXPECT_EQ(k.frameCount, want.size());
    if (!want.empty()) {
        EXPECT_EQ(k.firstStamp, want.front().stamp);
        EXPECT_EQ(k.lastStamp, want.back().stamp);
    }
    for (size_t i = 0; i < want.size(); ++i) {
        const KdxFrame& f = k.frames[i];
        EXPECT_EQ(f.sequence, i + 1);
        EXPECT_EQ(k.index[i], f.offset) << i;
        EXPECT_EQ(f.jpeg, want[i].jpeg) << i;
        EXPECT_EQ(f.length, want[i].jpeg.size());
        EXPECT_EQ(f.timeStamp, want[i].stamp);
        EXPECT_EQ(f.videoLoss, want[i].loss != 0);
        EXPECT_EQ(f.width, want[i].loss ? 640 : 704);
        EXPECT_EQ(f.view, 2);
    }
}

TEST_F(AlarmRecorder, PreAlarmFramesThenAlarmFramesByteExact)
{
    for (int i = 0; i < 35; ++i)
        push();
    clock.seconds = 10;
    start();
    clock.seconds = 11; // the first frame fed after the start gives the alarm time
    for (int i = 0; i < 12; ++i) {
        push(i == 3 ? kRingSlotBytes : 0, i == 5 ? 1 : 0); // a full-slot frame and a video-loss frame
        clock.seconds = 20;
    }
    stop();

    // The 20 newest frames at the first alarm frame (it is the newest), then the rest.
    std::vector<FedFrame> want(fed.begin() + 35 - 19, fed.end());
    const auto files = dir.files(".kdx");
    EXPECT_TRUE(files.empty());
    const std::string path = recordDir + "/ALARM_MJPEG_060727T090513_AB12.kdx";
    EXPECT_EQ(folder, recordDir + "/");
    const KdxFile k = readKdx(path);
    EXPECT_EQ(k.recordingType, 1);
    EXPECT_EQ(k.userName, "operator");
    EXPECT_EQ(k.address[0], 192);
    EXPECT_EQ(k.createdSecond, 13);
    expectFrames(k, want);

    // The database: created with one record.
    const auto b = readFile(db.databasePath());
    ASSERT_EQ(b.size(), 320u);
    EXPECT_EQ(u16(b, 0), 0x9987);
    EXPECT_EQ(u16(b, 2), 1);
    EXPECT_EQ(u16(b, 4), 0);           // number
    EXPECT_EQ(u16(b, 4 + 4), 2006);    // alarm time: year
    EXPECT_EQ(u16(b, 4 + 4 + 12), 14); // second: the first alarm frame's arrival
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4 + 20])), path);
    EXPECT_EQ(u32(b, 4 + 280), want.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4 + 284])), "192.168.1.10");
    EXPECT_EQ(calls.boxCount(), 0u);
}

TEST_F(AlarmRecorder, StopBeforeTheFirstFrameLeavesNoFileAndNoRecord)
{
    for (int i = 0; i < 5; ++i)
        push();
    start();
    for (int i = 0; i < 3; ++i)
        push();
    stop();
    // A second recording stopped before any frame arrives: its file goes again.
    start();
    stop();
    std::vector<std::string> kdx;
    for (const auto& e : std::filesystem::directory_iterator(recordDir))
        kdx.push_back(e.path().string());
    ASSERT_EQ(kdx.size(), 1u);
    expectFrames(readKdx(kdx[0]), std::vector<FedFrame>(fed.begin(), fed.begin() + 8));
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    ASSERT_EQ(db.loadedCount(), 1u); // only the recording with frames
    EXPECT_EQ(db.loadedRecords()[0].path, kdx[0]);
}

// A file that cannot be created ends alarm recording for the session: the operator
// is told once, the recording state stays set (so the parser starts no other), a file
// of an earlier recording is left as it was, and the next session records again.
TEST_F(AlarmRecorder, CreateFailureEndsAlarmRecordingForTheSession)
{
    push();
    start();
    push();
    stop();
    const std::string earlier = recordDir + "/ALARM_MJPEG_060727T090503_AB12.kdx";
    const std::vector<FedFrame> earlierFrames = fed;
    const auto earlierBytes = std::filesystem::file_size(earlier);

    const std::string moved = dir.path() + "moved";
    std::filesystem::rename(recordDir, moved);
    EXPECT_EQ(alarm->StartRecord(folder), 0);
    EXPECT_EQ(alarm->m_fAlarmRecording.load(), 1u) << "no further alarm recording in this session";
    EXPECT_EQ(calls.boxCount(), 1u);
    EXPECT_EQ(calls.boxes[0], core::IDS_RECORD_FILE_FAILED);
    EXPECT_EQ(calls.traceCount(), 1u);
    std::filesystem::rename(moved, recordDir);
    push();
    alarm->StopRecord(); // the alarm ends: nothing was recording
    EXPECT_EQ(alarm->m_fAlarmRecording.load(), 1u);
    EXPECT_EQ(calls.boxCount(), 1u);
    EXPECT_EQ(std::filesystem::file_size(earlier), earlierBytes);
    expectFrames(readKdx(earlier), earlierFrames);
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    EXPECT_EQ(db.loadedCount(), 1u);

    // The next session starts with a fresh state.
    end.set();
    alarm->CloseThread();
    end.reset();
    ASSERT_EQ(alarm->CreateThread(&end), 1);
    EXPECT_EQ(alarm->m_fAlarmRecording.load(), 0u);
    fed.clear();
    clock.seconds = 9;
    push();
    start();
    push();
    stop();
    expectFrames(readKdx(recordDir + "/ALARM_MJPEG_060727T090512_AB12.kdx"), fed);
}

// 12,500 frames: three files of 6000, 6000 and 500 frames, each whole on its own,
// and one database record for the alarm: its first file, its start and all its frames.
TEST_F(AlarmRecorder, SplitsEvery6000FramesAndEntersTheAlarmOnce)
{
    push();
    start();
    for (int i = 0; i < 12499; ++i) {
        clock.seconds = 1 + static_cast<uint32_t>(i) / 30;
        push(200);
    }
    stop();
    std::vector<std::string> kdx;
    for (const auto& e : std::filesystem::directory_iterator(recordDir))
        kdx.push_back(e.path().string());
    std::sort(kdx.begin(), kdx.end());
    ASSERT_EQ(kdx.size(), 3u);
    expectFrames(readKdx(kdx[0]), std::vector<FedFrame>(fed.begin(), fed.begin() + 6000));
    expectFrames(readKdx(kdx[1]), std::vector<FedFrame>(fed.begin() + 6000, fed.begin() + 12000));
    expectFrames(readKdx(kdx[2]), std::vector<FedFrame>(fed.begin() + 12000, fed.end()));

    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    const auto records = db.loadedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, kdx[0]);
    EXPECT_EQ(records[0].frames, 12500u);
    EXPECT_EQ(records[0].alarmTime.second, 4); // the alarm's first frame, not a later part's

    // The next alarm is a record of its own, counted from zero.
    clock.seconds = 600;
    start();
    push();
    stop();
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    ASSERT_EQ(db.loadedCount(), 2u);
    EXPECT_EQ(db.loadedRecords()[1].frames, 20u);
}

// The next part's file cannot be created (its folder went away): the full part
// is finished and entered, the operator is told, and the recording ends cleanly
// with the recorder ready for the next alarm.
TEST_F(AlarmRecorder, SplitFileCreateFailureEndsTheRecordingCleanly)
{
    push();
    start();
    for (int i = 0; i < 5999; ++i)
        push(200);
    const std::string moved = dir.path() + "moved";
    std::filesystem::rename(recordDir, moved);
    push(200); // the 6,001st frame asks for the next part
    ASSERT_TRUE(alarm->waitIdle(10000));
    EXPECT_EQ(alarm->m_fAlarmRecording.load(), 0u);
    EXPECT_EQ(alarm->link().feeding.load(), 0u);
    EXPECT_EQ(calls.boxCount(), 1u);
    EXPECT_EQ(calls.boxes[0], core::IDS_RECORD_FILE_FAILED);

    const std::string first = moved + "/ALARM_MJPEG_060727T090503_AB12.kdx";
    expectFrames(readKdx(first), std::vector<FedFrame>(fed.begin(), fed.begin() + 6000));
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    ASSERT_EQ(db.loadedCount(), 1u);
    EXPECT_EQ(db.loadedRecords()[0].frames, 6000u);

    // The decode thread is not held, and the next alarm records again.
    push();
    std::filesystem::create_directory(recordDir);
    clock.seconds = 9;
    start();
    push();
    stop();
    expectFrames(readKdx(recordDir + "/ALARM_MJPEG_060727T090512_AB12.kdx"),
                 std::vector<FedFrame>(fed.end() - 20, fed.end()));
}

TEST_F(AlarmRecorder, SessionEndFinishesTheFileBeforeTheThreadEnds)
{
    push();
    start();
    push();
    push();
    end.set();
    alarm->CloseThread(); // joins after the file and its record are done
    EXPECT_EQ(alarm->m_fAlarmRecording.load(), 0u);
    expectFrames(readKdx(recordDir + "/ALARM_MJPEG_060727T090503_AB12.kdx"), fed);
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    EXPECT_EQ(db.loadedCount(), 1u);
}

TEST_F(AlarmRecorder, QuitFinishesTheRecordingAndRefusesNewOnes)
{
    push();
    start();
    push();
    alarm->Quit();
    ASSERT_TRUE(alarm->waitIdle(10000));
    EXPECT_EQ(calls.alarmCleared, 1);
    EXPECT_EQ(alarm->StartRecord(folder), 0);
    expectFrames(readKdx(recordDir + "/ALARM_MJPEG_060727T090503_AB12.kdx"), fed);
    // The next session's thread records again.
    end.set();
    alarm->CloseThread();
    end.reset();
    alarm->CloseResource();
    alarm->CreateResource();
    ASSERT_EQ(alarm->CreateThread(&end), 1);
    EXPECT_EQ(ring->preRecordCount(), 0);
    clock.seconds = 5;
    start();
    push();
    stop();
    EXPECT_EQ(readKdx(recordDir + "/ALARM_MJPEG_060727T090508_AB12.kdx").frames.size(), 1u);
}

// The disk fills up during an alarm recording (here: a file-size limit): the file is
// closed with an index and a count of the frames that went in, the newest giving its
// room to the index where needed; the alarm enters the database with those frames,
// the operator reads why the recording ended, and the log says so. The next alarm,
// on a disk with no room left, leaves no file behind, also not when the next
// session's set-up finishes what it finds open. The recording runs in a child
// process, where the limit cannot touch the test runner.
TEST(AlarmRecorderFailure, FullDiskKeepsAClosedFileAndLeavesNoOther)
{
    TempDir dir;
    const std::string recordDir = dir.path() + "rec";
    std::filesystem::create_directory(recordDir);
    // The pre-alarm frame's record is 631 bytes, every later one 1031: room for
    // nineteen records but not for their index.
    const rlim_t room = 90 + 631 + 18 * 1031 + 100;
    const std::string report = dir.path() + "report.txt";
    const int result = testfakes::runWithFileSizeLimit(room, [&] {
        Calls calls;
        TestClock clock;
        SystemConfig db{dir.path()};
        platform::Event end{platform::EventReset::Manual, false};
        PreRecordRing ring(makeContext(calls, clock));
        ring.Allocate();
        CAlarmRecord alarm(ring, db, makeContext(calls, clock));
        ring.attachRecorders(&alarm.link(), nullptr, nullptr);
        alarm.CreateResource();
        alarm.CreateThread(&end);
        std::string folder = recordDir;
        uint32_t n = 0;
        feed(ring, n++, 600);
        if (alarm.StartRecord(folder) != 1)
            return 10;
        if (!eventually([&] { return alarm.link().feeding.load() == 1; }))
            return 11;
        for (int i = 0; i < 100 && alarm.m_fAlarmRecording.load(); ++i)
            feed(ring, n++, 1000);
        if (!alarm.waitIdle(10000))
            return 12;
        // Full: not even the beginning of a file fits any more.
        testfakes::limitFileSize(50);
        clock.seconds = 5;
        feed(ring, n++, 1000);
        const int second = alarm.StartRecord(folder);
        end.set();
        alarm.CloseThread();
        end.reset();
        alarm.CreateThread(&end);
        end.set();
        alarm.CloseThread();
        testfakes::limitFileSize(RLIM_INFINITY);
        std::ofstream out(report);
        out << "second " << second << ", traces " << calls.traceCount() << "\n" << calls.boxReport();
        return 0;
    });
    ASSERT_EQ(result, 0);
    const std::vector<uint8_t> text = readFile(report);
    // Traced: the failed write and the frame given up for the index (the failed create
    // of the next alarm is not told again until a recording has gone well).
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "second 0, traces 2\n"
              "box 4018: Write record file is failed|File too large\n");
    std::vector<std::string> kdx;
    for (const auto& e : std::filesystem::directory_iterator(recordDir))
        kdx.push_back(e.path().string());
    ASSERT_EQ(kdx.size(), 1u);
    EXPECT_EQ(kdx[0], recordDir + "/ALARM_MJPEG_060727T090503_AB12.kdx");
    const KdxFile k = readKdx(kdx[0]);
    EXPECT_EQ(k.error, "");
    ASSERT_EQ(k.frames.size(), 18u);
    EXPECT_EQ(k.frameCount, 18u);
    EXPECT_EQ(k.index.size(), 18u);
    for (size_t i = 0; i < k.frames.size(); ++i) {
        EXPECT_EQ(k.frames[i].sequence, i + 1);
        EXPECT_EQ(k.frames[i].jpeg, makeJpeg(uint32_t(i), i == 0 ? 600 : 1000)) << i;
    }
    EXPECT_EQ(k.lastStamp, k.frames.back().timeStamp);
    SystemConfig db{dir.path()};
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    ASSERT_EQ(db.loadedCount(), 1u);
    EXPECT_EQ(db.loadedRecords()[0].frames, 18u);
}

// Three alarms of tiny frames, in a child process (for the file-size limit that
// stands for a full folder): seconds 0 and 1 in one session, then second 2 in the
// session that a lost stream's re-login (or a reconnection) builds; between the
// sessions and the alarms, between(second) may change the folder. Returns the
// message boxes the alarms gave, "" when the child failed.
std::string boxesOfThreeAlarms(const std::string& programDir, const std::string& recordDir, rlim_t limit,
                               const std::function<void(uint32_t second)>& between = {})
{
    TempDir scratch;
    const std::string report = scratch.path() + "report.txt";
    const int result = testfakes::runWithFileSizeLimit(limit, [&] {
        Calls calls;
        TestClock clock;
        SystemConfig db{programDir};
        platform::Event end{platform::EventReset::Manual, false};
        PreRecordRing ring(makeContext(calls, clock));
        ring.Allocate();
        CAlarmRecord alarm(ring, db, makeContext(calls, clock));
        ring.attachRecorders(&alarm.link(), nullptr, nullptr);
        alarm.CreateResource();
        uint32_t n = 0;
        // One alarm of tiny frames: the ring's frames since the session began.
        const auto recordOne = [&](uint32_t second) {
            if (between)
                between(second);
            clock.seconds = second;
            feed(ring, n++, 4);
            std::string folder = recordDir;
            if (alarm.StartRecord(folder) != 1 || !eventually([&] { return alarm.link().feeding.load() == 1; }))
                return false;
            feed(ring, n++, 4);
            alarm.StopRecord();
            return alarm.waitIdle(10000);
        };
        for (const std::vector<uint32_t>& session : {std::vector<uint32_t>{0, 1}, std::vector<uint32_t>{2}}) {
            end.reset();
            alarm.CreateThread(&end);
            for (uint32_t second : session)
                if (!recordOne(second))
                    return 10;
            end.set();
            alarm.CloseThread();
        }
        testfakes::limitFileSize(RLIM_INFINITY);
        std::ofstream(report) << calls.boxReport();
        return 0;
    });
    if (result != 0)
        return "child failed: " + std::to_string(result);
    const std::vector<uint8_t> text = readFile(report);
    return std::string(text.begin(), text.end());
}

std::string unlistedBox(const std::string& recording, const std::string& database, const std::string& reason)
{
    return "box 0: The alarm recording \"" + recording + "\" was made, but the alarm database \"" + database
        + "\" could not take it (" + reason + "): the Alarm List will not show it.\n";
}

// An alarm recording that the alarm database cannot take (a full program folder,
// a database name that is a link loop, a file that is no alarm database) is made
// all the same; the operator reads once which recording the Alarm List will not
// show and why, also when a lost stream's re-login builds a new session meanwhile,
// and the database's name is left as it was. A database name that is a link to a
// missing file is written through: the file it points at is made, the link stays,
// and every alarm is listed.
TEST(AlarmRecorderDatabase, ARecordingTheDatabaseCannotTakeIsToldOnce)
{
    enum class Place { FullFolder, LinkLoop, NotADatabase, LinkToMissingFile };
    struct Case {
        const char* name;
        Place place;
        const char* reason;
    };
    const Case cases[] = {
        {"full program folder", Place::FullFolder, "File too large"},
        {"link loop", Place::LinkLoop, "Too many levels of symbolic links"},
        {"not an alarm database", Place::NotADatabase, "it is not an alarm database"},
        {"link to a missing file", Place::LinkToMissingFile, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string programDir = dir.path() + "program/";
        const std::string recordDir = dir.path() + "rec/";
        const std::string target = dir.path() + "kept/AlarmData.dat";
        for (const std::string& folder : {programDir, recordDir, dir.path() + "kept/"})
            std::filesystem::create_directory(folder);
        const std::string database = programDir + "AlarmData.dat";
        const std::string foreign(2 << 20, '\x5A');
        if (c.place == Place::LinkLoop)
            std::filesystem::create_symlink("AlarmData.dat", database);
        else if (c.place == Place::LinkToMissingFile)
            std::filesystem::create_symlink(target, database);
        else if (c.place == Place::NotADatabase)
            std::ofstream(database, std::ios::binary) << foreign;
        // Below the 320 bytes of a new database, above any of these recordings.
        const rlim_t limit = c.place == Place::FullFolder ? 300 : RLIM_INFINITY;
        EXPECT_EQ(boxesOfThreeAlarms(programDir, recordDir, limit),
                  c.reason ? unlistedBox(recordDir + "ALARM_MJPEG_060727T090503_AB12.kdx", database, c.reason) : "");
        // The recordings are there, whatever became of their records.
        for (const char* second : {"03", "04", "05"}) {
            const KdxFile k = readKdx(recordDir + "ALARM_MJPEG_060727T0905" + second + "_AB12.kdx");
            EXPECT_EQ(k.error, "") << second;
            EXPECT_FALSE(k.frames.empty()) << second;
        }
        switch (c.place) {
        case Place::FullFolder: // no database at all, not an empty one
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(database)));
            break;
        case Place::LinkLoop: EXPECT_TRUE(std::filesystem::is_symlink(database)); break;
        case Place::NotADatabase: {
            const std::vector<uint8_t> bytes = readFile(database);
            EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == foreign);
            break;
        }
        case Place::LinkToMissingFile: {
            EXPECT_TRUE(std::filesystem::is_symlink(database));
            SystemConfig db{programDir};
            ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
            EXPECT_EQ(db.loadedCount(), 3u);
            EXPECT_EQ(readFile(target).size(), 4u + 3 * 316);
            continue;
        }
        }
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

// Once the database has taken a record again (room was made in the full folder),
// the next recording it cannot take is told again.
TEST(AlarmRecorderDatabase, ADatabaseThatFailsAgainAfterTakingARecordIsToldAgain)
{
    TempDir dir;
    const std::string programDir = dir.path() + "program/";
    const std::string recordDir = dir.path() + "rec/";
    for (const std::string& folder : {programDir, recordDir})
        std::filesystem::create_directory(folder);
    const std::string database = programDir + "AlarmData.dat";
    // Full for the first alarm, room for the second, full again for the third.
    const auto room = [](uint32_t second) { testfakes::limitFileSize(second == 1 ? RLIM_INFINITY : 300); };
    EXPECT_EQ(boxesOfThreeAlarms(programDir, recordDir, 300, room),
              unlistedBox(recordDir + "ALARM_MJPEG_060727T090503_AB12.kdx", database, "File too large")
                  + unlistedBox(recordDir + "ALARM_MJPEG_060727T090505_AB12.kdx", database, "File too large"));
    SystemConfig db{programDir};
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    ASSERT_EQ(db.loadedCount(), 1u);
    EXPECT_EQ(db.loadedRecords()[0].path, recordDir + "ALARM_MJPEG_060727T090504_AB12.kdx");
}

// Another run holds the alarm database's lock (a child process) when an alarm
// recording ends: the recorder gives its frame slot back and answers the stop before
// it waits for the lock, so the decode thread goes on feeding frames and the parser's
// stop with every frame returns at once; the alarm is entered once the lock is free.
// Ended by the alarm (the parser stops it) or by a write that fails (the recorder
// ends it holding the frame it was handed).
TEST(AlarmRecorderDatabase, TheFeedGoesOnWhileTheDatabaseLockIsWaitedFor)
{
    for (const bool writeFails : {false, true}) {
        SCOPED_TRACE(writeFails ? "a write fails" : "the alarm ends");
        TempDir dir;
        const std::string recordDir = dir.path() + "rec/";
        std::filesystem::create_directory(recordDir);
        SystemConfig db{dir.path()};
        const std::string database = db.databasePath();
        const auto otherRun = testfakes::anotherRunHoldingTheLockOf(database);
        ASSERT_TRUE(otherRun);

        Calls calls;
        TestClock clock;
        PreRecordRing ring(makeContext(calls, clock));
        ring.Allocate();
        CAlarmRecord alarm(ring, db, makeContext(calls, clock));
        ring.attachRecorders(&alarm.link(), nullptr, nullptr);
        platform::Event end(platform::EventReset::Manual, false);
        alarm.CreateResource();
        ASSERT_EQ(alarm.CreateThread(&end), 1);
        testfakes::RecordDisk disk;
        uint32_t n = 0;
        feed(ring, n++);
        std::string folder = recordDir;
        ASSERT_EQ(alarm.StartRecord(folder), 1);
        ASSERT_TRUE(eventually([&] { return alarm.link().feeding.load() == 1; }));
        for (int i = 0; i < 3; ++i)
            feed(ring, n++);
        if (writeFails)
            disk.fail(testfakes::RecordDisk::nameContains(".kdx"), EIO);

        platform::Event fed(platform::EventReset::Manual, false);
        std::thread decode([&] {
            for (int i = 0; i < 20; ++i) {
                feed(ring, n++, 0, 0, &end);
                if (!writeFails)
                    alarm.StopRecord();
            }
            fed.set();
        });
        EXPECT_TRUE(fed.wait(5000)) << "the decode side waited for the alarm database";
        EXPECT_EQ(alarm.m_fAlarmRecording.load(), 1u) << "the database did not wait for the other run";
        otherRun->release();
        ASSERT_TRUE(alarm.waitIdle(15000));
        decode.join();
        ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
        ASSERT_EQ(db.loadedCount(), 1u);
        EXPECT_GE(db.loadedRecords()[0].frames, 3u); // frames 0-2 were in before the last feed returned
        end.set();
        alarm.CloseThread();
        alarm.CloseResource();
    }
}

// Holds the thread that reaches it until release(), or until a guard against a hang
// of the code under test has passed.
class WriteHold {
public:
    void hold()
    {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
    }
    bool waitReached()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reached_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool released_ = false;
};

std::string pathOfDescriptor(int fd)
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

// The program's end while the alarm database's disk holds the entry of an alarm that
// has ended, past the recorder's stop wait: the quit ends, and its trace line says
// what the entry had come to, which is what the database then holds. A full table's
// rotation held while its new table is written is given up on (not entered: it never
// is); one held in flushing its folder, after the new table is in place, is entered;
// an append held in the write of its count is being entered (and goes in once the disk
// answers).
TEST(AlarmRecorderDatabase, TheQuitTracesWhatTheEntryHeldByTheDiskCameTo)
{
    enum class Held { NewTable, Folder, Count };
    struct Case {
        const char* name;
        Held held;
        const char* line; // after "Alarm recording <file>"
        bool listed;
    };
    const Case cases[] = {
        {"the new table", Held::NewTable, " not entered into the alarm database: the program was closing", false},
        {"the folder's flush", Held::Folder, " entered into the alarm database while the program was closing", true},
        {"the count", Held::Count,
         " was being entered into the alarm database when the program was closing: the Alarm List may or may not "
         "show it",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string recordDir = dir.path() + "rec/";
        std::filesystem::create_directory(recordDir);
        SystemConfig db{dir.path()};
        const std::string database = db.databasePath();
        {
            const uint16_t records = c.held == Held::Count ? 3 : kAlarmDbMaxRecords;
            std::vector<uint8_t> table(4 + AlarmDataRecord::kSize * records);
            table[0] = 0x87;
            table[1] = 0x99;
            table[2] = static_cast<uint8_t>(records);
            table[3] = static_cast<uint8_t>(records >> 8);
            for (uint16_t k = 0; k < records; ++k) {
                AlarmDataRecord r;
                r.number = k;
                r.path = "old" + std::to_string(k) + ".kdx";
                r.store(table.data() + 4 + AlarmDataRecord::kSize * k);
            }
            std::ofstream(database, std::ios::binary)
                .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
        }

        Calls calls;
        TestClock clock;
        PreRecordRing ring(makeContext(calls, clock));
        ring.Allocate();
        CAlarmRecord alarm(ring, db, makeContext(calls, clock));
        ring.attachRecorders(&alarm.link(), nullptr, nullptr);
        platform::Event end(platform::EventReset::Manual, false);
        alarm.CreateResource();
        ASSERT_EQ(alarm.CreateThread(&end), 1);
        uint32_t n = 0;
        feed(ring, n++);
        std::string folder = recordDir;
        ASSERT_EQ(alarm.StartRecord(folder), 1);
        ASSERT_TRUE(eventually([&] { return alarm.link().feeding.load() == 1; }));
        for (int i = 0; i < 3; ++i)
            feed(ring, n++);
        const std::string file = recordDir + "ALARM_MJPEG_060727T090503_AB12.kdx";

        WriteHold hold;
        const platform::FileWriteSeams old = platform::fileWriteSeamsForTests();
        platform::FileWriteSeams seams = old;
        if (c.held == Held::NewTable)
            seams.written = [&](const std::string& name) {
                if (name.starts_with(database + ".tmp-"))
                    hold.hold();
            };
        if (c.held == Held::Folder)
            seams.synced = [&](const std::string& name) {
                if (name == dir.path())
                    hold.hold();
            };
        if (c.held == Held::Count)
            seams.beforeWrite = [&](int fd, size_t size) {
                if (size == 4 && pathOfDescriptor(fd) == database)
                    hold.hold();
                return 0;
            };
        platform::setFileWriteSeamsForTests(seams);
        alarm.StopRecord(); // the alarm is over
        ASSERT_TRUE(hold.waitReached());

        platform::Thread::beginProgramEnd();
        alarm.Quit();
        end.set();
        alarm.CloseThread(); // the release of the session: leaves the held thread running
        {
            std::lock_guard lock(calls.mutex);
            const std::string entry = "Alarm recording " + file;
            std::vector<std::string> lines;
            std::copy_if(calls.traces.begin(), calls.traces.end(), std::back_inserter(lines),
                         [&](const std::string& t) { return t.starts_with(entry); });
            EXPECT_EQ(lines, std::vector<std::string>{entry + c.line});
        }
        hold.release();
        EXPECT_TRUE(platform::Thread::waitAbandoned(10000));
        platform::setFileWriteSeamsForTests(old);
        platform::Thread::resetProgramEndForTests();

        ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
        const std::vector<AlarmDataRecord> records = db.loadedRecords();
        EXPECT_EQ(std::any_of(records.begin(), records.end(), [&](const AlarmDataRecord& r) { return r.path == file; }),
                  c.listed);
        EXPECT_EQ(records.size(), c.held == Held::Count ? 4u : kAlarmDbMaxRecords);
        std::lock_guard lock(calls.mutex);
        EXPECT_TRUE(calls.boxes.empty()) << "nothing is shown once the program is closing";
    }
}

// The program's end while the disk holds the alarm recording's writes: the quit
// leaves the thread in its write. The session's release and the set-up of a session a
// re-login builds meanwhile leave the thread's resources and the recording alone, and
// the new session gets no thread of its own: once the disk answers,
// the thread left running finishes the file, whole.
TEST(AlarmRecorderProgramEnd, ANewSessionBesideTheThreadTheQuitLeftRunningIsRefused)
{
    TempDir dir;
    SystemConfig db{dir.path()};
    Calls calls;
    TestClock clock;
    PreRecordRing ring(makeContext(calls, clock));
    ring.Allocate();
    platform::Event nextSession(platform::EventReset::Manual, false); // of a session a re-login builds
    CAlarmRecord alarm(ring, db, makeContext(calls, clock));
    ring.attachRecorders(&alarm.link(), nullptr, nullptr);
    platform::Event end(platform::EventReset::Manual, false);
    alarm.CreateResource();
    ASSERT_EQ(alarm.CreateThread(&end), 1);
    std::string folder = dir.path();
    ASSERT_EQ(alarm.StartRecord(folder), 1);
    ASSERT_TRUE(eventually([&] { return alarm.link().feeding.load() == 1; }));
    for (uint32_t n = 0; n < 3; ++n)
        feed(ring, n, 0, 0, &end);
    const std::vector<std::string> kdx = dir.files(".kdx");
    ASSERT_EQ(kdx.size(), 1u);
    // Frame 2 is in the file once its slot is back: the disk holds the next frame.
    ASSERT_TRUE(eventually([&] { return alarm.link().slotFree->count() == 1; }));
    testfakes::RecordDisk disk;
    disk.hold(testfakes::RecordDisk::nameContains(kdx[0]), std::chrono::seconds(10));
    feed(ring, 3, 0, 0, &end);
    ASSERT_TRUE(disk.waitHeld());
    platform::Thread::beginProgramEnd();
    alarm.Quit(); // the shut-down's stop
    end.set();
    alarm.CloseThread(); // the release of the session: the thread is left in its write
    alarm.CloseResource();

    alarm.CreateResource();
    EXPECT_EQ(alarm.CreateThread(&nextSession), 0) << "a second thread beside the one left running";
    disk.release();
    EXPECT_TRUE(platform::Thread::waitAbandoned(10000));
    platform::Thread::resetProgramEndForTests();

    const KdxFile k = readKdx(kdx[0]);
    EXPECT_EQ(k.error, "");
    EXPECT_EQ(k.index.size(), k.frames.size());
    EXPECT_GE(k.frames.size(), 4u);
    // The quit told the alarm as not entered: it stays out of the database.
    if (db.AlarmDB_Load() == SystemConfig::LoadResult::Loaded) {
        EXPECT_EQ(db.loadedCount(), 0u);
    }
}

} // namespace
