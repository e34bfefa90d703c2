#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/TraceLog.h"
#include "fakes/AnotherRun.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/FakeViewerHooks.h"
#include "fakes/FileTraps.h"
#include "fakes/ForkedRuns.h"
#include "fakes/ScratchFolder.h"
#include "platform/FileLock.h"
#include "platform/RegularFile.h"
#include "platform/Thread.h"

namespace {
std::vector<std::string> linesOf(const std::string& content)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        const size_t end = content.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(content.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Writer tag's line number n: "A 000017 AAAA...", one piece of 49 characters.
std::string writerLine(char tag, int n)
{
    std::string number = std::to_string(n);
    return std::string(1, tag) + ' ' + std::string(6 - number.size(), '0') + number + ' ' + std::string(40, tag);
}

// Two other runs of the program sharing folder, each a forked child with a trace
// log state of its own (limit lines), writing at once: writer 'A' and writer 'B'
// each write their lines 1 to first, and once both have, first + 1 to first +
// second. true when both ended by themselves.
bool runTwoWriters(const std::string& folder, int limit, int first, int second)
{
    // A gate opens for both children at once when the test closes its writing end.
    int start[2], ready[2], again[2];
    if (::pipe(start) != 0 || ::pipe(ready) != 0 || ::pipe(again) != 0)
        return false;
    auto waitAt = [](int gate) {
        char c = 0;
        while (::read(gate, &c, 1) < 0 && errno == EINTR) {
        }
    };
    std::vector<pid_t> children;
    for (const char tag : {'A', 'B'}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            ::close(again[1]);
            ::close(ready[0]);
            core::TraceLogOpen(limit, folder);
            waitAt(start[0]);
            for (int n = 1; n <= first; ++n)
                core::TraceLogWrite(writerLine(tag, n));
            // Lines kept in memory while the other held the lock for long (a busy
            // machine) are written now: the first round is in the file before the second.
            core::TraceLogClose();
            core::TraceLogOpen(limit, folder);
            const bool told = ::write(ready[1], &tag, 1) == 1;
            waitAt(again[0]);
            for (int n = first + 1; n <= first + second; ++n)
                core::TraceLogWrite(writerLine(tag, n));
            core::TraceLogClose(); // as the program ends
            ::_exit(told ? 0 : 1);
        }
        if (pid > 0)
            children.push_back(pid);
    }
    ::close(start[0]);
    ::close(ready[1]);
    ::close(again[0]);
    ::close(start[1]);
    size_t readyCount = 0;
    for (char c = 0; readyCount < children.size();) {
        const ssize_t n = ::read(ready[0], &c, 1);
        if (n == 1)
            ++readyCount;
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(again[1]);
    ::close(ready[0]);
    const bool both = children.size() == 2;
    return testfakes::childrenEndedWell(children) && both;
}

// The numbers of each writer's lines in the log, in the log's order; a line that is
// no whole writer's line fails the test.
std::map<char, std::vector<int>> writersInLog(const std::string& content)
{
    std::map<char, std::vector<int>> numbers;
    for (const std::string& line : linesOf(content)) {
        const char tag = line.empty() ? '?' : line[0];
        const int n = line.size() == 49 ? std::atoi(line.substr(2, 6).c_str()) : 0;
        if (n <= 0 || line != writerLine(tag, n)) {
            ADD_FAILURE() << "not a whole writer's line: " << line;
            continue;
        }
        numbers[tag].push_back(n);
    }
    return numbers;
}

// Whether numbers are from, from + 1, ..., to; else what differs.
::testing::AssertionResult isRun(const std::vector<int>& numbers, int from, int to)
{
    for (size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != from + static_cast<int>(i))
            return ::testing::AssertionFailure() << numbers.size() << " lines, line " << from + static_cast<int>(i)
                                                 << " expected where " << numbers[i] << " stands";
    if (static_cast<int>(numbers.size()) != to - from + 1)
        return ::testing::AssertionFailure() << numbers.size() << " lines, " << to - from + 1 << " expected";
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(TraceLog, FirstWriteCreatesTheFileWithOneLine)
{
    CoreTestEnvironment env;
    core::TraceLogWrite("before open"); // no file yet: nothing happens
    core::TraceLogOpen(core::kTraceLogLines, env.programFolder());
    core::TraceLogWrite("case Get_Image_TimeOut_Message");
    EXPECT_EQ(CoreTestEnvironment::readFile(env.path("trace.log")), "case Get_Image_TimeOut_Message\r\n");
    core::TraceLogClose();
    core::TraceLogWrite("after close");
    EXPECT_EQ(linesOf(CoreTestEnvironment::readFile(env.path("trace.log"))).size(), 1u);
}

TEST(TraceLog, KeepsTheNewest300Lines)
{
    CoreTestEnvironment env;
    core::TraceLogOpen(300, env.programFolder());
    for (int i = 1; i <= 310; ++i)
        core::TraceLogWrite("line " + std::to_string(i));
    const auto content = CoreTestEnvironment::readFile(env.path("trace.log"));
    const auto lines = linesOf(content);
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "line 11");
    EXPECT_EQ(lines.back(), "line 310");
    EXPECT_EQ(content.substr(content.size() - 10), "line 310\r\n"); // ends exactly after the new line
}

// The log is counted as a 100-character line reader sees it, and a line added to a
// log at or past the limit takes the place of as many of the oldest pieces as the
// limit needs.
TEST(TraceLog, KeepsTheLimitCountedInPieces)
{
    const std::string x99(99, 'x'), x100(100, 'x'), x150(150, 'x'), x250(250, 'x');
    struct Case {
        const char* name;
        int limit;
        std::string before;
        std::string text; // the line written
        std::string after;
    };
    const Case cases[] = {
        {"BelowTheLimitKeptWhole", 3, "a\r\nb\r\n", "new", "a\r\nb\r\nnew\r\n"},
        {"AtTheLimitOldestLineGoes", 3, "a\r\nb\r\nc\r\n", "new", "b\r\nc\r\nnew\r\n"},
        {"NinetyNineCharactersAreOneLine", 3, x99 + "\r\nb\r\nc\r\n", "new", "b\r\nc\r\nnew\r\n"},
        // 100 characters are two pieces: the first 100 go, the line end stays.
        {"HundredCharactersAreTwoPieces", 3, x100 + "\r\nb\r\n", "new", "\r\nb\r\nnew\r\n"},
        {"LongLineLosesItsFirstPiece", 5, x250 + "\r\na\r\nb\r\n", "new", x150 + "\r\na\r\nb\r\nnew\r\n"},
        {"BeyondTheLimitBroughtBack", 3, "a\r\nb\r\nc\r\nd\r\n", "new", "c\r\nd\r\nnew\r\n"},
        {"LongLinesPushedItBeyond", 3, x250 + "\r\na\r\n", "new", x150.substr(100) + "\r\na\r\nnew\r\n"},
        {"ALongNewLineTakesThePlaceOfTwo", 3, "a\r\nb\r\nc\r\n", x150, "c\r\n" + x150 + "\r\n"},
        {"ALongNewLineBelowTheLimit", 3, "a\r\n", x150, "a\r\n" + x150 + "\r\n"},
        // A line longer than the whole limit keeps its newest pieces.
        {"ALineLongerThanTheLimit", 2, "a\r\n", x250, x150 + "\r\n"},
        // A last line without its line end goes on with the new text.
        {"ALastLineWithoutItsEnd", 3, "a\r\nb", "new", "a\r\nbnew\r\n"},
        {"ALastLineWithoutItsEndAtTheLimit", 2, "a\r\nb\r\nc", "new", "b\r\ncnew\r\n"},
    };
    for (const Case& c : cases) {
        CoreTestEnvironment env;
        CoreTestEnvironment::writeFile(env.path("trace.log"), c.before);
        core::TraceLogOpen(c.limit, env.programFolder());
        core::TraceLogWrite(c.text);
        EXPECT_EQ(CoreTestEnvironment::readFile(env.path("trace.log")), c.after) << c.name;
        core::TraceLogClose();
    }
}

TEST(TraceLog, AFileOverTheLimitComesBackToIt)
{
    CoreTestEnvironment env;
    std::string old;
    for (int i = 0; i < 400; ++i)
        old += "old " + std::to_string(i) + "\r\n";
    CoreTestEnvironment::writeFile(env.path("trace.log"), old);
    core::TraceLogOpen(300, env.programFolder());
    core::TraceLogWrite("new");
    core::TraceLogWrite("newer");
    const auto lines = linesOf(CoreTestEnvironment::readFile(env.path("trace.log")));
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "old 102");
    EXPECT_EQ(lines.back(), "newer");
}

// A log far beyond the limit, read in blocks of 64 KiB: the newest pieces stay, here
// from the middle of a long line on, which a block ends within.
TEST(TraceLog, ALargeLogKeepsItsNewestPieces)
{
    CoreTestEnvironment env;
    const size_t longLineStart = 4 * 65536 - 50;
    std::string old;
    for (int i = 0; old.size() < longLineStart - 400; ++i)
        old += std::string(static_cast<size_t>(i * 37 % 260), static_cast<char>('a' + i % 26)) + "\r\n";
    old += std::string(longLineStart - old.size() - 2, '-') + "\r\n";
    old += std::string(250, 'y') + "\r\n"; // three pieces
    std::string kept;
    for (int i = 0; i < 297; ++i)
        kept += "kept " + std::to_string(i) + "\r\n";
    CoreTestEnvironment::writeFile(env.path("trace.log"), old + kept);
    core::TraceLogOpen(300, env.programFolder());
    core::TraceLogWrite("new");
    EXPECT_EQ(CoreTestEnvironment::readFile(env.path("trace.log")), std::string(150, 'y') + "\r\n" + kept + "new\r\n");
}

// One line of 100 characters or more among short ones counts twice: the log that
// holds it passes the limit without ever holding exactly the limit, and still keeps it.
TEST(TraceLog, ALongLineAmongShortOnesKeepsTheLimit)
{
    CoreTestEnvironment env;
    core::TraceLogOpen(300, env.programFolder());
    for (int i = 1; i <= 299; ++i)
        core::TraceLogWrite("line " + std::to_string(i));
    core::TraceLogWrite("line 300 " + std::string(120, 'x'));
    auto lines = linesOf(CoreTestEnvironment::readFile(env.path("trace.log")));
    ASSERT_EQ(lines.size(), 299u);
    EXPECT_EQ(lines.front(), "line 2");
    for (int i = 301; i <= 700; ++i)
        core::TraceLogWrite("line " + std::to_string(i));
    lines = linesOf(CoreTestEnvironment::readFile(env.path("trace.log")));
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "line 401");
    EXPECT_EQ(lines.back(), "line 700");
}

