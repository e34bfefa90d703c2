#pragma once
// The recorder's key-value replies ("KEY=decimal;KEY=decimal;...") and the
// request seam of the pages that talk to the device with their own requests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace core {
class CgiRequest;
}

namespace config {

// The value of an item: the key must start an item (the reply's start or just
// after a ';', blanks and line breaks skipped) and be followed by '='; the value
// is the decimal number up to the next ';' (or the reply's end). Nothing when the
// key is missing or its value is not a number.
std::optional<long> findReplyItem(std::string_view reply, std::string_view key);

// Sends one request and gives its reply text; false on any failure. Tests
// install a fake; the device's sender runs core::SendTextRequest with 15 s
// time-outs and a 1,024-byte reply limit.
using RequestSender = std::function<bool(const core::CgiRequest& request, std::string& reply)>;
RequestSender deviceRequestSender();
// The same for a request that changes the device ("/Set..."): its reply body is
// not read and stays empty, so status 200 is the device's yes whatever the body.
RequestSender deviceCommandSender();

// The size of the reply buffers of "/GetDvrDate.cgi" and "/GetRecordSetting.cgi".
inline constexpr uint32_t kItemReplyCapacity = 1024;

} // namespace config
