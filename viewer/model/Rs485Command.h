#pragma once
// The body of a "/RS485Cmd.cgi" request built from a control-file template:
//   byte 0      n, the number of command bytes
//   1 .. n      the command bytes, placeholders filled
//   n + 1       repeat times (1, or the turbo repeat step)
//   n + 2       repeat interval, always 0x32
// built in a zero-filled 64-byte buffer, so n is at most 61.
//
// Placeholder codes: %D device id of the current master, %1 the user's privilege,
// %2 low byte of the sum of the command bytes so far, %6 the same sum without the
// first command byte, %B the master's or the PTZ slave's id (by model), any other code
// c parameter byte c of the template's owner. A placeholder as template byte 0 picks
// the framing: %A two variants (selector), %7 ACTION/PRESET variants, %3 variable
// length with the escapes %4 (copy the next byte, go on) and %5 (copy it, end).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "viewer/model/ControlFile.h"

namespace viewer {

constexpr int kRs485FrameSize = 64;
constexpr int kRs485MaxCommandBytes = kRs485FrameSize - 3;
constexpr uint8_t kRs485RepeatInterval = 0x32;

// What the placeholders and framings read of the session.
struct Rs485FrameContext {
    uint8_t masterId = 0;    // device id of the current master entry of the target list
    uint8_t slaveId = 0;     // device id of the current PTZ slave
    uint8_t privilege = 0;   // UserLevelTable privilege of the user: 60, 40, 20 or 4
    bool presetMode = false; // ACTION/PRESET key on PRESET: second %7 variant
    bool model467Family = false;
    bool multiChannel = false;    // the device's MULTICH value is not 0
    uint32_t framingSelector = 0; // 0 picks the second %A variant
};

// The request body for template with the repeat byte, or none when the template is
// outside the format: no bytes, a frame longer than 61 command bytes, a length or
// variant marker that points past the template, or a %3 template that runs out of
// bytes before its %5 or its closing 0.
std::optional<std::vector<uint8_t>> BuildRs485Frame(const ControlCommand& command, uint8_t repeat,
                                                    const Rs485FrameContext& context);

// Where the request goes: the current entry of the camera target list and the model,
// as the query parameters after "Control=467E" name it.
struct Rs485Target {
    bool model467Family = false;
    bool multiChannel = false;     // the device's MULTICH value is not 0
    bool channelledMaster = false; // 412E, 427W family, 650C: a master carries CH too
    bool currentIsMaster = false;
    int ordinal = 0; // used entries of the current entry's kind before it
    uint8_t currentClass = 0;
    uint8_t slaveClassAtOrdinal = 0; // class of the ordinal-th PTZ slave (0 when none)
    uint8_t masterClass = 0;         // class of the current master
};

enum class Rs485RequestKind {
    Panel, // a panel key or the power key: flag 0x200 leaves out the PELCO pair
    Aim,   // click-to-aim: only class 18 masters get the PELCO pair, no flag exception
};

// Flag of a panel key: its request goes without the PELCO parameters.
constexpr uint16_t kRs485NoPelcoFlag = 0x200;

using Rs485Params = std::vector<std::pair<std::string, std::string>>;

// The query parameters in wire order: Control=467E, the target (CH, MASTER, and
// "PELOCO"/"PROTOCOL" for a PELCO device) and Cookie when the cookie is not empty.
Rs485Params Rs485RequestParams(const Rs485Target& target, Rs485RequestKind kind, uint16_t flags,
                               const std::string& cookie);

// The click-to-aim body for the current entry's class; cell = column + 16 x row.
//   class 8: 5 D0 id 52 cell 00 01 32
//   classes 11, 18, 25: 7 D0 id privilege 52 cell 00 checksum 01 32
//   any other class: three zero bytes
std::vector<uint8_t> BuildPtzAimPacket(uint8_t deviceClass, uint8_t id, uint8_t privilege, uint8_t cell);

// The body that the pan-tilt power key sends to pick PTZ number n (1-16):
// 2, a, b, 1, 0x32 with (a, b) = (5, 5 + n) for 1-9 and (6, n - 5) for 10-16.
// Empty outside 1-16.
std::vector<uint8_t> PtzSelectBody(int n);
// The body that returns the panel from a PTZ slave to the control centre.
std::vector<uint8_t> PtzControlCentreBody();

} // namespace viewer