// Another hand may change the log between two lines (the operator empties it,
// another program run writes to it, a copy replaces it): the next line goes to the
// file as it is then, under the same limit.
TEST(TraceLog, FollowsAFileChangedBetweenLines)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const std::string& log)> change;
        std::string after; // the file after "new", with a limit of 3
    };
    const Case cases[] = {
        {"Replaced",
         [](const std::string& log) {
             CoreTestEnvironment::writeFile(log + ".copy", "x\r\ny\r\nz\r\n");
             fs::rename(log + ".copy", log);
         },
         "y\r\nz\r\nnew\r\n"},
        {"GrownInPlace",
         [](const std::string& log) { std::ofstream(log, std::ios::binary | std::ios::app) << "other\r\n"; },
         "b\r\nother\r\nnew\r\n"},
        {"EmptiedInPlace", [](const std::string& log) { CoreTestEnvironment::writeFile(log, ""); }, "new\r\n"},
        {"Removed", [](const std::string& log) { fs::remove(log); }, "new\r\n"},
    };
    for (const Case& c : cases) {
        CoreTestEnvironment env;
        const std::string log = env.path("trace.log");
        core::TraceLogOpen(3, env.programFolder());
        core::TraceLogWrite("a");
        core::TraceLogWrite("b");
        c.change(log);
        core::TraceLogWrite("new");
        EXPECT_EQ(CoreTestEnvironment::readFile(log), c.after) << c.name;
        core::TraceLogClose();
    }
}

