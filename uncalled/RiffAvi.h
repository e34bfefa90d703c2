#pragma once
// A small writer of AVI 1.0 files with one video stream:
//
//   RIFF 'AVI '
//     LIST 'hdrl'
//       'avih' (56)  main header: frame time, flags (has index), total frames, 1 stream, size
//       LIST 'strl'
//         'strh' (56)  stream header: 'vids', handler, scale/rate, length, buffer size, rectangle
//         'strf'       stream format: BITMAPINFOHEADER (+ palette)
//         'strn'       stream name, zero-terminated (only when a name is given)
//     LIST 'movi'
//       '00db' / '00dc'  one chunk per frame (uncompressed / compressed), padded to even size
//     'idx1'           16 bytes per frame: chunk id, flags (0x10 key frame), offset from 'movi', size
//
// Every number is written field by field, little-endian. The header is written
// when the stream format is set; the frame count, stream length, largest chunk,
// list sizes and the index are put in when the file is closed. Each frame chunk
// reaches the file with one write; a failed write cuts the file back to the last
// whole chunk, and the file can still be closed into a valid AVI of the frames
// before it.

#include <cstdint>
#include <string>
#include <vector>

#include "media/RecordFile.h"

namespace media {

// RIFF four-character code, first character in the lowest byte.
constexpr uint32_t fourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16
        | uint32_t(uint8_t(s[3])) << 24;
}

// BITMAPINFOHEADER (40 bytes).
struct BitmapInfoHeader {
    static constexpr size_t kSize = 40;
    int32_t width = 0;
    int32_t height = 0; // positive: rows bottom-up
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0; // 0: uncompressed RGB
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
    void store(uint8_t* p) const;
    static BitmapInfoHeader load(const uint8_t* p);
};

// What the stream header says of the one video stream.
struct AviStreamInfo {
    uint32_t type = fourCC("vids");
    uint32_t handler = 0;
    uint32_t flags = 0;
    uint32_t initialFrames = 0;
    uint32_t scale = 1; // rate / scale = frames per second
    uint32_t rate = 1;
    uint32_t start = 0;
    uint32_t suggestedBufferSize = 0; // raised to the largest frame at close
    uint32_t quality = 0xFFFFFFFF;    // -1: the default quality
    uint32_t sampleSize = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::string name;
};

class AviFileWriter {
public:
    static constexpr uint32_t kKeyFrame = 0x10;              // idx1 flag AVIIF_KEYFRAME
    static constexpr uint32_t kHasIndex = 0x10;              // avih flag AVIF_HASINDEX
    static constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFull; // RIFF sizes are 32-bit

    AviFileWriter() = default;
    ~AviFileWriter() { close(); }
    AviFileWriter(const AviFileWriter&) = delete;
    AviFileWriter& operator=(const AviFileWriter&) = delete;

    // Creates (or empties) the file. With denyWrite other writers are kept out by
    // an exclusive advisory lock. false with lastError() set.
    bool open(const std::string& path, bool denyWrite = false);
    // Sets the stream header and format (BITMAPINFOHEADER and palette) and writes the
    // file's header. Once per file, before the first frame.
    bool setFormat(const AviStreamInfo& info, const std::vector<uint8_t>& format);
    // Appends one frame chunk ('00dc' when compressed, else '00db').
    bool writeFrame(const uint8_t* data, size_t size, bool keyFrame, bool compressed = false);
    // Puts the counts, sizes and index in and closes. true when the whole file was written.
    bool close();

    bool isOpen() const { return file_.isOpen(); }
    bool hasFormat() const { return headerWritten_; }
    bool failed() const { return failed_; }
    uint32_t frameCount() const { return static_cast<uint32_t>(index_.size()); }
    int lastError() const { return lastErrno_; }

    // Largest file that the writer lets grow (tests lower it).
    uint64_t maxFileBytes = kMaxFileBytes;

private:
    struct IndexEntry {
        uint32_t chunkId, flags, offset, size;
    };
    std::vector<uint8_t> headerImage() const;
    bool fail(int err);

    FileHandle file_;
    AviStreamInfo info_;
    std::vector<uint8_t> format_;
    std::vector<IndexEntry> index_;
    uint32_t moviListOffset_ = 0; // offset of the 'LIST' of 'movi'
    uint64_t nextOffset_ = 0;
    uint32_t largestChunk_ = 0;
    bool headerWritten_ = false;
    bool failed_ = false;
    int lastErrno_ = 0;
};

} // namespace media
