// The manual recorder: recordings across a re-login, stops without a thread,
// names within one second, and what a killed process leaves in the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "RecordFormatReader.h"
#include "RecordTestSupport.h"
#include "fakes/FileTraps.h"
#include "fakes/RecordDisk.h"
#include "media/RecordFile.h"
#include "media/UserRecord.h"
#include "platform/Thread.h"

using namespace media;
using namespace recordtest;

namespace {

// One session's worth of the recorder's resources and thread.
struct Session {
    platform::Event end{platform::EventReset::Manual, false};
    CUserRecord& rec;
    explicit Session(CUserRecord& r) : rec(r)
    {
        rec.CreateResource();
        rec.CreateThread(&end);
    }
    void tearDown()
    {
        end.set();
        rec.CloseThread();
        rec.CloseResource();
    }
};

class UserRecorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ring = std::make_unique<PreRecordRing>(makeContext(calls, clock));
        ring->Allocate();
        user = std::make_unique<CUserRecord>(*ring, makeContext(calls, clock));
        ring->attachRecorders(nullptr, &user->link(), nullptr);
    }
    FedFrame push(platform::Event* end = nullptr)
    {
        FedFrame f = feed(*ring, next++, 0, 0, end);
        fed.push_back(f);
        return f;
    }
    void waitFeeding()
    {
        ASSERT_TRUE(eventually([&] { return user->link().feeding.load() == 1; }));
    }

    TempDir dir;
    std::string folder = dir.path();
    Calls calls;
    TestClock clock;
    std::unique_ptr<PreRecordRing> ring;
    std::unique_ptr<CUserRecord> user;
    std::vector<FedFrame> fed;
    uint32_t next = 0;
};

void expectSequence(const KdxFile& k, const std::vector<FedFrame>& want)
{
    EXPECT_EQ(k.error, "");
    ASSERT_EQ(k.frames.size(), want.size());
    EXPECT_EQ(k.frameCount, want.size());
    ASSERT_EQ(k.index.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(k.frames[i].sequence, i + 1);
        EXPECT_EQ(k.index[i], k.frames[i].offset);
        EXPECT_EQ(k.frames[i].jpeg, want[i].jpeg) << i;
    }
}

TEST_F(UserRecorder, OneFileAcrossAReLogin)
{
    auto first = std::make_unique<Session>(*user);
    push(); // before the recording: not recorded
    fed.clear();
    ASSERT_EQ(user->StartRecord(folder), 1);
    waitFeeding();
    for (int i = 0; i < 5; ++i)
        push(&first->end);
    // The stream stops: the session is torn down, the file stays open.
    first->tearDown();
    EXPECT_TRUE(user->isRecording());
    feed(*ring, next++); // frames while the connection is down do not reach the recorder
    // Re-login: a new session, its thread resumes the same file.
    auto second = std::make_unique<Session>(*user);
    EXPECT_EQ(user->ResumeRecord(), 1);
    for (int i = 0; i < 4; ++i)
        push(&second->end);
    user->StopRecord();
    ASSERT_TRUE(user->waitIdle(10000));
    second->tearDown();

    const auto files = dir.files(".kdx");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], dir.path() + "USER_MJPEG_060727T090503_UR.kdx");
    const KdxFile k = readKdx(files[0]);
    EXPECT_EQ(k.recordingType, 0);
    expectSequence(k, fed);
}

TEST_F(UserRecorder, StopWithoutASuccessfulReLoginStillFinishesTheFile)
{
    auto first = std::make_unique<Session>(*user);
    ASSERT_EQ(user->StartRecord(folder), 1);
    waitFeeding();
    for (int i = 0; i < 3; ++i)
        push(&first->end);
    first->tearDown();
    user->StopRecord(); // the main window closes: no thread runs any more
    EXPECT_FALSE(user->isRecording());
    expectSequence(readKdx(dir.files(".kdx").at(0)), fed);
    EXPECT_EQ(user->ResumeRecord(), 0);
}

