/*
 * Answers the camera-control requests of the simulated device and keeps what they leave behind.
 * parseRs485Body does the one parse of an RS-485 body, which rs485LogItem turns into log JSON and
 * CameraControlSim::handle uses to choose between 200 and 400. Zoom and rotate share one sensor
 * byte in the caller's FrameFields, each rewriting its own bits, and stateJson reports that byte
 * with the counters and the buzzer state.
 */
#include "tools/devsim/CameraControl.h"

#include <cstdio>

namespace devsim {

Rs485Body parseRs485Body(const Request& request)
{
    Rs485Body b;
    const std::string& body = request.body;
    if (body.empty())
        return b;
    b.count = uint8_t(body[0]);
    // Stops at the body's end or after count bytes, so a short body gives fewer bytes than count.
    // The body 02 FF 01 00 05 gives command bytes FF 01, repeat 0 and interval 5.
    for (size_t i = 1; i < body.size() && int(i) <= b.count; ++i)
        b.bytes.push_back(uint8_t(body[i]));
    const size_t n = size_t(b.count);
    if (body.size() > n + 1)
        b.repeat = uint8_t(body[n + 1]);
    if (body.size() > n + 2)
        b.interval = uint8_t(body[n + 2]);
    const auto length = findHeader(request, "Content-Length");
    // Both the received size and the Content-Length must equal n + 3; a missing or non-numeric
    // header fails the check.
    b.lengthMatches =
        body.size() == n + 3 && length && parseInteger(*length).value_or(-1) == static_cast<long long>(n + 3);
    return b;
}

std::string rs485LogItem(const Request& request)
{
    if (request.path != "/RS485Cmd.cgi")
        return {};
    const Rs485Body b = parseRs485Body(request);
    std::string hex;
    // Room for a blank, two hex digits and the terminator.
    char byte[4];
    for (uint8_t v : b.bytes) {
        std::snprintf(byte, sizeof byte, hex.empty() ? "%02X" : " %02X", v);
        hex += byte;
    }
    std::string json = "{\"count\":" + std::to_string(b.count) + ",\"bytes\":\"" + hex + "\"";
    json += ",\"repeat\":" + (b.repeat ? std::to_string(*b.repeat) : std::string("null"));
    json += ",\"interval\":" + (b.interval ? std::to_string(*b.interval) : std::string("null"));
    json += std::string(",\"length_ok\":") + (b.lengthMatches ? "true" : "false") + "}";
    return json;
}

bool CameraControlSim::handle(const Request& request, FrameFields& fields, int& status)
{
    const std::string& path = request.path;
    if (path == "/RS485Cmd.cgi") {
        const Rs485Body b = parseRs485Body(request);
        if (b.count < 0 || !b.lengthMatches) {
            ++rs485Malformed_;
            status = 400;
        } else {
            ++rs485Commands_;
            status = 200;
        }
        return true;
    }
    if (path == "/OV9653Zoom.cgi") {
        const auto mode = parseInteger(findParam(request, "MODE").value_or(""));
        if (!mode || *mode < 0 || *mode > 5) {
            status = 400;
            return true;
        }
        // Zoom owns the low four bits, so the flip bits survive: 0xC0 with MODE=3 becomes 0xC3. An
        // unset byte counts as 0.
        fields.cmos = uint8_t((fields.cmos.value_or(0) & 0xF0) | uint8_t(*mode));
        status = 200;
        return true;
    }
    if (path == "/OV9653Rotate.cgi") {
        const auto h = parseInteger(findParam(request, "HR").value_or(""));
        const auto v = parseInteger(findParam(request, "VR").value_or(""));
        if (!h || !v || (*h != 0 && *h != 1) || (*v != 0 && *v != 1)) {
            status = 400;
            return true;
        }
        // HR sets 0x80 and VR 0x40 while the zoom bits stay: 0x03 with HR=1 and VR=0 becomes 0x83.
        fields.cmos = uint8_t((fields.cmos.value_or(0) & 0x0F) | (*h ? 0x80 : 0) | (*v ? 0x40 : 0));
        status = 200;
        return true;
    }
    if (path == "/SetBuzzer.cgi") {
        const std::string time = findParam(request, "time").value_or("");
        if (time != "long" && time != "short" && time != "stop") {
            status = 400;
            return true;
        }
        buzzer_ = time;
        status = 200;
        return true;
    }
    return false;
}

std::string CameraControlSim::stateJson(const FrameFields& fields) const
{
    std::string json = ",\"rs485_commands\":" + std::to_string(rs485Commands_);
    json += ",\"rs485_malformed\":" + std::to_string(rs485Malformed_);
    json += ",\"cmos\":" + (fields.cmos ? std::to_string(*fields.cmos) : std::string("-1"));
    json += ",\"buzzer\":" + jsonString(buzzer_);
    return json;
}

} // namespace devsim