// A log that the operator makes unreadable or read-only between two lines is left
// as it is, below the limit and at it.
TEST(TraceLog, ALogMadeUnreadableOrReadOnlyBetweenLinesIsLeftAsItIs)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads and writes every file";
    for (const mode_t mode : {mode_t{0000}, mode_t{0444}, mode_t{0200}}) {
        SCOPED_TRACE(mode);
        CoreTestEnvironment env;
        const std::string log = env.path("trace.log");
        core::TraceLogOpen(3, env.programFolder());
        core::TraceLogWrite("a");
        core::TraceLogWrite("b");
        ASSERT_EQ(::chmod(log.c_str(), mode), 0);
        core::TraceLogWrite("new");   // below the limit
        core::TraceLogWrite("newer"); // at it
        ASSERT_EQ(::chmod(log.c_str(), 0600), 0);
        EXPECT_EQ(CoreTestEnvironment::readFile(log), "a\r\nb\r\n");
        core::TraceLogClose();
    }
}

// A disk that fills while a line is added leaves the log as it was, and the next
// line, once there is room, goes behind the last whole one.
TEST(TraceLog, AFullDiskLeavesTheLogAsItWas)
{
    CoreTestEnvironment env;
    const std::string log = env.path("trace.log");
    core::TraceLogOpen(300, env.programFolder());
    core::TraceLogWrite("first");
    {
        const testfakes::FileSizeLimit full(12);
        core::TraceLogWrite("a line that does not fit");
    }
    EXPECT_EQ(CoreTestEnvironment::readFile(log), "first\r\n");
    core::TraceLogWrite("next");
    EXPECT_EQ(CoreTestEnvironment::readFile(log), "first\r\nnext\r\n");
}

