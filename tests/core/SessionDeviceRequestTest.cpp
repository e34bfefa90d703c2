/*
 * Sends requests through VardoSendCommand to scripted peers on local ports and checks the bytes
 * sent, how the reply is judged and which settings a success changes. A typical test builds a
 * ScriptedPeer and calls request(), which points the kernel at the peer's port, resets the result
 * fields and sends once, so later checks see only the last request. Tests that need other
 * arguments, such as null buffers or the status flag, call VardoSendCommand or SendTextRequest
 * directly. The Host header text and g_PendingNetworkSettings are global, so the fixture resets
 * them when it is destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "SessionTestSupport.h"
#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"

using namespace core;
using namespace sessiontest;
using namespace std::string_literals;

namespace {

// Kept apart from kTailLines because a request with a body carries its Content-Length line between
// the two groups; without a body they follow each other directly.
const std::string kFixedLines = "Accept: */* \r\nAccept-Language: zh-tw\r\n";
const std::string kTailLines =
    "Accept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n"
    "Host: 10.20.30.40\r\nConnection: Keep-Alive\r\n\r\n";

class SessionRequest : public testing::Test {
protected:
    // kTailLines expects exactly this text in the Host line, whatever peer the request really goes
    // to, so the two must change together.
    SessionRequest() { SetHostHeaderText("10.20.30.40"); }
    ~SessionRequest() override
    {
        // Both are globals that outlive the fixture; a port or address left pending by a failed
        // test could otherwise leak into the next one.
        SetHostHeaderText("");
        g_PendingNetworkSettings.clear();
    }

    // Sends url with an optional body; the reply goes into a 64-byte buffer
    // pre-filled with '#' so that an untouched buffer shows.
    int request(ScriptedPeer& peer, const std::string& url, const std::string* body = nullptr,
                uint8_t command = kCgiGetLog)
    {
        fixture.pointAt(peer.port());
        std::memset(reply, '#', sizeof reply);
        // 0xDEAD is 57005, far above the 64 bytes that reply can hold, so no delivered body can
        // yield it and replyUntouched() can read it as "length never written".
        length = 0xDEAD;
        // Reset so that a status left by an earlier call cannot pass for this one's; several cases
        // expect 0.
        status = ReplyStatus{};
        // The URL goes with its full size, so a NUL inside it reaches the check instead of ending
        // the text early. The last argument stays 0, which keeps a failed login connection from
        // showing a status text.
        const RequestResult result =
            VardoSendCommand(command, url.c_str(), static_cast<uint32_t>(url.size()), body ? body->data() : nullptr,
                             body ? static_cast<uint32_t>(body->size()) : 0, &status, sizeof status, reply,
                             sizeof reply, &length, 15, 15, 0);
        kind = result.kind();
        // Refused, Incomplete and NoAnswer all come back as 0; a test that must tell them apart
        // reads kind.
        return result.taken() ? 1 : 0;
    }
    ReplyKind kind = ReplyKind::NoAnswer; // what the last request() came to
    // Both marks must survive: 64 '#' characters and the 0xDEAD length. A success with an empty
    // body writes length 0 and therefore does not count as untouched.
    bool replyUntouched() const
    {
        for (char c : reply)
            if (c != '#')
                return false;
        return length == 0xDEAD;
    }

    KernelFixture fixture;
    char reply[64];
    uint32_t length = 0;
    ReplyStatus status;
};

} // namespace

TEST_F(SessionRequest, RequestBytesWithAndWithoutBody)
{
    ScriptedPeer peer({send("HTTP/1.1 200 OK\r\n\r\n")});
    ASSERT_EQ(request(peer, "/Reboot.cgi"), 1);
    CgiRequest cookie(kCgiGetLog);
    cookie.AddTextParam("Cookie", "S3SS10N");
    ASSERT_EQ(request(peer, cookie.GetUrl()), 1);
    // The explicit size of 5 is needed because the second byte is NUL; built from the bare
    // literal, the string would end after one byte.
    const std::string section("\x01\x00\x02\r\n", 5); // binary, CR LF included
    ASSERT_EQ(request(peer, "/SetSysCfg.cgi?Option=IP", &section), 1);

    const auto seen = peer.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "GET /Reboot.cgi HTTP/1.1\r\n" + kFixedLines + kTailLines);
    EXPECT_EQ(seen[1], "GET /Getlog.cgi?Cookie=S3SS10N HTTP/1.1\r\n" + kFixedLines + kTailLines);
    // The body follows the blank line unescaped, and its CR LF must not be taken for header text;
    // Content-Length: 5 is the only thing that delimits it.
    EXPECT_EQ(seen[2],
              "GET /SetSysCfg.cgi?Option=IP HTTP/1.1\r\n" + kFixedLines + "Content-Length: 5\r\n" + kTailLines
                  + section);
}

