#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/AnotherRun.h"
#include "fakes/ForkedRuns.h"
#include "fakes/ScratchFolder.h"
#include "platform/FileLock.h"
#include "platform/RegularFile.h"
#include "platform/Thread.h"

namespace fs = std::filesystem;

namespace {

std::string lockedFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One read-modify-write of a counter file as the program's files are changed: read,
// add one, and replace the file through a temporary sibling and a rename, all under
// the file's lock. The lock is taken twice over, as a save that reads and then calls
// a writer that locks too.
bool countOnce(const std::string& file)
{
    const platform::FileLock lock(file);
    if (!lock.held())
        return false;
    std::string text;
    platform::readRegularFile(file, text);
    const platform::FileLock again(file);
    return again.held() && platform::replaceFile(file, std::to_string(std::atoi(text.c_str()) + 1), nullptr, false);
}

struct LockWait {
    explicit LockWait(std::chrono::milliseconds wait) { platform::setFileLockWaitForTests(wait); }
    ~LockWait() { platform::setFileLockWaitForTests(std::chrono::milliseconds(0)); }
};

// The lock files of folder kept open for one test, as those of the program folder
// are while its trace log is open; none given: none.
struct LockFilesKeptIn {
    explicit LockFilesKeptIn(const std::string& folder) { platform::keepLockFilesOpenIn(folder); }
    ~LockFilesKeptIn() { platform::keepLockFilesOpenIn({}); }
};

// How many descriptors of this process are open on path.
int descriptorsOpenOn(const std::string& path)
{
    const fs::path wanted = fs::weakly_canonical(path);
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == wanted)
            ++count;
    }
    return count;
}

} // namespace

// Two runs of the program and four threads of one each count 200 times in one file
// that every change replaces by a rename: no count is lost, as the lock does not
// live on the file that the rename takes away.
TEST(FileLock, ChangesOfOneFileByRunsAndThreadsLoseNothing)
{
    testfakes::ScratchFolder folder;
    const LockFilesKeptIn kept(folder.path());
    const std::string file = folder.file("count");
    ASSERT_TRUE(testfakes::runTogether(2, [&](int) {
        for (int i = 0; i < 200; ++i)
            if (!countOnce(file))
                return false;
        return true;
    }));
    EXPECT_EQ(lockedFileText(file), "400");

    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                failed += countOnce(file) ? 0 : 1;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(lockedFileText(file), "1200");
}

// Two runs, and two threads of one run, that each take the lock again the moment
// they let it go, 300 times, holding it 2 ms each time: neither waits past the wait
// for a lock the other only ever held for 2 ms at a time, as each that lets the lock
// go lets a waiting one have it before taking it again. In the program folder, whose
// lock files stay open, and in another.
TEST(FileLock, OneThatKeepsTakingTheLockLetsAWaitingOneHaveItInTurn)
{
    for (const bool programFolder : {true, false}) {
        SCOPED_TRACE(programFolder ? "program folder" : "elsewhere");
        testfakes::ScratchFolder folder;
        const LockFilesKeptIn kept(programFolder ? folder.path() : "");
        const std::string file = folder.file("trace.log");
        const LockWait wait(std::chrono::milliseconds(450));
        const auto takeInTurns = [&] {
            for (int i = 0; i < 300; ++i) {
                const platform::FileLock lock(file);
                if (!lock.held())
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        };
        EXPECT_TRUE(testfakes::runTogether(2, [&](int) { return takeInTurns(); }));

        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&] { failed += takeInTurns() ? 0 : 1; });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(failed, 0);
    }
}

