/*
 * Checks how an HTTP reply is read from a receive function that may deliver it in pieces of
 * different sizes. Pieces plays the connection: it keeps a position in a fixed text, and
 * ReceiveReplyHeader and then ReceiveReplyBody draw from it. The body call needs the header result
 * as well as the same receive function, because bytes of the body can already have arrived with
 * the header.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/HttpReply.h"

using namespace core;

namespace {

// Hands out the text in the given piece sizes (the last size repeats), then 0.
struct Pieces {
    std::string text;
    std::vector<size_t> sizes;
    size_t pos = 0;
    size_t calls = 0;
    int maxRoomSeen = 0;
    ReplyReceive receive()
    {
        // The function holds a pointer to this object, so the Pieces must stay in place for as
        // long as it is called.
        return [this](char* into, int room) {
            maxRoomSeen = std::max(maxRoomSeen, room);
            // Zero means the connection has ended. This return comes before the counter, so calls
            // counts only receives made while text was left.
            if (pos == text.size())
                return 0;
            // Without sizes the whole text is offered at once; the test for empty also keeps
            // size() - 1 from wrapping round.
            const size_t piece = sizes.empty() ? text.size() : sizes[std::min(calls, sizes.size() - 1)];
            ++calls;
            // The caller's room wins over the piece size. What does not fit is not lost, since pos
            // moves only by the bytes copied.
            const size_t n = std::min({piece, size_t(room), text.size() - pos});
            std::memcpy(into, text.data() + pos, n);
            pos += n;
            return int(n);
        };
    }
};

} // namespace

TEST(HttpReply, HeaderAndBodyArriveInAnyPieces)
{
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world";
    // The header is 39 bytes long and the body 11. Piece 17 ends right after the status line, 38
    // splits the last line break, 39 ends exactly with the header and 40 offers one body byte
    // along with it.
    for (size_t piece :
         {size_t(1), size_t(2), size_t(3), size_t(17), size_t(38), size_t(39), size_t(40), reply.size()}) {
        Pieces p{reply, {piece}};
        const auto receive = p.receive();
        const auto header = ReceiveReplyHeader(receive);
        if (piece == 1) {
            // 30 receives of one byte do not reach the blank line.
            EXPECT_FALSE(header);
            continue;
        }
        ASSERT_TRUE(header) << piece;
        EXPECT_EQ(header->status, 200u);
        EXPECT_EQ(header->lengthLine, ContentLengthLine::Valid);
        EXPECT_EQ(header->contentLength, 11u);
        // The twelfth byte stays zero from the initialiser and ends the string for the comparison
        // below.
        char body[12] = {};
        uint32_t length = 0;
        ASSERT_TRUE(ReceiveReplyBody(*header, receive, body, &length)) << piece;
        EXPECT_EQ(length, 11u);
        EXPECT_STREQ(body, "hello world");
    }
}

TEST(HttpReply, FramingFailuresAndTheirLimits)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<size_t> sizes;
        bool header;
        ContentLengthLine line;
    };
    // A bad length line does not spoil the header: it comes back marked Invalid, as with
    // 4294967296, one more than 32 bits hold. A bad status does spoil it. Where no header is
    // expected, the last column is not compared.
    const Case cases[] = {
        {"one byte a receive: no blank line within 30",
         "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         {1},
         false,
         ContentLengthLine::Valid},
        {"one byte a receive: a short header within 30",
         "HTTP/1.1 200 OK\r\n\r\n",
         {1},
         true,
         ContentLengthLine::Absent},
        {"connection ends in the header", "HTTP/1.1 200 OK\r\nContent-Len", {}, false, ContentLengthLine::Absent},
        {"no status", "HTTP/1.1\r\n\r\n", {}, false, ContentLengthLine::Absent},
        {"status glued to text", "HTTP/1.1 200x OK\r\n\r\n", {}, false, ContentLengthLine::Absent},
        {"length with junk", "HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n\r\n", {}, true, ContentLengthLine::Invalid},
        {"length beyond 32 bits",
         "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n",
         {},
         true,
         ContentLengthLine::Invalid},
        {"length in any case with blanks",
         "HTTP/1.1 404 No\r\ncOnTeNt-LeNgTh \t:  7 \r\n\r\n",
         {},
         true,
         ContentLengthLine::Valid},
        {"header longer than the buffer",
         "HTTP/1.1 200 OK\r\nX: " + std::string(4100, 'a') + "\r\n\r\n",
         {},
         false,
         ContentLengthLine::Absent},
    };
    for (const Case& c : cases) {
        Pieces p{c.text, c.sizes};
        const auto header = ReceiveReplyHeader(p.receive());
        EXPECT_EQ(bool(header), c.header) << c.name;
        EXPECT_LE(p.maxRoomSeen, kReplyHeaderPieceSize) << c.name;
        EXPECT_LE(p.calls, size_t(kReplyHeaderReceiveLimit)) << c.name;
        if (header) {
            EXPECT_EQ(header->lengthLine, c.line) << c.name;
        }
    }
}

TEST(HttpReply, ABodyCutShortNeverReachesTheCaller)
{
    // The reply promises 10 body bytes and ends after 5. Pieces of 7 do not line up with the
    // 39-byte header, so the sixth would end at byte 42, three bytes into the body.
    Pieces p{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", {7}};
    const auto receive = p.receive();
    const auto header = ReceiveReplyHeader(receive);
    ASSERT_TRUE(header);
    char body[10];
    std::memset(body, 'Z', sizeof body);
    // The 77 and the Z bytes are markers: a failed read must leave both outputs as they were,
    // while the separate received count still reports the 5 bytes that came.
    uint32_t length = 77;
    size_t received = 0;
    EXPECT_FALSE(ReceiveReplyBody(*header, receive, body, &length, &received));
    EXPECT_EQ(received, 5u);
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(std::string(body, 10), std::string(10, 'Z'));
}
