#pragma once
// The framing of a device's HTTP reply, apart from the socket: the header is
// received in pieces into a 4,096-byte buffer (at most 30 receives of at most
// 1,460 bytes) until the blank line, then the status line and the Content-Length
// line are read, then the body is received until it is whole. The request sender
// (core/DeviceRequest.cpp) feeds it from its socket; tests and the fuzz target
// feed it pieces of their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace core {

inline constexpr uint32_t kReplyHeaderBufferSize = 4096;
inline constexpr int kReplyHeaderReceiveLimit = 30;
inline constexpr int kReplyHeaderPieceSize = 1460;

// Receives at most room bytes into `into`: the count, or 0 / -1 when the peer
// closed or the wait ended. Never asked for 0 bytes.
using ReplyReceive = std::function<int(char* into, int room)>;

enum class ContentLengthLine { Absent, Valid, Invalid };

struct ReplyHeader {
    uint32_t status = 0;
    ContentLengthLine lengthLine = ContentLengthLine::Absent;
    uint32_t contentLength = 0; // 0 unless lengthLine is Valid
    std::vector<char> buffer;   // what was received: the header and the body's first bytes
    size_t headerEnd = 0;       // index of the blank line's CR LF CR LF
    size_t held = 0;            // bytes received into buffer
    size_t bodyStart() const { return headerEnd + 4; }
};

// The status code of the status line: the digits after its first blank, ended by
// a blank or the line's end; nullopt otherwise.
std::optional<uint32_t> ParseReplyStatus(std::string_view header);
// The Content-Length line in any case: blanks around the colon and after the
// digits are allowed, anything else makes it Invalid; the value fits 32 bits.
ContentLengthLine ParseContentLength(std::string_view header, uint32_t& length);

// Receives and reads the header; nullopt when the connection ended first, no
// blank line came within the buffer or the receive limit, or the status line has
// no status.
std::optional<ReplyHeader> ReceiveReplyHeader(const ReplyReceive& receive);

// Receives the rest of a body of header.contentLength bytes and, once whole,
// copies it to reply (which holds at least that many bytes) and sets replyLength.
// false when the connection ended first: reply and replyLength stay untouched.
// received (may be null) gets the body bytes held when it returns.
bool ReceiveReplyBody(const ReplyHeader& header, const ReplyReceive& receive, void* reply, uint32_t* replyLength,
                      size_t* received = nullptr);

} // namespace core
