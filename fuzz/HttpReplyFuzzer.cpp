// Arbitrary bytes as a device's HTTP reply, received in pieces whose sizes come
// from the input. Checks that the header never holds more than its buffer or than
// was received, that each receive is asked for 1 to its room bytes, that the
// status and Content-Length are those of the header's own text, and that a body
// reaches the caller only whole and exactly as sent (n bytes, nothing past them).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/HttpReply.h"

namespace {

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Feeds the stream in pieces of 1..(1 + seed byte) bytes, the seed bytes cycling.
class PieceFeeder {
public:
    PieceFeeder(const uint8_t* seeds, size_t seedCount, const uint8_t* stream, size_t length)
        : seeds_(seeds), seedCount_(seedCount), stream_(stream), length_(length)
    {}
    int receive(char* into, int room)
    {
        check(room > 0);
        if (pos_ == length_)
            return 0;
        const size_t piece = seedCount_ ? 1 + seeds_[calls_ % seedCount_] * 8u : length_;
        ++calls_;
        const size_t n = std::min({piece, size_t(room), length_ - pos_});
        std::memcpy(into, stream_ + pos_, n);
        pos_ += n;
        return int(n);
    }
    size_t consumed() const { return pos_; }

private:
    const uint8_t* seeds_;
    size_t seedCount_;
    const uint8_t* stream_;
    size_t length_;
    size_t pos_ = 0;
    size_t calls_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // data[0]: number of piece seeds; data[1]: reply capacity in 64-byte steps.
    const size_t seedCount = std::min<size_t>(data[0] % 8, size - 2);
    const uint32_t capacity = uint32_t(data[1]) * 64;
    const uint8_t* seeds = data + 2;
    const uint8_t* stream = seeds + seedCount;
    const size_t length = size - 2 - seedCount;

    PieceFeeder feeder(seeds, seedCount, stream, length);
    const core::ReplyReceive receive = [&feeder](char* into, int room) { return feeder.receive(into, room); };
    const auto header = core::ReceiveReplyHeader(receive);
    if (!header)
        return 0;

    check(header->held <= core::kReplyHeaderBufferSize && header->held == feeder.consumed());
    check(header->bodyStart() <= header->held);
    check(std::memcmp(header->buffer.data(), stream, header->held) == 0);
    const std::string_view text(reinterpret_cast<const char*>(stream), header->headerEnd + 2);
    check(std::string_view(reinterpret_cast<const char*>(stream) + header->headerEnd, 4) == "\r\n\r\n");
    check(text.find("\r\n\r\n") == std::string_view::npos); // the first blank line
    check(core::ParseReplyStatus(text) == header->status);
    uint32_t length2 = 0;
    check(core::ParseContentLength(text, length2) == header->lengthLine);
    check(header->lengthLine == core::ContentLengthLine::Valid ? length2 == header->contentLength
                                                               : header->contentLength == 0);

    if (header->contentLength > capacity)
        return 0; // the sender refuses it before reading
    // The caller's buffer: exactly n bytes followed by a guard.
    constexpr uint8_t kGuard = 0xA5;
    std::vector<uint8_t> reply(size_t(header->contentLength) + 16, kGuard);
    uint32_t replyLength = 0xFFFFFFFF;
    size_t received = 0;
    const bool whole = core::ReceiveReplyBody(*header, receive, reply.data(), &replyLength, &received);
    const size_t available = length - header->bodyStart();
    check(received <= header->contentLength);
    if (whole) {
        check(available >= header->contentLength);
        check(replyLength == header->contentLength);
        check(std::memcmp(reply.data(), stream + header->bodyStart(), header->contentLength) == 0);
        check(received == header->contentLength);
    } else {
        check(available < header->contentLength && received == available);
        check(replyLength == 0xFFFFFFFF);
        check(std::all_of(reply.begin(), reply.begin() + header->contentLength, [](uint8_t b) { return b == kGuard; }));
    }
    check(std::all_of(reply.begin() + header->contentLength, reply.end(), [](uint8_t b) { return b == kGuard; }));
    return 0;
}