// The operator stops while the next session is being built: its semaphores exist,
// the recorder's thread does not yet, the last session (and its end event) is
// gone, and the new decode thread is on its way with the recorder's slot token.
TEST_F(UserRecorder, StopBetweenSessionsFinishesTheFile)
{
    RecorderLink other; // a recorder after this one in the decode thread's order
    other.createSemaphores();
    ring->attachRecorders(nullptr, &user->link(), &other);

    auto first = std::make_unique<Session>(*user);
    ASSERT_EQ(user->StartRecord(folder), 1);
    waitFeeding();
    for (int i = 0; i < 3; ++i)
        push(&first->end);
    first->tearDown();
    first.reset();
    user->CreateResource();
    ASSERT_TRUE(other.slotFree->wait(0)); // the other recorder is busy
    std::thread decode([&] { feed(*ring, next++); });
    ASSERT_TRUE(eventually([&] { return user->link().slotFree->count() == 0; }));
    std::thread stop([&] { user->StopRecord(); });
    ASSERT_TRUE(eventually([&] { return !user->isRecording(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the stop now waits for the token
    other.releaseToken();                                       // the decode thread goes on and gives the token back
    stop.join();
    decode.join();
    EXPECT_EQ(user->link().slotFree->count(), 1);
    expectSequence(readKdx(dir.files(".kdx").at(0)), fed);
    user->CloseResource();
}

TEST_F(UserRecorder, TwoRecordingsInOneSecondKeepBothFiles)
{
    Session s(*user);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(user->StartRecord(folder), 1);
        waitFeeding();
        push(&s.end);
        user->StopRecord();
        ASSERT_TRUE(user->waitIdle(10000));
    }
    // Start and stop before any frame: a recording without a frame leaves no file.
    ASSERT_EQ(user->StartRecord(folder), 1);
    waitFeeding();
    user->StopRecord();
    ASSERT_TRUE(user->waitIdle(10000));
    s.tearDown();
    const auto files = dir.files(".kdx");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], dir.path() + "USER_MJPEG_060727T090503_UR_2.kdx");
    expectSequence(readKdx(files[0]), {fed[0]});
    expectSequence(readKdx(files[1]), {fed[1]});
    EXPECT_EQ(calls.recordingEnded, 0) << "every recording ended at the operator's stop";
}

TEST_F(UserRecorder, SplitsAt6000Frames)
{
    Session s(*user);
    ASSERT_EQ(user->StartRecord(folder), 1);
    waitFeeding();
    for (int i = 0; i < 6001; ++i)
        push(&s.end);
    user->StopRecord();
    ASSERT_TRUE(user->waitIdle(10000));
    s.tearDown();
    const auto files = dir.files(".kdx");
    ASSERT_EQ(files.size(), 2u);
    expectSequence(readKdx(files[0]), std::vector<FedFrame>(fed.begin(), fed.begin() + 6000));
    expectSequence(readKdx(files[1]), {fed[6000]});
}

TEST_F(UserRecorder, CreateFailureReturnsZero)
{
    std::string missing = dir.path() + "missing/deeper";
    EXPECT_EQ(user->StartRecord(missing), 0);
    EXPECT_FALSE(user->isRecording());
    EXPECT_EQ(calls.traceCount(), 1u);
    EXPECT_EQ(calls.boxCount(), 0u); // the record button shows string 4018 itself
}

// The disk fills up during a manual recording, and the operator presses RECORD
// again and again: the first file is closed with an index of the frames that went
// in; the next press records a frame that then gives way to the index, the one
// after it starts a recording whose first frame finds no room, and the last press
// cannot make a file at all. Every press is answered (the failed write of each
// recording in a box of its own, the failed create through lastError for the
// record button's box), each recording that ended by itself tells the record
// button so, and no file without a frame is left, nor by the shut-down's stop.
class UserRecorderFullDisk : public UserRecorder {};

TEST_F(UserRecorderFullDisk, EveryPressOnAFullDiskIsTold)
{
    // The room each press finds: six 1031-byte records but not their index (the
    // sixth gives way to it); one record but not its index; the beginning of a file
    // and an empty index; not even the beginning of a file.
    const rlim_t rooms[] = {90 + 6 * 1031 + 20, 90 + 1031 + 5, 100, 50};
    const std::string report = dir.path() + "report.txt";
    const int result = testfakes::runWithFileSizeLimit(rooms[0], [&] {
        Session session(*user);
        std::string results;
        for (uint32_t press = 0; press < 4; ++press) {
            testfakes::limitFileSize(rooms[press]);
            clock.seconds = press;
            const int started = user->StartRecord(folder);
            results += std::to_string(started);
            if (started != 1) {
                results += std::string(" (") + std::strerror(user->lastError()) + ")";
                continue;
            }
            if (!eventually([&] { return user->link().feeding.load() == 1; }))
                return 10;
            for (uint32_t n = 100 * press; n < 100 * press + 100 && user->isRecording(); ++n)
                feed(*ring, n, 1000);
            if (!user->waitIdle(10000))
                return 11;
            results += ", ";
        }
        const bool recording = user->isRecording();
        user->StopRecord();
        session.tearDown();
        testfakes::limitFileSize(RLIM_INFINITY);
        std::ofstream out(report);
        out << "presses " << results << ", recording " << recording << ", ended by itself " << calls.recordingEnded
            << "\n"
            << calls.boxReport();
        return 0;
    });
    ASSERT_EQ(result, 0);
    const std::vector<uint8_t> text = readFile(report);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "presses 1, 1, 1, 0 (File too large), recording 0, ended by itself 3\n"
              "box 4018: Write record file is failed|File too large\n"
              "box 4018: Write record file is failed|File too large\n"
              "box 4018: Write record file is failed|File too large\n");
    const auto files = dir.files(".kdx");
    ASSERT_EQ(files.size(), 1u);
    const KdxFile k = readKdx(files[0]);
    EXPECT_EQ(k.error, "");
    ASSERT_EQ(k.frames.size(), 5u);
    EXPECT_EQ(k.frameCount, 5u);
    EXPECT_EQ(k.index.size(), 5u);
    for (uint32_t n = 0; n < 5; ++n)
        EXPECT_EQ(k.frames[n].jpeg, makeJpeg(n, 1000)) << n;
}