// A run keeps the lock files of the program folder open between its locks, and
// closes one elsewhere (a copy's folder, on a stick the operator will take out) when
// it lets the lock go. A kept lock file that was removed, or replaced at its name,
// locks nothing another run takes: the run opens the one at the name, so another run
// holding that keeps it out. A wait given up on leaves no waiter's mark on the kept
// file (other runs would let way to a waiter that is gone).
TEST(FileLock, AKeptLockFileIsTheOneAtItsName)
{
    testfakes::ScratchFolder folder;
    testfakes::ScratchFolder copy;
    const LockFilesKeptIn kept(folder.path());
    const std::string file = folder.file("Setting.ini");
    const std::string elsewhere = copy.file("Setting.ini");
    {
        const platform::FileLock own(file);
        const platform::FileLock copied(elsewhere);
        ASSERT_TRUE(own.held() && copied.held());
    }
    EXPECT_EQ(descriptorsOpenOn(elsewhere + ".lock"), 0) << "the copy's folder is held open";

    const LockWait wait(std::chrono::milliseconds(200));
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        const std::string lockName = file + ".lock";
        if (replaced) {
            std::ofstream(folder.file("new.lock")) << "";
            fs::rename(folder.file("new.lock"), lockName);
        } else {
            fs::remove(lockName);
        }
        auto holder = testfakes::anotherRunHoldingTheLockOf(file);
        ASSERT_TRUE(holder);
        {
            const platform::FileLock lock(file);
            EXPECT_FALSE(lock.held()) << "two runs held the lock by two lock files";
        }
        const int fd = ::open(lockName.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_len = 1;
        ASSERT_EQ(::fcntl(fd, F_OFD_GETLK, &range), 0);
        ::close(fd);
        EXPECT_EQ(range.l_type, F_UNLCK) << "a waiter's mark outlived its wait";
        holder->release();
        const platform::FileLock lock(file);
        EXPECT_TRUE(lock.held()) << lock.error();
    }
}

// A lock another run keeps past the wait is not held, and the caller is told why,
// naming the lock file; once that run has ended the lock is free again.
TEST(FileLock, ALockHeldElsewhereIsReportedAfterTheWait)
{
    testfakes::ScratchFolder folder;
    const std::string file = folder.file("Setting.ini");
    const LockWait wait(std::chrono::milliseconds(200));
    const auto holder = testfakes::anotherRunHoldingTheLockOf(file);
    ASSERT_TRUE(holder);
    {
        const platform::FileLock lock(file);
        EXPECT_FALSE(lock.held());
        EXPECT_NE(lock.error().find(file + ".lock"), std::string::npos) << lock.error();
        EXPECT_NE(lock.error().find("200 ms"), std::string::npos) << lock.error();
    }
    holder->release();
    const platform::FileLock lock(file);
    EXPECT_TRUE(lock.held()) << lock.error();
}

// What stands at the lock file's name and is no regular file of its own (a link to
// a file of the operator's, a dangling link, a FIFO) is never followed, made or
// waited on: the lock is refused at once with the reason.
TEST(FileLock, NothingAtTheLockNameIsFollowedOrWaitedOn)
{
    testfakes::ScratchFolder folder;
    const std::string file = folder.file("AlarmData.dat");
    const std::string lockName = platform::FileLock::lockPathOf(file);
    const std::string notes = folder.file("notes");
    std::ofstream(notes) << "operator's notes";
    for (const char* what : {"link", "dangling link", "fifo"}) {
        SCOPED_TRACE(what);
        fs::remove(lockName);
        if (std::string(what) == "link")
            fs::create_symlink(notes, lockName);
        else if (std::string(what) == "dangling link")
            fs::create_symlink(folder.file("made"), lockName);
        else
            ASSERT_EQ(::mkfifo(lockName.c_str(), 0600), 0);
        const platform::FileLock lock(file);
        EXPECT_FALSE(lock.held());
        EXPECT_NE(lock.error().find("cannot be opened"), std::string::npos) << lock.error();
        EXPECT_EQ(lockedFileText(notes), "operator's notes");
        EXPECT_FALSE(fs::exists(folder.file("made")));
    }
}

