#pragma once
// ReLoginThread: after a lost stream (or the CONNECT button while disconnected)
// logs in to the device again, refreshes the device information and the camera
// target list, has the session rebuilt, resumes a manual recording and restarts
// the stream. It retries until it succeeds or its stop event is set; every wait
// ends at once on the stop event, and a request in flight is cancelled by it.
//
// Schedule of a retry: 3 s, status 3, the growing wait (3 s x (retries made /
// 2,000 + 1), at most 30 s), status 0 with the seconds since the start, status 6,
// 2 s, status 1. A too-many-users refusal adds status 7 and 20 s before it.
// All waits run on the program's timing scale (core::timing).
//
// The rebuild's reply is awaited 5 s; when it comes later, the resumed recording
// and the start of the stream and the lifetime count run as soon as the rebuild
// has made the session (RunWhenSessionBuilt), never on events not made yet.

#include <cstdint>
#include <functional>

#include "platform/Sync.h"

namespace core {

struct AppKernel;

// Status codes posted as lParam of WM_SHOW_STATUS to the main dialog.
inline constexpr intptr_t kStatusElapsed = 0; // wParam: seconds since the start
inline constexpr intptr_t kStatusStartLogin = 1;
inline constexpr intptr_t kStatusLoginFailed = 3;
inline constexpr intptr_t kStatusConnected = 5;   // CONNECT button image 0
inline constexpr intptr_t kStatusNextAttempt = 6; // CONNECT button image 1
inline constexpr intptr_t kStatusTooManyUsers = 7;

namespace relogin {
inline constexpr uint32_t kTooManyUsersWaitMs = 20000;
inline constexpr uint32_t kFirstWaitMs = 3000;
inline constexpr uint32_t kGrowingStepMs = 3000;
inline constexpr uint32_t kGrowingLimitMs = 30000;
inline constexpr uint32_t kRetriesPerStep = 2000;
inline constexpr uint32_t kBeforeNextAttemptMs = 2000;
inline constexpr uint32_t kBeforeStreamStartMs = 2000;
} // namespace relogin

// The middle wait of a retry after retriesMade earlier retries, in production ms.
uint32_t ReLoginGrowingWaitMs(uint64_t retriesMade);

// What the re-login needs of the recorders (filled at start-up).
struct ReLoginServices {
    // CUserRecord::ResumeRecord: true when a manual recording file is still open.
    std::function<bool()> resumeManualRecording;
};
ReLoginServices& reLoginServices();

// The thread body (registered as SessionHooks::reLoginThread by InstallReLogin).
void ReLoginThread(AppKernel& k, platform::Event& stop);
void InstallReLogin();

} // namespace core
