/*
 * Narrows a taken request outcome by what its reply holds, then words the outcome for the trace
 * log and picks the user's message. The need checks change nothing in place: they return a copy,
 * and an outcome that is not taken passes through as it is, so checks can be chained and the first
 * failure keeps its text. needItems relies on FindReplyItem to scan the reply. No state is shared
 * between calls.
 */
#include "core/RequestResult.h"

#include <cctype>
#include <cerrno>

#include "core/StringTable.h"

namespace core {

RequestResult RequestResult::needItems(std::string_view reply, std::initializer_list<std::string_view> keys) const
{
    if (!taken())
        return *this;
    std::string lacking;
    for (std::string_view key : keys) {
        // A key whose value is malformed counts as lacking too, since FindReplyItem gives nothing
        // in both cases. The loop goes on after a miss so that the text names every lacking key.
        if (FindReplyItem(reply, key))
            continue;
        if (!lacking.empty())
            lacking += ", ";
        lacking += key;
    }
    if (lacking.empty())
        return *this;
    return Incomplete("the items " + lacking);
}

RequestResult RequestResult::ShortReply(size_t length, size_t needed)
{
    if (length == 0)
        return RequestResult(ReplyKind::Incomplete, 0, "answered with an empty reply");
    return RequestResult(ReplyKind::Incomplete, 0,
                         "answered with " + std::to_string(length) + " of the " + std::to_string(needed)
                             + " bytes needed");
}

RequestResult RequestResult::CutShort(size_t received, size_t announced)
{
    return RequestResult(ReplyKind::Incomplete, 0,
                         "answered with " + std::to_string(received) + " of its " + std::to_string(announced)
                             + " body bytes");
}

RequestResult RequestResult::needLength(size_t length, size_t needed) const
{
    if (!taken() || length >= needed)
        return *this;
    return ShortReply(length, needed);
}

RequestResult RequestResult::needText(std::string_view reply) const
{
    if (!taken())
        return *this;
    // The first character that is not white space settles it. An empty reply skips the loop and
    // falls through to the failure below. The cast matters because isspace is undefined for
    // negative char values.
    for (const char c : reply)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return *this;
    return RequestResult(ReplyKind::Incomplete, 0,
                         reply.empty() ? "answered with an empty reply" : "answered with a blank reply");
}

std::string RequestResult::describe() const
{
    switch (kind_) {
    case ReplyKind::Taken: return "taken";
    case ReplyKind::Refused: return "refused with status " + std::to_string(httpStatus_);
    case ReplyKind::NoAnswer: return "no answer";
    case ReplyKind::Incomplete: return told_.empty() ? std::string("answered without a whole body") : told_;
    }
    return "no answer";
}

uint32_t RequestResult::commandMessage() const
{
    switch (kind_) {
    case ReplyKind::Taken: return 0;
    case ReplyKind::NoAnswer: return IDS_SEND_COMMAND_TIMEOUT;
    case ReplyKind::Refused:
    case ReplyKind::Incomplete: return IDS_SEND_COMMAND_FAILED;
    }
    return IDS_SEND_COMMAND_TIMEOUT;
}

Unanswered UnansweredAfterReceive(int receiveError)
{
    return receiveError == 0 || receiveError == ETIMEDOUT ? Unanswered::DeviceSilent : Unanswered::ConnectionFailed;
}

std::optional<long> FindReplyItem(std::string_view reply, std::string_view key)
{
    if (key.empty())
        return std::nullopt;
    size_t pos = 0;
    while (pos <= reply.size()) {
        size_t start = pos;
        while (start < reply.size()
               && (reply[start] == ' ' || reply[start] == '\r' || reply[start] == '\n' || reply[start] == '\t'))
            ++start;
        // The last item may lack its ';': find then gives npos, and min cuts it to the reply's
        // end.
        const size_t end = std::min(reply.find(';', start), reply.size());
        const std::string_view item = reply.substr(start, end - start);
        // The size test keeps the index of '=' in range. With key DATE, "DATE=5" matches, while
        // "DATES=5" and "DATE" do not.
        if (item.size() > key.size() && item.substr(0, key.size()) == key && item[key.size()] == '=') {
            std::string_view value = item.substr(key.size() + 1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\n'))
                value.remove_suffix(1);
            bool negative = false;
            if (!value.empty() && value.front() == '-') {
                negative = true;
                value.remove_prefix(1);
            }
            // The sign is already off, so a lone "-" ends here as empty. Nine digits reach at most
            // 999999999, which fits a 32-bit long, so the sum below cannot overflow.
            if (value.empty() || value.size() > 9)
                return std::nullopt;
            long n = 0;
            for (char c : value) {
                // The first item with the key decides: a bad value ends the search, even if the
                // key comes again later.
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

} // namespace core
