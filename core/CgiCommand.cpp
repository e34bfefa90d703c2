/*
 * Turns a command number into a path from a fixed table and grows it into a request URL, one
 * name/value pair at a time. The text and number adders screen their input first and then share
 * one append step, which picks the separator from the running parameter count. A refused parameter
 * leaves the URL text alone but clears a flag that hides the whole URL until Reset.
 */
#include "core/CgiCommand.h"

namespace core {

// Looked up by position, not by the number field, so each row must stay at the index equal to its
// number.
const CgiCommand CgiCommandTable[kCgiCommandCount] = {
    {0, "/Login.cgi"},
    {1, "/Getvideo.cgi"},
    {2, "/SetChannel.cgi"},
    {3, "/Setresolution.cgi"},
    {4, "/Setquality.cgi"},
    {5, "/Setbrcssa.cgi"},
    {6, "/GetSysCfg.cgi"},
    {7, "/Periodcommand.cgi"},
    {8, "/SetSysCfg.cgi"},
    {9, "/UpgradeFW.cgi"},
    {10, "/GetOnlineUser.cgi"},
    {11, "/RS485Cmd.cgi"},
    {12, "/SetVardo.cgi"},
    {13, "/Reboot.cgi"},
    {14, "/Getdeviceinfo.cgi"},
    {15, "/Getlog.cgi"},
    {16, "/SetRetr.cgi"},
    {17, "/GetDvrHDD.cgi"},
    {18, "/NetworkBk.cgi"},
    {19, "/PTZReset.cgi"},
    {20, "/GetColor.cgi"},
    {21, "/SetColor.cgi"},
    {22, "/SyncTime.cgi"},
    {23, "/GetSearchList.cgi"},
    {24, "/GetVersion.cgi"},
    {25, "/CancelNB.cgi"},
    {26, "/GetVersion.cgi"},
    {27, "/GetDvrName.cgi"},
    {28, "/getDefaultLang.cgi"},
    {29, "/getIndexLang.cgi"},
    {30, "/OV9653Zoom.cgi"},
    {31, "/OV9653Rotate.cgi"},
    {32, "/ClearLog.cgi"},
    {33, "/GetDvrDate.cgi"},
    {34, "/SetDvrDate.cgi"},
    {35, "/GetRecordSetting.cgi"},
    {36, "/SetRecordSetting.cgi"},
    {37, "/CancelUPFW.cgi"},
    {38, "/SetBuzzer.cgi"},
};

bool IsUnsafeRequestText(std::string_view text)
{
    // The explicit length 3 keeps the NUL in the search set; without it the view would end before
    // that byte.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string CookieQueryItem(std::string_view cookie)
{
    std::string item(kCookieParamName);
    item += '=';
    item += cookie;
    return item;
}

void AddCookieParam(RequestParams& params, std::string_view cookie)
{
    if (!cookie.empty())
        params.emplace_back(std::string(kCookieParamName), std::string(cookie));
}

namespace {

const char* pathOf(uint8_t command) { return command < kCgiCommandCount ? CgiCommandTable[command].path : ""; }

} // namespace

// The cast comes before the range check: 267 becomes 11 and selects "/RS485Cmd.cgi", while 39
// stays 39 and gives an empty path.
CgiRequest::CgiRequest(uint32_t command)
    : url_(pathOf(static_cast<uint8_t>(command))), command_(static_cast<uint8_t>(command))
{}

int CgiRequest::Reset()
{
    url_ = pathOf(command_);
    paramCount_ = 0;
    sendable_ = true;
    return 1;
}

void CgiRequest::append(std::string_view name, std::string_view value)
{
    url_ += paramCount_ == 0 ? '?' : '&';
    url_ += name;
    url_ += '=';
    url_ += value;
    ++paramCount_;
}

int CgiRequest::AddTextParam(std::string_view name, std::string_view value)
{
    // Both texts are checked before anything is appended, so a refusal never leaves half a pair in
    // the URL.
    if (IsUnsafeRequestText(name) || IsUnsafeRequestText(value)) {
        sendable_ = false;
        return 0;
    }
    append(name, value);
    return 1;
}

int CgiRequest::AddIntParam(std::string_view name, int32_t value)
{
    // Only the name needs the check, as decimal digits and a minus sign cannot hold a refused
    // byte.
    if (IsUnsafeRequestText(name)) {
        sendable_ = false;
        return 0;
    }
    append(name, std::to_string(value));
    return 1;
}

int CgiRequest::AddCookie(std::string_view cookie)
{
    return cookie.empty() ? 1 : AddTextParam(kCookieParamName, cookie);
}

CgiRequest CookieRequest(uint32_t command, std::string_view cookie)
{
    CgiRequest request(command);
    // The result can be dropped here: a refused cookie still shows in the returned request's
    // IsSendable().
    request.AddCookie(cookie);
    return request;
}

} // namespace core
