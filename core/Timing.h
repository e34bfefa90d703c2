#pragma once
// Every wait of the program that is fixed in seconds reads its duration here, so
// tests can scale them down. Two kinds, on two scales:
// - pauses: the program's own schedule (re-login waits, lifetime steps, settle and
//   closing pauses); they end on time however busy the machine is, so a test may
//   shrink them freely;
// - time-outs: how long the program waits for another side (a device's reply, a
//   thread's or the rebuild's answer, a free slot) before it gives up. Shrunk, one
//   can run out before a loaded machine let that side answer; tests shrink them
//   only where the give-up path is what they check.
// The production scales are 1.

#include <cstdint>

namespace core::timing {

// Factors applied by scaledPause() and scaledTimeOut(); tests set e.g. 0.01.
// Values <= 0 count as 1.
void setPauseScale(double factor);
void setTimeOutScale(double factor);
// productionMs multiplied by the pause or time-out scale (and by
// CORVEXA_TIME_SLOWDOWN, which the ThreadSanitizer test run sets), at least 1 ms
// when productionMs is not 0; kInfinite stays infinite.
uint32_t scaledPause(uint32_t productionMs);
uint32_t scaledTimeOut(uint32_t productionMs);

// Production values, in milliseconds.
inline constexpr uint32_t kTearDownReplyWaitMs = 10000;     // time-out: mailbox code 1, disconnect
inline constexpr uint32_t kRebuildReplyWaitMs = 5000;       // time-out: re-login waiting for the rebuild
inline constexpr uint32_t kLifetimeStepMs = 1000;           // pause: lifetime thread, one counted second
inline constexpr uint32_t kLifetimeStreamStopWaitMs = 5000; // time-out: lifetime expiry, stream stop reply
inline constexpr uint32_t kLifetimeCloseDelayMs = 1000;     // pause: lifetime expiry, before WM_LIFETIME_CLOSE
inline constexpr uint32_t kSessionStopSettleMs = 100;       // pause: ExitLoginResource, after the stop events
inline constexpr uint32_t kReceiveStopReplyWaitMs = 2000;   // time-out: ExitLoginResource, receive thread's reply
// time-out: DISCONNECT, the receive thread's reply to its stop request
inline constexpr uint32_t kDisconnectReceiveStopWaitMs = 5000;
// time-out: DISCONNECT, the end of a rebuild still under way
inline constexpr uint32_t kDisconnectRebuildEndWaitMs = 10000;

} // namespace core::timing
