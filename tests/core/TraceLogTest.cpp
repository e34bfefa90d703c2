#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/TraceLog.h"
#include "fakes/CoreTestEnvironment.h"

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

// The log is counted as a 100-character line reader sees it, and only a log that
// holds exactly the limit loses its oldest piece before the new line.
TEST(TraceLog, TrimsOnlyAtTheLimitCountedInPieces)
{
    const std::string x99(99, 'x'), x100(100, 'x'), x150(150, 'x'), x250(250, 'x');
    struct Case {
        const char* name;
        int limit;
        std::string before;
        std::string after; // the file after writing "new"
    };
    const Case cases[] = {
        {"BelowTheLimitKeptWhole", 3, "a\r\nb\r\n", "a\r\nb\r\nnew\r\n"},
        {"AtTheLimitOldestLineGoes", 3, "a\r\nb\r\nc\r\n", "b\r\nc\r\nnew\r\n"},
        {"NinetyNineCharactersAreOneLine", 3, x99 + "\r\nb\r\nc\r\n", "b\r\nc\r\nnew\r\n"},
        // 100 characters are two pieces: the first 100 go, the line end stays.
        {"HundredCharactersAreTwoPieces", 3, x100 + "\r\nb\r\n", "\r\nb\r\nnew\r\n"},
        {"LongLineLosesItsFirstPiece", 5, x250 + "\r\na\r\nb\r\n", x150 + "\r\na\r\nb\r\nnew\r\n"},
        {"BeyondTheLimitNeverShortened", 3, "a\r\nb\r\nc\r\nd\r\n", "a\r\nb\r\nc\r\nd\r\nnew\r\n"},
        {"LongLinesPushItBeyond", 3, x250 + "\r\na\r\n", x250 + "\r\na\r\nnew\r\n"},
    };
    for (const Case& c : cases) {
        CoreTestEnvironment env;
        CoreTestEnvironment::writeFile(env.path("trace.log"), c.before);
        core::TraceLogOpen(c.limit, env.programFolder());
        core::TraceLogWrite("new");
        EXPECT_EQ(CoreTestEnvironment::readFile(env.path("trace.log")), c.after) << c.name;
        core::TraceLogClose();
    }
}

TEST(TraceLog, AFileOverTheLimitKeepsGrowing)
{
    CoreTestEnvironment env;
    std::string old;
    for (int i = 0; i < 450; ++i)
        old += "old " + std::to_string(i) + "\r\n";
    CoreTestEnvironment::writeFile(env.path("trace.log"), old);
    core::TraceLogOpen(300, env.programFolder());
    core::TraceLogWrite("new");
    core::TraceLogWrite("newer");
    const auto lines = linesOf(CoreTestEnvironment::readFile(env.path("trace.log")));
    ASSERT_EQ(lines.size(), 452u);
    EXPECT_EQ(lines.front(), "old 0");
    EXPECT_EQ(lines.back(), "newer");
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
