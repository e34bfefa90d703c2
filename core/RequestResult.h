#pragma once
// What one request to the device came to, judged once by the sender and handed to
// every caller: the device took it (status 200 and, where the caller asked for it,
// what the reply must hold), refused it (another status), never answered (no
// connection, a time-out, a close before the status line, a cancel, or a request
// that could not be sent), or answered without what the caller needs (a body cut
// short of its length or too long for the caller's buffer, or a reply that lacks
// the items or the length the caller names). A caller that reads a reply names
// what it needs (needItems, needLength) and tells every other outcome as a failed
// read; it never fills in defaults. A request without an answer also tells how it
// ended (Unanswered). The type is [[nodiscard]]: a result nobody looks at fails the
// build.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace core {

enum class ReplyKind : uint8_t { Taken, Refused, NoAnswer, Incomplete };

// How a request without an answer ended. DeviceSilent: the request went out whole
// and the device then closed the connection cleanly or said nothing (or nothing
// readable) within the wait; the only end a device that restarts on the request
// leaves. ConnectionFailed: anything else, that is no connection, a request that
// could not be built or written whole, a reset or another failure of the
// connection while the answer was awaited, a cancel.
enum class Unanswered : uint8_t { ConnectionFailed, DeviceSilent };

class [[nodiscard]] RequestResult {
public:
    static RequestResult Taken() { return RequestResult(ReplyKind::Taken, 0, {}); }
    static RequestResult Refused(uint32_t httpStatus) { return RequestResult(ReplyKind::Refused, httpStatus, {}); }
    static RequestResult NoAnswer(Unanswered how = Unanswered::ConnectionFailed)
    {
        return RequestResult(ReplyKind::NoAnswer, 0, {}, how);
    }
    // what: what the reply lacked, for the trace line ("the items DATE, TIME"), told
    // "answered without the items DATE, TIME".
    static RequestResult Incomplete(std::string what)
    {
        return RequestResult(ReplyKind::Incomplete, 0, "answered without " + std::move(what));
    }
    // A reply of `length` bytes where the caller needs `needed` (more): told "answered
    // with an empty reply" when nothing came, else "answered with 20 of the 33 bytes
    // needed".
    static RequestResult ShortReply(size_t length, size_t needed);
    // A body cut short of the length its header announced: "answered with 10 of its
    // 20 body bytes".
    static RequestResult CutShort(size_t received, size_t announced);

    ReplyKind kind() const { return kind_; }
    bool taken() const { return kind_ == ReplyKind::Taken; }
    bool refused() const { return kind_ == ReplyKind::Refused; }
    bool noAnswer() const { return kind_ == ReplyKind::NoAnswer; }
    bool incomplete() const { return kind_ == ReplyKind::Incomplete; }
    // No answer, and the request went out whole before the device closed or fell silent.
    bool deviceSilent() const { return kind_ == ReplyKind::NoAnswer && unanswered_ == Unanswered::DeviceSilent; }
    // The status of a refusal; 0 for every other outcome.
    uint32_t httpStatus() const { return httpStatus_; }

    // A taken reply that lacks one of keys as a "KEY=decimal" item becomes
    // Incomplete; any other outcome stays as it is.
    RequestResult needItems(std::string_view reply, std::initializer_list<std::string_view> keys) const;
    // A taken reply of fewer than needed bytes becomes Incomplete (ShortReply).
    RequestResult needLength(size_t length, size_t needed) const;
    // A taken reply without a text, empty or of blanks and line breaks only, becomes
    // Incomplete: "answered with an empty reply", "answered with a blank reply".
    RequestResult needText(std::string_view reply) const;

    // One line for trace.log: "taken", "refused with status 500", "no answer",
    // "answered without the items DATE", "answered with an empty reply".
    std::string describe() const;

    // The message that tells a command (a request that changes the device) that was
    // not taken: IDS_SEND_COMMAND_FAILED for a refusal or an unusable answer,
    // IDS_SEND_COMMAND_TIMEOUT when nothing answered; 0 once taken.
    uint32_t commandMessage() const;

private:
    RequestResult(ReplyKind kind, uint32_t httpStatus, std::string told,
                  Unanswered unanswered = Unanswered::ConnectionFailed)
        : kind_(kind), httpStatus_(httpStatus), told_(std::move(told)), unanswered_(unanswered)
    {}

    ReplyKind kind_;
    uint32_t httpStatus_;
    std::string told_; // how an incomplete reply is described; empty otherwise
    Unanswered unanswered_;
};

// How the wait for an answer ended that CBlockingSocket::Receive broke off with -1,
// from the errno it left: 0 (the device closed) and ETIMEDOUT (nothing within the
// wait) are the device's silence; a reset, another error or a shutdown is a failed
// connection.
Unanswered UnansweredAfterReceive(int receiveError);

// The value of a "KEY=decimal" item of a reply ("KEY=decimal;KEY=decimal;..."): the
// key must start an item (the reply's start or just after a ';', blanks and line
// breaks skipped) and be followed by '='; the value is the decimal number up to the
// next ';' (or the reply's end). Nothing when the key is missing or its value is
// not a number.
std::optional<long> FindReplyItem(std::string_view reply, std::string_view key);

} // namespace core