// The cuts fall inside the status code, inside a header name and inside the closing CR LF CR LF,
// so the header end must be found across receives. The body is 5 + 6 = 11 bytes, and the peer then
// stalls instead of closing: the request has to finish by count, not by waiting for the end of the
// connection.
TEST_F(SessionRequest, HeaderInPiecesAndBodyAfterIt)
{
    ScriptedPeer peer({send("HTTP/1.1 2"), pause(5), send("00 OK\r\nContent-Len"), pause(5), send("gth: 11\r\n\r"),
                       pause(5), send("\nhello"), pause(5), send(" world"), stall()});
    ASSERT_EQ(request(peer, "/Getlog.cgi"), 1);
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(std::string(reply, 11), "hello world");
    EXPECT_EQ(reply[11], '#'); // nothing written past the body
}

TEST_F(SessionRequest, StatusCodesOtherThan200Fail)
{
    // The expected status is filled only for a refusal. The accepted 200 row expects 0 in
    // httpStatus, so 0 there does not by itself mean failure.
    struct Case {
        std::string head;
        int result;
        uint32_t status;
    };
    const Case cases[] = {
        {"HTTP/1.1 202 Accepted\r\n\r\n", 0, 202},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc", 0, 404},
        {"HTTP/1.1 500\r\n\r\n", 0, 500},
        {"HTTP/1.1 abc OK\r\n\r\n", 0, 0},
        {"garbage\r\n\r\n", 0, 0},
        {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", 1, 0}, // no reason phrase
    };
    for (const Case& c : cases) {
        ScriptedPeer peer({send(c.head), closeNow()});
        EXPECT_EQ(request(peer, "/Getlog.cgi"), c.result) << c.head;
        EXPECT_EQ(status.httpStatus, c.status) << c.head;
        // A status is a refusal; a reply without a readable status line is no answer.
        EXPECT_EQ(kind,
                  c.result == 1       ? ReplyKind::Taken
                      : c.status != 0 ? ReplyKind::Refused
                                      : ReplyKind::NoAnswer)
            << c.head;
        // The 404 row sends a three-byte body; it must not reach the caller's buffer, since only
        // an accepted reply may write there.
        if (c.result == 0) {
            EXPECT_TRUE(replyUntouched()) << c.head;
        }
    }
}

TEST_F(SessionRequest, ContentLengthIsParsedWhateverItsSpacing)
{
    struct Case {
        std::string line;
        int result;
        uint32_t length;
    };
    // A length that is present but unusable fails the request and is not treated as absent: no
    // digits, trailing letters, an empty value, or 99999999999, which exceeds the 32-bit maximum
    // of 4294967295.
    const Case cases[] = {
        {"Content-Length: 5", 1, 5},           {"Content-Length:5", 1, 5}, // one digit right after the colon
        {"content-length :  12 ", 1, 5},                                   // only 5 come before the close: see below
        {"CONTENT-LENGTH: 0", 1, 0},           {"Content-Length: five", 0, 0}, {"Content-Length: 5x", 0, 0},
        {"Content-Length: 99999999999", 0, 0}, {"Content-Length:", 0, 0},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer({send("HTTP/1.1 200 OK\r\n" + c.line + "\r\n\r\nabcde"), closeNow()});
        const int result = request(peer, "/Getlog.cgi");
        // This line asks for 12 bytes while 5 arrive before the close, so the row's own expected
        // values are not used. Had the line been ignored, the request would have ended as an empty
        // success instead.
        if (c.line == "content-length :  12 ") {
            EXPECT_EQ(result, 0) << "a body cut short of its length fails";
            continue;
        }
        EXPECT_EQ(result, c.result) << c.line;
        if (c.result == 1) {
            EXPECT_EQ(length, c.length) << c.line;
        } else {
            EXPECT_TRUE(replyUntouched()) << c.line;
        }
    }
}

// Without a Content-Length the bytes after the header are not taken as a body, even though the
// peer closes right behind them. The length is written as 0, so replyUntouched() would be false
// here and only the buffer is checked.
TEST_F(SessionRequest, NoContentLengthIsAnEmptySuccess)
{
    ScriptedPeer peer({send("HTTP/1.1 200 OK\r\nServer: x\r\n\r\nignored"), closeNow()});
    EXPECT_EQ(request(peer, "/Getlog.cgi"), 1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(reply[0], '#');
}

// The dividing point is the end of the header. Scripts 5 to 7 do deliver "200 OK" but never the
// blank line, and count as NoAnswer; scripts 0 to 3 complete the header and count as Incomplete.
// Script 2 announces 65 bytes, one more than the reply buffer holds.
TEST_F(SessionRequest, ShortOversizeOrStalledRepliesFailAndLeaveTheBufferAlone)
{
    // A 200 whose body is not whole is an answer without what the caller needs; a
    // reply that never brought a status line is no answer.
    const std::vector<std::pair<std::vector<Step>, ReplyKind>> scripts = {
        {{send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nonly ten b"), closeNow()}, ReplyKind::Incomplete},
        {{send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nonly ten b"), stall()}, ReplyKind::Incomplete},
        {{send("HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n" + std::string(65, 'x')), closeNow()},
         ReplyKind::Incomplete}, // longer than the buffer
        {{send("HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\nab"), closeNow()}, ReplyKind::Incomplete},
        {{stall()}, ReplyKind::NoAnswer},
        {{send("HTTP/1.1 200 OK\r\nContent-Len"), stall()}, ReplyKind::NoAnswer},
        {{send("HTTP/1.1 200 OK\r\n"), closeNow()}, ReplyKind::NoAnswer},
        {{send("HTTP/1.1 200 OK\r\n" + std::string(5000, 'h')), stall()}, ReplyKind::NoAnswer}, // header too large
    };
    KernelFixture::stallScale();
    for (size_t i = 0; i < scripts.size(); ++i) {
        ScriptedPeer peer(scripts[i].first);
        EXPECT_EQ(request(peer, "/Getlog.cgi"), 0) << "script " << i;
        EXPECT_EQ(kind, scripts[i].second) << "script " << i;
        // In scripts 0 and 1 ten body bytes did arrive, yet the buffer must still show '#': the
        // caller gets a whole body or nothing.
        EXPECT_TRUE(replyUntouched()) << "script " << i;
    }
}

TEST_F(SessionRequest, HeaderSpreadOverMoreThanThirtyReceivesFails)
{
    // A valid header in pieces that arrive well apart, each its own receive: within 30
    // receives it is read; spread over many more it is given up. The second count is
    // far above 30, so pieces that happen to arrive together cannot make it pass.
    for (const int lines : {10, 100}) {
        std::vector<Step> script = {send("HTTP/1.1 200 OK\r\n")};
        for (int i = 0; i < lines; ++i) {
            script.push_back(pause(8));
            script.push_back(send("X-Line: " + std::to_string(i) + "\r\n"));
        }
        script.push_back(pause(8));
        script.push_back(send("Content-Length: 2\r\n\r\nok"));
        script.push_back(closeNow());
        ScriptedPeer peer(script);
        EXPECT_EQ(request(peer, "/Getlog.cgi"), lines < 30 ? 1 : 0) << lines << " lines";
    }
}

// With the default kCgiGetLog a stalled peer gives 0; under kCgiReboot the request counts as taken
// once it is sent. The length is not written on this path, so a caller must not read it after a
// success.
TEST_F(SessionRequest, RebootReturnsOnceSentWithoutAReply)
{
    KernelFixture::stallScale();
    ScriptedPeer peer({stall()});
    EXPECT_EQ(request(peer, "/Reboot.cgi", nullptr, kCgiReboot), 1);
    EXPECT_TRUE(replyUntouched());
}

TEST_F(SessionRequest, UnsafeUrlsAreRefusedBeforeConnecting)
{
    ScriptedPeer peer({send("HTTP/1.1 200 OK\r\n\r\n")});
    const std::string injected = "/Login.cgi?Username=a\r\nX-Evil: 1";
    EXPECT_EQ(request(peer, injected), 0);
    // 23 counts the NUL and the "b" behind it: 21 characters up to "a", then two more. Without the
    // size the string would stop at the NUL and be an ordinary URL.
    EXPECT_EQ(request(peer, std::string("/Login.cgi?Username=a\0b", 23)), 0);
    EXPECT_EQ(request(peer, ""), 0);
    CgiRequest refused(kCgiLogin);
    refused.AddTextParam("Password", "x\ny");
    EXPECT_EQ(request(peer, refused.GetUrl()), 0);
    // A request that would not fit the 4,096-byte request buffer.
    EXPECT_EQ(request(peer, "/Getlog.cgi?X=" + std::string(4096, 'a')), 0);
    // The peer would answer 200 to whoever connects, so the count of 0 shows that all five
    // requests were stopped before a connection was made. The last URL is 14 + 4096 = 4110 bytes,
    // too long even before its headers.
    EXPECT_EQ(peer.connections(), 0);
}

TEST_F(SessionRequest, ServerTextsThatCannotBeReached)
{
    ScriptedPeer peer({send("HTTP/1.1 200 OK\r\n\r\n")});
    // request() still calls pointAt(), but that changes the port and leaves the server text, so
    // the value set here is the one the request uses.
    fixture.kernel().m_Settings.m_strServerName.set("");
    EXPECT_EQ(request(peer, "/Getlog.cgi"), 0);
    fixture.kernel().m_Settings.m_strServerName.set("999.0.0.1"); // digits and dots, no address
    EXPECT_EQ(request(peer, "/Getlog.cgi"), 0);
    EXPECT_EQ(peer.connections(), 0);
    const auto calls = fixture.hooks.calls();
    // Two failed requests leave a single message between them; the check does not say which of the
    // two raised it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "message:IP Address is wrong.");
}

TEST_F(SessionRequest, LoginThroughAHostNameStoresTheResolvedAddress)
{
    ScriptedPeer peer({send("HTTP/1.1 200 OK\r\n\r\n")});
    CSettingINI& settings = fixture.kernel().m_Settings;
    settings.m_strServerName.set("localhost");
    // Has to run before the login, which replaces the server text for good. It shows that
    // resolving a name alone does not overwrite what was typed.
    EXPECT_EQ(request(peer, "/Getlog.cgi"), 1); // not a login: nothing replaced
    EXPECT_EQ(settings.m_strServerName.get(), "localhost");
    EXPECT_EQ(request(peer, "/Login.cgi?Username=a&Password=b", nullptr, kCgiLogin), 1);
    EXPECT_EQ(settings.m_strTypedHostName.get(), "localhost");
    // Only the prefix is compared, since the name has to resolve to a loopback address but not to
    // one particular one.
    EXPECT_EQ(settings.m_strServerName.get().substr(0, 4), "127.");
}

TEST_F(SessionRequest, FailedLoginConnectionShowsStatusOnlyWhenAsked)
{
    uint16_t closedPort;
    {
        // The peer lives just long enough to be given a port; once the block ends nothing listens
        // there and the connection fails.
        ScriptedPeer gone({});
        closedPort = gone.port();
    }
    fixture.pointAt(closedPort);
    const std::string url = "/Login.cgi";
    EXPECT_EQ(VardoSendCommand(kCgiLogin, url.c_str(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0,
                               nullptr, 0, nullptr, 15, 15, 0)
                  .kind(),
              ReplyKind::NoAnswer);
    // Checked between the two calls, so that the single status text expected at the end can only
    // come from the second, whose last argument is 1.
    EXPECT_TRUE(fixture.hooks.calls().empty());
    EXPECT_EQ(VardoSendCommand(kCgiLogin, url.c_str(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0,
                               nullptr, 0, nullptr, 15, 15, 1)
                  .kind(),
              ReplyKind::NoAnswer);
    EXPECT_EQ(fixture.hooks.calls(), std::vector<std::string>{"status:Create connection is time out"});
}

// Three peers keep the routes apart: a 404 must leave the port pending, a 200 must move it into
// m_wWebPort, and the request after that must arrive at newPort. Ports 0 and 65536 are refused,
// which puts the ends of the range at 1 and 65535.
TEST_F(SessionRequest, PendingWebPortMovesIntoTheSettingsAfterThe200Reply)
{
    ScriptedPeer oldPort({send("HTTP/1.1 200 OK\r\n\r\n")});
    ScriptedPeer newPort({send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nnew")});
    g_PendingNetworkSettings.clear();
    EXPECT_FALSE(g_PendingNetworkSettings.setWebPort(0));
    EXPECT_FALSE(g_PendingNetworkSettings.setWebPort(65536));
    ASSERT_TRUE(g_PendingNetworkSettings.setWebPort(newPort.port()));
    g_PendingNetworkSettings.setAddress(""); // nothing pending for an empty text
    EXPECT_FALSE(g_PendingNetworkSettings.isAddressPending());

    // A failed request moves nothing.
    ScriptedPeer refusing({send("HTTP/1.1 404 No\r\n\r\n")});
    EXPECT_EQ(request(refusing, "/SetSysCfg.cgi?Option=IP"), 0);
    EXPECT_TRUE(g_PendingNetworkSettings.isPortPending());

    EXPECT_EQ(request(oldPort, "/SetSysCfg.cgi?Option=IP"), 1);
    EXPECT_FALSE(g_PendingNetworkSettings.isPortPending());
    EXPECT_EQ(fixture.kernel().m_Settings.m_wWebPort.load(), newPort.port());

    // The next request goes to the new port (no pointAt in between).
    std::memset(reply, '#', sizeof reply);
    const std::string url = "/Getlog.cgi";
    // Sent directly because request() would call pointAt() and overwrite the port under test.
    ASSERT_EQ(VardoSendCommand(kCgiGetLog, url.c_str(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0,
                               reply, sizeof reply, &length, 15, 15, 0)
                  .kind(),
              ReplyKind::Taken);
    EXPECT_EQ(std::string(reply, length), "new");
    EXPECT_EQ(newPort.connections(), 1);
}

TEST_F(SessionRequest, PendingAddressMovesIntoTheServerText)
{
    ScriptedPeer peer({send("HTTP/1.1 200 OK\r\n\r\n")});
    // No port is pending here, so the address must move by itself. The request that triggers the
    // move still reaches the peer under the old server text.
    g_PendingNetworkSettings.setAddress("127.0.0.2");
    EXPECT_EQ(request(peer, "/SetSysCfg.cgi?Option=IP"), 1);
    EXPECT_EQ(fixture.kernel().m_Settings.m_strServerName.get(), "127.0.0.2");
    EXPECT_FALSE(g_PendingNetworkSettings.isAddressPending());
}

TEST_F(SessionRequest, CancelEndsAStalledRequestOfAnotherThread)
{
    ScriptedPeer peer({stall()});
    fixture.pointAt(peer.port());
    RequestCancel cancel;
    int result = -1;
    std::thread worker([&] {
        // The scope ties the cancel object to the thread that creates it, so it has to be opened
        // inside the worker. It is still open for the second request, which fails because a cancel
        // stays in force.
        RequestCancelScope scope(cancel);
        const std::string url = "/Getlog.cgi";
        result = VardoSendCommand(kCgiGetLog, url.c_str(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0,
                                  reply, sizeof reply, &length, 15, 15, 0)
                     .taken()
            ? 1
            : 0;
        // Later requests of the thread fail at once.
        EXPECT_EQ(VardoSendCommand(kCgiGetLog, url.c_str(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0,
                                   nullptr, 0, nullptr, 15, 15, 0)
                      .kind(),
                  ReplyKind::NoAnswer);
    });
    // Waits until the peer has seen the request, so that the cancel hits one that is already
    // waiting for its reply and not one still to be sent.
    while (peer.requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    cancel.cancel();
    // The join must come before result is read: it orders the worker's write ahead of the check
    // and keeps the captured locals alive for the thread.
    worker.join();
    EXPECT_EQ(result, 0);
}

TEST_F(SessionRequest, TextRequestEndsAtNulAndAtItsCapacity)
{
    // The s suffix keeps the NUL inside the script. The body is 3 + 1 + 5 = 9 bytes, all received,
    // but the text handed back stops at the NUL.
    ScriptedPeer peer({send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc\0defgh"s), closeNow()});
    fixture.pointAt(peer.port());
    CgiRequest request(kCgiGetLog);
    std::string text = "old";
    ASSERT_EQ(SendTextRequest(request, text, 100, nullptr, 15, 15).taken(), true);
    EXPECT_EQ(text, "abc");
    ScriptedPeer large({send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabcdefghi"), closeNow()});
    fixture.pointAt(large.port());
    text = "old";
    // Nine bytes against a capacity of 8 fail outright instead of being cut, and the "old" text
    // stays.
    EXPECT_EQ(SendTextRequest(request, text, 8, nullptr, 15, 15).taken(), false);
    EXPECT_EQ(text, "old");
}
