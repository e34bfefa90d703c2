#pragma once
// The program's texts by string id, in one place: error boxes (4001-4118), tool
// tips (string id = control id), the two-state button texts ("first$second") that
// SplitResourceString splits, and the other texts the windows load by id.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Ids used by name in code: every message box and other text the code names is
// named here, as IDS_ and the message in short.
enum StringId : uint32_t {
    IDS_RECORD_STATES = 1005,
    IDS_ACCOUNT_MEMORY_FULL = 4001,
    IDS_ADD_ACCOUNT_FAILED = 4002,
    IDS_APPLY_FAILED = 4004,
    IDS_APPLY_DONE = 4005,
    IDS_BIND_FAILED = 4006,
    IDS_NO_SERVER_DETECTED = 4008,
    IDS_CTRLFILE_CREATE_FAILED = 4009,
    IDS_QUALITY_FAILED = 4011,
    IDS_SYSTEM_CONFIG_FAILED = 4012,
    IDS_CONNECT_ERROR = 4014,
    IDS_RECORD_FILE_FAILED = 4018,
    IDS_EDIT_ACCOUNT_FAILED = 4022,
    IDS_ERROR_CAPTION = 4024,
    IDS_MOVIE_RENDER_FAILED = 4025,
    IDS_GET_CONFIG_FAILED = 4029,
    IDS_INDEX_ITEM_FAILED = 4031,
    IDS_COULD_NOT_CONNECT = 4034,
    IDS_ITEM_DATA_FAILED = 4035,
    IDS_NETWORK_MODIFY_FAILED = 4036,
    IDS_NOTHING_SELECTED = 4037,
    IDS_LOGIN_ERROR = 4040,
    IDS_MAX_USERS_EMPTY = 4042,
    IDS_MAX_USERS_RANGE = 4043,
    IDS_SELECT_LIST_ITEM = 4044,
    IDS_NOTHING_TO_DELETE = 4045,
    IDS_NOTHING_TO_EDIT = 4046,
    IDS_OPEN_FIRMWARE_FAILED = 4047,
    IDS_UPGRADE_OVERWRITE = 4048,
    IDS_WRONG_PASSWORD = 4049,
    IDS_SELECT_ITEM = 4050,
    IDS_INPUT_SERVER_COMMAND = 4051,
    IDS_SELECT_SETTING = 4052,
    IDS_PORT_OUT_OF_RANGE = 4053,
    IDS_PORT_WRONG = 4054,
    IDS_DESKTOP_PATH_ERROR = 4056,
    IDS_READ_FIRMWARE_FAILED = 4057,
    IDS_RECEIVE_ERROR = 4059,
    IDS_RESET_DEFAULT_FAILED = 4061,
    IDS_RESET_DEFAULT_DONE = 4062,
    IDS_SEND_COMMAND_TIMEOUT = 4064,
    IDS_SEND_COMMAND_FAILED = 4065,
    IDS_RESOLUTION_FAILED = 4066,
    IDS_NETWORK_UNCHANGED = 4067,
    IDS_DELETE_OWN_ACCOUNT = 4069,
    IDS_UPGRADE_ERROR = 4077,
    IDS_NAME_AND_ADDRESS_EMPTY = 4079,
    IDS_WRONG_USER_NAME = 4080,
    IDS_WRONG_USER_OR_PASSWORD = 4081,
    IDS_COMMAND_NOT_SUPPORTED = 4084,
    IDS_CONNECT_FIRST = 4085,
    IDS_SELECT_ACCOUNT_TO_DELETE = 4086,
    IDS_SELECT_ACCOUNT_TO_EDIT = 4087,
    IDS_SELECT_MAIL_TO_DELETE = 4088,
    IDS_SELECT_MAIL_TO_EDIT = 4089,
    IDS_TYPE_PORT_NUMBER = 4090,
    IDS_NO_COMMAND_PROTOCOL = 4093,
    IDS_CTRLFILE_OPEN_FAILED = 4094,
    IDS_PTZ_NUMBER_INVALID = 4095,
    IDS_ALARM_AUDIO_LOAD_FAILED = 4096,
    IDS_PLAYER_PROGRAM_FAILED = 4098,
    IDS_PPPOE_NEEDS_DDNS = 4101,
    IDS_NOT_STATIC_ADDRESS = 4102,
    IDS_SET_FILE_PATH = 4103,
    IDS_BACKUP_SIZE_WRONG = 4104,
    IDS_DOWNLOAD_PATH_INVALID = 4105,
    IDS_DOWNLOAD_FAILED = 4106,
    IDS_NO_RECORD_DATA = 4107,
    IDS_PLAYER_START_FAILED = 4108,
    IDS_NO_HDD = 4109,
    IDS_NO_LIST_DATA = 4110,
    IDS_NO_FIRMWARE_FILE = 4111,
    IDS_TITLE_TOO_LONG = 4112,
    IDS_PLAYER_RUN_FAILED = 4113,
    IDS_RETRY_LATER = 4115,
    IDS_SNAPSHOT_FAILED = 4116,
    IDS_CLEAR_LOG_QUESTION = 4117,
    IDS_USER_NAME_EXISTS = 4118,
    IDS_TURBO_STATES = 8310,
    IDS_PTZ_CONTROL_STATES = 8312,
    IDS_RETR_STATES = 8331,
    IDS_ACTION_PRESET_STATES = 8356,
    IDS_CONNECT_WORDS = 8532,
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
