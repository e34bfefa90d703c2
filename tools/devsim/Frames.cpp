/*
 * Builds the bytes of one live-stream frame: a binary status header in one of two layouts, and the
 * JPEG picture it announces. The header writers turn a FrameFields and a HeaderWrite into a string
 * through the little-endian helpers, and they need the JPEG's length, so the picture has to exist
 * before its header. Pictures come from a folder or from PatternEncoder, which draws into a
 * canvas, compresses it and strips the leading metadata segments. The canvas and the TurboJPEG
 * handle are shared by the calls on one encoder, so those calls must not overlap.
 */
#include "tools/devsim/Frames.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace devsim {

namespace {

void putU16(std::string& out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

// Low byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void putU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// The title field has a fixed width, so a longer title is cut at 16 bytes and a shorter one is
// filled with zeros. Any other size would shift the fields behind it.
void putTitle(std::string& out, const std::string& title)
{
    std::string field = title.substr(0, 16);
    field.resize(16, '\0');
    out += field;
}

// Both header writers call this after ruling out TimeMode::None, so whatever is not Fixed means
// the current time.
uint32_t resolveTime(const FrameFields& fields)
{
    return packDeviceTime(fields.timeMode == TimeMode::Fixed ? fields.fixedTime : currentDeviceTime());
}

} // namespace

// The year is clamped to 2000-2063 because it sits in the top six bits; the other parts are masked
// to their width so that a large value cannot spill into its neighbour. For example, 2024-03-05
// 06:07:08 packs to 0x60CA61C8.
uint32_t packDeviceTime(const DeviceTime& t)
{
    return (uint32_t(std::clamp(t.year - 2000, 0, 63)) << 26) | (uint32_t(t.month & 0x0F) << 22)
        | (uint32_t(t.day & 0x1F) << 17) | (uint32_t(t.hour & 0x1F) << 12) | (uint32_t(t.minute & 0x3F) << 6)
        | uint32_t(t.second & 0x3F);
}

DeviceTime currentDeviceTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0, hence the two corrections.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// The flags are worked out before the bytes are written, and each optional field must be appended
// under the same condition that set its flag. A reader finds the fields by flag alone, so a
// mismatch or a changed order would shift what follows.
std::string writeHeaderA(const FrameFields& f, const HeaderWrite& w)
{
    // The view's four bits reach no further than 15. From 16 on they are sent as 0 and an
    // extension bit carries the view instead.
    const bool view16 = f.view >= 16;
    uint16_t flags = 0;
    if (f.motion)
        flags |= 0x0002;
    if (f.alarmInput)
        flags |= 0x0004;
    if (f.otherAlarm)
        flags |= 0x0008;
    if (f.timeStamp)
        flags |= 0x0020;
    if (f.timeMode != TimeMode::None)
        flags |= 0x0040;
    if (f.title)
        flags |= 0x0080;
    if (f.extra)
        flags |= 0x0100;
    // Any one of these states forces the extension, since the base flags have no bit for them.
    const bool extension = f.resolution != 0 || f.retr || f.videoLoss || view16 || f.cmos || f.backupNotice;
    if (extension)
        flags |= 0x2000;

    std::string out;
    putU16(out, w.version);
    putU16(out, 0); // frame length, patched below
    out += char(f.channel & 0x0F);
    out += char(view16 ? 0 : (f.view & 0x0F) << 4);
    putU16(out, flags);
    if (f.motion)
        putU16(out, *f.motion);
    if (f.alarmInput)
        putU16(out, *f.alarmInput);
    if (f.otherAlarm)
        putU16(out, *f.otherAlarm);
    if (f.timeStamp)
        putU32(out, w.timeStamp);
    if (f.timeMode != TimeMode::None)
        putU32(out, resolveTime(f));
    if (f.title)
        putTitle(out, *f.title);
    if (f.extra)
        out += char(*f.extra);
    if (extension) {
        uint16_t ext = 0x0001; // the resolution byte always goes with an extension
        if (f.retr)
            ext |= 0x0002;
        if (f.videoLoss)
            ext |= 0x0004;
        if (f.backupNotice)
            ext |= 0x0008;
        if (f.cmos)
            ext |= 0x0010;
        if (view16)
            ext |= 0x0020;
        out += '2';
        out += '\0';
        putU16(out, ext);
        out += char(f.resolution);
        if (f.retr)
            out += char(*f.retr);
        if (f.cmos)
            out += char(*f.cmos);
    }
    // The header size is known only here, after the optional fields. With default fields the
    // header takes 16 bytes, so a 1000-byte picture gives 1016 with lengthIncludesHeader and 1000
    // without.
    uint32_t length = w.jpegLength + (w.lengthIncludesHeader ? uint32_t(out.size()) : 0);
    // An explicit length replaces the computed one, including any header share.
    if (w.lengthField)
        length = *w.lengthField;
    // Bytes 2 and 3 are the placeholder written after the version. They hold 16 bits, so the
    // length has to stay at or below 65535 to arrive whole.
    out[2] = char(length & 0xFF);
    out[3] = char((length >> 8) & 0xFF);
    return out;
}

// Fields follow in ascending flag order, so alarm input comes before motion here, the reverse of
// format A. The version, lengthIncludesHeader and cmos settings have no effect in this format.
std::string writeHeaderB(const FrameFields& f, const HeaderWrite& w)
{
    // Length, resolution, channel and view are written unconditionally below, so their flags start
    // out set. Default fields add the time stamp and device time, giving 0x2869 and a 19-byte
    // header.
    uint32_t flags = 0x0001 | 0x0008 | 0x0040 | 0x0800;
    if (f.title)
        flags |= 0x0002;
    if (f.retr)
        flags |= 0x0004;
    if (f.extra)
        flags |= 0x0010;
    if (f.timeStamp)
        flags |= 0x0020;
    if (f.alarmInput)
        flags |= 0x0080;
    if (f.motion)
        flags |= 0x0100;
    if (f.otherAlarm)
        flags |= 0x0200;
    if (f.backupNotice)
        flags |= 0x0400;
    if (f.videoLoss)
        flags |= 0x1000;
    if (f.timeMode != TimeMode::None)
        flags |= 0x2000;

    std::string out;
    putU32(out, flags);
    putU32(out, w.lengthField.value_or(w.jpegLength));
    if (f.title)
        putTitle(out, *f.title);
    if (f.retr) {
        out += char(*f.retr);
        // The spare byte belongs to the field; without it the resolution would be read one byte
        // early.
        out += '\0';
    }
    out += char(f.resolution);
    if (f.extra)
        out += char(*f.extra);
    if (f.timeStamp)
        putU32(out, w.timeStamp);
    out += char(f.channel);
    if (f.alarmInput)
        putU16(out, *f.alarmInput);
    if (f.motion)
        putU16(out, *f.motion);
    if (f.otherAlarm)
        putU16(out, *f.otherAlarm);
    out += char(f.view);
    if (f.timeMode != TimeMode::None)
        putU32(out, resolveTime(f));
    return out;
}

// Walks the segments from just behind the start marker and stops at the first one that is neither
// APPn nor a comment. Such segments further on stay in place.
std::string stripApplicationSegments(std::string_view jpeg)
{
    if (jpeg.size() < 4 || uint8_t(jpeg[0]) != 0xFF || uint8_t(jpeg[1]) != 0xD8)
        return std::string(jpeg);
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && uint8_t(jpeg[pos]) == 0xFF) {
        const uint8_t marker = uint8_t(jpeg[pos + 1]);
        const bool application = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!application)
            break;
        // The big-endian segment length counts its own two bytes but not the marker. A 16-byte
        // APP0 at position 2 therefore moves pos to 20.
        const size_t length = (size_t(uint8_t(jpeg[pos + 2])) << 8) | uint8_t(jpeg[pos + 3]);
        if (length < 2 || pos + 2 + length > jpeg.size())
            break; // damaged segment: leave the rest as it is
        pos += 2 + length;
    }
    std::string out = "\xFF\xD8";
    out += jpeg.substr(pos);
    return out;
}

