#pragma once
// The live stream: the socket ring between the receive and decode threads, the show
// ring between the decode and show threads, the decode and paint buffers, the
// stream's flags and counters and what the last frame header said.
//
// Threading: the receive thread writes the socket ring, the rate counters and the
// frame-header fields; the decode thread writes the show ring and dw_FrameInterval;
// the show thread and the painter read them; the session steps set the flags. Every
// flag and counter is atomic; st_DeviceTime is a SharedValue (readers take a copy);
// m_SessionStart is guarded by its own mutex; m_SessionRelease orders the release
// steps.
// The buffers are owned by AllocateSystemBuffer / FreeSystemBuffer and not resized
// while threads run; the ring semaphores hand the slots between the threads.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/KernelHandle.h"

namespace core {

// b_StreamType values handed to the recorders.
inline constexpr uint8_t kStreamJpeg = 0;
inline constexpr uint8_t kStreamMpeg4 = 4;

// Buffer sizes and ring shapes.
inline constexpr uint32_t kSocketSlotBytes = 102400;
inline constexpr uint32_t kSocketRingSlots = 2;
inline constexpr uint32_t kImageBytes = 1572864; // one 24-bit picture up to 1024 x 512
inline constexpr uint32_t kShowRingSlots = 1;
inline constexpr uint32_t kSlotHeaderBytes = 72; // one frame-header record per socket slot

// Device time of the last frame header (the SYSTEMTIME fields).
struct DeviceTime {
    uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
    uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// The socket ring between the receive and decode threads: 2 slots of 102,400 bytes.
struct SocketRingState {
    std::unique_ptr<uint8_t[]> data;        // slots * kSocketSlotBytes
    std::unique_ptr<uint8_t[]> slotHeaders; // slots * kSlotHeaderBytes
    std::atomic<uint32_t> slotCount{0};
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
    SemaphoreHandle freeSlots;   // (n - 1, n - 1)
    SemaphoreHandle filledSlots; // (0, n - 1)
};

// The show ring between the decode and show threads: 1 slot of one picture.
struct ShowRingState {
    std::unique_ptr<uint8_t[]> data; // slots * kImageBytes
    std::atomic<uint32_t> slotCount{0};
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
    SemaphoreHandle freeSlots;               // (m, m)
    SemaphoreHandle h_JPEGImageBufferRelSem; // filled slots (0, m)
};

// The start of a rebuilt session (the stream, the lifetime count, a resumed manual
// recording). The re-login asks for it after waiting a fixed time for the rebuild;
// a rebuild that answers later still has to make the session's start events, and a
// start set before they exist would be lost. What comes before is kept here, in
// order, and run as soon as the session exists (ProcessResources.h).
//
// The rebuilds asked of the rebuild thread are counted here too (asked, and run to
// their end by that thread, whether they made the session or failed), so that a
// DISCONNECT can wait for a rebuild still under way and tear down what it made.
struct SessionStartState {
    std::mutex mutex;
    bool built = false; // InitLoginResource made the session; no release step since
    std::vector<std::function<void()>> pending;
    uint64_t rebuildsAsked = 0;
    uint64_t rebuildsRun = 0;                  // of those asked, answered by a rebuild run that has ended
    std::condition_variable_any rebuildsRanTo; // signalled when rebuildsRun grows
};

struct StreamState {
    // The rate window starts with the stream: the bytes, the shown frames and the
    // painter's frame marks count from zero from this tick on. Set by the thread
    // that starts the stream (the receive thread).
    void startRateWindow(uint32_t tick)
    {
        dw_ReceivedBytes.exchange(0);
        dw_ShownFrames.exchange(0);
        dw_FrameMarkPrev.exchange(0);
        dw_FrameMarkNow.exchange(0);
        dw_DataRateKbps.exchange(0);
        dw_RateStartTick.exchange(tick);
    }

    std::atomic<uint32_t> dw_ReceiveStarted{0};
    std::atomic<uint32_t> dw_StreamActive{0};
    std::atomic<uint32_t> dw_HasMmx{0};
    std::atomic<uint32_t> dw_VideoRunning{0};
    SocketRingState m_SocketRing;
    ShowRingState m_ShowRing;
    std::unique_ptr<uint8_t[]> lp_ComposeBuffer;    // kImageBytes
    std::unique_ptr<uint8_t[]> lp_PaintScaleBuffer; // the painter's scaling buffer, kImageBytes
    std::unique_ptr<uint8_t[]> lp_PainterBuffer;    // allocated by the main dialog, freed at exit
    std::atomic<uint8_t*> lp_PaintImage{nullptr};   // picture the painter shows (not owned)
    std::array<std::atomic<uint32_t>, kSocketRingSlots> dw_FrameInterval{}; // per slot, ms
    std::atomic<uint32_t> dw_RateStartTick{0};
    std::atomic<uint32_t> dw_ReceivedBytes{0};
    std::atomic<uint32_t> dw_DataRateKbps{0};
    std::atomic<uint32_t> dw_ShownFrames{0};
    std::atomic<uint32_t> dw_SnapshotRequest{0};
    std::atomic<uint8_t> b_StreamType{kStreamMpeg4};
    // What the last frame header said.
    std::atomic<uint16_t> w_FrameWidth{0};
    std::atomic<uint16_t> w_FrameHeight{0};
    std::atomic<uint32_t> dw_FrameMarkPrev{0};
    std::atomic<uint32_t> dw_FrameMarkNow{0};
    SharedValue<DeviceTime> st_DeviceTime;
    std::atomic<uint32_t> dw_VideoLoss{0};
    SessionStartState m_SessionStart;
    // Held by ExitLoginResource for its whole run: the window's close and the
    // tear-down thread may both release the session, and one run must not reset
    // the end event a thread the other run is stopping has still to see.
    std::mutex m_SessionRelease;
};

} // namespace core
