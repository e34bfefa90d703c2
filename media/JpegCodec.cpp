#include "media/JpegCodec.h"

#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/RegularFile.h"

namespace media {

namespace {

struct TjHandleDeleter {
    void operator()(void* handle) const
    {
        if (handle)
            tjDestroy(handle);
    }
};
using TjHandle = std::unique_ptr<void, TjHandleDeleter>;

// One decoder per thread. After a failed call the TurboJPEG handle may be left
// mid-stream (a later header read then fails too), so a failure discards it and
// the next call starts with a fresh one.
TjHandle& threadDecoderSlot()
{
    thread_local TjHandle decoder;
    return decoder;
}

tjhandle threadDecoder()
{
    TjHandle& decoder = threadDecoderSlot();
    if (!decoder)
        decoder.reset(tjInitDecompress());
    return decoder.get();
}

int decodeFailed()
{
    threadDecoderSlot().reset();
    return 0;
}

void putJpegU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putJpegU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The name of the snapshots' temporary files, one for all of them: those a killed
// program left are removed by the first snapshot of any name into their folder in a
// later run.
constexpr const char* kSnapshotTemporaryStem = "Snapshot";

std::string twoDigits(int value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

} // namespace

int DecodeJpegToBgr(const uint8_t* jpeg, uint32_t length, uint8_t* destination, size_t destinationCapacity,
                    uint16_t* width, uint16_t* height)
{
    tjhandle decoder = threadDecoder();
    if (!decoder || !jpeg || length == 0 || !destination)
        return 0;
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder, jpeg, length, &w, &h, &subsampling, &colourspace) != 0)
        return decodeFailed();
    // Colour and greyscale pictures that fit the destination: a grey picture (a
    // camera in night mode) comes out with its grey in all three channels; a CMYK
    // picture, or one larger than the show slot, is a decode failure.
    if (colourspace != TJCS_YCbCr && colourspace != TJCS_RGB && colourspace != TJCS_GRAY)
        return 0;
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF || size_t(w) * size_t(h) * 3 > destinationCapacity)
        return 0;
    if (width)
        *width = uint16_t(w);
    if (height)
        *height = uint16_t(h);
    // TurboJPEG writes the rows bottom-up itself: no temporary picture is needed.
    if (tjDecompress2(decoder, jpeg, length, destination, w, w * 3, h, TJPF_BGR, TJFLAG_BOTTOMUP) != 0) {
        // A warning (a truncated or slightly damaged stream) still yields a picture;
        // only an error is a failure.
        if (tjGetErrorCode(decoder) != TJERR_WARNING)
            return decodeFailed();
    }
    return 1;
}

bool EncodeBgrToJpeg(const uint8_t* pixels, int width, int height, std::string& out, int quality, std::string* why)
{
    const auto failed = [&](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    if (!pixels || width <= 0 || height <= 0)
        return failed("the picture is empty");
    TjHandle encoder(tjInitCompress());
    if (!encoder)
        return failed(tjGetErrorStr2(nullptr));
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(encoder.get(), pixels, width, width * 3, height, TJPF_BGR, &jpeg, &size, TJSAMP_420,
                                   quality, TJFLAG_BOTTOMUP);
    if (result != 0) {
        tjFree(jpeg);
        return failed(tjGetErrorStr2(encoder.get()));
    }
    out.assign(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return true;
}

std::string SnapshotFileName(const std::string& folder, const std::tm& t, bool jpeg)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += twoDigits(t.tm_year % 100) + twoDigits(t.tm_mon + 1) + twoDigits(t.tm_mday) + "T" + twoDigits(t.tm_hour)
        + twoDigits(t.tm_min) + twoDigits(t.tm_sec);
    path += jpeg ? ".jpg" : ".bmp";
    return path;
}

int writeSnapshotFileInPieces(const std::string& path, const uint8_t* pixels, int width, int height, int jpegFlag,
                              const std::function<bool()>& goOn, SnapshotFileFailure& failure, std::string* writtenPath,
                              const std::function<void(const std::string& name)>& placed)
{
    failure = {};
    using Step = SnapshotFileFailure::Step;
    const auto failed = [&](Step step, int error, std::string reason) {
        failure.step = step;
        failure.error = error;
        failure.reason = error != 0 ? std::string(std::strerror(error)) : std::move(reason);
        return 0;
    };
    std::string content;
    if (jpegFlag) {
        std::string why;
        if (!EncodeBgrToJpeg(pixels, width, height, content, 75, &why))
            return failed(Step::Encode, 0, why);
    } else {
        if (!pixels || width <= 0 || height <= 0)
            return failed(Step::Encode, 0, "the picture is empty");
        const uint32_t pixelBytes = uint32_t(width) * uint32_t(height) * 3;
        uint8_t head[54] = {};
        head[0] = 'B';
        head[1] = 'M';
        putJpegU32(head + 2, pixelBytes + 54);
        putJpegU32(head + 10, 54);
        putJpegU32(head + 14, 40);
        putJpegU32(head + 18, uint32_t(width));
        putJpegU32(head + 22, uint32_t(height));
        putJpegU16(head + 26, 1);
        putJpegU16(head + 28, 24);
        content.reserve(sizeof head + pixelBytes);
        content.append(reinterpret_cast<const char*>(head), sizeof head);
        content.append(reinterpret_cast<const char*>(pixels), pixelBytes);
    }
    // A snapshot is a new file: it takes a name nothing stands at, so an earlier one
    // of the same second stays, and a link planted under a snapshot name is never
    // written through. It is written whole or not at all: a full disk, or a picture
    // given up half-way, leaves neither a cut picture nor an empty file.
    platform::NewFile file(path, kSnapshotTemporaryStem, true, platform::StaleTemporaries::FirstWriteOfTheRun);
    // The first (empty) write creates the temporary file: its failure is the create's
    // (a missing folder, a folder the user may not write).
    if (!file.write({}))
        return failed(Step::Create, file.errorNumber(), {});
    const std::string_view bytes(content);
    // The stop is looked at before every piece, the first one's included: a create
    // that the disk held past the writer's stop gives up even a picture of one piece.
    // The pieces go to the page cache; the one flush before the rename (publish) puts
    // the whole picture on the disk, so a crash leaves it whole or not at all.
    for (size_t at = 0; at < bytes.size(); at += kSnapshotPieceBytes) {
        if (goOn && !goOn()) {
            file.discard();
            return failed(Step::GivenUp, 0, {});
        }
        if (!file.write(bytes.substr(at, kSnapshotPieceBytes)))
            return failed(Step::Write, file.errorNumber(), {});
    }
    if (!file.publish(placed))
        return failed(Step::Write, file.errorNumber(), {});
    if (writtenPath)
        *writtenPath = file.path();
    return 1;
}

int WriteSnapshotFile(const std::string& path, const uint8_t* pixels, int width, int height, int jpegFlag,
                      std::string* writtenPath, int* error)
{
    SnapshotFileFailure failure;
    const int written = writeSnapshotFileInPieces(path, pixels, width, height, jpegFlag, {}, failure, writtenPath);
    if (error)
        *error = failure.error;
    return written;
}

int SaveSnapshot(const std::string& folder, const uint8_t* pixels, int width, int height, int jpegFlag,
                 std::string* writtenPath)
{
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return WriteSnapshotFile(SnapshotFileName(folder, local, jpegFlag != 0), pixels, width, height, jpegFlag,
                             writtenPath);
}

} // namespace media
