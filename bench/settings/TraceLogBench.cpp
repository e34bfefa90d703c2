// One line written to trace.log against a plain append of the same line (open the
// file for appending, write, close): below its limit, at its limit of 300 lines (the
// steady state of a program that has traced for a while), as the first line of a run
// that finds a log of 1 MB, in a program folder twelve folders deep, and while another
// run writes lines to the same log. Also the file lock alone (taken and let go), in a
// shallow and a deep folder.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/TraceLog.h"
#include "fakes/ScratchFolder.h"
#include "platform/FileLock.h"

namespace {

// A line as the re-login path writes them.
constexpr const char* kLine = "start to send get device info command";

struct TraceFolder {
    // The program folder: the scratch folder itself, or depth folders down in it.
    explicit TraceFolder(int depth = 0) : program(folder.slashed())
    {
        for (int i = 0; i < depth; ++i) {
            program += "level" + std::to_string(i) + "/";
            ::mkdir(program.c_str(), 0700);
        }
    }
    std::string log() const { return program + "trace.log"; }
    void fill(size_t bytes) const
    {
        std::ofstream out(log(), std::ios::binary | std::ios::trunc);
        std::string text;
        for (size_t i = 0; text.size() < bytes; ++i)
            text += "dwResult == WAIT_TIMEOUT Get_Image_TimeOut_Message " + std::to_string(i) + "\r\n";
        out << text;
    }
    testfakes::ScratchFolder folder{"corvexa-bench-trace"};
    std::string program;
};

constexpr int kDeep = 12;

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
    core::TraceLogOpen(1 << 30, f.program);
    for (auto _ : state)
        core::TraceLogWrite(kLine);
    core::TraceLogClose();
}

// The same in a program folder twelve folders deep.
void BM_TraceLogLineBelowLimitDeepFolder(benchmark::State& state)
{
    TraceFolder f(kDeep);
    core::TraceLogOpen(1 << 30, f.program);
    for (auto _ : state)
        core::TraceLogWrite(kLine);
    core::TraceLogClose();
}

// Below the limit while another run (a child process) writes lines to the same log
// as fast as it can: the lines this run gets in.
void BM_TraceLogLineBelowLimitBesideAnotherRun(benchmark::State& state)
{
    TraceFolder f;
    const pid_t other = ::fork();
    if (other == 0) {
        core::TraceLogOpen(1 << 30, f.program);
        for (;;)
            core::TraceLogWrite("another run's line");
    }
    core::TraceLogOpen(1 << 30, f.program);
    for (auto _ : state)
        core::TraceLogWrite(kLine);
    core::TraceLogClose();
    if (other > 0) {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
    }
}

// The lock of a file alone, taken and let go, as every change of a shared file of the
// program folder takes it.
void BM_FileLock(benchmark::State& state)
{
    TraceFolder f(static_cast<int>(state.range(0)));
    const std::string file = f.program + "Setting.ini";
    std::ofstream(file) << "[Settings]\r\n";
    platform::keepLockFilesOpenIn(f.program); // the program folder, as the program's trace log opens it
    for (auto _ : state) {
        const platform::FileLock lock(file);
        if (!lock.held())
            state.SkipWithError("lock not held");
    }
    platform::keepLockFilesOpenIn({});
}

// A log at its limit of 300 lines: every line takes the oldest one's place.
void BM_TraceLogLineAt300Lines(benchmark::State& state)
{
    TraceFolder f;
    core::TraceLogOpen(core::kTraceLogLines, f.program);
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
        core::TraceLogOpen(core::kTraceLogLines, f.program);
        state.ResumeTiming();
        core::TraceLogWrite(kLine);
    }
    core::TraceLogClose();
}

} // namespace

BENCHMARK(BM_PlainAppend)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TraceLogLineBelowLimit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TraceLogLineBelowLimitDeepFolder)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TraceLogLineBelowLimitBesideAnotherRun)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FileLock)->Arg(0)->Arg(kDeep)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TraceLogLineAt300Lines)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TraceLogFirstLineAt1MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);

BENCHMARK_MAIN();
