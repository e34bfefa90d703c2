/*
 * Provides the two senders that carry page requests to the device, and the check on what a read
 * brings back. deviceRequestSender delivers the reply text, deviceCommandSender just the outcome.
 * readItems works with whichever sender it is given, demands the listed items and traces a failed
 * read.
 */
#include "config/model/RequestItems.h"

#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/TraceLog.h"

namespace config {

std::optional<long> findReplyItem(std::string_view reply, std::string_view key)
{
    return core::FindReplyItem(reply, key);
}

RequestSender deviceRequestSender()
{
    return [](const core::CgiRequest& request, std::string& reply) {
        // The reply is read into a buffer of kItemReplyCapacity bytes, one kept
        // for the terminating zero.
        return core::SendTextRequest(request, reply, kItemReplyCapacity - 1, nullptr, core::kRequestSeconds,
                                     core::kRequestSeconds);
    };
}

RequestSender deviceCommandSender()
{
    return [](const core::CgiRequest& request, std::string& reply) {
        // No reply buffer is passed below, so text left from an earlier request would otherwise
        // stay in the caller's string.
        reply.clear();
        return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0,
                                      nullptr, 0, nullptr, 0, nullptr, core::kRequestSeconds, core::kRequestSeconds, 0);
    };
}

core::RequestResult readItems(const RequestSender& send, const core::CgiRequest& request,
                              std::initializer_list<std::string_view> keys, std::string& reply, const char* what)
{
    // The send left of the dot finishes first, so needItems sees the filled reply.
    const core::RequestResult result = send(request, reply).needItems(reply, keys);
    if (!result.taken())
        core::TraceSink("read of the %s: %s\n", what, result.describe().c_str());
    return result;
}

} // namespace config
