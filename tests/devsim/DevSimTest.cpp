// Self-tests of the device simulator through its wire: a plain socket client that
// sends requests the way the viewer does, and a small frame-header reader written
// from the two header layouts, independent of the simulator's own writer.

#include "fakes/DevSim.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testfakes::DevSim;

// This bounds one wait, not a whole exchange: receiveExactly and exchange start it afresh for each
// piece, so a reply that trickles in can take longer in total.
constexpr int kIoTimeoutMs = 5000;

// Owns one loopback TCP connection. The constructor reports no failure itself: a refused connect
// shows through connected(), or through a send that returns false. Copying is deleted because the
// destructor closes the descriptor, and two owners would close it twice.
class Socket {
public:
    explicit Socket(uint16_t port)
    {
        // With close-on-exec, a program started while this socket is open does not inherit it. An
        // inherited copy would keep the connection alive after the destructor closes this one.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    // Makes a single blocking call and counts a partial send as failure. MSG_NOSIGNAL turns a peer
    // that has already closed into a false return, where the default SIGPIPE would end the whole
    // test program.
    bool send(const std::string& bytes)
    {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // One receive; empty on close, time-out or error.
    std::string receiveSome(int timeoutMs = kIoTimeoutMs)
    {
        pollfd p{fd_, POLLIN, 0};
        // A time-out (0) and a poll error (-1) take the same way out, so a caller cannot tell them
        // from a close. exchange needs no more than that: an empty piece ends its reply.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }
    // Exactly n bytes, or nothing when the stream ends first.
    std::optional<std::string> receiveExactly(size_t n)
    {
        std::string out;
        while (out.size() < n) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, kIoTimeoutMs) <= 0)
                return std::nullopt;
            // The cap at the bytes still needed leaves whatever follows in the kernel's buffer.
            // The frame readers depend on this: they take a header field by field, and the next
            // call must start at the very next byte. After a failure the bytes already taken are
            // dropped, so the stream cannot be resumed.
            const ssize_t got = ::recv(fd_, pending_, std::min(sizeof pending_, n - out.size()), 0);
            if (got <= 0)
                return std::nullopt;
            out.append(pending_, size_t(got));
        }
        return out;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    // Scratch space for receiveExactly; nothing in it is carried from one call to the next.
    char pending_[65536];
};

// A request as the viewer writes it: GET with fixed header lines, Content-Length
// and the body only when a body goes with it.
std::string clientRequest(const std::string& target, const std::string& body = {})
{
    std::string text = "GET " + target + " HTTP/1.1\r\nAccept: */* \r\nAccept-Language: zh-tw\r\n";
    if (!body.empty())
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Accept-Encoding: gzip, deflate\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n"
            "Host: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n";
    return text + body;
}

// What one exchange received. A status of 0 means that no complete head arrived. contentLength
// holds what the head declared and body what really came, so a test can compare the two; it stays
// empty when the header line is absent.
struct HttpReply {
    int status = 0;
    std::string head;
    std::string body;
    std::optional<size_t> contentLength;
    // Number of non-empty receives, by which a test sees whether a reply came in pieces or not at
    // all.
    int receives = 0;
};

// Sends one request on a connection of its own and reads until the peer closes or stays quiet for
// kIoTimeoutMs. The declared length does not end the reading, which is what lets the short-body
// and no-length tests see exactly the bytes on the wire. A server that kept the connection open
// would cost each call the full time-out.
HttpReply exchange(uint16_t port, const std::string& request)
{
    HttpReply reply;
    Socket socket(port);
    if (!socket.connected() || !socket.send(request))
        return reply;
    std::string all;
    for (;;) {
        const std::string piece = socket.receiveSome();
        if (piece.empty())
            break;
        ++reply.receives;
        all += piece;
    }
    const size_t end = all.find("\r\n\r\n");
    if (end == std::string::npos)
        return reply;
    // The head keeps the line end of its last header line (end + 2) and the body starts after the
    // blank line (end + 4).
    reply.head = all.substr(0, end + 2);
    reply.body = all.substr(end + 4);
    // Takes the number after the first blank: "HTTP/1.1 503 ..." gives 503.
    reply.status = std::atoi(all.c_str() + all.find(' ') + 1);
    // The search is case-sensitive and wants one blank after the colon; 16 is the length of
    // "Content-Length: ".
    if (const size_t at = reply.head.find("Content-Length: "); at != std::string::npos)
        reply.contentLength = size_t(std::atoll(reply.head.c_str() + at + 16));
    return reply;
}

// Opens a new connection for each call, so what one request changes for the next has to be kept by
// the simulator itself, not by the connection.
HttpReply get(const DevSim& sim, const std::string& target, const std::string& body = {})
{
    return exchange(sim.port(), clientRequest(target, body));
}

// Value of "KEY=value;" by the client's rule: first occurrence, up to the next ";".
std::optional<std::string> item(const std::string& text, const std::string& key)
{
    // A plain substring search, so a key also matches the tail of a longer one: "ID" would find
    // "SID=1". In "A=1;B=2;" the key "B" is found at 4, its value starts at 6 and the result is
    // "2".
    const size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return std::nullopt;
    const size_t start = at + key.size() + 1;
    // Without a closing ";" find returns npos, the count becomes huge and substr stops at the end
    // of the text, so a last item without its ";" is still read.
    return text.substr(start, text.find(';', start) - start);
}

// ---------------------------------------------------------------------------
// Frame headers, read field by field from the layouts.

uint16_t u16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); }
// Little-endian, low half first: the bytes 83 00 00 00 give 0x83. Neither this nor u16 checks the
// range, so the caller must know that at + 3 lies inside b.
uint32_t u32(const std::string& b, size_t at) { return uint32_t(u16(b, at)) | (uint32_t(u16(b, at + 2)) << 16); }

// One frame as either reader found it; the fields are the union of both layouts. The optional ones
// stay empty when the header's flag bit is clear, which keeps "not sent" apart from a value of
// zero.
struct Frame {
    uint32_t version = 0; // format A only
    // The raw value from the wire. It covers the picture alone, except in format A streams that
    // count the header in as well. In format B it stays 0 when its flag bit is clear, and the
    // picture is then read as empty.
    uint32_t lengthField = 0;
    uint32_t flags = 0;
    uint32_t extensionFlags = 0;
    // In format B, channel and view each have a flag bit, and -1 remains when the header carries
    // none. Format A has both in its fixed part.
    int channel = -1;
    int view = -1;
    std::optional<uint16_t> motion, alarmInput, otherAlarm;
    std::optional<uint32_t> timeStamp, deviceTime;
    std::optional<std::string> title;
    std::optional<int> retr, resolution;
    bool videoLoss = false;
    // The header bytes in the order received. The readers append to it and decode each field from
    // its end.
    std::string header;
    std::string jpeg;
};

