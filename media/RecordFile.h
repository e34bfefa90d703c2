#pragma once
// Recording files.
//
// kdx (alarm and manual recordings):
//   0   80  RecordFileHeader
//   80   8  extension: u32 0xFFFFFFFF, u32 0
//   88   2  u16 0xFFFF
//   90  ..  frame records (RecordFrameHeader + JPEG), at most 6000 a file
//   ..  8n  index: n entries {u32 record offset, u32 0}
//   ..   4  u32 n
// kd4 (schedule recordings):
//   0   96  ScheduleFileHeader
//   96  ..  records: 56-byte RecordFrameInfo + its length of frame bytes
//   ..  8n  index {u32 offset, u32 frame type}; entry 0 holds 0
//   ..   4  u32 n
// All numbers little-endian. Every frame record goes to the file with one write(2)
// before the writer returns, so a crash keeps every record written before it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/FileIo.h"
#include "platform/Bytes.h"

namespace media {

// ---- little-endian field access, bounds checked by the callers' fixed layouts ----
namespace recordio {
using platform::bytes::getU16;
using platform::bytes::getU32;
using platform::bytes::putU16;
using platform::bytes::putU32;
} // namespace recordio

// Limits of the recording path.
inline constexpr uint32_t kRingSlotBytes = 102400;   // one pre-alarm ring slot: the largest frame
inline constexpr uint32_t kMaxFrameHeaderBytes = 32; // frame record header with the video-loss byte
inline constexpr uint32_t kRecordBufferBytes = kRingSlotBytes + kMaxFrameHeaderBytes;
inline constexpr uint32_t kMaxFramesPerFile = 6000;
inline constexpr uint32_t kKdxDataStart = 90;
inline constexpr uint32_t kKd4DataStart = 96;
inline constexpr uint16_t kRecordMagic = 0x514D;
inline constexpr uint32_t kStreamMagicJpeg = 0x01234567;
inline constexpr uint32_t kStreamMagicMpeg4 = 0x89ABCDEF;

// The SYSTEMTIME layout: eight u16 (year, month, day of week, day, hour, minute,
// second, milliseconds); the recorders keep day of week and milliseconds 0.
struct SystemTime {
    uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
    void store(uint8_t* p) const;
    static SystemTime load(const uint8_t* p);
    bool operator==(const SystemTime&) const = default;
};
// The PC's local time in whole seconds, day of week and milliseconds 0.
SystemTime localTimeNow();

// Per-frame record of the pre-alarm ring; its 56-byte image is also the kd4 record header.
struct RecordFrameInfo {
    static constexpr size_t kSize = 56;
    uint32_t sequence = 0;
    uint32_t length = 0;
    uint32_t startMark = 0;
    uint32_t streamMagic = 0;
    uint8_t idA = 0;
    uint8_t idB = 0;
    uint8_t view = 0;
    uint32_t flags = 0; // bit 0: video loss
    SystemTime arrival;
    uint32_t timeStamp = 0; // device clock, ms
    uint16_t width = 0;
    uint16_t height = 0;

    bool videoLoss() const { return (flags & 1u) != 0; }
    void store(uint8_t* p) const; // kSize bytes
    static RecordFrameInfo load(const uint8_t* p);
};

// The 80-byte kdx file header.
struct RecordFileHeader {
    static constexpr size_t kSize = 80;
    SystemTime created;
    uint32_t firstTimeStamp = 0;
    uint32_t lastTimeStamp = 0;
    uint32_t frameCount = 0;
    std::array<uint8_t, 4> address{};
    uint8_t recordingType = 0; // 1 alarm, 0 manual
    std::string userName;      // stored in 16 bytes, cut to 16, no terminator at 16
    void store(uint8_t* p) const;
};

// The 96-byte kd4 header; the alarm and schedule recorders keep one as their
// first-frame block, whose id byte (0xFF) marks a recording waiting for its first frame.
struct ScheduleFileHeader {
    static constexpr size_t kSize = 96;
    uint32_t frameCount = 0;
    uint32_t startTime = 0; // tick count / 1000
    uint32_t endTime = 0;
    std::array<uint8_t, 4> address{};
    uint8_t id = 0;
    uint8_t constant = 3;
    SystemTime firstFrameTime;
    uint32_t streamMagic = 0;
    void store(uint8_t* p) const;
};

// The 4 address bytes of the "Server Name" text: pieces between dots, each the
// decimal number of its leading digits (none gives 0), at most 4 pieces.
std::array<uint8_t, 4> addressBytes(std::string_view serverName);
// The stream magic of b_StreamType: 0 JPEG, 4 MPEG-4, anything else 0.
uint32_t streamMagicFor(uint8_t streamType);

// Frame record size for a JPEG of the given length.
inline uint32_t frameRecordSize(uint32_t jpegLength, bool videoLoss) { return (videoLoss ? 32u : 31u) + jpegLength; }
// Builds one frame record (header and JPEG) into out; returns its size, or 0 when
// out is too small.
size_t buildFrameRecord(const RecordFrameInfo& info, const uint8_t* jpeg, uint32_t length, uint8_t* out,
                        size_t capacity);
// The header part alone (31 or 32 bytes into out, which holds kMaxFrameHeaderBytes).
size_t buildFrameRecordHeader(const RecordFrameInfo& info, uint32_t length, uint8_t* out);

// File names: "<folder><prefix>YYMMDDThhmmss<suffix>.<ext>"; two-digit fields modulo 100.
std::string recordTimeText(const SystemTime& t);
// Text from outside (the session cookie) as part of a file name: '/' and control
// characters, which would name a folder or make a name the file system refuses,
// become '_'.
std::string fileNamePart(std::string_view text);
// The folder with a trailing '/' appended when it lacks one.
std::string withTrailingSlash(std::string folder);

// Creates a new file "<folder><stem><ext>" that does not exist yet; when the name
// is taken (two recordings within one second), tries "<stem>_2<ext>", "_3", ...
// Returns the open descriptor and fills path, or an invalid handle with errno kept.
FileHandle createFreeFile(const std::string& folder, const std::string& stem, const std::string& ext,
                          std::string* path);

// Writer of one kdx file. Not thread-safe; each recorder serialises its own use.
class KdxWriter {
public:
    KdxWriter();

