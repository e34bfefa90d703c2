#pragma once
// The device's CGI paths by command number, and the builder of a request URL
// from one path and its query parameters.
//
// Parameter names and values go into the query exactly as given: the device's
// CGI server takes them raw (user names and passwords included), so nothing is
// escaped. The one exception is a CR, LF or NUL byte, which would end the
// request line and let a value inject header lines: a request holding one is
// refused: AddTextParam returns 0, IsSendable() turns false and the URL reads
// empty, which the sender refuses.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

struct CgiCommand {
    uint32_t number;
    const char* path;
};

inline constexpr int kCgiCommandCount = 39;
extern const CgiCommand CgiCommandTable[kCgiCommandCount];

// Command numbers that the session code and its callers use by name.
enum CgiCommandNumber : uint8_t {
    kCgiLogin = 0,
    kCgiGetVideo = 1,
    kCgiSetChannel = 2,
    kCgiSetResolution = 3,
    kCgiSetQuality = 4,
    kCgiGetSysCfg = 6,
    kCgiSetSysCfg = 8,
    kCgiUpgradeFW = 9,
    kCgiRS485Cmd = 11,
    kCgiReboot = 13,
    kCgiGetDeviceInfo = 14,
    kCgiGetLog = 15,
    kCgiSetRetr = 16,
    kCgiGetDvrHDD = 17,
    kCgiNetworkBk = 18,
    kCgiPTZReset = 19,
    kCgiGetColor = 20,
    kCgiSetColor = 21,
    kCgiSyncTime = 22,
    kCgiGetSearchList = 23,
    kCgiGetVersion = 24,
    kCgiCancelNB = 25,
    kCgiOV9653Zoom = 30,
    kCgiOV9653Rotate = 31,
    kCgiClearLog = 32,
    kCgiGetDvrDate = 33,
    kCgiSetDvrDate = 34,
    kCgiGetRecordSetting = 35,
    kCgiSetRecordSetting = 36,
    kCgiCancelUPFW = 37,
    kCgiSetBuzzer = 38,
};

// True when the text holds a byte that must never reach a request line:
// CR, LF or NUL.
bool IsUnsafeRequestText(std::string_view text);

// The parameter that carries the session cookie the login reply gave.
inline constexpr std::string_view kCookieParamName = "Cookie";

// "Cookie=<cookie>" for the request lines written by hand (the firmware stream and
// the network backup): there the parameter stands even while the cookie is empty.
std::string CookieQueryItem(std::string_view cookie);

// Name/value pairs of a request that goes out through another sender.
using RequestParams = std::vector<std::pair<std::string, std::string>>;
// Appends the cookie pair to params; nothing while the cookie is empty (no session).
void AddCookieParam(RequestParams& params, std::string_view cookie);

class CgiRequest {
public:
    // The URL starts as the path of the row (low 8 bits of the number). A number
    // outside the table gives an empty path that the sender refuses.
    explicit CgiRequest(uint32_t command);

    // Back to the bare path with no parameters; returns 1.
    int Reset();
    // Appends "?name=value" for the first parameter, "&name=value" after it.
    // Returns 1; 0 when the name or value holds CR, LF or NUL (the request is
    // then marked unsendable and nothing is appended).
    int AddTextParam(std::string_view name, std::string_view value);
    // The same with the value in decimal (a negative value with its minus sign).
    int AddIntParam(std::string_view name, int32_t value);
    // Appends the session cookie as the "Cookie" parameter; nothing while the cookie
    // is empty (no session). Returns 1, or 0 as AddTextParam does.
    int AddCookie(std::string_view cookie);

    // The URL; empty while the request is unsendable, which the sender refuses,
    // so a caller that ignores a refused parameter cannot send a request without it.
    const char* GetUrl() const { return sendable_ ? url_.c_str() : ""; }
    uint32_t GetUrlLength() const { return sendable_ ? static_cast<uint32_t>(url_.size()) : 0; }
    uint8_t GetCommand() const { return command_; }
    uint16_t GetParamCount() const { return paramCount_; }
    // False once a parameter was refused, until Reset().
    bool IsSendable() const { return sendable_; }

private:
    void append(std::string_view name, std::string_view value);

    std::string url_;
    uint16_t paramCount_ = 0;
    uint8_t command_;
    bool sendable_ = true;
};

// A request of command whose first parameter is the cookie (none while it is empty).
CgiRequest CookieRequest(uint32_t command, std::string_view cookie);

} // namespace core