// On failure the result is empty and error says why; on success error is left untouched. The
// extension test is exact, so a mixed-case name such as a.Jpg is passed over.
std::vector<std::string> loadJpegFolder(const std::string& folder, std::string& error)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".jpg" || ext == ".jpeg" || ext == ".JPG" || ext == ".JPEG"))
            files.push_back(entry.path());
    }
    if (ec) {
        error = "cannot read folder " + folder + ": " + ec.message();
        return {};
    }
    // Directory iteration has no defined order; sorting makes the playback order repeatable.
    std::sort(files.begin(), files.end());
    std::vector<std::string> frames;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // This has to be tested before stripping, which hands back foreign data unchanged. A file
        // that cannot be read yields no bytes and is skipped here too.
        if (bytes.size() < 4 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xD8) {
            std::cerr << "devsim: skipping " << file << ": not a JPEG file\n";
            continue;
        }
        frames.push_back(stripApplicationSegments(bytes));
    }
    if (frames.empty())
        error = "no JPEG files in " + folder;
    return frames;
}

namespace {

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost column.
struct Glyph {
    char c;
    uint8_t rows[7];
};
// Covers the characters drawPattern prints: digits, '#' and the letters of its labels. A character
// without an entry, such as the blank, leaves a gap.
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
};

void drawText(std::vector<uint8_t>& rgb, int width, int height, int x0, int y0, int scale, const std::string& text)
{
    int x = x0;
    for (char c : text) {
        const Glyph* glyph = nullptr;
        for (const auto& g : kGlyphs)
            if (g.c == c)
                glyph = &g;
        if (glyph) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    // Bit 4 is the left column, so the mask moves right with col: 0x10 for column
                    // 0, 0x01 for column 4.
                    if (!(glyph->rows[row] & (0x10 >> col)))
                        continue;
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) {
                            const int px = x + col * scale + dx, py = y0 + row * scale + dy;
                            // Clipping each pixel lets text run past the edge of a small picture
                            // without writing outside the buffer.
                            if (px < 0 || py < 0 || px >= width || py >= height)
                                continue;
                            uint8_t* p = &rgb[(size_t(py) * size_t(width) + size_t(px)) * 3];
                            p[0] = p[1] = p[2] = 255;
                        }
                }
        }
        // Five columns plus one of spacing. The step is taken for unknown characters as well,
        // which is what makes a blank visible.
        x += 6 * scale;
    }
}

} // namespace

