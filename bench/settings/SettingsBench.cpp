// The settings of an operator whose Setting.ini has grown to 87 MB (the program's
// section holding its keys and some two million keys of other tools): one save
// against a plain replace of the same bytes (read the file, write a temporary file,
// flush it to the disk, rename it over the file), and one load against reading every line of the file
// with std::getline.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/SettingINI.h"
#include "fakes/ScratchFolder.h"

namespace {

constexpr size_t kFileBytes = 87'000'000;

// The program folder with the large Setting.ini, made once.
struct SettingsFolder {
    SettingsFolder()
    {
        ::setenv("CORVEXA_PROGRAM_DIR", folder.path().c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", folder.path().c_str(), 1);
        std::ofstream out(file(), std::ios::binary);
        std::string text = "[Corvexa]\r\nServer Name=127.0.0.1\r\nServerPort=80\r\nUsername=admin\r\n";
        for (size_t i = 0; text.size() < kFileBytes; ++i)
            text += "Note " + std::to_string(i) + "=an operator's value " + std::to_string(i) + "\r\n";
        out << text;
    }
    std::string file() const { return folder.file("Setting.ini"); }
    testfakes::ScratchFolder folder{"corvexa-bench-settings"};
};

SettingsFolder& settingsFolder()
{
    static SettingsFolder folder;
    return folder;
}

// The file read through one buffer of 1 MB, each block handed to onBlock.
template <typename OnBlock>
bool readThrough(const std::string& path, std::vector<char>& buffer, OnBlock onBlock)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        if (!onBlock(buffer.data(), static_cast<size_t>(n)))
            break;
    ::close(fd);
    return n == 0;
}

// The plain way of a save: the same bytes copied to a temporary file, flushed to the
// disk as the save flushes its file, and renamed over it.
void BM_PlainReplace(benchmark::State& state)
{
    const std::string path = settingsFolder().file();
    const std::string tmp = path + ".tmp";
    std::vector<char> buffer(size_t(1) << 20);
    for (auto _ : state) {
        const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const bool copied = out >= 0 && readThrough(path, buffer, [out](const char* p, size_t n) {
                                for (size_t done = 0; done < n;) {
                                    const ssize_t w = ::write(out, p + done, n - done);
                                    if (w <= 0)
                                        return false;
                                    done += static_cast<size_t>(w);
                                }
                                return true;
                            });
        const bool synced = copied && ::fsync(out) == 0;
        if (out < 0 || ::close(out) != 0 || !synced || std::rename(tmp.c_str(), path.c_str()) != 0)
            state.SkipWithError("plain replace failed");
    }
}

void BM_SettingsSave(benchmark::State& state)
{
    settingsFolder();
    core::CSettingINI settings;
    settings.SettingsLoad();
    for (auto _ : state)
        settings.SettingsSave();
}

// The plain way of a load: every line of the file read with std::getline.
void BM_PlainReadLines(benchmark::State& state)
{
    const std::string path = settingsFolder().file();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        size_t lines = 0;
        while (std::getline(in, line))
            ++lines;
        if (in.bad() || lines == 0)
            state.SkipWithError("plain read failed");
        benchmark::DoNotOptimize(lines);
    }
}

void BM_SettingsLoad(benchmark::State& state)
{
    settingsFolder();
    for (auto _ : state) {
        core::CSettingINI settings;
        settings.SettingsLoad();
        benchmark::DoNotOptimize(settings.m_wWebPort.load());
    }
}

} // namespace

BENCHMARK(BM_PlainReplace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainReadLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
