#pragma once
// The program's texts by string id, in one place: error boxes (4001-4118), tool
// tips (string id = control id), the two-state button texts ("first$second") that
// SplitResourceString splits, and the other texts the windows load by id.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Ids used by name in code.
enum StringId : uint32_t {
    IDS_RECORD_STATES = 1005,
    IDS_CTRLFILE_CREATE_FAILED = 4009,
    IDS_RECORD_FILE_FAILED = 4018,
    IDS_ERROR_CAPTION = 4024,
    IDS_MOVIE_RENDER_FAILED = 4025,
    IDS_LOGIN_ERROR = 4040,
    IDS_DESKTOP_PATH_ERROR = 4056,
    IDS_SEND_COMMAND_TIMEOUT = 4064,
    IDS_WRONG_USER_OR_PASSWORD = 4081,
    IDS_CONNECT_FIRST = 4085,
    IDS_CTRLFILE_OPEN_FAILED = 4094,
    IDS_ALARM_AUDIO_LOAD_FAILED = 4096,
    IDS_PLAYER_START_FAILED = 4108,
    IDS_SNAPSHOT_FAILED = 4116,
    IDS_TURBO_STATES = 8310,
    IDS_PTZ_CONTROL_STATES = 8312,
    IDS_RETR_STATES = 8331,
    IDS_ACTION_PRESET_STATES = 8356,
};

// The text of id, or an empty view when the table has no such id.
std::string_view LoadResourceString(uint32_t id);
// true when the table holds id.
bool HasResourceString(uint32_t id);

// Size of each output of SplitResourceString, terminator included.
inline constexpr size_t kSplitTextSize = 50;
// Loads string id from the string table and splits it at the first '$': the text
// before it goes into first, the text after it into second; both outputs are zero
// filled first and hold at most 49 characters. A text without '$' goes whole into
// first; an unknown id leaves both empty. Returns 1.
int SplitResourceString(uint32_t id, char* first, char* second);

} // namespace core
