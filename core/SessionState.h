#pragma once
// The login and the session's lifetime: the login result and the user level the
// device granted, and the minutes (i_LifeTime) and seconds (dw_LifeTimeSeconds) the
// session may last.
//
// Threading: the login and re-login steps write these fields; the session lifetime
// thread, the main dialog and the configuration pages read them. All are atomic.

#include <atomic>
#include <cstdint>

namespace core {

// w_LoginResult values.
inline constexpr uint16_t kLoginFailed = 100;
inline constexpr uint16_t kLoginTooManyUsers = 102;
inline constexpr uint16_t kLoginSuccess = 30;
// 30, 20, 10 and 0 count as logged in.
constexpr bool isLoggedInResult(uint16_t r) { return r == 30 || r == 20 || r == 10 || r == 0; }

struct SessionState {
    std::atomic<int32_t> i_LifeTime{-1}; // minutes granted; -1 unlimited
    std::atomic<uint16_t> w_LoginResult{kLoginFailed};
    std::atomic<uint16_t> w_UserLevel{0};
    std::atomic<uint32_t> dw_LifeTimeSeconds{0};
};

} // namespace core
