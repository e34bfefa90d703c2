// The helpers and probes that the program keeps as a library without callers.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/BlockingSocket.h"
#include "core/LoginReplies.h"
#include "core/Probes.h"
#include "core/SettingINI.h"
#include "core/StringTable.h"
#include "fakes/FakeViewerHooks.h"
#include "fakes/ScratchFolder.h"
#include "uncalled/CoreHelpers.h"

using namespace core;

namespace {
// Each int is cut to its low eight bits, so the lists here keep to 0 through 255; 0x1FF would
// silently become 0xFF.
std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}
// The result holds the view's characters without a terminating null, so its size is the pattern
// length that a search expects. The iterators cannot convert to uint8_t, so the braces choose the
// range constructor.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
} // namespace

TEST(TextHelpers, MacTexts)
{
    std::array<uint8_t, 6> lower{}, upper{};
    HexTextToBytes("00:1a:2b:3c:4d:5e", lower.data(), 6, ':');
    HexTextToBytes("00:1A:2B:3C:4D:5E", upper.data(), 6, ':');
    EXPECT_EQ(lower, upper);
    // Both arrays start zeroed, so comparing them with each other would also succeed if neither
    // call wrote anything. The literal bytes rule that out.
    EXPECT_EQ(upper, (std::array<uint8_t, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));

    std::array<uint8_t, 6> mac;
    // The filler tells two kinds of failure apart: a text of the wrong length leaves the
    // destination as it was, while a bad digit leaves it zeroed.
    mac.fill(0xEE);
    EXPECT_EQ(ParseMacAddress("001A2B3C4D5", mac.data()), 0);
    EXPECT_EQ(ParseMacAddress("001A2B3C4D5E6", mac.data()), 0);
    EXPECT_EQ(mac, (std::array<uint8_t, 6>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE})); // untouched
    // The length is right and the eighth character is not a hex digit. All six bytes end up zero,
    // including those whose digits were good.
    EXPECT_EQ(ParseMacAddress("001A2B3G4D5E", mac.data()), 0);
    EXPECT_EQ(mac, (std::array<uint8_t, 6>{})); // cleared
    EXPECT_EQ(ParseMacAddress("001a2b3c4d5e", mac.data()), 1);
    EXPECT_EQ(mac, upper);
    // A null destination gives 0 even though the text itself is valid.
    EXPECT_EQ(ParseMacAddress("001a2b3c4d5e", nullptr), 0);
}

TEST(UncalledHelpers, FolderOfPath)
{
    // The path is cut at its last slash and the slash is dropped. "//x" therefore keeps its first
    // slash, while "/file" gives an empty folder, the same answer as a bare file name.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/op/rec/a.avi", "/home/op/rec"},
        {"a/b", "a"},
        {"dir/", "dir"},
        {"//x", "/"},
        {"/file", ""},
        {"file", ""},
        {"", ""},
    };
    for (const auto& [path, folder] : cases) {
        // The old content shows that the output is overwritten even when the folder is empty; the
        // result is 1 in those cases too.
        std::string out = "stale";
        EXPECT_EQ(FolderOfPath(path, out), 1);
        EXPECT_EQ(out, folder) << path;
    }
}

TEST(UncalledHelpers, ExtractValueAfterKey)
{
    // A successful result is the index of the terminator, not the length of the value. In
    // "Name=DVR1;Port=80;" the key "Port=" starts at 10, its value at 15, and the closing
    // semicolon stands at 17. A failure gives -1 and leaves the destination alone.
    struct Case {
        const char* text;
        const char* key;
        int result;
        const char* value; // destination afterwards; "-" = untouched
    };
    const Case cases[] = {
        {"Name=DVR1;Port=80;", "Port=", 17, "80"},
        {"Name=DVR1;Port=80;", "Name=", 9, "DVR1"},
        {"a=;;", "a=", 3, ";"}, // the first character is always taken
        {"Name=DVR1;", "Port=", -1, "-"},
        {"Port=80", "Port=", -1, "-"}, // no terminator before the end
        {"Port=", "Port=", -1, "-"},   // nothing after the key
    };
    for (const auto& c : cases) {
        std::string value = "-";
        EXPECT_EQ(ExtractValueAfterKey(c.text, value, c.key, ';'), c.result) << c.text << " / " << c.key;
        EXPECT_EQ(value, c.value) << c.text << " / " << c.key;
    }
}

