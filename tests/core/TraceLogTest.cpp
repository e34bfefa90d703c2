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

TEST(TraceLog, KeepsTheNewest300WholeLines)
{
    CoreTestEnvironment env;
    core::TraceLogOpen(300, env.programFolder());
    // A long first line: it is dropped whole, not in 100-byte pieces.
    core::TraceLogWrite(std::string(250, 'x'));
    for (int i = 1; i <= 300; ++i)
        core::TraceLogWrite("line " + std::to_string(i));
    const auto content = CoreTestEnvironment::readFile(env.path("trace.log"));
    const auto lines = linesOf(content);
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "line 1");
    EXPECT_EQ(lines.back(), "line 300");
    EXPECT_EQ(content.substr(content.size() - 10), "line 300\r\n"); // ends exactly after the new line
}

TEST(TraceLog, OversizeFileIsTrimmedToTheLimit)
{
    CoreTestEnvironment env;
    std::string old;
    for (int i = 0; i < 450; ++i)
        old += (i % 7 ? "old " + std::to_string(i) : std::string(180, 'L')) + "\r\n";
    CoreTestEnvironment::writeFile(env.path("trace.log"), old);
    core::TraceLogOpen(300, env.programFolder());
    core::TraceLogWrite("new");
    const auto lines = linesOf(CoreTestEnvironment::readFile(env.path("trace.log")));
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "old 151");
    EXPECT_EQ(lines.back(), "new");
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
