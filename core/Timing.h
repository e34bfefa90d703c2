#pragma once
// Every wait of the program that is fixed in seconds (session lifetime steps, the
// tear-down and rebuild replies, time-outs) reads its duration here, so tests can
// scale all of them down at once. The production scale is 1.

#include <cstdint>

namespace core::timing {

// Factor applied by scaled(); tests set e.g. 0.01. Values <= 0 count as 1.
void setScale(double factor);
double scale();
// productionMs multiplied by the scale (and by CORVEXA_TIME_SLOWDOWN, which the
// ThreadSanitizer test run sets), at least 1 ms when productionMs is not 0;
// kInfinite stays infinite.
uint32_t scaled(uint32_t productionMs);

// Production values, in milliseconds.
inline constexpr uint32_t kTearDownReplyWaitMs = 10000;     // mailbox code 1, disconnect
inline constexpr uint32_t kRebuildReplyWaitMs = 5000;       // re-login waiting for the rebuild
inline constexpr uint32_t kLifetimeStepMs = 1000;           // lifetime thread: one counted second
inline constexpr uint32_t kLifetimeStreamStopWaitMs = 5000; // lifetime expiry: stream stop reply
inline constexpr uint32_t kLifetimeCloseDelayMs = 1000;     // lifetime expiry: before WM_LIFETIME_CLOSE
inline constexpr uint32_t kSessionStopSettleMs = 100;       // ExitLoginResource: after the stop events
inline constexpr uint32_t kReceiveStopReplyWaitMs = 2000;   // ExitLoginResource: receive thread's reply

} // namespace core::timing
