#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/TraceLog.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/FileTraps.h"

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

// A log that the operator makes unreadable between two lines is left as it is.
TEST(TraceLog, ALogMadeUnreadableBetweenLinesIsLeftAsItIs)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    CoreTestEnvironment env;
    const std::string log = env.path("trace.log");
    core::TraceLogOpen(2, env.programFolder());
    core::TraceLogWrite("a");
    core::TraceLogWrite("b");
    ASSERT_EQ(::chmod(log.c_str(), 0), 0);
    core::TraceLogWrite("new"); // at the limit
    core::TraceLogWrite("newer");
    ASSERT_EQ(::chmod(log.c_str(), 0600), 0);
    EXPECT_EQ(CoreTestEnvironment::readFile(log), "a\r\nb\r\n");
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

// The log is appended to or replaced through a fresh temporary file: a link planted
// beside it is never written through, and a log that is a link is written where the
// link points and stays a link.
// A log that is there but cannot be read (a FIFO, a folder) is left as it is, at once.
TEST(TraceLog, WritesNeverGoThroughWhatStandsBesideTheLog)
{
    namespace fs = std::filesystem;
    CoreTestEnvironment env;
    const std::string log = env.path("trace.log");
    CoreTestEnvironment::writeFile(env.path("kept.log"), "old\r\n");
    fs::create_symlink("kept.log", log);
    const testfakes::PlantedLinks planted(log, env.path("victim"));
    core::TraceLogOpen(2, env.programFolder());
    core::TraceLogWrite("new");
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_EQ(CoreTestEnvironment::readFile(env.path("kept.log")), "old\r\nnew\r\n");
    core::TraceLogWrite("newer"); // at the limit: the file is replaced where the link points
    EXPECT_TRUE(planted.untouched());
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_EQ(CoreTestEnvironment::readFile(env.path("kept.log")), "new\r\nnewer\r\n");

    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        fs::remove(log);
        ASSERT_EQ(fifo ? ::mkfifo(log.c_str(), 0600) : ::mkdir(log.c_str(), 0700), 0);
        core::TraceLogWrite("not written"); // returns at once: nobody writes into the FIFO
        EXPECT_EQ(fs::status(log).type(), fifo ? fs::file_type::fifo : fs::file_type::directory);
    }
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
