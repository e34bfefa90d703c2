// The recorders as the running program drives them, against the simulator: the
// frame headers' alarm input records the pre-alarm ring and the alarm into one
// kdx file and the alarm database; a manual recording goes on in the same file
// across a lost stream and the re-login; the shut-down finishes a running alarm
// recording and enters it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/BrennixApp.h"
#include "core/ViewerHooks.h"
#include "fakes/AnotherRun.h"
#include "fakes/DevSim.h"
#include "fakes/RecordDisk.h"
#include "media/PipelineTestSupport.h"
#include "media/RecordFormatReader.h"
#include "media/Recording.h"
#include "platform/Thread.h"

using namespace testing_media;

namespace {

// One record of "AlarmData.dat", read from the format's table: a 4-byte header
// {u16 magic 0x9987, u16 count}, then 316-byte records with the path at 20
// (260 bytes), the frame count at 280 and the source address at 284 (32 bytes).
struct AlarmDbRecord {
    std::string path;
    uint32_t frames = 0;
    std::string source;
};

struct AlarmDb {
    bool present = false;
    uint16_t magic = 0;
    uint16_t count = 0;
    std::vector<AlarmDbRecord> records;
};

std::string zeroEnded(const std::vector<uint8_t>& b, size_t at, size_t size)
{
    std::string s;
    for (size_t i = at; i < at + size && b.at(i) != 0; ++i)
        s += static_cast<char>(b[i]);
    return s;
}

AlarmDb readAlarmDb(const std::string& path)
{
    AlarmDb db;
    const std::vector<uint8_t> b = recordtest::readFile(path);
    if (b.size() < 4)
        return db;
    db.present = true;
    db.magic = recordtest::u16(b, 0);
    db.count = recordtest::u16(b, 2);
    for (size_t at = 4; at + 316 <= b.size(); at += 316)
        db.records.push_back({zeroEnded(b, at + 20, 260), recordtest::u32(b, at + 280), zeroEnded(b, at + 284, 32)});
    return db;
}

// What every finished recording must be: a whole index with its count, the count
// in the header, sequence numbers 1..n without a gap, each record at the offset
// its index entry gives, and a JPEG in every record.
void expectFinished(const recordtest::KdxFile& file)
{
    ASSERT_TRUE(file.error.empty()) << file.error;
    ASSERT_FALSE(file.frames.empty());
    ASSERT_TRUE(file.indexCount.has_value());
    EXPECT_EQ(*file.indexCount, file.frames.size());
    EXPECT_EQ(file.frameCount, file.frames.size());
    ASSERT_EQ(file.index.size(), file.frames.size());
    for (size_t i = 0; i < file.frames.size(); ++i) {
        EXPECT_EQ(file.frames[i].sequence, i + 1) << i;
        EXPECT_EQ(file.index[i], file.frames[i].offset) << i;
        ASSERT_GE(file.frames[i].jpeg.size(), 2u) << i;
        EXPECT_EQ(file.frames[i].jpeg[0], 0xFF) << i;
        EXPECT_EQ(file.frames[i].jpeg[1], 0xD8) << i;
    }
    EXPECT_EQ(file.lastStamp, file.frames.back().timeStamp);
}

class RecordingSession : public ::testing::Test {
protected:
    // A 412E (the alarm gate always open) streaming at 25 fps in the header format
    // the last device-information request asked for, with a per-frame script; the
    // record folder is a scratch folder of the test.
    void startDevice(const std::string& script)
    {
        ASSERT_TRUE(process.ok());
        const std::string scriptPath = process.env().path("frames.script");
        CoreTestEnvironment::writeFile(scriptPath, script);
        sim = std::make_unique<testfakes::DevSim>(
            std::vector<std::string>{"--model", "412E", "--header", "auto", "--fps", "25", "--script", scriptPath});
        ASSERT_TRUE(sim->ok()) << sim->error();
        recordFolder = process.env().path("Record/");
        std::filesystem::create_directories(recordFolder);
        core::AppKernel& k = process.k();
        k.m_Settings.m_strServerName.set("127.0.0.1");
        k.m_Settings.m_wWebPort = sim->port();
        k.m_Settings.m_strUserName.set("admin");
        k.m_Settings.m_strPassword.set("admin");
        // Without its trailing '/': the first alarm recording appends one to the setting.
        k.m_Settings.m_strRecordPath.set(recordFolder.substr(0, recordFolder.size() - 1));
        k.str_ProductID.set("412E");
    }
    std::vector<std::string> recordings(const std::string& prefix) const
    {
        std::vector<std::string> paths;
        for (const auto& e : std::filesystem::directory_iterator(recordFolder))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                paths.push_back(e.path().string());
        return paths;
    }
    std::string alarmDbPath() const { return process.env().path("AlarmData.dat"); }
    bool paintsGrowBy(uint64_t n) { return process.viewer.waitForPaints(process.viewer.paints() + n); }
    void manualRecordingAcrossTheReLogin(bool holdRebuild);