TEST(UncalledHelpers, MaskBeforeOnlineUserNum)
{
    // The explicit length is needed because the text starts with null characters, at which a plain
    // C string would end. Five bytes stand before the 16-character key, and 3 more follow it.
    const std::string reply("\0\0ab online-user-num:3\r\n", 24);
    std::string masked = reply;
    // Each of the five bytes before the key, nulls included, becomes the character '0'. The key
    // and what follows it stay readable.
    MaskBeforeOnlineUserNum(masked.data(), static_cast<int>(masked.size()));
    EXPECT_EQ(masked, "00000online-user-num:3\r\n");

    // A text of 16 characters or more, and a length of 16 or less, are left alone.
    std::string whole = "online-user-num:5";
    MaskBeforeOnlineUserNum(whole.data(), static_cast<int>(whole.size()));
    EXPECT_EQ(whole, "online-user-num:5");
    std::string shortBuffer = reply.substr(0, 16);
    MaskBeforeOnlineUserNum(shortBuffer.data(), 16);
    EXPECT_EQ(shortBuffer, reply.substr(0, 16));

    // The length ends the walk before the key is complete.
    std::string cut = reply;
    MaskBeforeOnlineUserNum(cut.data(), 17);
    // The key would need bytes 5 to 20, but only 17 bytes may be walked. The five leading bytes
    // are masked all the same, so an incomplete key does not mean an unchanged buffer.
    EXPECT_EQ(cut.substr(0, 17), "00000online-user-");
    EXPECT_EQ(cut.substr(17), reply.substr(17));
}

TEST(UncalledHelpers, FindFirstFF)
{
    const auto b = bytes({1, 2, 0xFF, 0xFF});
    // The first of the two 0xFF bytes counts.
    EXPECT_EQ(FindFirstFF(b.data(), 4), 2);
    // A miss returns the length itself. The answer 2 is a hit with length 4 and a miss with length
    // 2, so a caller has to compare the result with the length it passed.
    EXPECT_EQ(FindFirstFF(b.data(), 2), 2); // none within the length
    EXPECT_EQ(FindFirstFF(b.data(), 0), 0);
}

TEST(UncalledHelpers, FindStringInBuffer)
{
    // An index of 0 has two meanings: "ab" is found at the start, and "xy" is not found at all.
    // The result alone cannot separate them.
    const auto buffer = bytes(std::string_view("abcdef"));
    struct Case {
        const char* pattern;
        int length;
        int index;
    };
    const Case cases[] = {
        {"ef", 6, 4},                                                // ends exactly at the last byte
        {"cd", 6, 2},      {"ab", 6, 0}, {"xy", 6, 0}, {"ef", 5, 0}, // only the first length bytes count
        {"abcdefg", 6, 0},                                           // longer than the buffer
    };
    for (const auto& c : cases) {
        const auto pattern = bytes(std::string_view(c.pattern));
        EXPECT_EQ(FindStringInBuffer(buffer.data(), pattern.data(), c.length, static_cast<int>(pattern.size())),
                  c.index)
            << c.pattern << " in " << c.length;
    }
}

