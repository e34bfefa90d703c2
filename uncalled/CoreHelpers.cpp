/*
 * Holds independent helpers: hexadecimal parsing, searches in text and byte buffers, a check of a
 * firmware image's header, a writer of the default control file and an in-place deinterlacer for
 * 16-bit pixels. They keep no state between calls, so they need no order. The shorter header check
 * fetches the device's version from the kernel and passes it to the longer one, which decides. The
 * searches report a miss in different ways (-1, 0 or the buffer's length), so look at each before
 * testing its result.
 */
#include "uncalled/CoreHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/StringTable.h"
#include "core/ViewerHooks.h"

namespace core {

namespace {
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
} // namespace

// Drops the separators, then reads the remaining characters in pairs: "1a:ff" with ':' becomes
// "1AFF" and gives 0x1A, 0xFF. A last single digit is ignored, bytes beyond outSize are not
// written, and unused output bytes are 0. The characters are not checked, so the text must hold
// hexadecimal digits. The result is 1 even when out is null.
int HexTextToBytes(std::string_view text, uint8_t* out, size_t outSize, char separator)
{
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (c != separator)
            digits += upper(c);
    if (!out)
        return 1;
    std::memset(out, 0, outSize);
    auto value = [](char c) { return c >= 'A' ? c - 55 : c - 48; };
    for (size_t i = 0; i + 1 < digits.size() && i / 2 < outSize; i += 2)
        out[i / 2] = static_cast<uint8_t>(value(digits[i]) * 16 + value(digits[i + 1]));
    return 1;
}

int FolderOfPath(std::string_view path, std::string& folder)
{
    // The output is emptied before path is read, so path must not be a view into folder.
    folder.clear();
    // Runs from the last character down to index 1: "/mnt/a.txt" gives "/mnt", while "/a.txt"
    // gives an empty folder because index 0 is not examined.
    for (size_t i = path.size(); i-- > 1;) {
        if (path[i] == '/') {
            folder.assign(path.substr(0, i));
            break;
        }
    }
    return 1;
}

// Copies the text between the first occurrence of key and the next terminator, and returns the
// terminator's index so that a caller can go on from there. In "a=1;b=2;" with key "b=" and ';'
// the key is at 4, the value starts at 6, and the result is "2" and 7. On -1 destination keeps its
// old content.
int ExtractValueAfterKey(std::string_view text, std::string& destination, std::string_view key, char terminator)
{
    const size_t at = text.find(key);
    if (at == std::string_view::npos)
        return -1;
    const size_t start = at + key.size();
    if (start >= text.size())
        return -1;
    // The first character belongs to the value even when it is the terminator.
    const size_t end = text.find(terminator, start + 1);
    if (end == std::string_view::npos)
        return -1;
    destination.assign(text.substr(start, end - start));
    return static_cast<int>(end);
}

void MaskBeforeOnlineUserNum(char* buffer, int length)
{
    static constexpr std::string_view key = "online-user-num";
    static constexpr size_t keyWithColon = 16; // "online-user-num:"
    if (!buffer || length <= static_cast<int>(keyWithColon))
        return;
    // Work is needed only when a zero byte cuts the text off within its first 16 bytes; a longer
    // text is left alone.
    if (strnlen(buffer, static_cast<size_t>(length)) >= keyWithColon)
        return;
    // Keeps the characters that continue the key and turns the others, zero bytes included, into
    // '0', until the key is complete: "ab", a zero byte and the key become "000online-user-num".
    // met is not reset by a mismatch, so matching characters need not be adjacent. What follows
    // the completed key stays unchanged.
    size_t met = 0;
    for (int i = 0; i < length && met < key.size(); ++i) {
        if (buffer[i] == key[met])
            ++met;
        else
            buffer[i] = '0';
    }
}

int FindFirstFF(const uint8_t* buffer, int length)
{
    if (!buffer)
        return length;
    for (int i = 0; i < length; ++i)
        if (buffer[i] == 0xFF)
            return i;
    return length;
}

// Returns 0 for a match at the start as well as for no match or unusable arguments, so a caller
// who must tell them apart has to compare the start itself.
int FindStringInBuffer(const uint8_t* buffer, const uint8_t* pattern, int length, int patternLength)
{
    if (!buffer || !pattern || patternLength < 0 || patternLength > length)
        return 0;
    for (int i = 0; i + patternLength <= length; ++i)
        if (std::memcmp(buffer + i, pattern, static_cast<size_t>(patternLength)) == 0)
            return i;
    return 0;
}

int FindJpegEndMarker(const uint8_t* data, int length)
{
    if (!data || length <= 0)
        return 0;
    static constexpr uint8_t marker[4] = {0xFF, 0xD9, 0xFF, 0xFF};
    for (int i = 0; i + 4 <= length; ++i)
        if (std::memcmp(data + i, marker, sizeof marker) == 0)
            return i + 1;
    return 0;
}

int CheckFirmwareImageHeader(std::string_view text, int unused, int* headerLength)
{
    // Without a kernel the device's version is passed on as an empty text.
    const AppKernel* k = KernelObject();
    const std::string firmware = k ? k->str_FWVersion.get() : std::string();
    return CheckFirmwareImageHeader(text, unused, headerLength, firmware);
}

int CheckFirmwareImageHeader(std::string_view text, int /*unused*/, int* headerLength, std::string_view deviceFirmware)
{
    // All three fields and their semicolons must lie within the first 100 characters, or the image
    // counts as one for another product.
    const std::string_view head = text.substr(0, std::min<size_t>(text.size(), 100));
    std::string_view fields[3];
    size_t pos = 0;
    for (auto& field : fields) {
        const size_t end = head.find(';', pos);
        if (end == std::string_view::npos)
            return kImageHeaderWrongProduct;
        field = head.substr(pos, end - pos);
        // pos ends just behind the third semicolon and becomes the header length: fields of 6, 3
        // and 6 characters give 7 + 4 + 7 = 18. It is handed out only for an accepted image.
        pos = end + 1;
    }
    if (fields[0] != "Quelmo" || fields[2] != "QM412S")
        return kImageHeaderWrongProduct;
    // The image is newer when the device's version is lower than the image's.
    if (!FirmwareOlderThan(fields[1], deviceFirmware))
        return kImageHeaderNotNewer;
    if (headerLength)
        *headerLength = static_cast<int>(pos);
    return kImageHeaderAccepted;
}

namespace {

// One command line of the default control file: the length, FF C0, the device-id
// placeholder, the code and 7F, separated by four blanks; a negative code gives the
// empty command (length and code 0x00).
std::string controlCommand(int code)
{
    char line[64];
    // The doubled percent sign leaves a literal 0x%d in the file for the device ID. Code 0x57
    // gives length 0x05, for the bytes FF, C0, ID, 57 and 7F.
    std::snprintf(line, sizeof line, "0x%02X    0xFF    0xC0    0x%%d    0x%02X    0x7F", code < 0 ? 0 : 5,
                  code < 0 ? 0 : code);
    return line;
}

std::vector<std::string> defaultControlFileLines()
{
    constexpr int none = -1;
    std::vector<std::string> lines = {
        ";==============================================================================",
        ";=  CtrlFile.ini: the commands the program sends to each controlled device.",
        ";=  A command line lists its bytes in hexadecimal, each written 0xHH:",
        ";=  (Length) (Command1...Command2...) (Repeat times) (Repeat interval)",
        ";=  Length is the number of command bytes that follow it.",
        ";=  A byte written 0x%d is the placeholder of the device ID, filled in",
        ";=  when the command is sent;",
        ";=  it is reserved for Quelmo to choose Device ID.",
        ";=  The ten values %0 to %9 are reserved as device parameters; set them",
        ";=  in the [Parameter] section as %n = 0xHH.",
        ";=  [Device Number] gives the number of devices in the file;",
        ";=  each device starts with its [Device Name].",
        ";=  A section without a command holds a command of length 0x00.",
        ";=  Lines beginning with ';' are comments.",
        ";=  The file ends with the [EOF] section and its line End.",
        ";==============================================================================",
        "",
        "[Device Number]",
        "1",
        "",
        "[Parameter]",
        "%0 = 0x11",
        "",
        ";;;;;;;;;;;;;;;;;;;;",
        ";     Device 1     ;",
        ";;;;;;;;;;;;;;;;;;;;",
        "",
        "[Device Name]",
        "4CH DVR",
        "",
        "[Power]",
        controlCommand(0x57),
        "",
        ";Channel Panel : MAX = 18",
        "[Channel]",
    };
    // This section has one title and then 18 commands without names, so a channel is known by its
    // position alone; unused ones must keep their line.
    const int channelCodes[18] = {0x31, 0x32, 0x33, 0x34, none, none, none, none, none,
                                  none, none, none, none, none, none, none, 0x70, 0x51};
    for (int code : channelCodes)
        lines.push_back(controlCommand(code));
    lines.emplace_back("");

    struct Key {
        const char* name;
        int code;
    };
    // Writes three lines for each key, its name, its command and a blank, so 18 keys make 55 lines
    // with the title.
    auto addPanel = [&lines](const char* title, std::initializer_list<Key> keys) {
        lines.emplace_back(title);
        for (const Key& key : keys) {
            lines.emplace_back(key.name);
            lines.push_back(controlCommand(key.code));
            lines.emplace_back("");
        }
    };
    addPanel(";View Panel : MAX = 18",
             {{"[4CUT]", none},
              {"[9CUT]", none},
              {"[16CUT]", none},
              {"[PIP]", 0x70},
              {"[POP]", 0x5A},
              {"[71013]", none},
              {"[AUTO]", none},
              {"[ESC]", none},
              {"[VCR]", none},
              {"[LIVE]", none},
              {"[QUAD]", 0x51},
              {"[FREEZE]", none},
              {"[ZOOM_IN]", none},
              {"[ZOOM_OUT]", none},
              {"[FOCUS_IN]", none},
              {"[FOCUS_OUT]", none},
              {"[PLUSE]", none},
              {"[MINUS]", none}});
    // Four joystick directions repeat codes of named keys: left is REW, up is PAUSE, down is STOP
    // and right is FAST.
    addPanel(";Control Panel : MAX = 17",
             {{"[ZOOM]", 0x5A},
              {"[SELECT]", none},
              {"[LOCK]", 0x4B},
              {"[SEARCH]", 0x73},
              {"[ENTER]", 0x0D},
              {"[STOP]", 0x4E},
              {"[RECORD]", 0x72},
              {"[REW]", 0x4C},
              {"[FAST]", 0x52},
              {"[PAUSE]", 0x55},
              {"[SLOW]", 0x53},
              {"[PLAY]", 0x50},
              {"[JOYSTICK_LEFT]", 0x4C},
              {"[JOYSTICK_UP]", 0x55},
              {"[JOYSTICK_MENU]", 0x4D},
              {"[JOYSTICK_DOWN]", 0x4E},
              {"[JOYSTICK_RIGHT]", 0x52}});
    for (const char* line : {"; Device Setting", "[DISPLAY]", "0x01", "", "[EOF]", "End"})
        lines.emplace_back(line);
    return lines;
}

} // namespace

int WriteDefaultControlFile(const std::string& path)
{
    // Binary mode: every line ends with a single LF.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        for (const std::string& line : defaultControlFileLines())
            file << line << '\n';
        // Closing flushes the buffered text, so a write that fails this late still sets the
        // stream's error state for the test below. An existing file has been truncated by then.
        file.close();
    }
    if (!file) {
        viewerHooks().showMessageBox(IDS_CTRLFILE_CREATE_FAILED);
        return 0;
    }
    return 1;
}