TEST(TraceLog, ConcurrentWritersLoseNoLine)
{
    CoreTestEnvironment env;
    core::TraceLogOpen(300, env.programFolder());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                core::TraceLogWrite("writer " + std::to_string(t));
        });
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(linesOf(CoreTestEnvironment::readFile(env.path("trace.log"))).size(), 100u);
}

// Two runs of the program sharing one program folder, each with its own idea of the
// log: below the limit every line of each is appended, whatever the other did to
// the file meanwhile.
TEST(TraceLog, TwoProgramRunsBelowTheLimitKeepEveryLine)
{
    CoreTestEnvironment env;
    ASSERT_TRUE(runTwoWriters(env.programFolder(), 10000, 1000, 0));
    auto numbers = writersInLog(CoreTestEnvironment::readFile(env.path("trace.log")));
    for (const char tag : {'A', 'B'})
        EXPECT_TRUE(isRun(numbers[tag], 1, 1000)) << "writer " << tag;
}

// Both past the limit: the log ends within it and holds the newest lines of both
// writers, the last of each among them (the second round, 2 x 10 lines, comes
// after all of the first).
TEST(TraceLog, TwoProgramRunsPastTheLimitKeepTheNewestLinesOfBoth)
{
    CoreTestEnvironment env;
    ASSERT_TRUE(runTwoWriters(env.programFolder(), 50, 400, 10));
    const auto content = CoreTestEnvironment::readFile(env.path("trace.log"));
    EXPECT_EQ(linesOf(content).size(), 50u);
    auto numbers = writersInLog(content);
    for (const char tag : {'A', 'B'}) {
        ASSERT_GE(numbers[tag].size(), 10u) << "writer " << tag;
        EXPECT_TRUE(isRun(numbers[tag], 411 - static_cast<int>(numbers[tag].size()), 410)) << "writer " << tag;
    }
}