    // The simulator outlives the process's release steps: a stream that broke
    // while they run would start a recovery beside them.
    std::unique_ptr<testfakes::DevSim> sim;
    PipelineProcess process;
    std::string recordFolder;
};

TEST_F(RecordingSession, AlarmInputRecordsPreAlarmFramesThenTheAlarmAndEntersIt)
{
    // Frames 30-39 carry alarm input 3; two video-loss frames mark one frame before
    // the alarm (25) and one inside it (35), ten frames apart on the wire.
    startDevice("30-39 alarm=0x0004\n25 videoloss=1\n35 videoloss=1\n");
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(process.pumpUntil([&] { return readAlarmDb(alarmDbPath()).count >= 1; })) << process.traceLog();

    const std::vector<std::string> files = recordings("ALARM_MJPEG_");
    ASSERT_EQ(files.size(), 1u);
    const recordtest::KdxFile file = recordtest::readKdx(files[0]);
    expectFinished(file);
    EXPECT_EQ(file.recordingType, 1);

    std::vector<size_t> marks;
    for (size_t i = 0; i < file.frames.size(); ++i)
        if (file.frames[i].videoLoss)
            marks.push_back(i);
    ASSERT_EQ(marks.size(), 2u);
    // A video-loss record carries that frame's own picture, not the one before it.
    // (A record filled from the buffer's previous picture would match it over
    // their common length.)
    for (size_t m : marks)
        if (m > 0) {
            const std::vector<uint8_t>& loss = file.frames[m].jpeg;
            const std::vector<uint8_t>& before = file.frames[m - 1].jpeg;
            const size_t common = std::min(loss.size(), before.size());
            EXPECT_FALSE(std::equal(loss.begin(), loss.begin() + static_cast<long>(common), before.begin())) << m;
        }
    // The file opens with the pre-alarm ring (20 frames before the alarm's first
    // recorded frame, frame 25 among them) and goes on without a gap.
    EXPECT_LT(marks[0], 20u);
    EXPECT_EQ(marks[1] - marks[0], 10u);
    EXPECT_GE(file.frames.size(), marks[1] + 1 + 4); // frames 36-39 at least

    const AlarmDb db = readAlarmDb(alarmDbPath());
    EXPECT_EQ(db.magic, 0x9987);
    ASSERT_EQ(db.count, 1);
    ASSERT_EQ(db.records.size(), 1u);
    EXPECT_EQ(db.records[0].path, files[0]);
    EXPECT_EQ(db.records[0].frames, file.frames.size());
    EXPECT_EQ(db.records[0].source, "127.0.0.1");
    EXPECT_EQ(process.k().m_Settings.m_strRecordPath.get(), recordFolder);
}

// A manual recording goes on across a lost stream and the re-login, in the same
// file. Held: the rebuild answers only after the re-login stopped waiting for it,
// so it makes the recorder's objects anew after the re-login asked for the resume.
void RecordingSession::manualRecordingAcrossTheReLogin(bool holdRebuild)
{
    startDevice("");
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(3));
    core::AppKernel& k = process.k();
    std::string folder = recordFolder;
    ASSERT_EQ(k.m_Recorders->m_UserRecord.StartRecord(folder), 1);
    ASSERT_TRUE(paintsGrowBy(5));
    if (holdRebuild)
        process.holdRebuildsUntilTheReLoginEnds();