namespace {

// Two program folders "a" and "b" that reach one file "shared/file": a by an
// absolute link, b by a relative one, so that the two names differ as texts.
struct TwoLinkedFolders {
    testfakes::ScratchFolder folder;
    std::string shared = folder.file("shared/file");
    std::string viaA = folder.file("a/file");
    std::string viaB = folder.file("b/file");
    TwoLinkedFolders()
    {
        for (const char* sub : {"a", "b", "shared"})
            fs::create_directory(folder.file(sub));
        fs::create_symlink(shared, viaA);
        fs::create_symlink("../shared/file", viaB);
    }
};

// A lock held by a child process, as another run of the program holds it.
std::unique_ptr<testfakes::HoldingChild> holdElsewhere(const std::string& file)
{
    return testfakes::anotherRunHoldingTheLockOf(file);
}

// The program's end begun for one test.
struct ProgramEnd {
    ~ProgramEnd() { platform::Thread::resetProgramEndForTests(); }
    void begin() { platform::Thread::beginProgramEnd(); }
};

} // namespace

// The lock file lies beside the file that a name's chain of links ends at: a chain
// and a relative link are followed, a link to a missing file gets the lock beside
// the file the writer will make, and a loop gives no lock file at all.
TEST(FileLock, TheLockFileLiesWhereTheLinksEnd)
{
    testfakes::ScratchFolder d;
    for (const char* sub : {"a", "b"})
        fs::create_directory(d.file(sub));
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string lockFile; // empty: none
    };
    const Case cases[] = {
        {"no link", [] {}, d.file("a/file.lock")},
        {"a chain of links, one relative",
         [&] {
             fs::create_symlink("../b/middle", d.file("a/file"));
             fs::create_symlink(d.file("b/real"), d.file("b/middle"));
         },
         d.file("b/real.lock")},
        {"a link to a missing file", [&] { fs::create_symlink(d.file("b/new"), d.file("a/file")); },
         d.file("b/new.lock")},
        {"a loop",
         [&] {
             fs::create_symlink("loop", d.file("a/file"));
             fs::create_symlink("file", d.file("a/loop"));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* sub : {"a", "b"}) {
            fs::remove_all(d.file(sub));
            fs::create_directory(d.file(sub));
        }
        c.make();
        const std::string name = platform::FileLock::lockPathOf(d.file("a/file"));
        if (!c.lockFile.empty()) {
            EXPECT_EQ(fs::path(name).filename(), fs::path(c.lockFile).filename());
            EXPECT_TRUE(fs::equivalent(fs::path(name).parent_path(), fs::path(c.lockFile).parent_path())) << name;
        }
        const platform::FileLock lock(d.file("a/file"));
        EXPECT_EQ(lock.held(), !c.lockFile.empty()) << lock.error();
        if (c.lockFile.empty()) {
            EXPECT_EQ(lock.error(), "Too many levels of symbolic links");
            EXPECT_TRUE(name.empty());
        } else {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.lockFile)));
        }
        // Nothing else is made: no lock beside a link, and no file a link leads to.
        for (const char* sub : {"a", "b"})
            for (const auto& entry : fs::directory_iterator(d.file(sub)))
                EXPECT_TRUE(entry.is_symlink() || entry.path() == c.lockFile) << entry.path();
    }
}

// Two runs count in one file that each reaches through a link of its own folder
// (one absolute, one relative), and four threads of one run do the same through
// both names: no count is lost, and a thread that holds the lock by one name takes
// it again at once by the other.
TEST(FileLock, RunsAndThreadsReachingOneFileThroughLinksShareOneLock)
{
    TwoLinkedFolders f;
    ASSERT_TRUE(testfakes::runTogether(2, [&](int run) {
        for (int i = 0; i < 200; ++i)
            if (!countOnce(run == 0 ? f.viaA : f.viaB))
                return false;
        return true;
    }));
    EXPECT_EQ(lockedFileText(f.shared), "400");
    EXPECT_TRUE(fs::is_symlink(f.viaA) && fs::is_symlink(f.viaB));

    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                failed += countOnce(t % 2 == 0 ? f.viaA : f.viaB) ? 0 : 1;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(lockedFileText(f.shared), "1200");

    const LockWait wait(std::chrono::milliseconds(200));
    const platform::FileLock byA(f.viaA);
    ASSERT_TRUE(byA.held()) << byA.error();
    const platform::FileLock byB(f.viaB);
    EXPECT_TRUE(byB.held()) << byB.error();
    const platform::FileLock byName(f.shared);
    EXPECT_TRUE(byName.held()) << byName.error();
}

