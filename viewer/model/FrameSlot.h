#pragma once
// The hand-over of the latest painted picture from a producer thread (the frame
// painter on the kernel-message thread) to a consumer (a window on the GUI thread):
// one slot with its own lock; a new picture replaces one the consumer has not taken
// yet, so the consumer always gets the newest and never a queue. offer() says when
// the consumer must be woken (the slot was empty and no wake is outstanding), so
// one queued call serves any number of offers. Widget-free: the main window and the
// motion-area editor both use it.

#include <QImage>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace viewer {

class FrameSlot {
public:
    struct Frame {
        QImage image;
        bool fullScreen = false;      // a picture for the whole work area
        bool enterFullScreen = false; // sticky: kept across replacements until taken
    };

    // Any thread. True when the caller must wake the consumer (which then calls take).
    bool offer(Frame frame)
    {
        offered_.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(mutex_);
        if (!pending_.image.isNull())
            replaced_.fetch_add(1, std::memory_order_relaxed);
        const bool enter = pending_.enterFullScreen || frame.enterFullScreen;
        pending_ = std::move(frame);
        pending_.enterFullScreen = enter;
        if (wakeOutstanding_)
            return false;
        wakeOutstanding_ = true;
        return true;
    }

    // The consumer: the newest picture, or none when the slot is empty. Clears the
    // outstanding wake, so the next offer wakes again.
    std::optional<Frame> take()
    {
        std::lock_guard lock(mutex_);
        wakeOutstanding_ = false;
        if (pending_.image.isNull() && !pending_.enterFullScreen)
            return std::nullopt;
        Frame f = std::move(pending_);
        pending_ = Frame{};
        taken_.fetch_add(1, std::memory_order_relaxed);
        return f;
    }

    // Pictures offered, replaced before the consumer took them, and taken.
    uint64_t offered() const { return offered_.load(); }
    uint64_t replaced() const { return replaced_.load(); }
    uint64_t taken() const { return taken_.load(); }

private:
    std::mutex mutex_;
    Frame pending_;
    bool wakeOutstanding_ = false;
    std::atomic<uint64_t> offered_{0};
    std::atomic<uint64_t> replaced_{0};
    std::atomic<uint64_t> taken_{0};
};

} // namespace viewer