    // The stream breaks in the middle of a frame; the re-login brings it back.
    ASSERT_GE(sim->setFault("frame-close", {}, 1, {{"keep", "10"}}), 0);
    ASSERT_TRUE(process.pumpUntil([&] { return sim->requests("/Getvideo.cgi").size() >= 2; })) << process.traceLog();
    ASSERT_TRUE(paintsGrowBy(5)) << process.traceLog();
    EXPECT_TRUE(process.viewer.contains("button:" + std::to_string(core::kButtonRecord) + "=1"));
    EXPECT_TRUE(k.m_Recorders->m_UserRecord.isRecording());

    k.m_Recorders->m_UserRecord.StopRecord();
    EXPECT_FALSE(k.m_Recorders->m_UserRecord.isRecording());

    const std::vector<std::string> files = recordings("USER_MJPEG_");
    ASSERT_EQ(files.size(), 1u);
    const recordtest::KdxFile file = recordtest::readKdx(files[0]);
    expectFinished(file);
    EXPECT_EQ(file.recordingType, 0);
    // Each stream counts its time stamps from its own start: the one step back is
    // where the second connection's frames follow the first one's.
    size_t restarts = 0;
    for (size_t i = 1; i < file.frames.size(); ++i)
        restarts += file.frames[i].timeStamp < file.frames[i - 1].timeStamp;
    EXPECT_EQ(restarts, 1u);
    EXPECT_TRUE(recordings("ALARM_MJPEG_").empty());
}

TEST_F(RecordingSession, ManualRecordingContinuesInTheSameFileAfterTheReLogin)
{
    manualRecordingAcrossTheReLogin(false);
}

TEST_F(RecordingSession, ManualRecordingContinuesWhenTheRebuildAnswersLate) { manualRecordingAcrossTheReLogin(true); }

// The two ways the program ends: the main dialog's Close (and the lifetime end),
// and the application's own shut-down when no dialog closed in order.
enum class ShutDown { MainDialogClose, ExitInstance };

class RecordingShutDown : public RecordingSession, public ::testing::WithParamInterface<ShutDown> {};

TEST_P(RecordingShutDown, FinishesTheRunningAlarmRecordingAndEntersIt)
{
    startDevice("30+ alarm=0x0001\n");
    ASSERT_TRUE(process.startSession());
    core::AppKernel& k = process.k();
    ASSERT_TRUE(process.pumpUntil([&] { return k.m_Recorders->m_AlarmRecord.m_fAlarmRecording.load() == 1; }));
    ASSERT_TRUE(paintsGrowBy(5));
    const std::string db = alarmDbPath();
    EXPECT_FALSE(readAlarmDb(db).present);

    if (GetParam() == ShutDown::MainDialogClose) {
        core::MainDialogCloseSteps(k);
    } else {
        core::CBrennixApp app;
        app.ExitInstance();
    }

    const std::vector<std::string> files = recordings("ALARM_MJPEG_");
    ASSERT_EQ(files.size(), 1u); // the parser's later starts were refused
    const recordtest::KdxFile file = recordtest::readKdx(files[0]);
    expectFinished(file);
    EXPECT_GT(file.frames.size(), 20u);
    const AlarmDb entered = readAlarmDb(db);
    ASSERT_EQ(entered.count, 1);
    ASSERT_EQ(entered.records.size(), 1u);
    EXPECT_EQ(entered.records[0].path, files[0]);
    EXPECT_EQ(entered.records[0].frames, file.frames.size());
}