// The program's end while the disk holds the recording's writes (a stuck USB stick):
// the quit's stop and its stop of the thread return within the stop wait, the file
// left without its index is named in the trace log, and once the disk answers the
// thread left running finishes it: the session's release, which drops the recorder's
// resources, leaves them to it. A session a re-login builds meanwhile gets no thread
// of its own beside it. Recording: the thread sits in a frame write.
// Suspended: a lost stream left the file open with no thread, and the finish the
// quit starts for it is held.
TEST(UserRecorderProgramEnd, AQuitTheDiskHoldsEndsWithinTheStopWait)
{
    for (const bool suspended : {false, true}) {
        SCOPED_TRACE(suspended ? "suspended" : "recording");
        TempDir dir;
        Calls calls;
        TestClock clock;
        PreRecordRing ring(makeContext(calls, clock));
        ring.Allocate();
        platform::Event nextSession(platform::EventReset::Manual, false); // of a session a re-login builds
        CUserRecord user(ring, makeContext(calls, clock));
        ring.attachRecorders(nullptr, &user.link(), nullptr);
        platform::Event end(platform::EventReset::Manual, false);
        user.CreateResource();
        ASSERT_EQ(user.CreateThread(&end), 1);
        std::string folder = dir.path();
        ASSERT_EQ(user.StartRecord(folder), 1);
        ASSERT_TRUE(eventually([&] { return user.link().feeding.load() == 1; }));
        uint32_t n = 0;
        for (; n < 3; ++n)
            feed(ring, n, 0, 0, &end);
        const std::string file = dir.files(".kdx").at(0);

        testfakes::RecordDisk disk;
        const auto holdTheFile = [&] {
            disk.hold(testfakes::RecordDisk::nameContains(file), std::chrono::seconds(15));
        };
        std::thread decode;
        if (suspended) {
            end.set();
            user.CloseThread();
            ASSERT_TRUE(user.isRecording());
            holdTheFile();
        } else {
            holdTheFile();
            decode = std::thread([&] {
                for (uint32_t k = n; k < n + 2; ++k)
                    feed(ring, k, 0, 0, &end);
            });
            ASSERT_TRUE(disk.waitHeld());
        }

        platform::Thread::beginProgramEnd();
        const auto start = std::chrono::steady_clock::now();
        user.StopRecord(); // the shut-down's stop
        end.set();
        user.CloseThread(); // the release of the session
        user.CloseResource();
        const auto took = std::chrono::steady_clock::now() - start;
        // The stop wait, and a margin for a loaded machine.
        EXPECT_LT(took, std::chrono::milliseconds(platform::kProgramEndWaitMs + 3000));
        {
            std::lock_guard lock(calls.mutex);
            const std::string line = "Manual record file " + file + " not finished: the program was closing";
            EXPECT_TRUE(std::any_of(calls.traces.begin(), calls.traces.end(), [&](const std::string& t) {
                return t.rfind(line, 0) == 0;
            })) << ::testing::PrintToString(calls.traces);
        }
        EXPECT_EQ(user.CreateThread(&nextSession), 0) << "a second thread beside the one left running";
        disk.release();
        EXPECT_TRUE(platform::Thread::waitAbandoned(10000));
        if (decode.joinable())
            decode.join();
        platform::Thread::resetProgramEndForTests();
        const KdxFile k = readKdx(file);
        EXPECT_EQ(k.error, "");
        EXPECT_EQ(k.index.size(), k.frames.size());
        EXPECT_GE(k.frames.size(), 3u);
    }
}

