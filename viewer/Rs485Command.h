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
#include <vector>

#include "viewer/ControlFile.h"

namespace viewer {

constexpr int kRs485FrameSize = 64;
constexpr int kRs485MaxCommandBytes = kRs485FrameSize - 3;
constexpr uint8_t kRs485RepeatInterval = 0x32;

// What the placeholders and framings read of the session.
struct Rs485FrameContext {
    uint8_t masterId = 0;       // device id of the current master entry of the target list
    uint8_t slaveId = 0;        // device id of the current PTZ slave
    uint8_t privilege = 0;      // UserLevelTable privilege of the user: 60, 40, 20 or 4
    bool presetMode = false;    // ACTION/PRESET key on PRESET: second %7 variant
    bool model467Family = false;
    bool multiChannel = false;  // the device's MULTICH value is not 0
    uint32_t framingSelector = 0;  // 0 picks the second %A variant
};

// The request body for template with the repeat byte, or none when the template is
// outside the format: no bytes, a frame longer than 61 command bytes, a length or
// variant marker that points past the template, or a %3 template that runs out of
// bytes before its %5 or its closing 0.
std::optional<std::vector<uint8_t>> BuildRs485Frame(const ControlCommand& command, uint8_t repeat,
                                                    const Rs485FrameContext& context);

} // namespace viewer