// The program's quit as it runs: the window's close steps and then the application's
// own end, or that end alone. Returns how long it took.
std::chrono::milliseconds quitTheProgram(ShutDown path, core::AppKernel& k)
{
    const auto start = std::chrono::steady_clock::now();
    if (path == ShutDown::MainDialogClose)
        core::MainDialogCloseSteps(k);
    core::CBrennixApp app;
    app.ExitInstance();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// The recorders' part of the quit stays within the stop wait; the rest of it (the
// stream threads' stops, the settings) takes well under the margin.
constexpr std::chrono::milliseconds kQuitBound{platform::kProgramEndWaitMs + 3000};

// A manual recording whose disk holds its writes (a stuck USB stick or network
// folder) does not hold the quit: it ends within the stop wait, the second stop of
// the application's end returns at once, and the trace log names the file left
// without its index. The thread left running finishes it once the disk answers.
TEST_P(RecordingShutDown, AManualRecordingTheDiskHoldsDoesNotHoldTheQuit)
{
    startDevice("");
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(3));
    core::AppKernel& k = process.k();
    std::string folder = recordFolder;
    ASSERT_EQ(k.m_Recorders->m_UserRecord.StartRecord(folder), 1);
    ASSERT_TRUE(paintsGrowBy(5));
    const std::vector<std::string> files = recordings("USER_MJPEG_");
    ASSERT_EQ(files.size(), 1u);
    testfakes::RecordDisk disk;
    disk.hold(testfakes::RecordDisk::nameContains(files[0]), std::chrono::seconds(15));
    ASSERT_TRUE(disk.waitHeld());

    EXPECT_LT(quitTheProgram(GetParam(), k), kQuitBound);
    EXPECT_NE(process.traceLog().find("Manual record file " + files[0] + " not finished: the program was closing"),
              std::string::npos)
        << process.traceLog();
    disk.release();
    EXPECT_TRUE(platform::Thread::waitAbandoned(10000));
    expectFinished(recordtest::readKdx(files[0]));
}