// The caller chooses the wait, and the error names it; once the program's end has
// begun no lock is waited for past its deadline less platform::kProgramEndLockReserve,
// also one whose longer wait began before, and a wait that begins after that is one
// try. (The bounds below are margins against a wait of kFileLockWait, not timings.)
TEST(FileLock, AWaitOfTheCallersChoiceAndTheProgramsEndBoundTheWait)
{
    TwoLinkedFolders f;
    const auto holder = holdElsewhere(f.viaA);
    ASSERT_TRUE(holder);
    const std::string sharedLock = "\"" + platform::FileLock::lockPathOf(f.viaB) + "\"";
    {
        const platform::FileLock lock(f.viaB, std::chrono::milliseconds(100));
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(lock.error(), "another writer held its lock " + sharedLock + " for more than 100 ms");
    }

    const auto endWait = std::chrono::milliseconds(platform::kProgramEndWaitMs) - platform::kProgramEndLockReserve;
    const auto margin = std::chrono::seconds(3);
    ProgramEnd end;
    std::atomic<bool> waiting{false};
    std::thread before([&] {
        waiting = true;
        const platform::FileLock lock(f.viaA); // the default wait
        EXPECT_FALSE(lock.held());
    });
    while (!waiting)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto endBegun = std::chrono::steady_clock::now();
    end.begin();
    before.join();
    EXPECT_LT(std::chrono::steady_clock::now() - endBegun, endWait + margin);
    EXPECT_GE(std::chrono::steady_clock::now() - endBegun, endWait - std::chrono::milliseconds(50));

    const auto start = std::chrono::steady_clock::now();
    const platform::FileLock lock(f.viaB);
    EXPECT_FALSE(lock.held());
    EXPECT_LT(std::chrono::steady_clock::now() - start, margin);
    EXPECT_EQ(lock.error(), "another writer held its lock " + sharedLock + " for more than 0 s");
}

namespace {

// One read-modify-write of a counter file in place, as a file of several names is
// changed (a rename would part its names): read, add one, write back over it, under
// the file's lock.
bool countInPlace(const std::string& file)
{
    const platform::FileLock lock(file);
    if (!lock.held())
        return false;
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[32] = {};
    const bool read = ::pread(fd, text, sizeof text - 1, 0) > 0;
    std::this_thread::yield(); // another writer without the lock would come in here
    const std::string next = std::to_string(std::atoi(text) + 1);
    const bool written = ::pwrite(fd, next.data(), next.size(), 0) == static_cast<ssize_t>(next.size());
    ::close(fd);
    return read && written;
}

// Two program folders "a" and "b" that hold one file "shared/file" under names of
// their own (hard links).
struct TwoHardLinkedFolders {
    testfakes::ScratchFolder folder;
    std::string shared = folder.file("shared/file");
    std::string inA = folder.file("a/file");
    std::string inB = folder.file("b/file");
    TwoHardLinkedFolders()
    {
        for (const char* sub : {"a", "b", "shared"})
            fs::create_directory(folder.file(sub));
        std::ofstream(shared) << "0";
        fs::create_hard_link(shared, inA);
        fs::create_hard_link(shared, inB);
    }
};

} // namespace

