// One line written to trace.log against a plain append of the same line (open the
// file for appending, write, close): below its limit, at its limit of 300 lines (the
// steady state of a program that has traced for a while), and as the first line of a
// run that finds a log of 1 MB.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/TraceLog.h"
#include "fakes/ScratchFolder.h"

namespace {

// A line as the re-login path writes them.
constexpr const char* kLine = "start to send get device info command";

struct TraceFolder {
    std::string log() const { return folder.file("trace.log"); }
    void fill(size_t bytes) const
    {
        std::ofstream out(log(), std::ios::binary | std::ios::trunc);
        std::string text;
        for (size_t i = 0; text.size() < bytes; ++i)
            text += "dwResult == WAIT_TIMEOUT Get_Image_TimeOut_Message " + std::to_string(i) + "\r\n";
        out << text;
    }
    testfakes::ScratchFolder folder{"corvexa-bench-trace"};
};

void BM_PlainAppend(benchmark::State& state)
{
    TraceFolder f;
    const std::string path = f.log();
    // Appended, not joined with "+": GCC 12 warns falsely inside the joining of two
    // strings it inlines from a precompiled header (CORVEXA_PCH).
    std::string line(kLine);
    line += "\r\n";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::close(fd) != 0)
            state.SkipWithError("plain append failed");
    }
}

// A log far below its limit: every line goes to its end.
void BM_TraceLogLineBelowLimit(benchmark::State& state)
{
    TraceFolder f;
    core::TraceLogOpen(1 << 30, f.folder.slashed());
    for (auto _ : state)
        core::TraceLogWrite(kLine);
    core::TraceLogClose();
}

// A log at its limit of 300 lines: every line takes the oldest one's place.
void BM_TraceLogLineAt300Lines(benchmark::State& state)
{
    TraceFolder f;
    core::TraceLogOpen(core::kTraceLogLines, f.folder.slashed());
    for (int i = 0; i < core::kTraceLogLines; ++i)
        core::TraceLogWrite(kLine);
    for (auto _ : state)
        core::TraceLogWrite(kLine);
    core::TraceLogClose();
}

// The first line of a run whose log has grown to 1 MB: it comes back to 300 lines.
void BM_TraceLogFirstLineAt1MB(benchmark::State& state)
{
    TraceFolder f;
    for (auto _ : state) {
        state.PauseTiming();
        f.fill(size_t(1) << 20);
        core::TraceLogOpen(core::kTraceLogLines, f.folder.slashed());
        state.ResumeTiming();
        core::TraceLogWrite(kLine);
    }
    core::TraceLogClose();
}

} // namespace

BENCHMARK(BM_PlainAppend)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TraceLogLineBelowLimit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TraceLogLineAt300Lines)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TraceLogFirstLineAt1MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);

BENCHMARK_MAIN();
