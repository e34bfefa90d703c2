/*
 * Registers itself as the core's viewer while it lives, turns each call on the viewer interface
 * into a short text and appends it to one list. Every override goes through record(), which adds
 * the text under the mutex and then wakes waitFor(). Tests read the list with calls(), contains()
 * or waitFor(), which compare whole texts, so the expected string must match the recorded format
 * exactly.
 */
#pragma once
// A viewer that records every call as a text, in order, from any thread. Fakes that
// do more with a call (paint a picture) derive from it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/ViewerHooks.h"

class FakeViewerHooks : public core::ViewerHooks {
public:
    FakeViewerHooks() { core::setViewerHooks(this); }
    // Unregisters by setting no viewer, not the one before, so lifetimes of two such objects
    // should not overlap.
    ~FakeViewerHooks() override { core::setViewerHooks(nullptr); }

    // Returns a copy, so a test can walk it while other threads go on recording.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool contains(const std::string& call) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& c : calls_)
            if (c == call)
                return true;
        return false;
    }
    // Waits until call has been recorded (a guard against a hang, not a timing check).
    bool waitFor(const std::string& call, std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        std::unique_lock lock(mutex_);
        // The list is checked before the first sleep, so a call recorded earlier counts at once;
        // clear() first to wait for a fresh one.
        return changed_.wait_for(lock, limit, [&] {
            for (const auto& c : calls_)
                if (c == call)
                    return true;
            return false;
        });
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    void setStatusText(const std::string& text) override { record("status:" + text); }
    void clearSecondaryStatusTexts() override { record("clearSecondaryTexts"); }
    void clearRateText() override { record("clearRateText"); }
    void paintVideoFrame(core::AppKernel&) override { record("paint"); }
    void setMainButtonImage(uint32_t mask, int image) override
    {
        // Mask 4 with image 2 gives "button:4=2", both in decimal.
        record("button:" + std::to_string(mask) + "=" + std::to_string(image));
    }
    void setControlImage(int id, int image) override
    {
        record("control:" + std::to_string(id) + "=" + std::to_string(image));
    }
    void changeItemPositionForDeviceModified() override { record("changeItemPosition"); }
    void layoutControls() override { record("layoutControls"); }
    // "repaint" does not match an erasing repaint, which is recorded as "repaint:erase".
    void repaintMainWindow(bool erase) override { record(erase ? "repaint:erase" : "repaint"); }
    void reloadPanelLayout(core::PanelLayout l) override { record("reloadPanel:" + std::to_string(int(l))); }
    void updateChannelButtons(uint8_t ch) override { record("channel:" + std::to_string(ch)); }
    void placeChannelButtons() override { record("placeChannelButtons"); }
    void closeMainWindow() override { record("close"); }
    void showMessageBox(uint32_t id) override { record("message:" + std::to_string(id)); }
    void showMessageText(const std::string& text) override { record("messageText:" + text); }
    void manualRecordingEnded() override { record("manualRecordingEnded"); }

protected:
    // An override in a derived fake has to call this or the base version, or its call is missing
    // from the list.
    void record(std::string call)
    {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        // Notified after the lock is released, so a woken waiter need not block on the mutex still
        // held here.
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
};