// Reads what a format-A header announces from the socket; nothing when the stream ends.
std::optional<Frame> readFrameA(Socket& s, bool lengthIncludesHeader)
{
    Frame f;
    // Appends to f.header, so the field just read is always its tail, and the lines below address
    // it as size() minus the field's width. The total is also needed at the end, to subtract the
    // header from a length that includes it.
    auto take = [&](size_t n) -> bool {
        const auto bytes = s.receiveExactly(n);
        if (bytes)
            f.header += *bytes;
        return bytes.has_value();
    };
    // Eight bytes are fixed: version, length, a byte each for channel and view, and the flags that
    // decide which fields follow.
    if (!take(8))
        return std::nullopt;
    f.version = u16(f.header, 0);
    f.lengthField = u16(f.header, 2);
    f.channel = uint8_t(f.header[4]) & 0x0F;
    // The view is in the upper four bits, so a byte of 0x50 gives 5. Four bits end at 15; view 16
    // comes from an extension bit further down.
    f.view = uint8_t(f.header[5]) >> 4;
    f.flags = u16(f.header, 6);
    // Returns true for a clear bit, because an absent field is no failure. False means that the
    // stream ended inside a field that was announced.
    auto field16 = [&](uint32_t bit, std::optional<uint16_t>& out) {
        if (!(f.flags & bit))
            return true;
        if (!take(2))
            return false;
        out = u16(f.header, f.header.size() - 2);
        return true;
    };
    // The operands are evaluated left to right, and that is the order of the fields on the wire.
    // Swapping them would read one field's bytes as another's.
    if (!field16(0x0002, f.motion) || !field16(0x0004, f.alarmInput) || !field16(0x0008, f.otherAlarm))
        return std::nullopt;
    if (f.flags & 0x0020) {
        if (!take(4))
            return std::nullopt;
        f.timeStamp = u32(f.header, f.header.size() - 4);
    }
    if (f.flags & 0x0040) {
        if (!take(4))
            return std::nullopt;
        f.deviceTime = u32(f.header, f.header.size() - 4);
    }
    if (f.flags & 0x0080) {
        if (!take(16))
            return std::nullopt;
        // All 16 bytes are kept, padding included: the script test expects "CAM 1" followed by
        // eleven NUL bytes.
        f.title = f.header.substr(f.header.size() - 16);
    }
    // This byte is not decoded, but it has to be taken from the stream, or the fields and the
    // picture after it would be read one byte off.
    if ((f.flags & 0x0100) && !take(1))
        return std::nullopt;
    if (f.flags & 0x2000) {
        // The extension starts with four bytes: the character '2', one byte that is not looked at,
        // and a 16-bit flag word. Another first character gives the same empty result as an ended
        // stream.
        if (!take(4) || f.header[f.header.size() - 4] != '2')
            return std::nullopt;
        f.extensionFlags = u16(f.header, f.header.size() - 2);
        // The bytes after the flag word come in this order: resolution, R.E.T.R., then the byte of
        // bit 0x0010. Bits 0x0004 and 0x0020 are the whole message themselves and bring no byte
        // with them.
        if (f.extensionFlags & 0x0001) {
            if (!take(1))
                return std::nullopt;
            f.resolution = uint8_t(f.header.back());
        }
        if (f.extensionFlags & 0x0002) {
            if (!take(1))
                return std::nullopt;
            f.retr = uint8_t(f.header.back());
        }
        f.videoLoss = f.extensionFlags & 0x0004;
        // Replaces the view read from the fixed part, whose four bits cannot express 16.
        if (f.extensionFlags & 0x0020)
            f.view = 16;
        // Read and kept in the header but not decoded; it still counts towards the header's size,
        // which the length calculation below uses.
        if ((f.extensionFlags & 0x0010) && !take(1))
            return std::nullopt;
    }
    // With flags 0x0042 the header is 8 + 2 + 4 = 14 bytes, so a length field of 5014 that
    // includes the header means 5000 picture bytes. Choosing the wrong rule would shift the start
    // of the next frame by the size of the header.
    const size_t length = lengthIncludesHeader ? f.lengthField - f.header.size() : f.lengthField;
    const auto jpeg = s.receiveExactly(length);
    if (!jpeg)
        return std::nullopt;
    f.jpeg = *jpeg;
    return f;
}

// Reads a format-B frame: a 32-bit flag word and then the fields it announces; the length itself
// is one of them, and there is no version. The fields do not strictly follow the bit numbers,
// since the device time (0x2000) comes last. Returns nothing when the stream ends first.
std::optional<Frame> readFrameB(Socket& s)
{
    Frame f;
    auto take = [&](size_t n) -> bool {
        const auto bytes = s.receiveExactly(n);
        if (bytes)
            f.header += *bytes;
        return bytes.has_value();
    };
    if (!take(4))
        return std::nullopt;
    f.flags = u32(f.header, 0);
    const auto last = [&](size_t n) { return f.header.substr(f.header.size() - n); };
    // With this bit clear lengthField stays 0, and the read at the end succeeds at once with an
    // empty picture.
    if (f.flags & 0x0001) {
        if (!take(4))
            return std::nullopt;
        f.lengthField = u32(f.header, f.header.size() - 4);
    }
    if (f.flags & 0x0002) {
        if (!take(16))
            return std::nullopt;
        f.title = last(16);
    }
    if (f.flags & 0x0004) {
        if (!take(2))
            return std::nullopt;
        // The field is two bytes wide; the first is the R.E.T.R. state and the second is skipped.
        f.retr = uint8_t(f.header[f.header.size() - 2]);
    }
    if (f.flags & 0x0008) {
        if (!take(1))
            return std::nullopt;
        f.resolution = uint8_t(f.header.back());
    }
    // Consumed without being decoded, to keep the following fields in place.
    if ((f.flags & 0x0010) && !take(1))
        return std::nullopt;
    if (f.flags & 0x0020) {
        if (!take(4))
            return std::nullopt;
        f.timeStamp = u32(f.header, f.header.size() - 4);
    }
    if (f.flags & 0x0040) {
        if (!take(1))
            return std::nullopt;
        f.channel = uint8_t(f.header.back());
    }
    // Three 16-bit masks that differ in bit and destination, so a list of pairs drives one body.
    // The list order is the wire order: the alarm input comes before motion here, whereas format A
    // sends motion first.
    for (auto [bit, mask] : {std::pair{0x0080u, &f.alarmInput}, {0x0100u, &f.motion}, {0x0200u, &f.otherAlarm}}) {
        if (!(f.flags & bit))
            continue;
        if (!take(2))
            return std::nullopt;
        *mask = u16(f.header, f.header.size() - 2);
    }
    if (f.flags & 0x0800) {
        if (!take(1))
            return std::nullopt;
        f.view = uint8_t(f.header.back());
    }
    if (f.flags & 0x2000) {
        if (!take(4))
            return std::nullopt;
        f.deviceTime = u32(f.header, f.header.size() - 4);
    }
    // Video loss is the flag bit alone; no byte in the header belongs to it.
    f.videoLoss = f.flags & 0x1000;
    // The length covers the picture alone in this format, so nothing is subtracted.
    const auto jpeg = s.receiveExactly(f.lengthField);
    if (!jpeg)
        return std::nullopt;
    f.jpeg = *jpeg;
    return f;
}

// False when bytes is shorter than the prefix. The comparison is made on uint8_t because a plain
// char may be signed, and 0xFF would then compare as -1.
bool startsWith(const std::string& bytes, std::initializer_list<uint8_t> prefix)
{
    size_t i = 0;
    for (uint8_t b : prefix)
        if (i >= bytes.size() || uint8_t(bytes[i++]) != b)
            return false;
    return true;
}

// Width and height from the JPEG header, or 0 x 0 when TurboJPEG rejects it, so that a bad picture
// fails the size comparison. No pixels are decoded: damage in the compressed data further on is
// not noticed here.
std::pair<int, int> jpegSize(const std::string& jpeg)
{
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const int rc =
        tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                            static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling, &colorspace);
    tjDestroy(handle);
    return rc == 0 ? std::pair{width, height} : std::pair{0, 0};
}

// The live-stream request as the viewer writes it, "/r/n" text and all.
std::string streamRequest(const std::string& cookie)
{
    // The "/r/n" is four ordinary characters and ends no line. The text up to the next real line
    // end therefore belongs to Accept-Language, and the stream test expects it logged in just that
    // way.
    return "GET /Getvideo.cgi?Cookie=" + cookie
        + " HTTP/1.1\r\nAccept: */* \r\nAccept-Language: zh-tw/r/nAccept-Encoding: gzip, deflate\r\n"
          "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n"
          "Host: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n";
}