// The same for an alarm recording the disk holds: the quit ends within the stop wait
// and names the file left without its index and the alarm left out of the database.
TEST_P(RecordingShutDown, AnAlarmRecordingTheDiskHoldsDoesNotHoldTheQuit)
{
    startDevice("30+ alarm=0x0001\n");
    ASSERT_TRUE(process.startSession());
    core::AppKernel& k = process.k();
    ASSERT_TRUE(process.pumpUntil([&] { return !recordings("ALARM_MJPEG_").empty(); }));
    const std::string file = recordings("ALARM_MJPEG_").at(0);
    testfakes::RecordDisk disk;
    // The file is seen as soon as it is made, before the parser that starts the
    // recording has written its header: the write held is one of the recorder's own
    // once it has written a frame.
    ASSERT_TRUE(process.pumpUntil([&] { return disk.writes(testfakes::RecordDisk::nameContains(file)) >= 2; }));
    disk.hold(testfakes::RecordDisk::nameContains(file), std::chrono::seconds(15));
    ASSERT_TRUE(disk.waitHeld());

    EXPECT_LT(quitTheProgram(GetParam(), k), kQuitBound);
    const std::string trace = process.traceLog();
    EXPECT_NE(trace.find("Alarm record file " + file + " not finished: the program was closing"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("Alarm recording " + file + " not entered into the alarm database: the program was closing"),
              std::string::npos)
        << trace;
    disk.release();
    EXPECT_TRUE(platform::Thread::waitAbandoned(10000));
    expectFinished(recordtest::readKdx(file));
}

// An alarm on a slow disk (every write of a recording or of the alarm database takes
// a quarter of a second), quit while the recorder still writes the pre-alarm frames:
// the frames still queued are dropped, and within the stop wait the file gets its
// index and count for the frames it holds and the alarm goes into the database.
TEST_P(RecordingShutDown, AnAlarmOnASlowDiskIsFinishedAndEnteredWithinTheStopWait)
{
    startDevice("30+ alarm=0x0001\n");
    testfakes::RecordDisk disk;
    disk.slow(std::chrono::milliseconds(250));
    ASSERT_TRUE(process.startSession());
    core::AppKernel& k = process.k();
    ASSERT_TRUE(process.pumpUntil([&] { return !recordings("ALARM_MJPEG_").empty(); }));
    const std::string file = recordings("ALARM_MJPEG_").at(0);
    // The first frames of the pre-alarm dump are in.
    ASSERT_TRUE(process.pumpUntil([&] { return disk.writes(testfakes::RecordDisk::nameContains(file)) >= 4; }));

    EXPECT_LT(quitTheProgram(GetParam(), k), kQuitBound);
    EXPECT_EQ(platform::Thread::abandonedRunning(), 0u) << process.traceLog();
    const recordtest::KdxFile kdx = recordtest::readKdx(file);
    expectFinished(kdx);
    EXPECT_LT(kdx.frames.size(), 20u) << "the rest of the pre-alarm frames were still written";
    const AlarmDb entered = readAlarmDb(alarmDbPath());
    ASSERT_EQ(entered.records.size(), 1u);
    EXPECT_EQ(entered.records[0].path, file);
    EXPECT_EQ(entered.records[0].frames, kdx.frames.size());
    EXPECT_TRUE(platform::Thread::waitAbandoned(20000));
}

// The flush of the settings save's temporary file (Setting.ini.tmp-...) as a test makes
// it, on top of the disk a RecordDisk makes: each flush waits for release, or until its
// own limit has passed. Let go and taken out when it goes.
class SettingsFlush {
public:
    explicit SettingsFlush(std::chrono::milliseconds limit)
    {
        platform::FileWriteSeams seams = platform::fileWriteSeamsForTests();
        seams.synced = [release = release_, limit](const std::string& name) {
            if (name.find("Setting.ini.tmp-") != std::string::npos)
                release->wait(uint32_t(limit.count()));
        };
        platform::setFileWriteSeamsForTests(seams);
    }
    ~SettingsFlush()
    {
        release_->set();
        platform::FileWriteSeams seams = platform::fileWriteSeamsForTests();
        seams.synced = nullptr;
        platform::setFileWriteSeamsForTests(seams);
    }
    SettingsFlush(const SettingsFlush&) = delete;
    SettingsFlush& operator=(const SettingsFlush&) = delete;

private:
    std::shared_ptr<platform::Event> release_ = std::make_shared<platform::Event>(platform::EventReset::Manual);
};

// Every wait of the quit held at once: the disk holds the manual recording's writes and
// the flush of the settings save, and another run holds the trace log's lock, for which
// the trace's last lines wait. The waits share the program's end deadline: the quit
// ends within one stop wait (with the loaded machine's margin), not within one for
// each, and the settings file is left as it was.
TEST_F(RecordingSession, AQuitWithItsRecordingSaveAndTraceAllHeldEndsWithinOneStopWait)
{
    const std::string settings = process.env().path("Setting.ini");
    const std::string settingsBefore = CoreTestEnvironment::readFile(settings);
    startDevice(""); // first: the simulator's process keeps none of the other run's pipes
    const auto otherRun = testfakes::anotherRunHoldingTheLockOf(process.env().path(core::kTraceLogFileName));
    ASSERT_TRUE(otherRun);
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(3));
    core::AppKernel& k = process.k();
    std::string folder = recordFolder;
    ASSERT_EQ(k.m_Recorders->m_UserRecord.StartRecord(folder), 1);
    ASSERT_TRUE(paintsGrowBy(5));
    const std::string file = recordings("USER_MJPEG_").at(0);
    {
        SettingsFlush flush(std::chrono::seconds(15));
        testfakes::RecordDisk disk;
        disk.hold(testfakes::RecordDisk::nameContains(file), std::chrono::seconds(15));
        ASSERT_TRUE(disk.waitHeld());

        EXPECT_LT(quitTheProgram(ShutDown::MainDialogClose, k), kQuitBound);
    }
    otherRun->release();
    EXPECT_TRUE(platform::Thread::waitAbandoned(10000));
    EXPECT_EQ(CoreTestEnvironment::readFile(settings), settingsBefore);
}