// Two runs count in one file that each reaches by a name of its own folder (hard
// links), and four threads of one run do the same through both names: no count is
// lost. The lock of one name keeps out a run that comes by the other and says which
// file it waited for; a thread that holds the lock by one name takes it again at once
// by the other.
TEST(FileLock, RunsAndThreadsReachingOneFileByHardLinksShareOneLock)
{
    TwoHardLinkedFolders f;
    ASSERT_TRUE(testfakes::runTogether(2, [&](int run) {
        for (int i = 0; i < 200; ++i)
            if (!countInPlace(run == 0 ? f.inA : f.inB))
                return false;
        return true;
    }));
    EXPECT_EQ(lockedFileText(f.shared), "400");

    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                failed += countInPlace(t % 2 == 0 ? f.inA : f.inB) ? 0 : 1;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(lockedFileText(f.shared), "1200");

    const LockWait wait(std::chrono::milliseconds(200));
    {
        const auto holder = holdElsewhere(f.inA);
        ASSERT_TRUE(holder);
        const platform::FileLock lock(f.inB);
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(lock.error(),
                  "another writer held \"" + f.inB + "\" through another of its names for more than 200 ms");
    }
    const platform::FileLock byA(f.inA);
    ASSERT_TRUE(byA.held()) << byA.error();
    const platform::FileLock byB(f.inB);
    EXPECT_TRUE(byB.held()) << byB.error();
    // Nothing else is made: a lock file beside each name, and the file keeps them all.
    EXPECT_EQ(fs::hard_link_count(f.shared), 3u);
    EXPECT_TRUE(fs::is_regular_file(f.inA + ".lock") && fs::is_regular_file(f.inB + ".lock"));
}

// A file that is given a second name, or is replaced by one that has two, while a run
// waits for its lock is locked as it is when the wait ends: a run that comes by the
// other name is kept out.
TEST(FileLock, AFileGivenASecondNameWhileTheLockIsWaitedForIsLockedByBoth)
{
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by a file of two names" : "given a second name");
        testfakes::ScratchFolder folder;
        const std::string file = folder.file("file");
        const std::string other = folder.file("other");
        std::ofstream(file) << "one name";
        auto holder = holdElsewhere(file);
        ASSERT_TRUE(holder);
        std::atomic<int> got{0}; // 1: held, -1: not held
        std::atomic<bool> done{false};
        std::thread waiter([&] {
            const platform::FileLock lock(file);
            got = lock.held() ? 1 : -1;
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the waiter has looked at the file
        if (replaced) {
            std::ofstream(folder.file("new")) << "two names";
            fs::create_hard_link(folder.file("new"), other);
            fs::rename(folder.file("new"), file);
        } else {
            fs::create_hard_link(file, other);
        }
        holder->release();
        while (got == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const LockWait wait(std::chrono::milliseconds(200));
        const auto byOther = got == 1 ? holdElsewhere(other) : nullptr;
        done = true;
        waiter.join();
        ASSERT_EQ(got, 1);
        EXPECT_FALSE(byOther) << "the other name's lock was had while the file's was held";
    }
}

// A program started, or another run in a test, is a forked child of a process whose
// other threads keep taking locks. The child has only the thread that forked: it must
// still take a lock of its own, never stuck on what another thread was doing at the
// fork.
TEST(FileLock, AChildForkedWhileOtherThreadsTakeLocksTakesItsOwn)
{
    testfakes::ScratchFolder folder;
    const LockFilesKeptIn kept(folder.path());
    const std::string busy = folder.file("busy");
    const std::string own = folder.file("own");
    std::atomic<bool> stop{false};
    std::vector<std::thread> takers;
    for (int t = 0; t < 3; ++t)
        takers.emplace_back([&] {
            while (!stop.load())
                platform::FileLock lock(busy);
        });
    int stuck = 0, refused = 0;
    for (int i = 0; i < 200; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(10); // a child stuck in the lock ends by SIGALRM
            platform::FileLock lock(own, std::chrono::seconds(5));
            ::_exit(lock.held() ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status))
            ++stuck;
        else if (WEXITSTATUS(status) != 0)
            ++refused;
    }
    stop = true;
    for (std::thread& t : takers)
        t.join();
    EXPECT_EQ(stuck, 0) << "children stuck in the lock";
    EXPECT_EQ(refused, 0) << "children refused the lock";
}
