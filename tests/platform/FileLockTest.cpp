#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/ForkedRuns.h"
#include "fakes/ScratchFolder.h"
#include "platform/FileLock.h"
#include "platform/RegularFile.h"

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

} // namespace

// Two runs of the program and four threads of one each count 200 times in one file
// that every change replaces by a rename: no count is lost, as the lock does not
// live on the file that the rename takes away.
TEST(FileLock, ChangesOfOneFileByRunsAndThreadsLoseNothing)
{
    testfakes::ScratchFolder folder;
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
// they let it go, 300 times, holding it 2 ms each time: neither waits past the
// wait for a lock the other only ever held for 2 ms at a time, as each that lets the
// lock go lets a waiting one have it before taking it again.
TEST(FileLock, OneThatKeepsTakingTheLockLetsAWaitingOneHaveItInTurn)
{
    testfakes::ScratchFolder folder;
    const std::string file = folder.file("trace.log");
    const LockWait wait(std::chrono::milliseconds(300));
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

// A lock another run keeps past the wait is not held, and the caller is told why,
// naming the lock file; once that run has ended the lock is free again.
TEST(FileLock, ALockHeldElsewhereIsReportedAfterTheWait)
{
    testfakes::ScratchFolder folder;
    const std::string file = folder.file("Setting.ini");
    const LockWait wait(std::chrono::milliseconds(200));
    testfakes::HoldingChild holder([&] {
        static std::unique_ptr<platform::FileLock> kept; // lives until the child ends
        kept = std::make_unique<platform::FileLock>(file);
        return kept->held();
    });
    ASSERT_TRUE(holder.start());
    {
        const platform::FileLock lock(file);
        EXPECT_FALSE(lock.held());
        EXPECT_NE(lock.error().find(file + ".lock"), std::string::npos) << lock.error();
        EXPECT_NE(lock.error().find("200 ms"), std::string::npos) << lock.error();
    }
    holder.release();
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
