// A 64 MB firmware image over loopback: the streaming method (one connection per
// part, raw writes of 1,300 bytes) and the chunked method (one request of 900
// bytes per piece) against a plain socket write of the same bytes, all in the same
// run and into the same in-process receiver, which reads and drops what it gets and
// answers each request with an empty 200.
//
// Arg 1300 of the plain write sends in the streaming method's write size: the
// method's own cost over the same system calls.
//
// The thread's fixed pauses (2 s after the side connection, 1 s at the end) are
// scaled down to a few milliseconds: they are the protocol's, not the transfer's.
// The peak_rss_growth_mb counter is the growth of the process's peak resident size
// during the upload: the image is held once and never copied, so it stays near 0.
//
//   bench_firmware_upload [--benchmark_...]

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connect/model/FirmwareImage.h"
#include "connect/model/FirmwareUpload.h"
#include "core/AppKernel.h"
#include "core/Timing.h"
#include "platform/Bytes.h"
#include "tests/fakes/KernelRecord.h"

namespace {

constexpr size_t kImageBytes = 64u << 20;

// Accepts connections on a loopback port; each connection is served on its own
// thread: requests ("GET ... \r\n\r\n" with an optional Content-Length body, or an
// /UpgradeFW2.cgi header followed by FILESIZE bytes) are answered with an empty
// 200; the side connection and plain writes are read until the peer closes.
class Receiver {
public:
    Receiver()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 512);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~Receiver()
    {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        acceptor_.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }

private:
    void acceptLoop()
    {
        while (!stop_) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            std::thread([fd] { serve(fd); }).detach();
        }
    }

    static void serve(int fd)
    {
        std::vector<char> buffer(256 * 1024);
        std::string head;
        // The request head (a plain write has none: its bytes are simply drained).
        size_t headEnd = std::string::npos;
        ssize_t n = 0;
        while (headEnd == std::string::npos) {
            n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            head.append(buffer.data(), size_t(n));
            headEnd = head.find("\r\n\r\n");
            if (head.compare(0, 4, "GET ") != 0)
                break;
        }
        if (headEnd == std::string::npos || head.find("Fake=1") != std::string::npos) {
            while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
            }
            ::close(fd);
            return;
        }
        auto number = [&](const char* key) -> size_t {
            const size_t at = head.find(key);
            return at == std::string::npos || at > headEnd
                ? 0
                : std::strtoull(head.c_str() + at + std::strlen(key), nullptr, 10);
        };
        size_t want =
            head.find("/UpgradeFW2.cgi") != std::string::npos ? number("FILESIZE=") : number("Content-Length: ");
        size_t have = head.size() - (headEnd + 4);
        while (have < want) {
            n = ::recv(fd, buffer.data(), std::min(buffer.size(), want - have), 0);
            if (n <= 0)
                break;
            have += size_t(n);
        }
        static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::close(fd);
    }

    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
};

class NoEvents final : public connection::UploadEvents {
public:
    void post(uint32_t) override {}
    void progress(int, bool) override {}
    void showMessage(uint32_t, platform::Event&) override {}
};

long peakRssKb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The image: a kernel, a boot part and the web pages, filling 64 MB.
std::shared_ptr<const std::vector<uint8_t>> image(std::vector<connection::FirmwareImagePart>& parts)
{
    static std::shared_ptr<std::vector<uint8_t>> bytes;
    if (!bytes) {
        bytes = std::make_shared<std::vector<uint8_t>>(kImageBytes);
        for (size_t i = 0; i < kImageBytes; ++i)
            (*bytes)[i] = uint8_t(i * 2654435761u >> 13);
        const uint32_t lengths[3] = {uint32_t(kImageBytes - 12 - (6u << 20)), 2u << 20, 4u << 20};
        const uint8_t types[3] = {1, 0, 4};
        size_t at = 0;
        for (int p = 0; p < 3; ++p) {
            platform::bytes::putU32(bytes->data() + at, types[p] | (lengths[p] << 4));
            at += 4 + lengths[p];
        }
    }
    connection::ParseFirmwareImage(*bytes, parts);
    return bytes;
}

struct Fixture {
    Fixture()
    {
        core::timing::setPauseScale(0.001); // the upload's closing pauses are not measured
        if (!core::KernelObject())
            core::InitKernelObject();
        testfakes::kernelObject().m_Settings.m_strServerName.set("127.0.0.1");
        testfakes::kernelObject().m_Settings.m_wWebPort.store(receiver.port());
    }
    Receiver receiver;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void runMethod(benchmark::State& state, connection::UploadMethod method)
{
    Fixture& f = fixture();
    std::vector<connection::FirmwareImagePart> parts;
    auto bytes = image(parts);
    long growth = 0;
    for (auto _ : state) {
        connection::FirmwareUploadJob job = connection::MakeImageJob(method, bytes, parts);
        job.server = "127.0.0.1";
        job.port = f.receiver.port();
        job.hostHeader = "127.0.0.1";
        NoEvents events;
        const long before = peakRssKb();
        connection::FirmwareUploader uploader;
        uploader.start(std::move(job), std::shared_ptr<connection::UploadEvents>(&events, [](auto*) {}));
        uploader.waitFinished(platform::kInfinite);
        uploader.stop();
        growth = std::max(growth, peakRssKb() - before);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
    state.counters["peak_rss_growth_mb"] = double(growth) / 1024.0;
}

// One connection, the whole image; state.range(0) is the size of each send (0: as
// much as the socket takes per call).
void BM_PlainSocketWrite(benchmark::State& state)
{
    const size_t piece = state.range(0) > 0 ? size_t(state.range(0)) : SIZE_MAX;
    Fixture& f = fixture();
    std::vector<connection::FirmwareImagePart> parts;
    auto bytes = image(parts);
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(f.receiver.port());
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        size_t sent = 0;
        while (sent < bytes->size()) {
            const ssize_t n = ::send(fd, bytes->data() + sent, std::min(piece, bytes->size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        ::shutdown(fd, SHUT_WR);
        char c;
        while (::recv(fd, &c, 1, 0) > 0) {
        }
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

void BM_StreamUpload(benchmark::State& state) { runMethod(state, connection::UploadMethod::StreamImage); }
void BM_ChunkedUpload(benchmark::State& state) { runMethod(state, connection::UploadMethod::ChunkedImage); }

// Plain writes before and after the methods, whole and in the streaming method's
// 1,300-byte writes, so both anchors come from the same run.
BENCHMARK(BM_PlainSocketWrite)->Arg(0)->Arg(1300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_StreamUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PlainSocketWrite)->Arg(0)->Arg(1300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ChunkedUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
