/*
 * Turns the bytes of an HTTP reply into a status, a declared length and a complete body, reading
 * through a function the caller supplies. ReceiveReplyHeader comes first: it collects bytes until
 * the blank line and hands the header text to the two parse functions. The record it returns must
 * go on to ReceiveReplyBody, because body bytes that arrived together with the header are held in
 * its buffer and will not be received again.
 */
#include "core/HttpReply.h"

#include <algorithm>
#include <cstring>

namespace core {
namespace {

// Changes a to z alone, so the result does not depend on the locale.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Position of an upper-case key in the header, compared in upper case.
size_t findUpper(std::string_view header, std::string_view key, size_t from = 0)
{
    if (key.size() > header.size())
        return std::string_view::npos;
    for (size_t i = from; i + key.size() <= header.size(); ++i) {
        size_t k = 0;
        while (k < key.size() && asciiUpper(header[i + k]) == key[k])
            ++k;
        if (k == key.size())
            return i;
    }
    return std::string_view::npos;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Decimal digits at text[pos...]; nullopt when there is no digit or the number does
// not fit 32 bits. pos moves past the digits.
std::optional<uint32_t> readNumber(std::string_view text, size_t& pos)
{
    uint64_t value = 0;
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow: 4294967295 passes,
        // 4294967296 gives nullopt.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

} // namespace

std::optional<uint32_t> ParseReplyStatus(std::string_view header)
{
    const size_t lineEnd = header.find("\r\n");
    // Without a CR LF, lineEnd is npos and the whole text counts as the line.
    const std::string_view line = header.substr(0, lineEnd);
    size_t pos = line.find(' ');
    if (pos == std::string_view::npos)
        return std::nullopt;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    // For "HTTP/1.1 200 OK" the first blank is at 8, the digits run from 9 to 11 and the blank at
    // 12 ends them, giving 200; "200x" is refused.
    const auto code = readNumber(line, pos);
    if (!code || (pos < line.size() && !isBlank(line[pos])))
        return std::nullopt;
    return code;
}

ContentLengthLine ParseContentLength(std::string_view header, uint32_t& length)
{
    // The leading CR LF ties the key to the start of a line, so "X-Content-Length" does not match.
    // The key is 16 characters long, which is the step to pos below.
    const size_t key = findUpper(header, "\r\nCONTENT-LENGTH");
    if (key == std::string_view::npos)
        return ContentLengthLine::Absent;
    size_t pos = key + 16;
    const size_t lineEnd = header.find("\r\n", pos);
    const std::string_view line = header.substr(0, lineEnd);
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    if (pos >= line.size() || line[pos] != ':')
        return ContentLengthLine::Invalid;
    ++pos;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    const auto value = readNumber(line, pos);
    if (!value)
        return ContentLengthLine::Invalid;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    // Text left after the digits, as in "12, 12", makes the line Invalid; length is written only
    // past this point.
    if (pos != line.size())
        return ContentLengthLine::Invalid;
    length = *value;
    return ContentLengthLine::Valid;
}

std::optional<ReplyHeader> ReceiveReplyHeader(const ReplyReceive& receive)
{
    ReplyHeader h;
    h.buffer.resize(kReplyHeaderBufferSize);
    size_t headerEnd = std::string_view::npos;
    for (int i = 0; i < kReplyHeaderReceiveLimit && h.held < h.buffer.size(); ++i) {
        const int room = static_cast<int>(std::min<size_t>(kReplyHeaderPieceSize, h.buffer.size() - h.held));
        const int n = receive(h.buffer.data() + h.held, room);
        if (n <= 0)
            return std::nullopt;
        // The blank line may be split between two receives. With 100 bytes held that end in CR LF
        // CR, the search restarts at 97 and finds the mark once the LF arrives.
        const size_t searchFrom = h.held >= 3 ? h.held - 3 : 0;
        h.held += static_cast<size_t>(std::min(n, room));
        const std::string_view received(h.buffer.data(), h.held);
        headerEnd = received.find("\r\n\r\n", searchFrom);
        if (headerEnd != std::string_view::npos)
            break;
    }
    if (headerEnd == std::string_view::npos)
        return std::nullopt;
    h.headerEnd = headerEnd;

    const std::string_view header(h.buffer.data(), headerEnd + 2); // keeps the last line's CR LF
    const auto code = ParseReplyStatus(header);
    if (!code)
        return std::nullopt;
    h.status = *code;
    uint32_t length = 0;
    // A missing or malformed length does not fail the call; the caller must look at lengthLine.
    h.lengthLine = ParseContentLength(header, length);
    if (h.lengthLine == ContentLengthLine::Valid)
        h.contentLength = length;
    return h;
}

bool ReceiveReplyBody(const ReplyHeader& header, const ReplyReceive& receive, void* reply, uint32_t* replyLength,
                      size_t* received)
{
    // What came with the header, then receives until the body is whole. It is kept
    // aside so that a body cut short never reaches the caller.
    const uint32_t contentLength = header.contentLength;
    std::vector<char> body;
    body.reserve(contentLength);
    const size_t bodyStart = header.bodyStart();
    // The inner min keeps the unsigned subtraction from wrapping, the outer one drops bytes beyond
    // the body. With 1460 held and the body starting at 200, a length of 5000 takes 1260 bytes and
    // a length of 100 takes 100.
    const size_t early = std::min<size_t>(header.held - std::min(header.held, bodyStart), contentLength);
    const auto first = header.buffer.begin() + static_cast<std::ptrdiff_t>(bodyStart);
    body.insert(body.end(), first, first + static_cast<std::ptrdiff_t>(early));
    while (body.size() < contentLength) {
        const size_t missing = contentLength - body.size();
        const size_t start = body.size();
        const int room = static_cast<int>(std::min<size_t>(missing, 1 << 20));
        // Grown first so that receive writes into storage the vector owns, then cut back to the
        // count really received.
        body.resize(start + size_t(room));
        const int n = receive(body.data() + start, room);
        if (n <= 0) {
            if (received)
                *received = start;
            return false;
        }
        body.resize(start + static_cast<size_t>(std::min(n, room)));
    }
    if (received)
        *received = body.size();
    // A length of 0 skips the copy, so reply may be null in that case.
    if (contentLength > 0)
        std::memcpy(reply, body.data(), contentLength);
    if (replyLength != nullptr)
        *replyLength = contentLength;
    return true;
}

} // namespace core
