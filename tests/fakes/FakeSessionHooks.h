#pragma once
// Session hooks whose threads and resources only log what happens to them, in order:
// "receive start", "receive end", "alarm createThread", ... Thread bodies end on
// the events the core sets to stop them; the receive body answers the stop request
// with h_FeedBackForNotifyResetEvent like the real one.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/AppKernel.h"
#include "core/SessionHooks.h"

class FakeSessionHooks {
public:
    FakeSessionHooks()
    {
        core::resetSessionHooks();
        core::SessionHooks& h = core::sessionHooks();
        h.receiveThread = [this](core::AppKernel& k, platform::Event& stop) {
            auto notify = k.h_NotifyGetJPEGImageThreadResetEvent.get();
            auto end = k.h_EndofGetJpegImageEvent.get();
            auto feedback = k.h_FeedBackForNotifyResetEvent.get();
            log("receive start");
            platform::waitAny({&stop, notify.get(), end.get()}, platform::kInfinite);
            if (feedback)
                feedback->set();
            log("receive end");
        };
        h.decodeThread = [this](core::AppKernel& k, platform::Event& stop) {
            auto end = k.h_EndofGetJpegImageEvent.get();
            log("decode start");
            platform::waitAny({&stop, end.get()}, platform::kInfinite);
            log("decode end");
        };
        h.showThread = [this](core::AppKernel& k, platform::Event& stop) {
            auto end = k.h_EndofShowImageEvent.get();
            log("show start");
            platform::waitAny({&stop, end.get()}, platform::kInfinite);
            log("show end");
        };
        for (auto [r, name] : {std::pair{&h.alarmRecorder, "alarm"}, std::pair{&h.userRecorder, "user"},
                               std::pair{&h.scheduleRecorder, "schedule"}}) {
            const std::string n = name;
            r->createResource = [this, n] {
                log(n + " createResource");
                return true;
            };
            r->closeResource = [this, n] { log(n + " closeResource"); };
            r->createThread = [this, n](uint8_t type) {
                log(n + " createThread " + std::to_string(type));
                return true;
            };
            r->closeThread = [this, n] { log(n + " closeThread"); };
            r->stopRecording = [this, n] { log(n + " stopRecording"); };
        }
    }
    ~FakeSessionHooks() { core::resetSessionHooks(); }
    FakeSessionHooks(const FakeSessionHooks&) = delete;
    FakeSessionHooks& operator=(const FakeSessionHooks&) = delete;

    // A re-login body that logs and runs until stopped.
    void installReLogin()
    {
        core::sessionHooks().reLoginThread = [this](core::AppKernel&, platform::Event& stop) {
            log("relogin start");
            stop.wait(platform::kInfinite);
            log("relogin end");
        };
    }

    void log(std::string entry)
    {
        {
            std::lock_guard lock(mutex_);
            entries_.push_back(std::move(entry));
        }
        changed_.notify_all();
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }
    // Waits until entry has been logged count times (a guard against a hang, not a timing check).
    bool waitFor(const std::string& entry, size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            size_t n = 0;
            for (const auto& e : entries_)
                n += e == entry;
            return n >= count;
        });
    }
    // Entries that contain part, in order.
    std::vector<std::string> matching(const std::string& part) const
    {
        std::vector<std::string> out;
        for (const auto& e : entries())
            if (e.find(part) != std::string::npos)
                out.push_back(e);
        return out;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> entries_;
};
