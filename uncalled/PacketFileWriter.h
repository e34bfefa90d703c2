#pragma once
// Stream-record file writer: each record is a 40-byte PacketRecordHeader, the
// data, and the same 40 bytes again, so the file can be walked both ways. The
// file starts with an 80-byte header image (record count at 0, time in seconds at
// 8) that is rewritten every 10th record and when the writer goes. Nothing in the
// program uses it.
//
// PacketRecordHeader (little-endian):
//   0  u32 record number (1 for the first record)
//   4  u32 time: the given time stamp, or the millisecond tick count
//   8  u32 data length
//  12  u32 magic 0xADFBCE23
//  16  u8  first parameter
//  17  u8  second parameter
//  18  u8  0
//  24  16 bytes: four given u32 values, or the PC's local time (SYSTEMTIME layout)

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace media {

class PacketFileWriter {
public:
    static constexpr size_t kRecordHeaderBytes = 40;
    static constexpr size_t kFileHeaderBytes = 80;
    static constexpr uint32_t kRecordMagic = 0xADFBCE23;
    static constexpr uint32_t kHeaderEvery = 10; // records between header rewrites
    static constexpr uint32_t kMaxDataBytes = 0x7FFFFFFF;

    PacketFileWriter(std::string fileName, uint8_t firstParameter, uint8_t secondParameter,
                     std::function<uint32_t()> tickCount = {});
    virtual ~PacketFileWriter();
    PacketFileWriter(const PacketFileWriter&) = delete;
    PacketFileWriter& operator=(const PacketFileWriter&) = delete;

    // Creates the file and writes the empty header image. The writer's stream is
    // otherwise never opened, and writes to it fail.
    bool open();
    // Appends a record. timeStamp: the record's time (else the tick count); values:
    // the four u32 at offset 24 (else the local time). false when the stream is not
    // open, the data is missing or too long, or a write failed.
    bool write(const uint8_t* data, uint32_t length, std::optional<uint32_t> timeStamp = {},
               const std::array<uint32_t, 4>* values = nullptr);
    bool isOpen() const { return file_ != nullptr; }
    uint32_t recordCount() const { return count_; }
    // Rewrites the header image and closes the stream; true when all was written.
    bool close();

private:
    bool writeHeaderImage();

    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::string fileName_;
    uint8_t first_;
    uint8_t second_;
    std::function<uint32_t()> tickCount_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    uint32_t count_ = 0;
    bool failed_ = false;
};

} // namespace media
