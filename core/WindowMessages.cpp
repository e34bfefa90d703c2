/*
 * Turns a message number into its name by a linear search of a constant table, with one number
 * tested ahead of it.
 */
#include "core/WindowMessages.h"

#include <array>
#include <utility>

namespace core {

std::string_view windowMessageName(uint32_t number)
{
    // The size is written out: a 37th row does not compile until it is raised, while too large a
    // size adds rows of number 0 with an empty name. The names are literals, so a returned view
    // stays valid for the whole run.
    static constexpr std::array<std::pair<uint32_t, std::string_view>, 36> kNames = {{
        {WM_POSTALARMAUDIO, "WM_POSTALARMAUDIO"},
        {WM_RECORD_STATE, "WM_RECORD_STATE"},
        {WM_RECONNECT, "WM_RECONNECT"},
        {WM_USER_5, "WM_USER+5"},
        {WM_SHOW_MESSAGE_BOX, "WM_SHOW_MESSAGE_BOX"},
        {WM_USER_8, "WM_USER+8"},
        {WM_BUILD_PTZ_RECORD, "WM_BUILD_PTZ_RECORD"},
        {WM_PTZ_CLICK, "WM_PTZ_CLICK"},
        {WM_PTZ_OFF, "WM_PTZ_OFF"},
        {WM_LIFETIME_CLOSE, "WM_LIFETIME_CLOSE"},
        {WM_LOGIN_FAILED, "WM_LOGIN_FAILED"},
        {WM_LOGIN_PROGRESS, "WM_LOGIN_PROGRESS"},
        {WM_SERVERLOG_DONE, "WM_SERVERLOG_DONE"},
        {WM_BACKUP_STATUS, "WM_BACKUP_STATUS"},
        {WM_INFO_REFRESH, "WM_INFO_REFRESH"},
        {WM_BACKUP_PLAY, "WM_BACKUP_PLAY"},
        {WM_SHOW_BACKUP_PAGE, "WM_SHOW_BACKUP_PAGE"},
        {WM_SHOW_STATUS, "WM_SHOW_STATUS"},
        {WM_SYNC_TIME, "WM_SYNC_TIME"},
        {WM_CMOS_STATE, "WM_CMOS_STATE"},
        {WM_LOGIN_ENTER, "WM_LOGIN_ENTER"},
        {WM_LOGIN_SUCCESS, "WM_LOGIN_SUCCESS"},
        {WM_UPGRADE_ENABLE, "WM_UPGRADE_ENABLE"},
        {WM_UPGRADE_DISABLE, "WM_UPGRADE_DISABLE"},
        {WM_UPGRADE_END, "WM_UPGRADE_END"},
        {WM_CONNECT_RESULT, "WM_CONNECT_RESULT"},
        {0x1100, "0x1100"},
        {0x1101, "0x1101"},
        {0x1102, "0x1102"},
        {0x1103, "0x1103"},
        {0x1104, "0x1104"},
        {0x1105, "0x1105"},
        {WM_PLAYER_HELLO, "WM_PLAYER_HELLO"},
        {WM_PLAYER_ATTACH, "WM_PLAYER_ATTACH"},
        {WM_PLAYER_DATA, "WM_PLAYER_DATA"},
        {WM_PLAYER_FINISHED, "WM_PLAYER_FINISHED"},
    }};
    // 0x1204 has no row in the table, so without this test its name would come back empty.
    if (number == WM_PLAYER_DETACH)
        return "WM_PLAYER_DETACH";
    for (const auto& [n, name] : kNames)
        if (n == number)
            return name;
    // Reached by a number such as 0x1106; data() is null here, unlike for a found name.
    return {};
}

} // namespace core
