#include "config/model/MotionFrameHandOff.h"

namespace config {

void MotionFrameHandOff::requestFrame() { requested_.store(true, std::memory_order_release); }

std::optional<MotionFrame> MotionFrameHandOff::takeFrame()
{
    std::lock_guard lock(mutex_);
    std::optional<MotionFrame> out = std::move(pending_);
    pending_.reset();
    return out;
}

void MotionFrameHandOff::cancel()
{
    requested_.store(false, std::memory_order_release);
    std::lock_guard lock(mutex_);
    pending_.reset();
}

bool MotionFrameHandOff::offer(const uint8_t* bgr, uint16_t width, uint16_t height)
{
    const size_t bytes = size_t(width) * height * 3;
    if (bgr == nullptr || bytes == 0 || bytes > kBufferBytes)
        return false;
    // The request is taken down before the picture is published, so a request the
    // editor raises after taking this picture is never lost.
    bool expected = true;
    if (!requested_.compare_exchange_strong(expected, false, std::memory_order_acq_rel))
        return false;
    MotionFrame frame{width, height, std::vector<uint8_t>(bgr, bgr + bytes)};
    std::lock_guard lock(mutex_);
    pending_ = std::move(frame);
    return true;
}

} // namespace config