// Holds one thread of this process where it stands, as a loaded machine leaves a
// thread unscheduled for a while: a signal sent to that thread alone runs a handler
// on it that waits until the hold ends. Meant for a thread that sleeps in a wait
// (it then holds no lock that the others need). One hold at a time.
class ThreadHold {
public:
    explicit ThreadHold(pid_t tid)
    {
        if (::pipe(held_) != 0 || ::pipe(go_) != 0)
            return;
        heldWrite().store(held_[1]);
        goRead().store(go_[0]);
        struct sigaction action {};
        action.sa_handler = [](int) {
            const int saved = errno;
            char c = 1;
            if (::write(heldWrite().load(), &c, 1) == 1) {
                while (::read(goRead().load(), &c, 1) < 0 && errno == EINTR) {
                }
                // Done with the pipes: the hold's end may close them now.
                [[maybe_unused]] const ssize_t done = ::write(heldWrite().load(), &c, 1);
            }
            errno = saved;
        };
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR2, &action, &old_);
        if (::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR2) != 0)
            return;
        pollfd p{held_[0], POLLIN, 0};
        char c = 0;
        holding_ = ::poll(&p, 1, 10000) == 1 && ::read(held_[0], &c, 1) == 1;
    }
    ~ThreadHold()
    {
        char c = 1;
        if (holding_ && ::write(go_[1], &c, 1) == 1) {
            // The thread goes on once its handler has taken the byte, and says so
            // before the pipes close.
            pollfd p{held_[0], POLLIN, 0};
            if (::poll(&p, 1, 10000) == 1) {
                [[maybe_unused]] const ssize_t n = ::read(held_[0], &c, 1);
            }
        }
        ::sigaction(SIGUSR2, &old_, nullptr);
        for (int fd : {held_[0], held_[1], go_[0], go_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;
    bool holding() const { return holding_; }

private:
    // Read by the handler, on the held thread.
    static std::atomic<int>& heldWrite()
    {
        static std::atomic<int> fd{-1};
        return fd;
    }
    static std::atomic<int>& goRead()
    {
        static std::atomic<int> fd{-1};
        return fd;
    }
    int held_[2] = {-1, -1};
    int go_[2] = {-1, -1};
    struct sigaction old_ {};
    bool holding_ = false;
};

// A thread of this process sleeps (its state in /proc is S).
bool sleeps(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');
    return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

// The program's end comes while a frame is queued for the recorder, which has not
// yet been scheduled to take it (a loaded machine): the recording ends with the
// frames written before the quit; the frame queued is not written, so no disk call
// stands between the quit and the file's index.
TEST(UserRecorderProgramEnd, AFrameQueuedAtTheQuitIsNotWritten)
{
    TempDir dir;
    Calls calls;
    TestClock clock;
    PreRecordRing ring(makeContext(calls, clock));
    ring.Allocate();
    CUserRecord user(ring, makeContext(calls, clock));
    ring.attachRecorders(nullptr, &user.link(), nullptr);
    // The recorder's thread is the one that writes the frames.
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::atomic<pid_t> recorder{0};
    struct SeamsBack {
        platform::FileWriteSeams old = platform::fileWriteSeamsForTests();
        ~SeamsBack() { platform::setFileWriteSeamsForTests(old); }
    } seamsBack;
    platform::FileWriteSeams seams = seamsBack.old;
    seams.beforeWrite = [&](int, size_t) {
        const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
        if (tid != self)
            recorder = tid;
        return 0;
    };
    platform::setFileWriteSeamsForTests(seams);

    platform::Event end(platform::EventReset::Manual, false);
    user.CreateResource();
    ASSERT_EQ(user.CreateThread(&end), 1);
    std::string folder = dir.path();
    ASSERT_EQ(user.StartRecord(folder), 1);
    ASSERT_TRUE(eventually([&] { return user.link().feeding.load() == 1; }));
    std::vector<FedFrame> written;
    for (uint32_t n = 0; n < 3; ++n)
        written.push_back(feed(ring, n, 0, 0, &end));
    // Frame 2 is written once the slot is back, and the thread then waits for the next.
    ASSERT_TRUE(eventually([&] { return user.link().slotFree->count() == 1 && recorder.load() != 0; }));
    ASSERT_TRUE(eventually([&] { return sleeps(recorder.load()); }));
    {
        ThreadHold hold(recorder.load());
        ASSERT_TRUE(hold.holding());
        feed(ring, 3, 0, 0, &end); // queued for the recorder
        platform::Thread::beginProgramEnd();
        user.StopRecord(); // the shut-down's stop
    }
    end.set();
    user.CloseThread(); // the release of the session
    platform::Thread::resetProgramEndForTests();
    user.CloseResource();

    EXPECT_FALSE(user.isRecording());
    const auto files = dir.files(".kdx");
    ASSERT_EQ(files.size(), 1u);
    expectSequence(readKdx(files[0]), written);
}

// What a writer killed in the middle of a recording leaves: whole records, the n-th
// holding the n-th frame fed, then at most one record that the end of the file cuts
// short, whose bytes present are the start of the next frame's record.
::testing::AssertionResult holdsTheWrittenFrames(const KdxFile& k,
                                                 const std::function<std::vector<uint8_t>(uint32_t)>& frame)
{
    if (!k.error.empty())
        return ::testing::AssertionFailure() << k.error;
    for (size_t i = 0; i < k.frames.size(); ++i) {
        if (k.frames[i].sequence != i + 1 || k.frames[i].jpeg != frame(static_cast<uint32_t>(i)))
            return ::testing::AssertionFailure() << "record " << i << " is not frame " << i;
    }
    if (!k.cutRecord)
        return ::testing::AssertionSuccess();
    const KdxFrame& cut = *k.cutRecord;
    const std::vector<uint8_t> next = frame(static_cast<uint32_t>(k.frames.size()));
    // Fields the cut left out read 0.
    if ((cut.sequence != 0 && cut.sequence != k.frames.size() + 1) || (cut.length != 0 && cut.length != next.size()))
        return ::testing::AssertionFailure() << "the cut record is not the next frame's";
    if (cut.jpeg.size() >= next.size() || !std::equal(cut.jpeg.begin(), cut.jpeg.end(), next.begin()))
        return ::testing::AssertionFailure() << "the cut record's picture bytes are not the next frame's";
    return ::testing::AssertionSuccess();
}

// Files of three records as the writer leaves them open, cut and changed the ways
// a kill can and cannot: only a cut at the end of the file is the kill's.
TEST(UserRecorderCrash, OnlyTheLastRecordMayBeCutShort)
{
    TempDir dir;
    const std::vector<size_t> sizes = {700, 3000, 400};
    const auto frame = [&](uint32_t n) { return makeJpeg(n, n < sizes.size() ? sizes[n] : 999); };
    KdxWriter writer;
    ASSERT_TRUE(writer.create(dir.path(), "open", {}, {}));
    std::vector<size_t> starts;
    for (uint32_t n = 0; n < sizes.size(); ++n) {
        starts.push_back(writer.nextRecordOffset());
        RecordFrameInfo info;
        info.timeStamp = 1000 + n;
        const std::vector<uint8_t> jpeg = frame(n);
        ASSERT_TRUE(writer.WriteFrame(info, jpeg.data(), static_cast<uint32_t>(jpeg.size())));
    }
    const std::vector<uint8_t> whole = readFile(writer.path());
    ASSERT_EQ(whole.size(), writer.nextRecordOffset());
    const size_t last = starts[2];
    const size_t header = 31; // record header and FFFF word before the picture

    // Bytes [from, to) of whole taken out.
    const auto without = [&](size_t from, size_t to) {
        std::vector<uint8_t> b(whole.begin(), whole.begin() + static_cast<long>(from));
        b.insert(b.end(), whole.begin() + static_cast<long>(to), whole.end());
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
        size_t records;
    };
    std::vector<uint8_t> lastPictureChanged = without(whole.size() - 100, whole.size());
    lastPictureChanged[last + header + 50] ^= 0x01;
    std::vector<uint8_t> garbageAfter = whole;
    garbageAfter.insert(garbageAfter.end(), 10, 0);
    const Case cases[] = {
        {"whole records", whole, true, 3},
        {"last cut in its picture", without(last + header + 200, whole.size()), true, 2},
        {"last cut one byte short", without(whole.size() - 1, whole.size()), true, 2},
        {"last cut in its header", without(last + 17, whole.size()), true, 2},
        {"last cut in its mask", without(last + 2, whole.size()), true, 2},
        {"last cut after its header", without(last + header, whole.size()), true, 2},
        {"middle cut in its picture", without(starts[1] + header + 500, starts[1] + header + 600), false, 0},
        {"middle cut in its header", without(starts[1] + 10, starts[1] + 20), false, 0},
        // The record after the cut ends before the cut record would: only its picture
        // bytes tell the cut apart from a cut at the end.
        {"middle cut longer than the rest", without(starts[1] + header + 1000, starts[1] + header + 2900), false, 0},
        {"last cut, its picture changed", lastPictureChanged, false, 0},
        {"bytes after the last record", garbageAfter, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path() + "case.kdx";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        const KdxFile k = readKdx(path, /*closed=*/false);
        EXPECT_EQ(holdsTheWrittenFrames(k, frame), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(k.frames.size(), c.records);
            EXPECT_EQ(k.cutRecord.has_value(), c.records < sizes.size());
        }
    }
}

// A recorder's process killed in the middle of a recording: every frame record
// written before the kill is whole and readable by walking the records; the kill
// may cut the record being written.
TEST(UserRecorderCrash, KilledProcessKeepsEveryWrittenFrame)
{
    TempDir dir;
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(progress[0]);
        Calls calls;
        TestClock clock;
        PreRecordRing ring(makeContext(calls, clock));
        ring.Allocate();
        CUserRecord user(ring, makeContext(calls, clock));
        ring.attachRecorders(nullptr, &user.link(), nullptr);
        platform::Event end(platform::EventReset::Manual, false);
        user.CreateResource();
        user.CreateThread(&end);
        std::string folder = dir.path();
        if (user.StartRecord(folder) != 1 || !eventually([&] { return user.link().feeding.load() == 1; }))
            ::_exit(1);
        for (uint32_t n = 0;; ++n) {
            feed(ring, n, 2000 + n % 3000);
            // Once FeedRecorders returns for frame n, frame n-1 is in the file.
            const uint32_t written = n;
            if (::write(progress[1], &written, sizeof written) != sizeof written)
                ::_exit(2);
        }
    }
    ::close(progress[1]);
    uint32_t written = 0;
    while (written < 300)
        ASSERT_EQ(::read(progress[0], &written, sizeof written), static_cast<ssize_t>(sizeof written));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto files = dir.files(".kdx");
    ASSERT_EQ(files.size(), 1u);
    const KdxFile k = readKdx(files[0], /*closed=*/false);
    EXPECT_GE(k.frames.size(), 300u);
    EXPECT_TRUE(holdsTheWrittenFrames(k, [](uint32_t n) { return makeJpeg(n, 2000 + n % 3000); }));
}

} // namespace
