// A 200 MB network backup over loopback from the simulator:
//   BM_PlainReceive      receive the block stream and append the payload to a file
//   BM_PlainReceiveFollowed  the same, each receive's payload appended under the
//                        file lock, with a plain reader (a child process) following the
//                        file through the same data notices on the local channel:
//                        the reference of the download with a player
//   BM_BackupWithPlayer  the backup download with the stand-in player attached and
//                        following the growing file
// Counters: bytes per second, the worst delay from a byte reaching the file to the
// player reading it (sampled), and the growth of the process's peak memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "config/model/NetworkBackup.h"
#include "config/model/PlayerMessages.h"
#include "core/BlockingSocket.h"
#include "core/DeviceRequest.h"
#include "fakes/DevSim.h"
#include "fakes/ScratchFolder.h"
#include "platform/LocalChannel.h"

namespace {

constexpr uint64_t kBytes = 200ull << 20;

testfakes::DevSim& sim()
{
    static testfakes::DevSim s({"--model", "467E", "--backup-size", std::to_string(kBytes), "--backup-block", "65536"});
    return s;
}

std::string folder()
{
    // Removed when the program ends.
    static const testfakes::ScratchFolder dir("corvexa-bench");
    return dir.path();
}

long maxRssKb()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int64_t nowNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void BM_PlainReceive(benchmark::State& state)
{
    const std::string file = folder() + "/plain.dvr";
    const long rss = maxRssKb();
    for (auto _ : state) {
        core::CBlockingSocket socket;
        sockaddr_in address{};
        core::MakeSockAddr(address, "127.0.0.1", sim().port());
        socket.Create();
        socket.Connect(address);
        const std::string request =
            config::networkBackupRequest(config::networkBackupQuery("", {2024, 1, 1, 0, 0, 0}, 0, 0, 200), "127.0.0.1");
        socket.Write(request.data(), int(request.size()), 15);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        config::BackupBlockReader reader;
        std::vector<config::BackupBlockReader::Event> events;
        std::vector<uint8_t> buffer(64 * 1024);
        uint64_t total = 0;
        while (!reader.finished()) {
            const int n = socket.Receive(buffer.data(), int(buffer.size()), 10);
            if (n <= 0)
                break;
            events.clear();
            reader.feed(std::span<const uint8_t>(buffer.data(), size_t(n)), events);
            for (const auto& e : events)
                if (e.kind == config::BackupBlockReader::Event::Kind::DataPiece)
                    total += uint64_t(::write(fd, e.piece.data(), e.piece.size()));
        }
        ::close(fd);
        if (total != kBytes)
            state.SkipWithError("short stream");
    }
    state.SetBytesProcessed(int64_t(static_cast<uint64_t>(state.iterations()) * kBytes));
    state.counters["maxrss_growth_kb"] = double(maxRssKb() - rss);
}

// Notes when the file grows (every 200 us), to compare with when the follower read
// it. Both runs with a follower carry it, so its cost weighs on both alike.
class GrowthSampler {
public:
    explicit GrowthSampler(const std::string& file)
    {
        thread_ = std::thread([this, file] {
            uint64_t last = 0;
            while (sampling_) {
                struct stat st {};
                if (::stat(file.c_str(), &st) == 0 && uint64_t(st.st_size) > last) {
                    last = uint64_t(st.st_size);
                    growth_.push_back({last, nowNs()});
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~GrowthSampler() { stop(); }
    // Ends the sampling; the samples: size and when it was first seen.
    const std::vector<std::pair<uint64_t, int64_t>>& stop()
    {
        sampling_ = false;
        if (thread_.joinable())
            thread_.join();
        return growth_;
    }

private:
    std::atomic<bool> sampling_{true};
    std::vector<std::pair<uint64_t, int64_t>> growth_;
    std::thread thread_;
};

// Follows a growing file as a player does: reads the bytes each data notice
// announces, and at the finish notice what the file holds under the lock. It runs
// in a child process of its own, as the player does, so that the notices cross
// between processes in the reference too.
class PlainFollower {
public:
    PlainFollower(const std::string& file, const std::string& lockName)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(fds[0]);
            ::_exit(run(file, lockName, fds[1]));
        }
        ::close(fds[1]);
        if (child_ < 0) {
            ::close(fds[0]);
            return;
        }
        pipe_ = fds[0];
        // The child names its end point once it is open for notices.
        if (!readAll(&handle_, sizeof handle_))
            handle_ = 0;
    }
    ~PlainFollower()
    {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (pipe_ >= 0)
            ::close(pipe_);
    }
    platform::LocalHandle handle() const { return handle_; }
    // Waits until the finish notice was handled; the bytes read.
    uint64_t finish()
    {
        uint64_t read = 0;
        if (!readAll(&read, sizeof read))
            read = 0;
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0);
        child_ = -1;
        return read;
    }

private:
    bool readAll(void* to, size_t size)
    {
        auto* p = static_cast<char*>(to);
        while (size > 0) {
            const ssize_t n = ::read(pipe_, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }

    static int run(const std::string& file, const std::string& lockName, int out)
    {
        platform::LocalEndPoint endPoint("PlainFollower");
        const platform::LocalHandle handle = endPoint.handle();
        if (::write(out, &handle, sizeof handle) != ssize_t(sizeof handle) || handle == 0)
            return 1;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        platform::NamedFileLock lock(lockName);
        std::vector<char> buffer(1 << 20);
        uint64_t announced = 0, read = 0;
        auto readUpTo = [&](uint64_t end) {
            while (read < end) {
                const ssize_t n =
                    ::pread(fd, buffer.data(), std::min<uint64_t>(buffer.size(), end - read), off_t(read));
                if (n <= 0)
                    break;
                read += uint64_t(n);
            }
        };
        for (;;) {
            const std::optional<platform::LocalFrame> f = endPoint.receive(60000);
            if (!f)
                break;
            if (f->type != platform::LocalFrame::Type::Message)
                continue;
            if (f->message == config::WM_PLAYER_DATA) {
                announced += uint64_t(std::max<int64_t>(f->lParam, 0));
                readUpTo(announced);
            } else if (f->message == config::WM_PLAYER_FINISHED) {
                lock.lock();
                struct stat st {};
                const uint64_t size = ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
                lock.unlock();
                readUpTo(size);
                break;
            }
        }
        if (fd >= 0)
            ::close(fd);
        return ::write(out, &read, sizeof read) == ssize_t(sizeof read) ? 0 : 1;
    }

    pid_t child_ = -1;
    int pipe_ = -1;
    platform::LocalHandle handle_ = 0;
};

void BM_PlainReceiveFollowed(benchmark::State& state)
{
    const std::string file = folder() + "/followed.dvr";
    const std::string lockName = "BENCHPLAIN_" + std::to_string(::getpid());
    constexpr uint64_t kNoticeBytes = 100 * 1024; // the player's default notice size
    for (auto _ : state) {
        // The follower starts before the clock, as the player does.
        state.PauseTiming();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        platform::NamedFileLock lock(lockName);
        PlainFollower follower(file, lockName);
        state.ResumeTiming();
        GrowthSampler sampler(file);
        core::CBlockingSocket socket;
        sockaddr_in address{};
        core::MakeSockAddr(address, "127.0.0.1", sim().port());
        socket.Create();
        socket.Connect(address);
        const std::string request =
            config::networkBackupRequest(config::networkBackupQuery("", {2024, 1, 1, 0, 0, 0}, 0, 0, 200), "127.0.0.1");
        socket.Write(request.data(), int(request.size()), 15);
        config::BackupBlockReader reader;
        std::vector<config::BackupBlockReader::Event> events;
        std::vector<uint8_t> buffer(config::kBackupReceiveBytes);
        uint64_t total = 0, lastNotice = 0;
        std::vector<uint64_t> blockEnds;
        while (!reader.finished()) {
            const int n = socket.Receive(buffer.data(), int(buffer.size()), 10);
            if (n <= 0)
                break;
            events.clear();
            reader.feed(std::span<const uint8_t>(buffer.data(), size_t(n)), events);
            blockEnds.clear();
            lock.lock();
            for (const auto& e : events) {
                if (e.kind == config::BackupBlockReader::Event::Kind::DataPiece)
                    total += uint64_t(::write(fd, e.piece.data(), e.piece.size()));
                else if (e.kind == config::BackupBlockReader::Event::Kind::DataBlockDone)
                    blockEnds.push_back(total);
            }
            lock.unlock();
            // A notice after each block that takes the total past the notice size.
            for (const uint64_t end : blockEnds)
                if (end > lastNotice + kNoticeBytes
                    && platform::PostLocalMessage(follower.handle(), config::WM_PLAYER_DATA, 0,
                                                  int64_t(end - lastNotice), 0, 0))
                    lastNotice = end;
        }
        ::close(fd);
        if (total > lastNotice)
            platform::PostLocalMessage(follower.handle(), config::WM_PLAYER_DATA, 0, int64_t(total - lastNotice), 0);
        platform::PostLocalMessage(follower.handle(), config::WM_PLAYER_FINISHED, 0, 0, 0);
        if (total != kBytes || follower.finish() != kBytes)
            state.SkipWithError("short stream or short read");
    }
    state.SetBytesProcessed(int64_t(static_cast<uint64_t>(state.iterations()) * kBytes));
}

class NullObserver : public config::BackupObserver {
public:
    void backupStatus(int code, int) override
    {
        if (code != config::kBackupProgress)
            last = code;
    }
    void sheetProgress(int, int) override {}
    std::atomic<int> last{0};
};

// The download alone, with no player: what the session costs over a plain receive.
void BM_BackupAlone(benchmark::State& state)
{
    for (auto _ : state) {
        config::PlayerCoupling coupling;
        config::BackupJob job;
        job.host = "127.0.0.1";
        job.port = sim().port();
        job.hostHeader = "127.0.0.1";
        job.sizeMb = 200;
        job.fileName = folder() + "/alone.dvr";
        NullObserver observer;
        config::BackupSession session(coupling, job, observer);
        session.open();
        session.waitFinished(600000);
        session.close();
        if (session.bytesWritten() != kBytes)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(int64_t(static_cast<uint64_t>(state.iterations()) * kBytes));
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void BM_BackupWithPlayer(benchmark::State& state)
{
    const std::string log = folder() + "/player.log";
    ::setenv("VENTRIX_LOG", log.c_str(), 1);
    // Appended, not joined with "+": GCC 12 warns falsely inside the joining of two
    // strings it inlines from a precompiled header (CORVEXA_PCH).
    std::string program(CORVEXA_BIN_DIR);
    program += "/Ventrix";
    const long rss = maxRssKb();
    double worstDelayMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(log);
        const std::string file = folder() + "/follow.dvr";
        std::filesystem::remove(file);
        std::ofstream(file).close();
        config::PlayerCoupling coupling;
        if (config::preparePlayerForDownload(coupling, true, program, file, {})) {
            state.SkipWithError("player did not start");
            break;
        }
        config::BackupJob job;
        job.host = "127.0.0.1";
        job.port = sim().port();
        job.hostHeader = "127.0.0.1";
        job.sizeMb = 200;
        job.fileName = file;
        NullObserver observer;
        state.ResumeTiming();

        GrowthSampler sampler(file);
        config::BackupSession session(coupling, job, observer);
        session.open();
        session.waitFinished(600000);
        session.close();

        state.PauseTiming();
        const std::vector<std::pair<uint64_t, int64_t>> growth = sampler.stop();
        if (observer.last != config::kBackupSuccess || session.bytesWritten() != kBytes)
            state.SkipWithError("download failed");
        for (int i = 0; i < 2000 && readFile(log).find("EXIT") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Each read covers the bytes since the previous one; the first of them reached
        // the file no earlier than the first sample that showed the file past it.
        std::istringstream lines(readFile(log));
        std::string line;
        uint64_t previous = 0;
        size_t g = 0;
        while (std::getline(lines, line)) {
            uint64_t n = 0, total = 0;
            long long t = 0;
            if (std::sscanf(line.c_str(), "READ\t%lu\t%lu\t%lld", &n, &total, &t) != 3 || n == 0)
                continue;
            while (g < growth.size() && growth[g].first <= previous)
                ++g;
            if (g < growth.size())
                worstDelayMs = std::max(worstDelayMs, double(t - growth[g].second) / 1e6);
            previous = total;
        }
        if (previous != kBytes)
            state.SkipWithError("the player did not read the whole file");
        if (coupling.processId)
            ::kill(pid_t(coupling.processId.load()), SIGTERM);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(static_cast<uint64_t>(state.iterations()) * kBytes));
    state.counters["worst_read_delay_ms"] = worstDelayMs;
    state.counters["maxrss_growth_kb"] = double(maxRssKb() - rss);
    ::unsetenv("VENTRIX_LOG");
}

} // namespace

// The references before and after ours, so a change of load during the run shows.
BENCHMARK(BM_PlainReceive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainReceiveFollowed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackupAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackupWithPlayer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainReceiveFollowed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainReceive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
