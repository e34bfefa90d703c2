#pragma once
// The recorder's key-value replies ("KEY=decimal;KEY=decimal;...") and the
// request seam of the pages that talk to the device with their own requests.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/RequestResult.h"

namespace core {
class CgiRequest;
}

namespace config {

// The value of an item: the key must start an item (the reply's start or just
// after a ';', blanks and line breaks skipped) and be followed by '='; the value
// is the decimal number up to the next ';' (or the reply's end). Nothing when the
// key is missing or its value is not a number.
std::optional<long> findReplyItem(std::string_view reply, std::string_view key);

// Sends one request and gives its reply text and what the request came to (taken,
// refused, no answer, an unusable body). Tests install a fake; the device's sender
// runs core::SendTextRequest with 15 s time-outs and a 1,024-byte reply limit.
using RequestSender = std::function<core::RequestResult(const core::CgiRequest& request, std::string& reply)>;
RequestSender deviceRequestSender();
// The same for a request that changes the device ("/Set..."): its reply body is
// not read and stays empty, so status 200 is the device's yes whatever the body.
RequestSender deviceCommandSender();

// Sends a read whose reply must hold every one of keys as a "KEY=decimal" item:
// a reply that lacks one is a failed read (Incomplete), as a refusal or no answer
// is, and is never read with defaults in its place. what names the read in the
// trace ("date", "record setting").
core::RequestResult readItems(const RequestSender& send, const core::CgiRequest& request,
                              std::initializer_list<std::string_view> keys, std::string& reply, const char* what);

// The size of the reply buffers of "/GetDvrDate.cgi" and "/GetRecordSetting.cgi".
inline constexpr uint32_t kItemReplyCapacity = 1024;

} // namespace config