// Recordings the disk holds use only the recorders' share of the program's end: the
// settings save after them still has the time that a save on a working disk needs
// (its flush takes 50 ms here; under the sanitizers on a busy machine the rest of the
// save took up to 400 ms of its share with a flush of 150 ms), and Setting.ini holds
// this session's settings. With two of them (the manual and the
// alarm recorder's), a stop that overruns once the share is used up gets no grace of
// its own.
class HeldRecordingsSession : public RecordingSession, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldRecordingsSession, LeaveTheSettingsSaveItsShareOfTheQuit)
{
    const bool alarmToo = GetParam();
    startDevice(alarmToo ? "30+ alarm=0x0001\n" : "");
    ASSERT_TRUE(process.startSession());
    core::AppKernel& k = process.k();
    if (alarmToo) {
        ASSERT_TRUE(process.pumpUntil([&] { return !recordings("ALARM_MJPEG_").empty(); }));
    }
    ASSERT_TRUE(paintsGrowBy(3));
    std::string folder = recordFolder;
    ASSERT_EQ(k.m_Recorders->m_UserRecord.StartRecord(folder), 1);
    ASSERT_TRUE(paintsGrowBy(5));
    std::vector<std::string> held = recordings("USER_MJPEG_");
    if (alarmToo)
        held.push_back(recordings("ALARM_MJPEG_").at(0));
    {
        SettingsFlush flush(std::chrono::milliseconds(50));
        testfakes::RecordDisk disk;
        disk.hold(
            [held](const std::string& path) {
                return std::any_of(held.begin(), held.end(),
                                   [&](const std::string& f) { return path.find(f) != std::string::npos; });
            },
            std::chrono::seconds(15));
        ASSERT_TRUE(disk.waitHeld(held.size()));

        EXPECT_LT(quitTheProgram(ShutDown::MainDialogClose, k), kQuitBound);
    }
    EXPECT_TRUE(platform::Thread::waitAbandoned(10000));
    const std::string saved = CoreTestEnvironment::readFile(process.env().path("Setting.ini"));
    EXPECT_NE(saved.find("ServerPort=" + std::to_string(sim->port())), std::string::npos)
        << saved << process.traceLog();
}

INSTANTIATE_TEST_SUITE_P(Recordings, HeldRecordingsSession, ::testing::Values(false, true),
                         [](const auto& paramInfo) { return paramInfo.param ? "ManualAndAlarm" : "Manual"; });

// Another run holds the locks of the alarm database and of the settings during an
// alarm: the alarm's entry and the save each fail by their lock's wait, within one stop
// wait in all, and trace.log says that the settings could not be saved and why.
TEST_F(RecordingSession, AnotherRunsLocksOnTheAlarmDatabaseAndTheSettingsEndWithinOneStopWaitAndAreTold)
{
    startDevice("30+ alarm=0x0001\n"); // first: the simulator's process keeps none of their pipes
    const auto holdsTheDatabase = testfakes::anotherRunHoldingTheLockOf(alarmDbPath());
    const auto holdsTheSettings = testfakes::anotherRunHoldingTheLockOf(process.env().path("Setting.ini"));
    ASSERT_TRUE(holdsTheDatabase && holdsTheSettings);
    ASSERT_TRUE(process.startSession());
    core::AppKernel& k = process.k();
    ASSERT_TRUE(process.pumpUntil([&] { return !recordings("ALARM_MJPEG_").empty(); }));
    ASSERT_TRUE(paintsGrowBy(5));

    EXPECT_LT(quitTheProgram(ShutDown::MainDialogClose, k), kQuitBound);
    const std::string lock = process.env().path("Setting.ini.lock");
    EXPECT_NE(process.traceLog().find("could not be saved (another writer held its lock \"" + lock + "\""),
              std::string::npos)
        << process.traceLog();
    holdsTheSettings->release(); // the later child first: it holds the earlier one's pipe too
    holdsTheDatabase->release();
    EXPECT_TRUE(platform::Thread::waitAbandoned(10000));
}

INSTANTIATE_TEST_SUITE_P(Paths, RecordingShutDown, ::testing::Values(ShutDown::MainDialogClose, ShutDown::ExitInstance),
                         [](const auto& paramInfo) {
                             return paramInfo.param == ShutDown::MainDialogClose ? std::string("MainDialogClose")
                                                                                 : std::string("ExitInstance");
                         });

} // namespace