// The session ID that the login test expects in the reply of each model it tries. The stream
// requests send it as their cookie.
const char* const kSessionId = "3F2A9C0D5B7E41A8";

// The simulator ends cleanly on SIGTERM; under the sanitizers this also catches
// its own memory errors and leaks.
void expectCleanExit(DevSim& sim) { EXPECT_EQ(sim.stop(), 0) << sim.output(); }

// True once the process has ended: gone, or dead and not reaped yet.
bool processEnds(pid_t pid, std::chrono::seconds limit)
{
    // Polls every 10 ms. The state is looked at before the clock, so even a limit of zero gets one
    // look.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The simulator is a grandchild, which waitpid cannot wait for, and a signal-0 probe would
        // still succeed on a dead process that nobody has reaped. The state in /proc tells the two
        // apart.
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The state follows the ')' that closes the command name.
        const size_t close = stat.rfind(')');
        // For a line such as "412 (name) S 1 ..." the state letter is two characters after the
        // ')'. The search runs from the end because a command name may contain a ')' itself. A
        // process that is gone leaves no file to open, so the text is empty and no ')' is found.
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X')
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A test program that dies without running its destructors (a sanitizer's abort, a
// kill) takes its simulator along.
TEST(DevSimLifetime, EndsWithTheProgramThatStartedIt)
{
    // The folder belongs to the parent; the pid file in it is how the child hands over the
    // simulator's process ID before it dies.
    testfakes::ScratchFolder folder("corvexa-devsim-orphan");
    const std::string pidFile = folder.file("pid");
    // The program: a child of this one, killed while its simulator runs.
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        DevSim sim({"--model", "412E", "--fps", "0"});
        // The temporary stream closes at the end of this statement, so the pid is in the file
        // before the kill. A simulator that failed to start writes -1, which the parent's check
        // for a positive pid catches.
        std::ofstream(pidFile) << (sim.ok() ? sim.pid() : -1);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    // Confirms that the child really died by the signal. After an ordinary exit the destructor
    // could have stopped the simulator, and the test would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    pid_t pid = -1;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    const bool ended = processEnds(pid, std::chrono::seconds(20));
    // A simulator that is still running is killed before the failure is reported, so a failed run
    // leaves no process behind.
    if (!ended)
        ::kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << "the simulator outlived the test program";
}

// ---------------------------------------------------------------------------

TEST(DevSimLogin, ReplyNamesTheDeviceOfEachModel)
{
    DevSim sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    struct Case {
        const char* model;
        const char* firmware;
    };
    // One simulator is switched through the models while it runs; a change must show in the next
    // reply without a restart.
    for (const Case c : {Case{"467E", "1070"}, Case{"465E", "1070"}, Case{"412E", "1013"}, Case{"650C", "1010"},
                         Case{"423W", "1010"}}) {
        SCOPED_TRACE(c.model);
        ASSERT_TRUE(sim.set("model", c.model));
        const HttpReply reply = get(sim, "/Login.cgi?Username=admin&Password=admin");
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentLength, reply.body.size());
        EXPECT_LT(reply.body.size(), 256u); // the login dialog reads at most 255 characters
        EXPECT_EQ(item(reply.body, "Session-ID"), kSessionId);
        EXPECT_EQ(item(reply.body, "Product-ID"), c.model);
        EXPECT_EQ(item(reply.body, "Firmware-Version"), c.firmware);
        // An absent item becomes an empty string and fails on its size of 0, with no access to an
        // empty optional.
        EXPECT_EQ(item(reply.body, "MAC-Address").value_or("").size(), 12u);
        EXPECT_EQ(item(reply.body, "Host-Name"), std::string("DEVSIM-") + c.model);
    }
}

TEST(DevSimLogin, TooManyUsersAndWrongPasswordAreRefused)
{
    DevSim sim({"--user", "op", "--password", "p w"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The client escapes nothing: a blank stays a blank inside the request line.
    EXPECT_EQ(get(sim, "/Login.cgi?Username=op&Password=p w").status, 200);
    EXPECT_EQ(get(sim, "/Login.cgi?Username=op&Password=bad").status, 401);
    ASSERT_TRUE(sim.set("too-many-users", "1"));
    // These are the credentials that were accepted with 200 above, so the 202 can only come from
    // the new setting.
    const HttpReply busy = get(sim, "/Login.cgi?Username=op&Password=p w");
    EXPECT_EQ(busy.status, 202);
    EXPECT_TRUE(busy.body.empty());
}

TEST(DevSimDeviceInfo, TargetsAndChannelFollowTheModel)
{
    DevSim sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    HttpReply reply = get(sim, "/Getdeviceinfo.cgi?Cookie=x&RES=0&QUA=0&CH=5&NEWHR=1");
    ASSERT_EQ(reply.status, 200);
    EXPECT_LT(reply.body.size(), 1024u);
    EXPECT_EQ(item(reply.body, "MULTICH"), "1");
    EXPECT_EQ(item(reply.body, "RETR"), "1");
    EXPECT_EQ(item(reply.body, "SLAVENUM"), "16");
    EXPECT_EQ(item(reply.body, "LIFETIME"), "-1");
    EXPECT_EQ(item(reply.body, "USERLEVEL"), "30");
    EXPECT_TRUE(item(reply.body, "FPGA-Version").has_value());
    // CH and NEWHR in the query are not just read but kept: the state afterwards holds the view 5
    // and the flag 1.
    EXPECT_EQ(sim.stateValue("view"), 5);
    EXPECT_EQ(sim.stateValue("newhr"), 1);

    ASSERT_TRUE(sim.set("model", "412E"));
    reply = get(sim, "/Getdeviceinfo.cgi?RES=0&QUA=0&CH=2");
    EXPECT_EQ(item(reply.body, "MASTERNUM"), "2");
    EXPECT_EQ(reply.body.find("RETR"), std::string::npos);
    // This request had no NEWHR, and the flag is back at 0 after the 1 of the first request. The
    // flag decides the frame header format in the stream tests.
    EXPECT_EQ(sim.stateValue("newhr"), 0);

    ASSERT_TRUE(sim.set("model", "650C"));
    // One slave as ID:STYPE:SPROTOCOL, so "3:1:1" becomes SID=3, STYPE=1, SPROTOCOL=1. The 650C
    // reports no slaves of its own accord.
    ASSERT_TRUE(sim.set("slaves", "3:1:1"));
    reply = get(sim, "/Getdeviceinfo.cgi?RES=0&QUA=0&CH=2&NEWHR=1");
    EXPECT_EQ(item(reply.body, "LINKDEVICE"), "0");
    EXPECT_NE(reply.body.find("SLAVENUM=1;SID=3;STYPE=1;SPROTOCOL=1;"), std::string::npos);
    EXPECT_EQ(get(sim, "/PTZReset.cgi?Cookie=x").body, "SLAVENUM=1;SID=3;STYPE=1;SPROTOCOL=1;");
    expectCleanExit(sim);
}

std::string deviceInfo(const DevSim& sim) { return get(sim, "/Getdeviceinfo.cgi?RES=0&QUA=0").body; }

// The targets each model reports by default: the recorders name themselves as a
// master of their network-recorder class (16, 8, 4 channels) and report R.E.T.R.,
// so the client's R.E.T.R. entry is made on every login; the 412E lists the two
// devices of its RS-485 line as masters; the camera and the W series link one
// device and report no R.E.T.R.
TEST(DevSimDeviceInfo, EveryModelDescribesItsTargets)
{
    DevSim sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    struct Case {
        const char* model;
        const char* multich;
        // Empty means that the reply must not contain the key at all; item returns an empty
        // optional for that, so the two compare directly.
        std::optional<std::string> retr;
        std::string targets; // from LINKDEVICE or MASTERNUM to the end of the target items
    };
    // The first two of the sixteen slaves. The expected text is searched for inside the body, so a
    // leading part of the list is enough, but its items must follow one another without a gap.
    const std::string slaves467 = "SLAVENUM=16;SID=1;STYPE=0;SPROTOCOL=0;SID=2;STYPE=1;SPROTOCOL=1;";
    const Case cases[] = {
        {"467E", "1", "1", "MASTERNUM=1;MID=0;MTYPE=14;" + slaves467},
        {"465E", "1", "1", "MASTERNUM=1;MID=0;MTYPE=20;SLAVENUM=8;SID=1;"},
        {"463E", "1", "1", "MASTERNUM=1;MID=0;MTYPE=21;SLAVENUM=4;SID=1;"},
        {"412E", "0", std::nullopt, "MASTERNUM=2;MID=1;MTYPE=8;MID=2;MTYPE=25;"},
        {"650C", "0", std::nullopt, "LINKDEVICE=0;"},
        {"427W", "0", std::nullopt, "LINKDEVICE=0;"},
        {"425W", "0", std::nullopt, "LINKDEVICE=0;"},
        {"423W", "0", std::nullopt, "LINKDEVICE=0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ASSERT_TRUE(sim.set("model", c.model));
        const std::string body = deviceInfo(sim);
        EXPECT_EQ(item(body, "MULTICH"), c.multich);
        EXPECT_EQ(item(body, "RETR"), c.retr);
        EXPECT_NE(body.find(c.targets), std::string::npos) << body;
        // Each of the next checks compares "absent from the reply" with "absent from the
        // expectation", so both an extra list and a lost one fail.
        const bool linked = c.targets.starts_with("LINKDEVICE");
        EXPECT_EQ(body.find("MASTERNUM") == std::string::npos, linked) << body;
        EXPECT_EQ(body.find("SLAVENUM") == std::string::npos, c.targets.find("SLAVENUM") == std::string::npos) << body;
        // R.E.T.R. counts for these firmwares only with capability bit 0x01.
        const uint32_t capability = u32(get(sim, "/GetSysCfg.cgi?Option=INF&Size=44").body, 20);
        EXPECT_EQ(capability & 0x01u, c.retr ? 1u : 0u);
    }
}

// A UDP port that is free on loopback right now.
uint16_t freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which makes the kernel choose a free one at bind; getsockname then tells
    // which. The socket is closed again so that the caller can bind the port itself.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Sends "QM_RESET" for the device with mac to the discovery port, as the search
// dialog's RESET DEFAULT does, and returns the reply's status byte (-1: none).
int resetToDefault(uint16_t discoveryPort, uint16_t replyPort, const uint8_t (&mac)[6])
{
    // This socket is bound to the reply port before the packet leaves through the other one, so a
    // quick answer already finds a receiver.
    const int in = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(replyPort);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Without SO_BROADCAST the kernel refuses to send to a broadcast address, and the packet goes
    // to the one of the loopback network.
    const int on = 1;
    ::setsockopt(out, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    int status = -1;
    if (::bind(in, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
        // The packet starts zeroed, so the gaps and the ends of the two text fields at 24 and 40
        // are zero bytes. The MAC at 18 says which device is meant.
        uint8_t packet[76] = {};
        std::memcpy(packet, "QM_RESET", 8);
        packet[16] = 3;
        std::memcpy(packet + 18, mac, 6);
        std::memcpy(packet + 24, "admin", 5);
        std::memcpy(packet + 40, "admin", 5);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(discoveryPort);
        to.sin_addr.s_addr = inet_addr("127.255.255.255");
        ::sendto(out, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{in, POLLIN, 0};
        uint8_t reply[76] = {};
        // A datagram shorter than 76 bytes counts as no reply. The status byte is 0 to 255 and
        // cannot be mistaken for the -1 of a failed bind, a time-out or a short reply.
        if (::poll(&p, 1, kIoTimeoutMs) > 0 && ::recv(in, reply, sizeof reply, 0) == ssize_t(sizeof reply))
            status = reply[17];
    }
    ::close(out);
    ::close(in);
    return status;
}

// A recorder stays what it is: switching R.E.T.R. off changes the state it
// reports, and a reset to default from the search dialog changes neither the
// R.E.T.R. key, nor its master, nor the capability bit.
TEST(DevSimDeviceInfo, RecorderKeepsItsMasterWithRetrOffAndAfterAReset)
{
    const uint16_t discoveryPort = freeUdpPort();
    const uint16_t replyPort = freeUdpPort();
    DevSim sim({"--model", "465E", "--discovery-port", std::to_string(discoveryPort), "--discovery-reply-port",
                std::to_string(replyPort), "--discovery-device",
                "type=85,mac=00:1a:2b:3c:4d:01,ip=127.0.0.1,port=self"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Run once with R.E.T.R. off and once after the reset: the key follows its argument, while the
    // master entry and capability bit 0x01 must be the same both times.
    auto expectRecorder = [&](const char* retr) {
        const std::string body = deviceInfo(sim);
        EXPECT_EQ(item(body, "RETR"), retr);
        EXPECT_NE(body.find("MASTERNUM=1;MID=0;MTYPE=20;"), std::string::npos) << body;
        EXPECT_EQ(u32(get(sim, "/GetSysCfg.cgi?Option=INF&Size=44").body, 20) & 0x01u, 1u);
    };
    ASSERT_EQ(get(sim, "/SetRetr.cgi?Cookie=x&SET=0").status, 200);
    expectRecorder("0");
    // Switched on again first, so that a reset which cleared the key would show as "0" below.
    ASSERT_EQ(get(sim, "/SetRetr.cgi?Cookie=x&SET=1").status, 200);
    // The same six bytes as mac= in the simulator's options; the request is addressed by them.
    const uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01};
    ASSERT_EQ(resetToDefault(discoveryPort, replyPort, mac), 1);
    expectRecorder("1");
    expectCleanExit(sim);
}

// The 412E reports the devices of its PERI section (model codes at bytes 2 and 3,
// RS-485 IDs at 12 and 13) as they are now, so a login after APPLY finds what the
// Peripheral page wrote; a list set by hand replaces them.
TEST(DevSimDeviceInfo, VideoServerListsThePeripheralsItHolds)
{
    DevSim sim({"--model", "412E"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The section is fetched, changed in four bytes and sent back whole, since SetSysCfg takes the
    // complete section as its body.
    std::string peri = get(sim, "/GetSysCfg.cgi?Option=PERI&Size=16").body;
    ASSERT_EQ(peri.size(), 16u);
    peri[2] = char(2);  // 4CH DVR(FULL)
    peri[12] = char(7); // ID 7
    peri[3] = char(0);  // CAMERA
    // 200 is above the range of a signed char, so the expected MID=200 also shows that the byte is
    // read as unsigned.
    peri[13] = char(200);
    ASSERT_EQ(exchange(sim.port(), clientRequest("/SetSysCfg.cgi?Option=PERI&Cookie=x", peri)).status, 200);
    EXPECT_NE(deviceInfo(sim).find("MASTERNUM=2;MID=7;MTYPE=2;MID=200;MTYPE=0;"), std::string::npos);

    // A section cut short: the missing bytes count as zero.
    ASSERT_TRUE(sim.setSection("PERI", std::string("\0\0\x08", 3)));
    // Three bytes are stored: byte 2 is 8 and gives the first device MTYPE=8, while bytes 3, 12
    // and 13 lie past the end and read as 0. The string needs its explicit size because it begins
    // with NUL bytes.
    EXPECT_NE(deviceInfo(sim).find("MASTERNUM=2;MID=0;MTYPE=8;MID=0;MTYPE=0;"), std::string::npos);

    // The pair is ID:type, so the list shrinks to one master with MID=5 and MTYPE=1, whatever the
    // PERI section holds.
    ASSERT_TRUE(sim.set("masters", "5:1"));
    EXPECT_NE(deviceInfo(sim).find("MASTERNUM=1;MID=5;MTYPE=1;"), std::string::npos);
    expectCleanExit(sim);
}

// A recorder reports one slave per channel from the rows of its RS485 section:
// the row's ID, STYPE 1 for a PTZ row, SPROTOCOL 1 for P-D; the slave list of
// "/PTZReset.cgi" is the same.
TEST(DevSimDeviceInfo, RecorderSlavesFollowItsDeviceRows)
{
    DevSim sim({"--model", "463E"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::string rs485 = get(sim, "/GetSysCfg.cgi?Option=RS485&Size=124").body;
    ASSERT_EQ(rs485.size(), 124u);
    // Offsets 12, 28 and 44 start three runs of one byte per channel: the ID, the type and the
    // protocol. The channel number minus one is the index, so channel 3 is at + 2.
    rs485[12 + 2] = char(42); // channel 3: ID 42, PTZ, P-D
    rs485[28 + 2] = char(1);
    rs485[44 + 2] = char(1);
    rs485[28 + 1] = char(7); // channel 2: a type the Device page shows as CAMERA
    rs485[44 + 1] = char(0);
    // Marks the fifth row as a PTZ. It must leave no trace in the reply, which lists four slaves.
    rs485[28 + 4] = char(1); // channel 5: beyond the 463E's four
    ASSERT_EQ(exchange(sim.port(), clientRequest("/SetSysCfg.cgi?Option=RS485&Cookie=x", rs485)).status, 200);
    const std::string slaves = "SLAVENUM=4;SID=1;STYPE=0;SPROTOCOL=0;SID=2;STYPE=0;SPROTOCOL=0;"
                               "SID=42;STYPE=1;SPROTOCOL=1;SID=4;STYPE=0;SPROTOCOL=0;";
    const std::string body = deviceInfo(sim);
    // The comparison runs to the end of the body, so the slave list must also be the last thing in
    // it.
    EXPECT_EQ(body.substr(body.find("SLAVENUM")), slaves);
    EXPECT_EQ(get(sim, "/PTZReset.cgi?Cookie=x").body, slaves);
    expectCleanExit(sim);
}

TEST(DevSimSysCfg, EverySectionHasItsSize)
{
    DevSim sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::pair<const char*, size_t> sections[] = {
        {"INF", 44},     {"IP", 24},       {"SECURE", 196}, {"DNS", 12},     {"SMTP", 440},  {"FTP", 104},
        {"PPPOE", 68},   {"SYSTEM", 36},   {"SNTP", 36},    {"IMG", 12},     {"RS485", 124}, {"ALARM", 24},
        {"ONLINE", 240}, {"DVRLIVE", 772}, {"DVROSD", 20},  {"DVRREC", 132}, {"PERI", 16}};
    for (const auto& [name, size] : sections) {
        const HttpReply reply =
            get(sim, std::string("/GetSysCfg.cgi?Option=") + name + "&Size=" + std::to_string(size));
        EXPECT_EQ(reply.status, 200) << name;
        EXPECT_EQ(reply.body.size(), size) << name;
    }
    const std::string inf = get(sim, "/GetSysCfg.cgi?Option=INF&Size=44").body;
    EXPECT_EQ(u32(inf, 20), 0x83u); // capability mask: R.E.T.R., pan-tilt power, DDNS list
    // An unknown section name is refused with 400, not answered with an empty section.
    EXPECT_EQ(get(sim, "/GetSysCfg.cgi?Option=NOPE&Size=1").status, 400);
}

TEST(DevSimSysCfg, AllRepliesInTheOrderOfTheModel)
{
    struct Case {
        const char* model;
        // Size of the ALL reply before its ONLINE part. The sections from INF to ALARM, at the
        // sizes listed in EverySectionHasItsSize, add up to 1120. On the 412E the 16 bytes of PERI
        // bring that to 1136; on the recorders DVRLIVE, DVROSD and DVRREC add 772 + 20 + 132 and
        // give 2044.
        size_t fixedPart;
        const char* probe;
        size_t probeOffset;
        size_t probeSize;
    };
    for (const Case c : {Case{"412E", 1136, "PERI", 1120, 16}, Case{"427W", 1136, "ALARM", 1096, 24},
                         Case{"467E", 2044, "DVRREC", 1912, 132}, Case{"463E", 2044, "DVRLIVE", 1120, 772}}) {
        SCOPED_TRACE(c.model);
        DevSim sim({"--model", c.model});
        ASSERT_TRUE(sim.ok()) << sim.error();
        std::string marker(c.probeSize, '\0');
        // The bytes run from 0xA0 to 0xD1 and then repeat, so a section placed a few bytes off
        // would not compare equal.
        for (size_t i = 0; i < marker.size(); ++i)
            marker[i] = char(0xA0 + i % 50);
        ASSERT_TRUE(sim.setSection(c.probe, marker));
        const std::string all = get(sim, "/GetSysCfg.cgi?Option=ALL&Size=0").body;
        ASSERT_EQ(all.size(), c.fixedPart + 240);
        EXPECT_EQ(all.substr(c.probeOffset, c.probeSize), marker);
        EXPECT_EQ(all.substr(0, 44), get(sim, "/GetSysCfg.cgi?Option=INF&Size=44").body);
        EXPECT_EQ(all.substr(c.fixedPart), get(sim, "/GetSysCfg.cgi?Option=ONLINE&Size=240").body);

        ASSERT_TRUE(sim.set("online-bytes", "300")); // more than ONLINE holds
        // The ONLINE part of ALL grows with the setting, so the reply is 60 bytes longer than the
        // 240-byte form checked above.
        EXPECT_EQ(get(sim, "/GetSysCfg.cgi?Option=ALL&Size=0").body.size(), c.fixedPart + 300);
    }
}

TEST(DevSimSysCfg, PppoeLayoutFollowsTheFirmware)
{
    struct Case {
        const char* model;
        const char* firmware;
        bool oldLayout;
    };
    DevSim sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The pairs sit on both sides of the switch: 1051 and 1052 for the 467E, 1006 and 1007 for the
    // 412E. The five-digit 10070 on the 650C must come out as the new layout.
    for (const Case c : {Case{"467E", "1051", true}, Case{"467E", "1052", false}, Case{"412E", "1006", true},
                         Case{"412E", "1007", false}, Case{"650C", "10070", false}}) {
        SCOPED_TRACE(std::string(c.model) + " " + c.firmware);
        ASSERT_TRUE(sim.set("model", c.model));
        ASSERT_TRUE(sim.set("firmware", c.firmware));
        const std::string pppoe = get(sim, "/GetSysCfg.cgi?Option=PPPOE&Size=68").body;
        ASSERT_EQ(pppoe.size(), 68u);
        // Old layout: user name at 36 (16 bytes), password at 52; new: 4 (32) and 36 (32).
        EXPECT_EQ(pppoe.substr(c.oldLayout ? 36 : 4, 10), "pppoe-user");
        EXPECT_EQ(pppoe.substr(c.oldLayout ? 52 : 36, 10), "pppoe-pass");
    }
}

TEST(DevSimSysCfg, SetSysCfgStoresTheBodyAndTheLogKeepsTheWire)
{
    DevSim sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::string section(36, '\0');
    for (size_t i = 0; i < section.size(); ++i)
        section[i] = char(0xF0 + i % 16); // bytes above 0x7F survive the log
    const std::string request =
        clientRequest("/SetSysCfg.cgi?Option=SYSTEM&Cookie=" + std::string(kSessionId), section);
    ASSERT_EQ(exchange(sim.port(), request).status, 200);
    EXPECT_EQ(get(sim, "/GetSysCfg.cgi?Option=SYSTEM&Size=36").body, section);
    // SYSTEM starts at 888, the sum of the sections before it: 44 + 24 + 196 + 12 + 440 + 104 +
    // 68.
    EXPECT_EQ(get(sim, "/GetSysCfg.cgi?Option=ALL&Size=0").body.substr(888, 36), section);

    // The log is asked by path, so the two reads just made do not count towards the expected
    // single entry.
    const auto logged = sim.requests("/SetSysCfg.cgi");
    ASSERT_EQ(logged.size(), 1u);
    const auto& r = logged[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.raw, request);
    EXPECT_EQ(r.body, section);
    EXPECT_EQ(r.params, (testfakes::NameValueList{{"Option", "SYSTEM"}, {"Cookie", kSessionId}}));
    std::vector<std::string> names;
    for (const auto& header : r.headers)
        names.push_back(header.first);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Accept", "Accept-Language", "Content-Length", "Accept-Encoding", "User-Agent",
                                        "Host", "Connection"}));
    // The name is looked up without regard to case, while the value keeps its trailing blank.
    EXPECT_EQ(r.header("accept"), "*/* ");
    EXPECT_EQ(r.header("content-length"), "36");
    expectCleanExit(sim);
}

// ---------------------------------------------------------------------------

struct StreamCase {
    const char* model;
    bool newHr;
    // Whether the request for device information carries NEWHR=1, which the test does before it
    // opens the stream. formatA is then the header layout expected from that.
    bool formatA;
    // Used for format A alone; the 650C is the case in which the length counts the header too.
    bool lengthIncludesHeader;
    int width;
    int height;
};

class DevSimStream : public testing::TestWithParam<StreamCase> {};

TEST_P(DevSimStream, FramesCarryHeaderAndStrippedJpeg)
{
    const StreamCase c = GetParam();
    DevSim sim({"--model", c.model, "--fps", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // This has to come before the stream is opened, because the simulator keeps NEWHR and chooses
    // the frame header by it. The motion mask set next must then appear in each frame.
    ASSERT_EQ(get(sim, std::string("/Getdeviceinfo.cgi?RES=0&QUA=0&CH=1") + (c.newHr ? "&NEWHR=1" : "")).status, 200);
    ASSERT_TRUE(sim.set("motion", "0x0005"));

    Socket stream(sim.port());
    ASSERT_TRUE(stream.send(streamRequest(kSessionId)));
    // Three frames from one connection also test the length field: if it were wrong, the second
    // header would be read from the wrong place.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto frame = c.formatA ? readFrameA(stream, c.lengthIncludesHeader) : readFrameB(stream);
        ASSERT_TRUE(frame);
        if (c.formatA) {
            EXPECT_EQ(frame->version, 1u);
        }
        EXPECT_EQ(frame->motion, 0x0005);
        EXPECT_FALSE(frame->alarmInput);
        EXPECT_TRUE(frame->deviceTime);
        // The start marker is followed directly by a quantisation table (FF DB), so no application
        // segment stands between them. The picture must still close with the end marker FF D9.
        EXPECT_TRUE(startsWith(frame->jpeg, {0xFF, 0xD8, 0xFF, 0xDB}));
        EXPECT_EQ(uint8_t(frame->jpeg[frame->jpeg.size() - 2]), 0xFF);
        EXPECT_EQ(uint8_t(frame->jpeg.back()), 0xD9);
        EXPECT_EQ(jpegSize(frame->jpeg), std::make_pair(c.width, c.height));
    }
    const auto logged = sim.requests("/Getvideo.cgi");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].header("Accept-Language"), "zh-tw/r/nAccept-Encoding: gzip, deflate");
    expectCleanExit(sim);
}

INSTANTIATE_TEST_SUITE_P(
    Models, DevSimStream,
    testing::Values(StreamCase{"467E", false, false, false, 640, 228}, StreamCase{"467E", true, true, false, 640, 228},
                    StreamCase{"412E", true, true, false, 704, 240}, StreamCase{"427W", false, false, false, 704, 240},
                    StreamCase{"650C", true, true, true, 640, 480}),
    [](const testing::TestParamInfo<StreamCase>& paramInfo) {
        // The 467E appears once per format, so the model alone would give two cases the same name,
        // which GoogleTest does not accept.
        return std::string(paramInfo.param.model) + (paramInfo.param.formatA ? "_FormatA" : "_FormatB");
    });

TEST(DevSimStreamScript, ScriptChannelAndResolutionReachTheHeaders)
{
    DevSim sim({"--model", "467E", "--fps", "0", "--script", std::string(CORVEXA_TEST_DATA) + "/devsim/alarms.script"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_EQ(get(sim, "/Getdeviceinfo.cgi?RES=0&QUA=0&CH=0&NEWHR=1").status, 200);
    // View 16 replaces the CH=0 of the request before it. Together with RES=1 it must show in the
    // headers of the stream opened afterwards.
    ASSERT_EQ(get(sim, "/SetChannel.cgi?Cookie=x&CH=16").status, 200);
    ASSERT_EQ(get(sim, "/Setresolution.cgi?Cookie=x&RES=1").status, 200);

    Socket stream(sim.port());
    ASSERT_TRUE(stream.send(streamRequest(kSessionId)));
    std::vector<Frame> frames;
    for (int i = 0; i < 4; ++i) {
        auto frame = readFrameA(stream, false);
        ASSERT_TRUE(frame) << i;
        frames.push_back(*frame);
    }
    EXPECT_EQ(frames[0].motion, 0x0001);
    EXPECT_EQ(frames[1].motion, 0x0001);
    EXPECT_FALSE(frames[2].motion);
    EXPECT_EQ(frames[2].alarmInput, 0x0004);
    EXPECT_TRUE(frames[2].videoLoss);
    EXPECT_EQ(frames[2].title, std::string("CAM 1") + std::string(11, '\0'));
    // 2024-05-06 07:08:09 packed: year-2000 in bits 31-26 down to seconds in 5-0.
    EXPECT_EQ(frames[3].deviceTime, (24u << 26) | (5u << 22) | (6u << 17) | (7u << 12) | (8u << 6) | 9u);
    EXPECT_EQ(frames[3].retr, 0);
    EXPECT_EQ(frames[0].retr, 1);
    for (const Frame& f : frames) {
        EXPECT_EQ(f.view, 16); // through the extension, the 4-bit field cannot hold it
        EXPECT_EQ(f.resolution, 1);
        // The same model sends 640 x 228 in the DevSimStream cases; with RES=1 the picture itself
        // must be half as wide, not just labelled so.
        EXPECT_EQ(jpegSize(f.jpeg), std::make_pair(320, 228));
    }
    expectCleanExit(sim);
}

// A JPEG as an encoder writes it: SOI, JFIF APP0, then the tables.
std::string encodeJpeg(int width, int height)
{
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3, 0x80);
    tjhandle handle = tjInitCompress();
    // A null pointer with size 0 lets TurboJPEG allocate the output. The bytes are copied into the
    // string before tjFree releases them.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
    std::string jpeg(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

TEST(DevSimStreamFiles, FolderPicturesLoseTheirApplicationSegmentsAndCycle)
{
    const testfakes::ScratchFolder scratch("devsim-jpegs");
    const std::string folder = scratch.path();
    // The two pictures differ in width, so the frames below can be told apart.
    const std::string first = encodeJpeg(32, 16);
    const std::string second = encodeJpeg(48, 16);
    // The offset computed below relies on this: it reads the length of the segment that directly
    // follows the start marker.
    ASSERT_TRUE(startsWith(first, {0xFF, 0xD8, 0xFF, 0xE0}));
    // An Exif-like APP1 and a comment after the JFIF segment go as well.
    const std::string app1 = std::string("\xFF\xE1\x00\x08"
                                         "Exif\x00\x00",
                                         10);
    // The length field 5 counts itself and "hi!", and the marker makes it 7 bytes. The size is
    // passed explicitly because the data contains a NUL byte.
    const std::string comment = std::string("\xFF\xFE\x00\x05"
                                            "hi!",
                                            7);
    // A JPEG segment length is big-endian and includes its own two bytes but not the marker. After
    // start marker and segment marker (4 bytes), a length of 16 puts the next segment at 20.
    const size_t afterApp0 = 4 + static_cast<size_t>((uint8_t(first[4]) << 8) | uint8_t(first[5]));
    const std::string decorated = first.substr(0, afterApp0) + app1 + comment + first.substr(afterApp0);
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the simulator starts.
    std::ofstream(folder + "/a.jpg", std::ios::binary) << decorated;
    std::ofstream(folder + "/b.jpeg", std::ios::binary) << second;
    std::ofstream(folder + "/c.jpg", std::ios::binary) << "not a picture";
    std::ofstream(folder + "/d.txt", std::ios::binary) << "ignored";

    DevSim sim({"--model", "427W", "--fps", "0", "--jpeg-dir", folder});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Socket stream(sim.port());
    ASSERT_TRUE(stream.send(streamRequest(kSessionId)));
    const std::string strippedFirst = "\xFF\xD8" + first.substr(afterApp0);
    // The offset measured on the first picture serves for the second too, since encodeJpeg writes
    // the same kind of JFIF segment for both.
    const std::string strippedSecond = "\xFF\xD8" + second.substr(afterApp0);
    // The third frame is the first picture again: the cycle has two members, and neither the
    // unreadable c.jpg nor d.txt takes a turn.
    for (const std::string* expected : {&strippedFirst, &strippedSecond, &strippedFirst}) {
        const auto frame = readFrameB(stream);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(startsWith(frame->jpeg, {0xFF, 0xD8, 0xFF, 0xDB}));
        EXPECT_EQ(frame->jpeg, *expected);
    }
    expectCleanExit(sim);
}

// ---------------------------------------------------------------------------

TEST(DevSimFaults, RequestFaultsKeepToTheirPathAndCount)
{
    DevSim sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_GT(sim.setFault("status", "/GetColor.cgi", 2, {{"code", "503"}}), 0);
    // A request to another path is answered normally and uses up none of the two counts; both 503
    // replies still follow.
    EXPECT_EQ(get(sim, "/Login.cgi?Username=admin&Password=admin").status, 200);
    EXPECT_EQ(get(sim, "/GetColor.cgi?Cookie=x").status, 503);
    EXPECT_EQ(get(sim, "/GetColor.cgi?Cookie=x").status, 503);
    const HttpReply healed = get(sim, "/GetColor.cgi?Cookie=x");
    EXPECT_EQ(healed.status, 200);
    EXPECT_EQ(item(healed.body, "CON"), "128");
    const auto logged = sim.requests("/GetColor.cgi");
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0].fault, "status");
    EXPECT_EQ(logged[2].fault, "");

    // A status fault's body as text, or as base64 for bytes a query cannot carry.
    ASSERT_GT(sim.setFault("status", "/GetVersion.cgi", 1, {{"code", "200"}, {"body", "junk"}}), 0);
    // Both faults are set on one path before a request is made and are used in the order they were
    // set: the text body first, then the decoded bytes.
    ASSERT_GT(sim.setFault("status", "/GetVersion.cgi", 1, {{"code", "200"}, {"b64", "IA0KCQ=="}}), 0);
    for (const std::string expected : {"junk", " \r\n\t"}) {
        const HttpReply reply = get(sim, "/GetVersion.cgi?Cookie=x");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, expected);
        EXPECT_EQ(reply.contentLength, expected.size());
    }
}

TEST(DevSimFaults, ReplyFaultsShapeTheWire)
{
    DevSim sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string target = "/Login.cgi?Username=admin&Password=admin";
    // The undisturbed reply, against which the faulty ones below are measured.
    const std::string full = get(sim, target).body;

    ASSERT_GT(sim.setFault("split-reply", "/Login.cgi", 1, {{"chunk", "7"}, {"delay", "10"}}), 0);
    HttpReply reply = get(sim, target);
    EXPECT_EQ(reply.body, full);
    // A lower bound and not an exact count, because TCP may hand over several pieces in one
    // receive.
    EXPECT_GT(reply.receives, 2);

    ASSERT_GT(sim.setFault("no-length", "/Login.cgi"), 0);
    reply = get(sim, target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.contentLength);
    EXPECT_EQ(reply.body, full);

    ASSERT_GT(sim.setFault("short-body", "/Login.cgi", 1, {{"send", "10"}}), 0);
    reply = get(sim, target);
    // The head still promises the full length while ten bytes arrive, so the two values must be
    // checked against different expectations.
    EXPECT_EQ(reply.contentLength, full.size());
    EXPECT_EQ(reply.body, full.substr(0, 10));

    ASSERT_GT(sim.setFault("refuse"), 0); // any path, closed before the request is read
    reply = get(sim, target);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.receives, 0);

    ASSERT_GT(sim.setFault("stall-reply", "/Login.cgi", 1, {{"ms", "0"}}), 0);
    Socket stalled(sim.port());
    ASSERT_TRUE(stalled.send(clientRequest(target)));
    EXPECT_TRUE(stalled.receiveSome(100).empty()); // held open, nothing sent
    // The fault had a count of one, taken by the stalled connection, which is still open while
    // this request is served.
    EXPECT_EQ(get(sim, target).body, full);        // others are served meanwhile
    expectCleanExit(sim);
}

// How the simulator ended a firmware upload request sent whole: "reset" (a send or
// the receive failed with a reset), "closed" (a clean end), "silent" (nothing within
// waitMs) or the status line it answered with.
std::string uploadEnding(uint16_t port, const std::string& bytes, int waitMs)
{
    Socket socket(port);
    if (!socket.connected())
        return "not connected";
    // Bytes the simulator leaves unread wait in the buffers; a send they fill fails
    // the case rather than hang it.
    const timeval limit{kIoTimeoutMs / 1000, 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Both errors mean that the connection was broken off: after a reset, a send can fail with
    // either, depending on whether the first error was already reported. Other errors come back as
    // their text, which matches none of the expected endings.
    const auto failure = [](int error) {
        return error == ECONNRESET || error == EPIPE ? std::string("reset") : std::string(std::strerror(error));
    };
    // The request is larger than one send may accept, so the loop goes on from the bytes already
    // taken. When the send limit runs out the error text is returned, and the case fails.
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(socket.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(errno);
        sent += size_t(n);
    }
    pollfd p{socket.fd(), POLLIN, 0};
    // Silence is a result of 0 alone. A close or a reset also wakes poll, and the receive below
    // then tells them apart.
    if (::poll(&p, 1, waitMs) == 0) {
        // Left with a reset: a close would queue its end behind the bytes the
        // simulator may leave unread, and never reach it.
        const linger reset{1, 0};
        ::setsockopt(socket.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        return "silent";
    }
    char reply[512];
    const ssize_t n = ::recv(socket.fd(), reply, sizeof reply, 0);
    if (n < 0)
        return failure(errno);
    if (n == 0)
        return "closed";
    const std::string text(reply, size_t(n));
    return text.substr(0, text.find("\r\n"));
}

// The upload faults end the connection as a device would: one that drops a unit
// part-way (or a chunked piece) with bytes unread resets it, one that restarts once
// it read everything closes cleanly or says nothing, one that stopped reading says
// nothing with the rest unread, and every byte it took is in the unit's record.
TEST(DevSimFaults, UploadFaultsEndTheConnectionAsADeviceWould)
{
    DevSim sim({"--model", "467E", "--firmware", "1070"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::string unit(200000, '\0');
    for (size_t i = 0; i < unit.size(); ++i)
        unit[i] = char(i * 7 + 1);
    // The unit follows the blank line without a Content-Length; FILESIZE in the query announces it
    // and has to equal unit.size(). The piece below carries its 900 bytes as an ordinary body with
    // a Content-Length.
    const std::string streamed = clientRequest("/UpgradeFW2.cgi?Cookie=x&FILESIZE=200000&Type=18&REBOOT=1") + unit;
    const std::string piece =
        clientRequest("/UpgradeFW.cgi?Upgrade=Finished&Type=18&Reboot=1&Cookie=x", unit.substr(0, 900));
    const struct {
        const char* name;
        const char* kind; // empty: no fault
        const char* path;
        testfakes::NameValueList args;
        // Refers to streamed or piece, which are declared before the table and outlive it, so the
        // 200,000 bytes are not copied for each case.
        const std::string& request;
        // The silent cases wait 300 ms, since they sit through the whole time; the others end as
        // soon as something happens.
        int waitMs;
        const char* ending;
        const char* received; // the unit's record; nullptr: a chunked piece
    } cases[] = {
        {"answered", "", "", {}, streamed, kIoTimeoutMs, "HTTP/1.1 200 OK", "200000"},
        {"dropped part-way",
         "upload-drop",
         "/UpgradeFW2.cgi",
         {{"after", "1000"}},
         streamed,
         kIoTimeoutMs,
         "reset",
         "1000"},
        {"dropped once read",
         "upload-drop",
         "/UpgradeFW2.cgi",
         {{"after", "200000"}},
         streamed,
         kIoTimeoutMs,
         "reset",
         "200000"},
        {"closed once read", "upload-close", "/UpgradeFW2.cgi", {}, streamed, kIoTimeoutMs, "closed", "200000"},
        {"silent once read", "stall-reply", "/UpgradeFW2.cgi", {{"ms", "0"}}, streamed, 300, "silent", "200000"},
        // Stops reading after 100,000 bytes and says nothing more: the rest lies
        // unread in the buffers.
        {"no longer read part-way",
         "upload-stall",
         "/UpgradeFW2.cgi",
         {{"after", "100000"}, {"ms", "0"}},
         streamed,
         300,
         "silent",
         "100000"},
        {"chunked piece dropped", "upload-drop", "/UpgradeFW.cgi", {}, piece, kIoTimeoutMs, "reset", nullptr},
    };
    size_t units = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.kind != '\0') {
            ASSERT_GT(sim.setFault(c.kind, c.path, 1, c.args), 0);
        }
        EXPECT_EQ(uploadEnding(sim.port(), c.request, c.waitMs), c.ending);
        // A chunked piece leaves no "#unit" record. Skipping it here keeps the units counter in
        // step with the log.
        if (c.received == nullptr)
            continue;
        // The record may be written after the client has seen the end of the connection, so the
        // test waits until the log holds one more unit than before.
        ASSERT_TRUE(sim.waitForRequests(++units, "#unit"));
        const testfakes::DevSimRequest record = sim.requests("#unit").back();
        EXPECT_EQ(record.param("received").value_or(""), c.received);
        EXPECT_EQ(record.param("fault").value_or(""), c.kind);
    }
    EXPECT_EQ(sim.requests("/UpgradeFW.cgi").back().fault, "upload-drop");
    expectCleanExit(sim);
}

TEST(DevSimFaults, StreamFaultsHitTheChosenFrame)
{
    DevSim sim({"--model", "467E", "--fps", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_EQ(get(sim, "/Getdeviceinfo.cgi?RES=0&QUA=0&CH=0&NEWHR=1").status, 200);

    // Format A: version 2 on frame 1, a header split across writes on frame 2,
    // a JFIF picture on frame 3, then a close in the middle of frame 4.
    sim.setFault("frame-version2", {}, 1, {{"after", "1"}});
    // "after" is the number of frames that pass first, so 2 means the third frame. The header
    // breaks after three bytes; the reader joins the parts, and the frame must look like an
    // ordinary one.
    sim.setFault("frame-split-header", {}, 1, {{"after", "2"}, {"at", "3"}});
    sim.setFault("frame-app0", {}, 1, {{"after", "3"}});
    // Frame 4 is cut off after part of its data, so its reader gets nothing even though the header
    // had announced a picture.
    sim.setFault("frame-close", {}, 1, {{"after", "4"}, {"keep", "100"}});
    {
        // The inner block closes this connection before the simulator is switched to the other
        // header format.
        Socket stream(sim.port());
        ASSERT_TRUE(stream.send(streamRequest(kSessionId)));
        std::vector<Frame> frames;
        for (int i = 0; i < 4; ++i) {
            auto frame = readFrameA(stream, false);
            ASSERT_TRUE(frame) << i;
            frames.push_back(*frame);
        }
        EXPECT_EQ(frames[0].version, 1u);
        EXPECT_EQ(frames[1].version, 2u);
        EXPECT_EQ(frames[2].version, 1u);
        EXPECT_TRUE(startsWith(frames[2].jpeg, {0xFF, 0xD8, 0xFF, 0xDB}));
        EXPECT_TRUE(startsWith(frames[3].jpeg, {0xFF, 0xD8, 0xFF, 0xE0}));
        EXPECT_FALSE(readFrameA(stream, false)); // closed inside the payload
    }

    // Format B: a length above the 102,400-byte slot, then a payload that is not JPEG.
    ASSERT_TRUE(sim.set("header", "B"));
    // Without "after" the fault takes the first frame. All 150,000 announced bytes do arrive:
    // readFrameB returns a frame once it has them, and the frames behind it still line up.
    sim.setFault("frame-oversize", {}, 1, {{"length", "150000"}});
    sim.setFault("frame-not-jpeg", {}, 1, {{"after", "1"}});
    Socket stream(sim.port());
    ASSERT_TRUE(stream.send(streamRequest(kSessionId)));
    const auto big = readFrameB(stream);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->lengthField, 150000u);
    const auto junk = readFrameB(stream);
    ASSERT_TRUE(junk);
    EXPECT_FALSE(startsWith(junk->jpeg, {0xFF, 0xD8}));
    // Both faults are used up, and the same connection must go on with ordinary frames.
    const auto good = readFrameB(stream);
    ASSERT_TRUE(good);
    EXPECT_TRUE(startsWith(good->jpeg, {0xFF, 0xD8, 0xFF, 0xDB}));
    expectCleanExit(sim);
}

} // namespace