    struct Identity {
        uint8_t recordingType = 0;
        std::array<uint8_t, 4> address{};
        std::string userName;
    };

    // Creates a free file named after stem in folder and writes its first 90 bytes.
    // Everything the writer knew of an earlier file is forgotten first. false when
    // the file cannot be created or its beginning not written (lastError tells why):
    // a file created but not begun is removed again, and no file is open.
    bool create(const std::string& folder, const std::string& stem, const Identity& id, const SystemTime& now);

    // Writes one frame record, giving it the next sequence number (info.sequence
    // is ignored). false when the record would not fit or the write failed; the
    // file is then cut back to the end of the last complete record.
    bool WriteFrame(const RecordFrameInfo& info, const uint8_t* jpeg, uint32_t length);

    // Finishes the file: the index and its count at the end, last time stamp and count
    // into the header, close. When the disk has no room for the index, the newest
    // records give theirs up for it (droppedFrames), so that the file stays one a
    // player opens; a file left without any record and without room for its count is
    // removed. Runs as far as it goes; false when any step failed.
    bool finish();
    // Closes the file, open or finished, and removes it: the writer made it, and a
    // recording that holds no frame is no recording.
    void discard();

    bool isOpen() const { return file_.isOpen(); }
    bool failed() const { return failed_; }
    uint32_t frameSequence() const { return sequence_; }
    uint32_t lastTimeStamp() const { return lastTimeStamp_; }
    uint32_t nextRecordOffset() const { return nextOffset_; }
    const std::string& path() const { return path_; }
    int lastError() const { return lastErrno_; }
    // Records the last finish took off the end of the file to make room for its index.
    uint32_t droppedFrames() const { return dropped_; }

private:
    struct Written {
        uint32_t offset;    // of the frame record
        uint32_t timeStamp; // of its frame
    };

    bool WriteFileHeader();
    bool SetFirstFrameTime(uint32_t stamp);
    bool UpdateFileHeader(uint32_t count, uint32_t lastStamp);
    bool WriteIndex(size_t count, uint32_t at);

    FileHandle file_;
    std::string path_;
    RecordFileHeader header_;
    std::array<uint8_t, kMaxFrameHeaderBytes> recordHeader_{};
    std::vector<Written> records_; // the frame records of the open file, in order
    uint32_t sequence_ = 0;
    uint32_t nextOffset_ = 0;
    uint32_t lastTimeStamp_ = 0;
    uint32_t dropped_ = 0;
    bool failed_ = false;
    int lastErrno_ = 0;
};

// Writer of one kd4 file (schedule recordings).
class Kd4Writer {
public:
    Kd4Writer();
    bool create(const std::string& folder, const std::string& stem, const ScheduleFileHeader& header);
    // Appends one record; the first of a file carries 0xFFFF as start mark.
    bool writeRecord(const RecordFrameInfo& info, const uint8_t* data, uint32_t length, uint32_t frameType);
    bool finish(uint32_t endTime);
    bool isOpen() const { return file_.isOpen(); }
    uint32_t frameSequence() const { return sequence_; }
    const std::string& path() const { return path_; }

private:
    FileHandle file_;
    std::string path_;
    ScheduleFileHeader header_;
    std::vector<uint8_t> recordBuffer_;
    std::vector<std::pair<uint32_t, uint32_t>> index_;
    uint32_t sequence_ = 0;
    uint32_t nextOffset_ = 0;
    bool failed_ = false;
};

} // namespace media
