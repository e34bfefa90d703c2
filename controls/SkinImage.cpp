#include "controls/SkinImage.h"

#include "controls/MessageBox.h"
#include "platform/Bytes.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <span>

namespace controls {

std::string skinFilePath(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.empty() && p.front() == '/')
        return p;
    return platform::programFolder() + p;
}

namespace {
std::mutex g_traceGuard;
std::function<void(const std::string&)> g_traceSink;
std::set<std::string> g_reported; // files already named on the trace
std::function<void(const std::string&)> g_failureNotice;
bool g_failureTold = false; // the operator was told of a failed skin file

// The notice's text: the folder of the file and the file.
std::string failureText(const std::string& file)
{
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    return "Skin bitmaps in the folder " + folder + " could not be loaded, the first: " + name
        + ".\nThe windows are shown without them; trace.log names every file that failed.";
}

void reportUnloadable(const std::string& file)
{
    std::function<void(const std::string&)> notice;
    {
        std::lock_guard lock(g_traceGuard);
        if (!g_reported.insert(file).second)
            return;
        const std::string line = "Skin bitmap " + file + " could not be loaded";
        if (g_traceSink)
            g_traceSink(line);
        else
            std::fprintf(stderr, "corvexa: %s\n", line.c_str());
        if (g_failureNotice && !g_failureTold) {
            g_failureTold = true;
            notice = g_failureNotice;
        }
    }
    if (notice)
        notice(failureText(file));
}
} // namespace

void setSkinTraceSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(g_traceGuard);
    g_traceSink = std::move(sink);
}

void setSkinFailureNotice(std::function<void(const std::string& text)> notice)
{
    std::lock_guard lock(g_traceGuard);
    g_failureNotice = std::move(notice);
    g_failureTold = false;
}

void showSkinFailureBox(const std::string& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    QMetaObject::invokeMethod(
        app,
        [message = QString::fromStdString(text)] {
            // Over the window that is open (the login dialog runs modal), and modal
            // itself, so that no modal window before it blocks its button.
            QWidget* over =
                QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
            auto* box =
                new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvexa"), message, QMessageBox::Ok, over);
            controls::fitTitle(*box);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
        },
        Qt::QueuedConnection);
}

namespace {

// What a BMP file's headers say about its size: the file header, then the start of
// the information header (the 12-byte core form or the 40-byte form and its longer
// successors), as far as the pixel rows' place and length go.
namespace bmp {
constexpr size_t kFileSize = 2;     // u32, the whole file's bytes
constexpr size_t kPixelOffset = 10; // u32, where the rows begin
constexpr size_t kInfoStart = 14;   // u32 there: the information header's bytes
// The core form (12 bytes): u16 fields.
constexpr uint32_t kCoreInfo = 12;
constexpr size_t kCoreWidth = 18, kCoreHeight = 20, kCoreBits = 24;
// The 40-byte form and its longer successors: s32 width and height (a negative
// height: rows run top-down), u16 bits per pixel, u32 compression and image bytes.
constexpr uint32_t kInfo = 40;
constexpr size_t kWidth = 18, kHeight = 22, kBits = 28, kCompression = 30, kImageBytes = 34;
constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6; // rows of fixed length
} // namespace bmp

// True when a BMP file holds fewer bytes than its headers promise (a copy that
// stopped short): the reader would make a picture of what is there and leave the
// rest black. An information header of another size is left to the reader.
bool bitmapCutShort(std::span<const uint8_t> file)
{
    namespace b = platform::bytes;
    const uint64_t have = file.size();
    if (have < bmp::kInfoStart + 4)
        return true;
    const uint32_t infoSize = b::getU32(file, bmp::kInfoStart);
    if (infoSize != bmp::kCoreInfo && infoSize < bmp::kInfo)
        return false;
    if (have < uint64_t(bmp::kInfoStart) + infoSize)
        return true;
    uint64_t width, height, bits, compression = bmp::kRgb, imageBytes = 0;
    if (infoSize == bmp::kCoreInfo) {
        width = b::getU16(file, bmp::kCoreWidth);
        height = b::getU16(file, bmp::kCoreHeight);
        bits = b::getU16(file, bmp::kCoreBits);
    } else {
        const auto signedAt = [&](size_t at) { return int64_t(int32_t(b::getU32(file, at))); };
        width = uint64_t(std::abs(signedAt(bmp::kWidth)));
        height = uint64_t(std::abs(signedAt(bmp::kHeight)));
        bits = b::getU16(file, bmp::kBits);
        compression = b::getU32(file, bmp::kCompression);
        imageBytes = b::getU32(file, bmp::kImageBytes);
    }
    const uint64_t rowsStart = std::max<uint64_t>(b::getU32(file, bmp::kPixelOffset), bmp::kInfoStart + infoSize);
    if (have < rowsStart)
        return true;
    const uint64_t after = have - rowsStart;
    if (compression == bmp::kRgb || compression == bmp::kBitFields || compression == bmp::kAlphaBitFields) {
        // Each row is padded to a multiple of 4 bytes.
        const uint64_t row = (width * bits + 31) / 32 * 4;
        return height != 0 && row > after / height;
    }
    // Compressed rows have no fixed length: the image bytes, else the file size
    // the header gives.
    if (imageBytes != 0)
        return imageBytes > after;
    return b::getU32(file, bmp::kFileSize) > have;
}

} // namespace

QImage loadSkinImage(const std::string& path)
{
    const std::string file = skinFilePath(path);
    std::string bytes;
    const bool read = platform::readRegularFile(file, bytes);
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    QImage image;
    if (!read || (bytes.compare(0, 2, "BM") == 0 && bitmapCutShort(data)) || data.size() > INT32_MAX
        || !image.loadFromData(data.data(), int(data.size()))) {
        reportUnloadable(file);
        return {};
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

void disableHighDpiScaling()
{
    // The platform's own factor (screen density, the desktop's text scaling) ...
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    // ... and the factors a desktop session may set for every program it starts.
    for (const char* name :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_DEVICE_PIXEL_RATIO", "QT_AUTO_SCREEN_SCALE_FACTOR"})
        ::unsetenv(name);
}

} // namespace controls