TEST(UncalledHelpers, FindJpegEndMarker)
{
    // The run searched for is FF D9 FF FF, and the position is that of its D9 byte, one past the
    // start of the run. A hit is therefore at least 1, which leaves 0 free to mean that there is
    // none.
    struct Case {
        std::vector<uint8_t> data;
        int position;
    };
    // In the fourth case the bytes at 0 begin like a run but D9 follows instead of the second FF.
    // The run at 2 matches and gives 3; the later one at 5 is not reported.
    const Case cases[] = {
        {bytes({0x00, 0x11, 0xFF, 0xD9, 0xFF}), 0}, // the run is cut by the buffer's end
        {bytes({0x00, 0xFF, 0xD9, 0xFF, 0xFF}), 2},
        {bytes({0xFF, 0xD9, 0xFF, 0xFF}), 1},
        {bytes({0xFF, 0xD9, 0xFF, 0xD9, 0xFF, 0xFF, 0xD9, 0xFF, 0xFF}), 3},
        {bytes({0xFF, 0xD9, 0x00, 0xFF}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindJpegEndMarker(c.data.data(), static_cast<int>(c.data.size())), c.position);
    const auto marker = bytes({0xFF, 0xD9, 0xFF, 0xFF});
    // The data holds a full run, so the 0 here comes from the length alone, whether zero or
    // negative.
    EXPECT_EQ(FindJpegEndMarker(marker.data(), 0), 0);
    EXPECT_EQ(FindJpegEndMarker(marker.data(), -4), 0);
}

TEST(UncalledHelpers, CheckFirmwareImageHeader)
{
    struct Case {
        std::string text;
        const char* device;
        int result;
        int length; // -7: untouched
    };
    // The accepted length covers the header up to and including its third semicolon: 6 + 1 + 4 + 1
    // + 6 + 1 = 19, which is where the image bytes begin. An equal version counts as not newer.
    const Case cases[] = {
        {"Quelmo;1014;QM412S;image bytes", "1013", kImageHeaderAccepted, 19},
        {"Quelmo;1014;QM412S;", "1014", kImageHeaderNotNewer, -7},
        {"Quelmo;1014;QM412S;", "1015", kImageHeaderNotNewer, -7},
        {"Quelmo;101;QM412S;", "1000", kImageHeaderNotNewer, -7}, // version not 4 characters
        {"Quelmo;1014;QM412S;", "", kImageHeaderNotNewer, -7},    // device version unknown
        {"Other;1014;QM412S;", "1013", kImageHeaderWrongProduct, -7},
        {"Quelmo;1014;QM467S;", "1013", kImageHeaderWrongProduct, -7},
        {"Quelmo;1014;QM412S", "1013", kImageHeaderWrongProduct, -7}, // model field not closed
    };
    for (const auto& c : cases) {
        // Reset for each case, so that a refused header is seen to leave the length unwritten.
        int length = -7;
        EXPECT_EQ(CheckFirmwareImageHeader(c.text, 0, &length, c.device), c.result) << c.text << " vs " << c.device;
        EXPECT_EQ(length, c.length) << c.text;
    }
    // The second argument is not read, and the length may be left out.
    EXPECT_EQ(CheckFirmwareImageHeader("Quelmo;1014;QM412S;", 12345, nullptr, "1013"), kImageHeaderAccepted);
}

TEST(UncalledHelpers, DeinterlaceMmxInterpolatesCombLinesOnly)
{
    // 5 x 6 pixels of 2 bytes: even rows (200, 51), odd rows (20, 7) except where set.
    constexpr int w = 5, h = 6;
    std::vector<uint8_t> frame(w * h * 2);
    // Rows follow one another without padding, so a pixel starts at (row * w + col) * 2.
    auto px = [&](int row, int col) { return frame.data() + (row * w + col) * 2; };
    auto set = [&](int row, int col, uint8_t first, uint8_t second) {
        px(row, col)[0] = first;
        px(row, col)[1] = second;
    };
    // With these defaults the halved first bytes are 100 above, 10 here and 100 below. The product
    // 90 * 90 = 8100 is far above the limit of 73, so an odd pixel between two default rows is
    // replaced.
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            set(row, col, row % 2 ? 20 : 200, row % 2 ? 7 : 51);
    // Column 1: (70 - 0) * (2 - 0) = 140, less 625 * (68^2 / 4096 = 1): kept.
    set(0, 1, 140, 0), set(1, 1, 0, 0), set(2, 1, 4, 0);
    // Column 2: (20 - 10) * (17 - 10) = 70, not above 73: kept.
    set(0, 2, 40, 0), set(1, 2, 20, 0), set(2, 2, 34, 0);
    // Column 3: (20 - 10) * (18 - 10) = 80: both bytes become the halved sums.
    set(0, 3, 40, 9), set(1, 3, 20, 0), set(2, 3, 36, 13);
    // Taken before the call, as the frame is changed in place.
    const std::vector<uint8_t> before = frame;

    EXPECT_EQ(DeinterlaceMmx(frame.data(), w, h), 1);

    using Pixel = std::array<int, 2>;
    auto at = [&](int row, int col) { return Pixel{px(row, col)[0], px(row, col)[1]}; };
    // Each byte is halved before the addition, so low bits are lost: 51 and 51 give 25 + 25 = 50.
    EXPECT_EQ(at(1, 0), (Pixel{200, 50})); // 100 + 100, 25 + 25
    EXPECT_EQ(at(1, 1), (Pixel{0, 0}));
    EXPECT_EQ(at(1, 2), (Pixel{20, 0}));
    // First bytes 40 and 36 give 20 + 18 = 38; second bytes 9 and 13 give 4 + 6 = 10, where a true
    // average would be 11.
    EXPECT_EQ(at(1, 3), (Pixel{38, 10}));
    EXPECT_EQ(at(1, 4), (Pixel{20, 7})); // the remainder of fewer than four pixels
    // Row 3 is computed from rows 2 and 4, so the values set in row 2 for columns 1 to 3 decide
    // here as well.
    EXPECT_EQ(at(3, 0), (Pixel{200, 50}));
    EXPECT_EQ(at(3, 1), (Pixel{20, 7}));   // (2 - 10) * (100 - 10) < 0
    EXPECT_EQ(at(3, 2), (Pixel{20, 7}));   // 7 * 90 - 625 = 5
    EXPECT_EQ(at(3, 3), (Pixel{118, 31})); // 8 * 90 - 625 = 95: 18 + 100, 6 + 25
    // Row 5 has no even row below it to interpolate with.
    for (int col = 0; col < w; ++col)
        EXPECT_EQ(at(5, col), (Pixel{20, 7})) << "the last odd row stays";
    for (int row = 0; row < h; row += 2)
        EXPECT_EQ(std::memcmp(px(row, 0), before.data() + row * w * 2, w * 2), 0) << "even row " << row;

    // Too few rows or columns for a group: nothing changes.
    const std::vector<uint8_t> untouched = frame;
    // The result is 1 even when nothing is processed, so it does not tell whether the frame
    // changed.
    EXPECT_EQ(DeinterlaceMmx(frame.data(), 3, 6), 1);
    EXPECT_EQ(DeinterlaceMmx(frame.data(), 5, 3), 1);
    EXPECT_EQ(frame, untouched);
}

class DefaultControlFile : public ::testing::Test {
protected:
    testfakes::ScratchFolder scratch_{"corvexa-ctrl"};
    // Initialised from scratch_, which must stay declared above it because members are built in
    // declaration order.
    std::filesystem::path dir_ = scratch_.fsPath();
    // Records the messages raised during a test. Each test gets a new fixture, so the list starts
    // empty.
    FakeViewerHooks hooks_;
};

TEST_F(DefaultControlFile, WritesTheTemplateLines)
{
    const std::string path = (dir_ / "CtrlFile.ini").string();
    ASSERT_EQ(WriteDefaultControlFile(path), 1);
    // Binary mode keeps the line ends as stored, on which the check for '\r' depends.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    ASSERT_FALSE(text.empty());
    // With a newline at the very end, getline yields exactly one entry for each line and no
    // partial one.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::vector<std::string> lines;
    std::istringstream split(text);
    for (std::string line; std::getline(split, line);)
        lines.push_back(line);
    // Fatal on purpose: the fixed indexes below would read past the vector if lines were absent.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kDefaultControlFileLines));

    EXPECT_EQ(lines[3], ";=  (Length) (Command1...Command2...) (Repeat times) (Repeat interval)");
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    for (size_t i = 1; i < 15; ++i)
        EXPECT_EQ(lines[i].rfind(";=  ", 0), 0u) << i;
    EXPECT_EQ(lines[17], "[Device Number]");
    EXPECT_EQ(lines[21], "%0 = 0x11");
    EXPECT_EQ(lines[30], "[Power]");
    EXPECT_EQ(lines[31], "0x05    0xFF    0xC0    0x%d    0x57    0x7F");
    EXPECT_EQ(lines[34], "[Channel]");
    EXPECT_EQ(lines[35], "0x05    0xFF    0xC0    0x%d    0x31    0x7F");
    EXPECT_EQ(lines[39], "0x00    0xFF    0xC0    0x%d    0x00    0x7F"); // the fifth: empty
    EXPECT_EQ(lines[52], "0x05    0xFF    0xC0    0x%d    0x51    0x7F");
    EXPECT_EQ(lines[54], ";View Panel : MAX = 18");
    EXPECT_EQ(lines[109], ";Control Panel : MAX = 17");
    // Looked up by its heading instead of an index; the ASSERT guards the dereference that
    // follows.
    const auto joystickRight = std::find(lines.begin(), lines.end(), "[JOYSTICK_RIGHT]");
    ASSERT_NE(joystickRight, lines.end());
    EXPECT_EQ(*(joystickRight + 1), "0x05    0xFF    0xC0    0x%d    0x52    0x7F");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
              (std::vector<std::string>{"; Device Setting", "[DISPLAY]", "0x01", "", "[EOF]", "End"}));
    // The placeholders, such as 0x%d, must reach the file with a single percent sign; a doubled
    // one would be a format escape written out as it stands.
    EXPECT_EQ(text.find("%%"), std::string::npos);
    EXPECT_TRUE(hooks_.calls().empty());
}

TEST_F(DefaultControlFile, ReportsAFileThatCannotBeCreated)
{
    // The parent folder does not exist and is not created, so opening the file fails. That gives 0
    // and exactly one message.
    EXPECT_EQ(WriteDefaultControlFile((dir_ / "missing" / "CtrlFile.ini").string()), 0);
    EXPECT_EQ(hooks_.calls(), (std::vector<std::string>{"message:" + std::to_string(IDS_CTRLFILE_CREATE_FAILED)}));
}

TEST(UncalledProbes, ElapsedWatchFlag)
{
    // These calls share state kept between them, so their order matters: a query answered with 1
    // sets the flag, and the next start begins a new measurement.
    EXPECT_EQ(StartElapsedWatch(), 1);
    EXPECT_EQ(ElapsedSecondsPassed(1000000), 0); // the flag stays clear
    EXPECT_EQ(ElapsedSecondsPassed(0), 1);       // and is set here
    EXPECT_EQ(StartElapsedWatch(), 1);           // so the watch starts anew
    EXPECT_EQ(ElapsedSecondsPassed(1000000), 0);
    EXPECT_EQ(ElapsedSecondsPassed(5000000), 0); // 5e9 ms: beyond 32 bits, still not passed
}

TEST(UncalledProbes, SocketLibraryNeedsNoStart)
{
    // Even version 0.0 is accepted. The casts to int make a failure print digits, since a uint8_t
    // is streamed as a character.
    for (const auto& [major, minor] : {std::pair<uint8_t, uint8_t>{2, 2}, {1, 1}, {0, 0}})
        EXPECT_EQ(StartSocketLibrary(major, minor), 1) << int(major) << "." << int(minor);
}

TEST(UncalledProbes, IcmpChecksum)
{
    // The example of RFC 1071: 00 01 F2 03 F4 F5 F6 F7. The big-endian sum folds to
    // DDF2, checksum 220D; as little-endian words it is the same checksum, byte-swapped.
    const auto sample = bytes({0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7});
    // As little-endian words: 0x0100 + 0x03F2 + 0xF5F4 + 0xF7F6 = 0x1F2DC, which folds to 0xF2DD,
    // and its complement is 0x0D22.
    EXPECT_EQ(IcmpChecksum(sample.data(), sample.size()), 0x0D22);
    const auto odd = bytes({0x01, 0x02, 0x03}); // 0x0201 + 0x03
    EXPECT_EQ(IcmpChecksum(odd.data(), odd.size()), static_cast<uint16_t>(~0x0204));
    const auto carry = bytes({0xFF, 0xFF, 0x02, 0x00}); // 0x10001 folds to 0x0002
    EXPECT_EQ(IcmpChecksum(carry.data(), carry.size()), 0xFFFD);
    // An empty sum is 0 and its complement 0xFFFF; with length 0 the null pointer is not read.
    EXPECT_EQ(IcmpChecksum(nullptr, 0), 0xFFFF);
}

TEST(UncalledProbes, EchoRequestLayout)
{
    // Left uninitialised, so the builder itself has to write every byte that is checked below.
    uint8_t packet[kIcmpEchoBytes];
    BuildIcmpEcho(packet, 0x1234, 0xABCD, 0x01020304);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    EXPECT_EQ(IcmpChecksum(packet, sizeof packet), 0); // the checksum field completes the sum
    // The two 16-bit arguments are stored low byte first at offsets 4 and 6. A zero byte follows
    // at 8, which puts the 32-bit argument at the odd offset 9.
    EXPECT_EQ(std::vector<uint8_t>(packet + 4, packet + 13), bytes({0x34, 0x12, 0xCD, 0xAB, 0, 4, 3, 2, 1}));
    // The rest is a rising pattern that starts with 32 at offset 13.
    for (size_t i = 13; i < kIcmpEchoBytes; ++i)
        EXPECT_EQ(packet[i], 32 + (i - 13)) << i;
}

TEST(UncalledProbes, PingLoopbackWhenARawSocketOpens)
{
    // Without CAP_NET_RAW the probe cannot open its socket and answers 0; with it, the
    // echo goes to 127.0.0.1 only.
    const int probe = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    IcmpProbe icmp;
    if (probe < 0) {
        EXPECT_EQ(icmp.Ping("127.0.0.1"), 0);
        return;
    }
    ::close(probe);
    // Either answer is accepted, because a reply on loopback depends on the machine's settings.
    const int result = icmp.Ping("127.0.0.1");
    EXPECT_TRUE(result == 0 || result == 1) << result;
}

TEST(UncalledProbes, DectectSocketConnection)
{
    CSettingINI settings;
    settings.m_strServerName.set("");
    EXPECT_EQ(DectectSocketConnection(settings), 0);

    CBlockingSocket listener;
    listener.Create(CBlockingSocket::Stream);
    sockaddr_in local;
    // Port 0 lets the system choose a free port; GetSockName then reads back which one it was, in
    // network byte order.
    ASSERT_TRUE(MakeSockAddr(local, "127.0.0.1", 0));
    listener.Bind(local);
    listener.Listen();
    sockaddr_in bound;
    listener.GetSockName(bound);
    const uint16_t port = ntohs(bound.sin_port);

    settings.m_strServerName.set("127.0.0.1");
    settings.m_wWebPort.store(port);
    // No accept is needed: the system completes the connection for a listening socket by itself.
    EXPECT_EQ(DectectSocketConnection(settings), 1);
    EXPECT_EQ(settings.m_strServerName.get(), "127.0.0.1"); // the settings stay as they were
    EXPECT_EQ(settings.m_wWebPort.load(), port);

    settings.m_strServerName.set("127.0.0.300"); // digits and dots, but no address
    EXPECT_EQ(DectectSocketConnection(settings), 0);

    listener.Close();
    listener.Cleanup();
    // The valid address must be restored first, or the 0 would come from the malformed one above
    // instead of the closed port.
    settings.m_strServerName.set("127.0.0.1");
    EXPECT_EQ(DectectSocketConnection(settings), 0); // nobody listens any more
}

TEST(UncalledProbes, UnpackDeviceRecord)
{
    uint8_t record[kPackedDeviceRecordBytes];
    // The byte at offset n holds n + 1, so each unpacked value shows the offset it was read from.
    for (size_t i = 0; i < sizeof record; ++i)
        record[i] = static_cast<uint8_t>(i + 1);
    DeviceRecord r;
    EXPECT_EQ(UnpackDeviceRecord(record, r), 1);
    EXPECT_EQ(r.dw_Words0[0], 0x04030201u);
    EXPECT_EQ(r.dw_Words0[4], 0x14131211u);
    EXPECT_EQ(std::vector<uint8_t>(r.b_Bytes20, r.b_Bytes20 + 6), bytes({21, 22, 23, 24, 25, 26}));
    EXPECT_EQ(r.b_Byte26, 27);
    // Offset 27 holds 1C 1D 1E 1F, read low byte first. The record is packed, so this word and
    // those at 31 and 35 are not aligned.
    EXPECT_EQ(r.dw_Word27, 0x1F1E1D1Cu);
    EXPECT_EQ(r.dw_Word31, 0x23222120u);
    EXPECT_EQ(r.w_Words35[0], 0x2524);
    EXPECT_EQ(r.w_Words35[2], 0x2928);
    EXPECT_EQ(r.b_Byte41, 42);
    EXPECT_EQ(r.w_Word42, 0x2C2B);
    EXPECT_EQ(r.b_Byte44, 45);
}
