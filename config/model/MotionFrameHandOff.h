#pragma once
// The painter-to-editor picture hand-over: the editor requests a picture, the
// painter (on its own thread) checks wanted() before it shows a picture and, when
// it is, offers that picture; the editor takes it later. At most one picture is
// pending, the painter never waits, and a picture larger than the hand-over
// buffer (1,572,864 bytes) is not taken.

#include <atomic>
#include <mutex>
#include <optional>

#include "config/model/MotionFrameSource.h"

namespace config {

class MotionFrameHandOff : public MotionFrameSource {
public:
    static constexpr size_t kBufferBytes = 1572864;

    // Editor side.
    void requestFrame() override;
    std::optional<MotionFrame> takeFrame() override;
    // Ends the hand-over: no request stays raised, a pending picture is dropped.
    void cancel();

    // Painter side: true while a picture is requested (a plain flag read).
    bool wanted() const { return requested_.load(std::memory_order_acquire); }
    // Stores the picture (bottom-up BGR rows, width * 3 bytes each) when one is
    // requested; clears the request. False when none was wanted or it is too big.
    bool offer(const uint8_t* bgr, uint16_t width, uint16_t height);

private:
    std::atomic<bool> requested_{false};
    std::mutex mutex_;
    std::optional<MotionFrame> pending_;
};

} // namespace config
