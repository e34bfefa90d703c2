#pragma once
// The program's own window messages. Each is posted (never sent) with its number and
// two parameters (platform::PostMessage) and dispatched by the receiving dialog on
// the number. Numbers are fixed: the playback program relies on 0x1200-0x1204.

#include <cstdint>
#include <string_view>

#include "platform/Messages.h"

namespace core {

using platform::WM_USER;

// Receiver: main dialog. From the frame-header parsers. lParam 0 start, 2 stop the alarm sound.
inline constexpr uint32_t WM_POSTALARMAUDIO = WM_USER + 2;
inline constexpr uint32_t WM_RECORD_STATE = WM_USER + 3; // main dialog; no sender
inline constexpr uint32_t WM_RECONNECT = WM_USER + 4;    // main dialog; no sender
inline constexpr uint32_t WM_USER_5 = WM_USER + 5;       // main dialog; handler does nothing
// Main dialog. From the painter. wParam: string id of the message (4116).
inline constexpr uint32_t WM_SHOW_MESSAGE_BOX = WM_USER + 6;
inline constexpr uint32_t WM_USER_8 = WM_USER + 8;           // main dialog; handler does nothing
inline constexpr uint32_t WM_BUILD_PTZ_RECORD = WM_USER + 9; // main dialog, OnBuildPtzRecord; no sender
// Main dialog to itself, in click-to-aim mode.
inline constexpr uint32_t WM_PTZ_CLICK = WM_USER + 10;
inline constexpr uint32_t WM_PTZ_OFF = WM_USER + 11; // main dialog; no sender
// Main dialog: runs the Close command. From the session-lifetime thread.
inline constexpr uint32_t WM_LIFETIME_CLOSE = WM_USER + 12;
// Login dialog. From its login thread. wParam 1 request failed or reply unusable,
// 2 HTTP status 202 (too many users), 3 product not supported.
inline constexpr uint32_t WM_LOGIN_FAILED = WM_USER + 15;
// Login dialog. From its animation thread every 350 ms.
inline constexpr uint32_t WM_LOGIN_PROGRESS = WM_USER + 16;
// Tool-box page. From the log fetch thread. wParam 1 entries, 2 none, 4 failed or cancelled.
inline constexpr uint32_t WM_SERVERLOG_DONE = WM_USER + 17;
// Backup progress dialog. From the download thread. wParam 1 send failed, 2 file error,
// 3 receive failed, 4 no data, 5 success, 6 progress (lParam = percent), 7 device busy.
inline constexpr uint32_t WM_BACKUP_STATUS = WM_USER + 18;
// Main dialog. From the painter after a rate update (467E family) and from the
// frame-header parsers when the device time changes (412E, 650C).
inline constexpr uint32_t WM_INFO_REFRESH = WM_USER + 19;
// Download page to itself when the progress dialog ended with PLAY (posts mailbox code 7).
inline constexpr uint32_t WM_BACKUP_PLAY = WM_USER + 20;
// Configuration sheet. From the full list dialog's Download.
inline constexpr uint32_t WM_SHOW_BACKUP_PAGE = WM_USER + 21;
// Main dialog. From the re-login thread. lParam: status code 0-8; wParam: elapsed
// seconds with code 0.
inline constexpr uint32_t WM_SHOW_STATUS = WM_USER + 27;
// Configuration sheet. From the time page's Sync Time.
inline constexpr uint32_t WM_SYNC_TIME = WM_USER + 28;
// Camera image toolbar. From the format-A frame-header parser (650C). wParam: state
// byte (bits 0-3 zoom mode, bit 7 HR, bit 6 VR).
inline constexpr uint32_t WM_CMOS_STATE = WM_USER + 32;
inline constexpr uint32_t WM_LOGIN_ENTER = WM_USER + 33; // login dialog to itself on Enter
// Login dialog: ends it with 1. From its login thread after w_LoginResult = 30.
inline constexpr uint32_t WM_LOGIN_SUCCESS = WM_USER + 34;
inline constexpr uint32_t WM_UPGRADE_ENABLE = WM_USER + 40;  // upgrade dialog, from the upload threads
inline constexpr uint32_t WM_UPGRADE_DISABLE = WM_USER + 41; // upgrade dialog, from the upload threads
inline constexpr uint32_t WM_UPGRADE_END = WM_USER + 42;     // upgrade dialog, from the upload threads
// Connecting dialog: ends it with lParam (1 success, -1 failure). From the connect thread.
inline constexpr uint32_t WM_CONNECT_RESULT = WM_USER + 43;

// Device test dialog (never created): 0x1103 shows control 1468, 0x1104 hides it.
inline constexpr uint32_t WM_DEVICE_TEST_FIRST = 0x1100;
inline constexpr uint32_t WM_DEVICE_TEST_LAST = 0x1105;

// Coupling with the playback program during a network backup.
// To the player. lParam: the backup progress dialog's window.
inline constexpr uint32_t WM_PLAYER_HELLO = 0x1200;
// From the player. wParam: notice threshold in KB (0 = 100 KB); lParam: player's window.
inline constexpr uint32_t WM_PLAYER_ATTACH = 0x1201;
// To the player. lParam: bytes appended to the backup file since the last notice.
inline constexpr uint32_t WM_PLAYER_DATA = 0x1202;
// To the player. wParam 0 complete, 1 failed or refused.
inline constexpr uint32_t WM_PLAYER_FINISHED = 0x1203;
// Both ways: no further notices. From the download thread, lParam 0xF0000002 after a
// send or receive failure, 0xF0000003 after a file error.
inline constexpr uint32_t WM_PLAYER_DETACH = 0x1204;

// The name of one of the messages above ("WM_USER+n" style names for the unnamed
// ones), or an empty view; for trace texts.
std::string_view windowMessageName(uint32_t number);

} // namespace core