// What stands at the log's name and is no regular file of its own (a link to a text
// file outside the program folder or to the alarm database, a second name of the
// database, a link to nowhere, a FIFO, a folder) is neither written to nor written
// through, below the limit or at it: it is left as it is, and the operator is told
// once that no log is kept there.
TEST(TraceLog, WhatIsNoFileOfItsOwnAtItsNameIsLeftAsItIsAndToldOnce)
{
    namespace fs = std::filesystem;
    std::string text;
    for (int i = 1; i <= 400; ++i)
        text += "text line " + std::to_string(i) + "\r\n";
    const std::string database = std::string("\x87\x99\0\0", 4);
    struct Case {
        const char* name;
        std::function<void(const std::string& log, const std::string& outside)> make;
        const char* what;
    };
    const Case cases[] = {
        {"a link to a text file outside the program folder",
         [](const std::string& log, const std::string& outside) { fs::create_symlink(outside + "notes.txt", log); },
         "a link"},
        {"a relative link to the alarm database",
         [](const std::string& log, const std::string&) { fs::create_symlink("AlarmData.dat", log); }, "a link"},
        {"a second name of the alarm database",
         [](const std::string& log, const std::string&) {
             fs::create_hard_link(fs::path(log).replace_filename("AlarmData.dat"), log);
         },
         "a link"},
        {"a link to nowhere",
         [](const std::string& log, const std::string& outside) { fs::create_symlink(outside + "made.log", log); },
         "a link"},
        {"a FIFO", [](const std::string& log, const std::string&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
         "something that is not a file"},
        {"a folder", [](const std::string& log, const std::string&) { fs::create_directory(log); },
         "something that is not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreTestEnvironment env;
        const testfakes::ScratchFolder outside;
        const std::string log = env.path("trace.log");
        CoreTestEnvironment::writeFile(outside.file("notes.txt"), text);
        CoreTestEnvironment::writeFile(env.path("AlarmData.dat"), database);
        c.make(log, outside.slashed());
        const auto before = fs::symlink_status(log).type();
        FakeViewerHooks hooks;
        core::TraceLogOpen(2, env.programFolder());
        for (const char* line : {"one", "two", "three"}) // the third at the limit
            core::TraceLogWrite(line);
        core::TraceLogClose();
        EXPECT_EQ(hooks.calls(),
                  std::vector<std::string>{"messageText:The trace log \"" + log + "\" is not kept: " + c.what
                                           + " stands at its name."});
        EXPECT_EQ(fs::symlink_status(log).type(), before);
        EXPECT_EQ(CoreTestEnvironment::readFile(outside.file("notes.txt")), text);
        EXPECT_EQ(CoreTestEnvironment::readFile(env.path("AlarmData.dat")), database);
        EXPECT_FALSE(fs::exists(outside.file("made.log")));
    }
}

// A link put at the log's name between two lines, or while a trimmed log is being
// written to its temporary file, is neither written through nor replaced by the
// rename; the operator is told once. A log of its own at the name is written again.
TEST(TraceLog, ALinkPutAtItsNameLaterIsNeitherWrittenThroughNorReplaced)
{
    namespace fs = std::filesystem;
    CoreTestEnvironment env;
    FakeViewerHooks hooks;
    const std::string log = env.path("trace.log");
    const std::string victim = env.path("victim.txt");
    CoreTestEnvironment::writeFile(victim, "the operator's\r\n");
    const std::vector<std::string> toldOnce{"messageText:The trace log \"" + log
                                            + "\" is not kept: a link stands at its name."};
    core::TraceLogOpen(3, env.programFolder());
    core::TraceLogWrite("a");
    fs::remove(log);
    fs::create_symlink(victim, log);
    for (const char* line : {"b", "c", "d"})
        core::TraceLogWrite(line);
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_EQ(CoreTestEnvironment::readFile(victim), "the operator's\r\n");
    EXPECT_EQ(hooks.calls(), toldOnce);

    fs::remove(log);
    CoreTestEnvironment::writeFile(log, "x\r\ny\r\n");
    core::TraceLogWrite("z");
    EXPECT_EQ(CoreTestEnvironment::readFile(log), "x\r\ny\r\nz\r\n");
    {
        // The trimmed log's temporary file is made new: links at the names a writer
        // might take for it are not written through.
        const testfakes::PlantedLinks planted(log, env.path("planted-victim"));
        core::TraceLogWrite("w");
        EXPECT_TRUE(planted.untouched());
    }
    EXPECT_EQ(CoreTestEnvironment::readFile(log), "y\r\nz\r\nw\r\n");

    // At the limit: the link comes while the trimmed log goes to its temporary file.
    const platform::FileWriteSeams seams = platform::fileWriteSeamsForTests();
    platform::FileWriteSeams planting = seams;
    planting.written = [&](const std::string& name) {
        if (name.starts_with(log + ".tmp-") && !fs::is_symlink(log)) {
            fs::remove(log);
            fs::create_symlink(victim, log);
        }
    };
    platform::setFileWriteSeamsForTests(planting);
    core::TraceLogWrite("new");
    platform::setFileWriteSeamsForTests(seams);
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_EQ(CoreTestEnvironment::readFile(victim), "the operator's\r\n");
    for (const auto& entry : fs::directory_iterator(env.programFolder())) // no temporary file is left
        EXPECT_TRUE(entry.is_symlink() || entry.path().filename().string().find(".tmp") == std::string::npos)
            << entry.path();
    core::TraceLogWrite("newer");
    EXPECT_EQ(CoreTestEnvironment::readFile(victim), "the operator's\r\n");
    EXPECT_EQ(hooks.calls(), toldOnce);
}

namespace {
// Another run of the program that holds the trace log's lock until released.
std::unique_ptr<testfakes::HoldingChild> holdTheLogsLock(const std::string& log)
{
    return testfakes::anotherRunHoldingTheLockOf(log);
}

// Far below the wait for the other shared files (platform::kFileLockWait, 10 s),
// far above the trace log's own: a bound against a hang, not a timing.
constexpr auto kLineBound = std::chrono::seconds(2);
} // namespace

// Another run holds the log's lock for long: each line returns after a brief wait,
// is kept in memory, and reaches the log in order with the first line that has the
// lock once it is free.
TEST(TraceLog, ALineWaitsBrieflyForAnotherRunsLockAndArrivesInOrderLater)
{
    CoreTestEnvironment env;
    const std::string log = env.path("trace.log");
    core::TraceLogOpen(300, env.programFolder());
    core::TraceLogWrite("first");
    auto other = holdTheLogsLock(log);
    ASSERT_TRUE(other);
    for (const char* line : {"second", "third", "fourth"}) {
        const auto start = std::chrono::steady_clock::now();
        core::TraceLogWrite(line);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kLineBound) << line;
    }
    EXPECT_EQ(CoreTestEnvironment::readFile(log), "first\r\n");
    other->release();
    core::TraceLogWrite("fifth");
    EXPECT_EQ(CoreTestEnvironment::readFile(log), "first\r\nsecond\r\nthird\r\nfourth\r\nfifth\r\n");
}

// The lines kept while another run holds the lock are the newest within the log's
// limit, the note of the lost ones taking a place behind them; the close makes a last
// try for them. At the program's end, a close whose lock another run keeps returns
// within the program's end wait, and the lines it could not write, counted with the
// ones lost before, go to standard error.
TEST(TraceLog, PendingLinesStayWithinTheLimitAndTheCloseMakesALastTry)
{
    CoreTestEnvironment env;
    const std::string log = env.path("trace.log");
    const std::string note = "4 trace lines before the 4 above were lost: another run held the trace log's lock";
    core::TraceLogOpen(5, env.programFolder());
    auto other = holdTheLogsLock(log);
    ASSERT_TRUE(other);
    for (int i = 1; i <= 8; ++i)
        core::TraceLogWrite("line " + std::to_string(i));
    EXPECT_EQ(CoreTestEnvironment::readFile(log), "");
    other->release();
    core::TraceLogClose();
    EXPECT_EQ(CoreTestEnvironment::readFile(log), "line 5\r\nline 6\r\nline 7\r\nline 8\r\n" + note + "\r\n");

    core::TraceLogOpen(3, env.programFolder());
    other = holdTheLogsLock(log);
    ASSERT_TRUE(other);
    for (const char* line : {"lost 1", "lost 2", "not written 1", "not written 2"})
        core::TraceLogWrite(line);
    platform::Thread::beginProgramEnd();
    const auto start = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    core::TraceLogClose();
    const std::string told = ::testing::internal::GetCapturedStderr();
    const auto took = std::chrono::steady_clock::now() - start;
    platform::Thread::resetProgramEndForTests();
    EXPECT_LT(took, std::chrono::milliseconds(platform::kProgramEndWaitMs) + std::chrono::seconds(3));
    other->release();
    EXPECT_EQ(CoreTestEnvironment::readFile(log).find("not written"), std::string::npos);
    const std::string lockName = platform::FileLock::lockPathOf(log);
    const std::string head = "corvexa: 4 trace lines could not be written to \"" + log
        + "\" at the program's end (another writer held its lock \"" + lockName + "\" for more than ";
    const std::string tail = " ms); the newest 2 of them follow:\n"
                             "corvexa: trace: not written 1\ncorvexa: trace: not written 2\n";
    EXPECT_TRUE(told.starts_with(head) && told.ends_with(tail)) << told;
}

// The note of the lost lines is the newest line of what is written after another
// run's lock: in a full log it stays while the lines it tells of do, where the next
// line would trim away a note put before them.
TEST(TraceLog, TheNoteOfLostLinesStaysInAFullLog)
{
    CoreTestEnvironment env;
    const std::string log = env.path("trace.log");
    core::TraceLogOpen(5, env.programFolder());
    for (int i = 1; i <= 5; ++i)
        core::TraceLogWrite("old " + std::to_string(i));
    auto other = holdTheLogsLock(log);
    ASSERT_TRUE(other);
    for (int i = 1; i <= 8; ++i)
        core::TraceLogWrite("line " + std::to_string(i));
    other->release();
    core::TraceLogWrite("next");
    core::TraceLogWrite("after");
    EXPECT_EQ(linesOf(CoreTestEnvironment::readFile(log)),
              (std::vector<std::string>{"line 7", "line 8", "next",
                                        "5 trace lines before the 4 above were lost: another run held the trace "
                                        "log's lock",
                                        "after"}));
    core::TraceLogClose();
}

TEST(DebugTraceLog, IsCreatedEmptyAtEveryOpen)
{
    CoreTestEnvironment env;
    CoreTestEnvironment::writeFile(env.path("DebugTrace.log"), "left from last run\r\n");
    core::DebugTraceLog log;
    ASSERT_EQ(log.Open(env.programFolder()), 1);
    EXPECT_TRUE(CoreTestEnvironment::readFile(env.path("DebugTrace.log")).empty());
    EXPECT_EQ(log.Write("one"), 1);
    EXPECT_EQ(CoreTestEnvironment::readFile(env.path("DebugTrace.log")), "one\r\n");
    log.Close();
    EXPECT_EQ(log.Write("closed"), 0);
    log.Close(); // twice is harmless
}

// Only a regular file at the log's own name is emptied: a link there (to the
// operator's notes, or to nowhere) is not followed, and a FIFO is not waited on; the
// open says it made no log, and each stays as it was.
TEST(DebugTraceLog, WhatIsNoRegularFileAtItsNameIsLeftAsItIs)
{
    namespace fs = std::filesystem;
    CoreTestEnvironment env;
    const std::string log = env.path("DebugTrace.log");
    const std::string notes = env.path("notes.txt");
    const std::string kNotes(2400, 'n');
    CoreTestEnvironment::writeFile(notes, kNotes);
    for (const char* what : {"link", "dangling link", "fifo"}) {
        SCOPED_TRACE(what);
        fs::remove(log);
        if (std::string(what) == "link")
            fs::create_symlink(notes, log);
        else if (std::string(what) == "dangling link")
            fs::create_symlink(env.path("made.log"), log);
        else
            ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
        core::DebugTraceLog debug;
        EXPECT_EQ(debug.Open(env.programFolder()), 0);
        EXPECT_EQ(debug.Write("line"), 0);
        EXPECT_EQ(CoreTestEnvironment::readFile(notes), kNotes);
        EXPECT_FALSE(fs::exists(env.path("made.log")));
        EXPECT_EQ(fs::symlink_status(log).type(),
                  std::string(what) == "fifo" ? fs::file_type::fifo : fs::file_type::symlink);
    }
}
