#pragma once
// Support for the session tests: a shared record for the test's lifetime, a
// recorder of the viewer hooks, and a scripted one-connection loopback peer that
// shows single faults of a device's reply (pieces, stalls, bad headers) precisely.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/AppKernel.h"
#include "core/Timing.h"
#include "core/ViewerHooks.h"

namespace sessiontest {

class RecordingViewerHooks final : public core::NullViewerHooks {
public:
    void setStatusText(const std::string& text) override { add("status:" + text); }
    void showMessageText(const std::string& text) override { add("message:" + text); }
    void showMessageBox(uint32_t id) override { add("box:" + std::to_string(id)); }
    void setControlImage(int control, int image) override
    {
        add("image:" + std::to_string(control) + "=" + std::to_string(image));
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void add(std::string call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A shared record as g_lpApp, the hooks recorder and the production time-outs.
class KernelFixture {
public:
    KernelFixture()
    {
        kernel_ = std::make_unique<core::AppKernel>();
        core::g_lpApp = kernel_.get();
        core::setViewerHooks(&hooks);
        // A reply that comes is never waited out, so the real 15 s of a request wait
        // cost nothing: they only bound a failing run. A shorter wait made replies that
        // were merely late (a loaded machine, a sanitizer build, a simulator process
        // not yet scheduled) fail. The tests of a stall shrink it with stallScale().
        core::timing::setTimeOutScale(1.0);
        kernel().m_Settings.m_strServerName.set("127.0.0.1");
    }
    ~KernelFixture()
    {
        core::timing::setTimeOutScale(1.0);
        core::setViewerHooks(nullptr);
        core::g_lpApp = nullptr;
    }
    core::AppKernel& kernel() { return *kernel_; }
    void pointAt(uint16_t port) { kernel().m_Settings.m_wWebPort.store(port); }
    // For the cases that wait a time-out out: 15 s = 150 ms. Only for requests that
    // are meant to fail; requestScale() goes back.
    static void stallScale() { core::timing::setTimeOutScale(0.01); }
    static void requestScale() { core::timing::setTimeOutScale(1.0); }

    RecordingViewerHooks hooks;

private:
    std::unique_ptr<core::AppKernel> kernel_;
};

// One scripted step of the peer's reply.
struct Step {
    enum Kind { Send, Pause, Close, Stall } kind;
    std::string bytes;
    int ms = 0;
};
inline Step send(std::string bytes) { return {Step::Send, std::move(bytes), 0}; }
inline Step pause(int ms) { return {Step::Pause, {}, ms}; }
inline Step closeNow() { return {Step::Close, {}, 0}; }
inline Step stall() { return {Step::Stall, {}, 0}; } // keep the connection open, send nothing

// Accepts connections on a free loopback port; for each, reads the whole request
// (header and the body its Content-Length announces), then plays the script.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::vector<Step> script) : script_(std::move(script))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listen_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedPeer()
    {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int connections() const { return connections_.load(); }

private:
    void run()
    {
        while (!stop_) {
            const int peer = ::accept(listen_, nullptr, nullptr);
            if (peer < 0)
                return;
            ++connections_;
            serve(peer);
            ::close(peer);
        }
    }
    void serve(int peer)
    {
        // Every scripted piece leaves at once, as its own segment.
        const int noDelay = 1;
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        std::string request;
        char buffer[4096];
        size_t want = std::string::npos;
        while (want == std::string::npos || request.size() < want) {
            timeval tv{2, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
            const size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                size_t body = 0;
                const size_t key = request.find("Content-Length: ");
                if (key != std::string::npos && key < end)
                    body = std::stoul(request.substr(key + 16));
                want = end + 4 + body;
            }
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        for (const Step& step : script_) {
            switch (step.kind) {
            case Step::Send: ::send(peer, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL); break;
            case Step::Pause: std::this_thread::sleep_for(std::chrono::milliseconds(step.ms)); break;
            case Step::Close: return;
            case Step::Stall: {
                // Until the client gives up and closes (or the peer is destroyed).
                char sink[64];
                while (!stop_ && ::recv(peer, sink, sizeof sink, 0) > 0) {
                }
                return;
            }
            }
        }
    }

    std::vector<Step> script_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

} // namespace sessiontest
