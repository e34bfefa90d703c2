#pragma once
// The disk under the recording files and the alarm database as a test makes it,
// through platform::FileWriteSeams::beforeWrite: every write slow, the writes to some files held
// (a stuck USB stick or network folder) until the test lets them go, or failing with
// an error. Installed for the object's lifetime; what it holds when it goes is let go.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/RegularFile.h"

namespace testfakes {

class RecordDisk {
public:
    // Which files a hold or a failure applies to, by the name of the open file.
    using Match = std::function<bool(const std::string& path)>;
    static Match nameContains(std::string part)
    {
        return [part = std::move(part)](const std::string& path) { return path.find(part) != std::string::npos; };
    }

    RecordDisk() : old_(platform::fileWriteSeamsForTests())
    {
        platform::FileWriteSeams seams = old_;
        seams.beforeWrite = [state = state_](int fd, size_t) { return state->beforeWrite(fd); };
        platform::setFileWriteSeamsForTests(std::move(seams));
    }
    ~RecordDisk()
    {
        release();
        platform::setFileWriteSeamsForTests(old_);
    }
    RecordDisk(const RecordDisk&) = delete;
    RecordDisk& operator=(const RecordDisk&) = delete;

    // Every write takes this long.
    void slow(std::chrono::milliseconds perWrite)
    {
        std::lock_guard lock(state_->mutex);
        state_->perWrite = perWrite;
    }
    // The writes to matching files wait until release(), or until guard has passed
    // (the test's guard against a hang of the code under test).
    void hold(Match which, std::chrono::milliseconds guard = std::chrono::seconds(20))
    {
        std::lock_guard lock(state_->mutex);
        state_->hold = std::move(which);
        state_->holdUntil = std::chrono::steady_clock::now() + guard;
    }
    void release()
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->hold = nullptr;
        }
        state_->changed.notify_all();
    }
    // The next times writes to matching files fail with error (an errno value).
    void fail(Match which, int error, size_t times = 1)
    {
        std::lock_guard lock(state_->mutex);
        state_->failing = std::move(which);
        state_->error = error;
        state_->failures = times;
    }
    // Waits (bounded) until n writes are being held.
    bool waitHeld(size_t n = 1, std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, limit, [&] { return state_->held >= n; });
    }
    // Writes that reached the files matching which since the object was made.
    size_t writes(const Match& which) const
    {
        std::lock_guard lock(state_->mutex);
        size_t n = 0;
        for (const std::string& path : state_->written)
            if (which(path))
                ++n;
        return n;
    }

private:
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        std::chrono::milliseconds perWrite{0};
        Match hold;
        std::chrono::steady_clock::time_point holdUntil;
        Match failing;
        int error = 0;
        size_t failures = 0;
        size_t held = 0;
        std::vector<std::string> written;

        int beforeWrite(int fd)
        {
            const std::string path = pathOf(fd);
            std::unique_lock lock(mutex);
            if (failures > 0 && failing && failing(path)) {
                --failures;
                return error;
            }
            if (perWrite.count() > 0) {
                const auto wait = perWrite;
                lock.unlock();
                std::this_thread::sleep_for(wait);
                lock.lock();
            }
            if (hold && hold(path)) {
                ++held;
                changed.notify_all();
                changed.wait_until(lock, holdUntil, [&] { return !hold; });
                --held;
            }
            written.push_back(path);
            return 0;
        }
        static std::string pathOf(int fd)
        {
            char target[4096];
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
        }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
    platform::FileWriteSeams old_;
};

} // namespace testfakes
