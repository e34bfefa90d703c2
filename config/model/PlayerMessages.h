#pragma once
// The numbers the client and the playback program exchange over the local
// message channel: five private window messages and two data-copy kinds.

#include <cstdint>

namespace config {

inline constexpr uint32_t WM_PLAYER_HELLO = 0x1200;    // client -> player: lParam = the dialog's window
inline constexpr uint32_t WM_PLAYER_ATTACH = 0x1201;   // player -> client: wParam = notice size in KB (0: 100)
inline constexpr uint32_t WM_PLAYER_DATA = 0x1202;     // client -> player: lParam = bytes appended since the last
inline constexpr uint32_t WM_PLAYER_FINISHED = 0x1203; // client -> player: wParam 0 complete, 1 not
inline constexpr uint32_t WM_PLAYER_DETACH = 0x1204;   // both ways: the player stops / the backup failed

inline constexpr int64_t kPlayerNetworkFailure = int64_t(0xF0000002);
inline constexpr int64_t kPlayerFileFailure = int64_t(0xF0000003);

inline constexpr uint32_t kCopyDataNewFile = 1;   // 1,024 bytes: the new backup file's path
inline constexpr uint32_t kCopyDataMutexName = 2; // 32 bytes: the name of the backup file's lock
inline constexpr size_t kCopyDataFileBytes = 1024;
inline constexpr size_t kCopyDataMutexBytes = 32;

} // namespace config
