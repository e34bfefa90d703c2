#pragma once
// The simulated device's camera control: "/RS485Cmd.cgi" bodies parsed and counted,
// the 650C's sensor zoom and flip ("/OV9653Zoom.cgi", "/OV9653Rotate.cgi") turned into
// the sensor byte that its frame headers then report, and the buzzer ("/SetBuzzer.cgi").
// Called by Device under its lock.

#include "tools/devsim/Frames.h"
#include "tools/devsim/Http.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

// A "/RS485Cmd.cgi" body: n, n command bytes, repeat, interval; the body is n + 3
// bytes when the sender kept to the format.
struct Rs485Body {
    int count = -1;             // byte 0, -1 for an empty body
    std::vector<uint8_t> bytes; // the command bytes present (at most count)
    std::optional<uint8_t> repeat;
    std::optional<uint8_t> interval;
    bool lengthMatches = false; // body length (and Content-Length) is n + 3
};
Rs485Body parseRs485Body(const Request& request);
// The parse as a JSON object for the request log; empty for other paths.
std::string rs485LogItem(const Request& request);

class CameraControlSim {
public:
    // Handles the camera-control paths; false for any other path. status: the reply's.
    bool handle(const Request& request, FrameFields& fields, int& status);
    // ,"rs485_commands":..,"rs485_malformed":..,"cmos":..,"buzzer":".."
    std::string stateJson(const FrameFields& fields) const;
    void reset() { *this = CameraControlSim(); }

private:
    uint64_t rs485Commands_ = 0;
    uint64_t rs485Malformed_ = 0;
    std::string buzzer_ = "stop";
};

} // namespace devsim
