#include "config/model/RequestItems.h"

#include <cctype>
#include <cstdlib>

#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"

namespace config {

std::optional<long> findReplyItem(std::string_view reply, std::string_view key)
{
    if (key.empty())
        return std::nullopt;
    size_t pos = 0;
    while (pos <= reply.size()) {
        size_t start = pos;
        while (start < reply.size()
               && (reply[start] == ' ' || reply[start] == '\r' || reply[start] == '\n' || reply[start] == '\t'))
            ++start;
        const size_t end = std::min(reply.find(';', start), reply.size());
        const std::string_view item = reply.substr(start, end - start);
        if (item.size() > key.size() && item.substr(0, key.size()) == key && item[key.size()] == '=') {
            std::string_view value = item.substr(key.size() + 1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\n'))
                value.remove_suffix(1);
            bool negative = false;
            if (!value.empty() && value.front() == '-') {
                negative = true;
                value.remove_prefix(1);
            }
            if (value.empty() || value.size() > 9)
                return std::nullopt;
            long n = 0;
            for (char c : value) {
                if (!std::isdigit(static_cast<unsigned char>(c)))
                    return std::nullopt;
                n = n * 10 + (c - '0');
            }
            return negative ? -n : n;
        }
        if (end >= reply.size())
            break;
        pos = end + 1;
    }
    return std::nullopt;
}

RequestSender deviceRequestSender()
{
    return [](const core::CgiRequest& request, std::string& reply) {
        // The reply is read into a buffer of kItemReplyCapacity bytes, one kept
        // for the terminating zero.
        return core::SendTextRequest(request, reply, kItemReplyCapacity - 1, nullptr, core::kRequestSeconds,
                                     core::kRequestSeconds)
            == 1;
    };
}

RequestSender deviceCommandSender()
{
    return [](const core::CgiRequest& request, std::string& reply) {
        reply.clear();
        return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0,
                                      nullptr, 0, nullptr, 0, nullptr, core::kRequestSeconds, core::kRequestSeconds, 0)
            == 1;
    };
}

} // namespace config