// Repairs odd rows in place from the even rows above and below. Those are never written, so no
// result depends on an earlier one. The last row stays as it is: at height 480 the last row
// treated is 477. Up to three pixels at the right edge are skipped when the width is not a
// multiple of 4.
int DeinterlaceMmx(uint8_t* frame, int width, int height)
{
    if (!frame || width < 4)
        return 1;
    const size_t stride = static_cast<size_t>(width) * 2;
    const int pixels = width / 4 * 4; // whole groups of four
    for (int i = 0; i < height / 2 - 1; ++i) {
        const uint8_t* upper = frame + static_cast<size_t>(2 * i) * stride;
        uint8_t* middle = frame + static_cast<size_t>(2 * i + 1) * stride;
        const uint8_t* lower = middle + stride;
        for (int p = 0; p < pixels; ++p) {
            const size_t o = static_cast<size_t>(p) * 2;
            const int a = upper[o] >> 1, b = middle[o] >> 1, c = lower[o] >> 1;
            // Large when the middle pixel is brighter or darker than both neighbours. Bytes 200,
            // 100, 200 halve to 100, 50, 100 and give 50 * 50 = 2500, so the pixel is replaced;
            // 200, 150, 100 give 25 * -25 = -625 and it stays. The integer division makes the
            // second term 0 until the halved neighbours differ by 64.
            const int m = (a - b) * (c - b) - 625 * ((a - c) * (a - c) / 4096);
            if (m > 73) {
                // Halving before adding keeps the sum within a byte, at most 127 + 127 = 254. The
                // first byte alone decides, and the second follows it.
                middle[o] = static_cast<uint8_t>((upper[o] >> 1) + (lower[o] >> 1));
                middle[o + 1] = static_cast<uint8_t>((upper[o + 1] >> 1) + (lower[o + 1] >> 1));
            }
        }
    }
    return 1;
}

} // namespace core