PatternEncoder::PatternEncoder() : handle_(tjInitCompress()) {}

PatternEncoder::~PatternEncoder()
{
    if (handle_)
        tjDestroy(static_cast<tjhandle>(handle_));
}

std::string PatternEncoder::compress(const std::vector<uint8_t>& rgb, int width, int height, int quality, bool grey)
{
    // If TurboJPEG could not be initialised, every encode ends here with an empty string.
    if (!handle_)
        return {};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A null out with no flags lets TurboJPEG allocate the buffer, which must go back through
    // tjFree. The pitch of 0 means rows are packed without padding, as the canvas is.
    const int rc = tjCompress2(static_cast<tjhandle>(handle_), rgb.data(), width, 0, height, TJPF_RGB, &out, &size,
                               grey ? TJSAMP_GRAY : TJSAMP_420, quality, 0);
    std::string jpeg;
    if (rc == 0 && out)
        jpeg.assign(reinterpret_cast<const char*>(out), size);
    if (out)
        tjFree(out);
    return jpeg;
}

namespace {

// Draws one frame into rgb, which keeps its storage from frame to frame: the bars
// are drawn once as a row and copied down, so a stream of large frames costs the
// simulator little next to the client it feeds.
void drawPattern(std::vector<uint8_t>& rgb, int width, int height, uint64_t frameNumber, int channel, bool videoLoss)
{
    const size_t rowBytes = size_t(width) * 3;
    // Clears the previous frame to black; with video loss that black stays as the background.
    rgb.assign(rowBytes * size_t(height), 0);
    if (!videoLoss && height > 0) {
        static constexpr uint8_t kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                                {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
        const int barWidth = std::max(1, width / 8);
        // The bars move four pixels per frame and wrap at the width. At width 640, frame 200 gives
        // 800 % 640 = 160, so the left edge shows the third 80-pixel bar.
        const int shift = int((frameNumber * 4) % uint64_t(width));
        for (int x = 0; x < width; ++x) {
            // The final % 8 covers widths that do not divide by eight: at width 100 a bar is 12
            // pixels, and position 99 gives 8, which wraps to the first colour.
            const uint8_t* bar = kBars[((x + shift) % width) / barWidth % 8];
            uint8_t* p = &rgb[size_t(x) * 3];
            p[0] = bar[0];
            p[1] = bar[1];
            p[2] = bar[2];
        }
        for (int y = 1; y < height; ++y)
            std::memcpy(&rgb[size_t(y) * rowBytes], rgb.data(), rowBytes);
        // A box that travels across the lower half, one step per frame.
        const int box = std::max(4, height / 8);
        const int span = std::max(1, width - box);
        const int bx = int((frameNumber * 6) % uint64_t(span));
        const int by = height - box - std::max(2, height / 16);
        // In very low pictures by is negative (height 4 gives -2), so the rows are clamped to the
        // canvas.
        for (int y = std::max(0, by); y < std::min(height, by + box); ++y)
            for (int x = bx; x < bx + box && x < width; ++x) {
                uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                p[0] = 255;
                p[1] = 128;
                p[2] = 0;
            }
    }
    const int scale = std::max(1, height / 60);
    // Limits the counter to six digits, so the plate and text stay bounded in long runs.
    const std::string counter = std::to_string(frameNumber % 1000000);
    const std::string label = (videoLoss ? std::string("LOSS CH") : std::string("CH")) + std::to_string(channel);
    // Black plates under the texts keep them readable on any bar.
    const int plateHeight = 9 * scale * 2 + 2 * scale;
    // The extra character is the '#' put before the counter. At scale 8, "#123" needs 4 * 48 + 16
    // = 208 pixels.
    const int plateWidth = int(std::max(counter.size() + 1, label.size())) * 6 * scale + 2 * scale;
    for (int y = 0; y < std::min(height, plateHeight); ++y)
        std::memset(&rgb[size_t(y) * rowBytes], 0, size_t(std::min(width, plateWidth)) * 3);
    drawText(rgb, width, height, scale, scale, scale, "#" + counter);
    drawText(rgb, width, height, scale, scale + 9 * scale, scale, label);
}

} // namespace

std::string PatternEncoder::encode(int width, int height, int quality, uint64_t frameNumber, int channel,
                                   bool videoLoss, size_t maxBytes, bool grey)
{
    drawPattern(canvas_, width, height, frameNumber, channel, videoLoss);
    // The picture is drawn once and recompressed at falling quality: 80, 70 and so on to 10, then
    // 5. At 5 the result is returned even if it exceeds maxBytes, so the caller must check the
    // size where the limit matters.
    for (int q = std::clamp(quality, 5, 100);; q = std::max(5, q - 10)) {
        std::string jpeg = stripApplicationSegments(compress(canvas_, width, height, q, grey));
        if (jpeg.empty() || jpeg.size() <= maxBytes || q == 5)
            return jpeg;
    }
}

// Skips both the stripping and the size limit, so the result may be larger than what encode
// returns for the same frame.
std::string PatternEncoder::encodeWithApp0(int width, int height, int quality, uint64_t frameNumber, int channel)
{
    drawPattern(canvas_, width, height, frameNumber, channel, false);
    return compress(canvas_, width, height, std::clamp(quality, 5, 100));
}

} // namespace devsim
