#pragma once
// The network backup's reply: typed blocks, each an 8-byte header and, for data
// blocks, a payload:
//   0  u32 length of the payload that follows (type 3 only)
//   4  u32 type: 3 data, 1 end of backup, 6 device busy; others are skipped

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace config {

struct BackupBlockHeader {
    static constexpr size_t kSize = 8;
    static constexpr size_t kLengthOffset = 0;
    static constexpr size_t kTypeOffset = 4;
    static constexpr uint32_t kData = 3;
    static constexpr uint32_t kEnd = 1;
    static constexpr uint32_t kBusy = 6;
};

// Takes the stream in pieces of any size and reports what it holds. A data block
// of any length comes out as pieces of the bytes received, so no block buffer
// limits it. After an end or busy block the rest of the input is ignored.
class BackupBlockReader {
public:
    struct Event {
        enum class Kind { DataPiece, DataBlockDone, End, Busy, Skipped };
        Kind kind;
        std::span<const uint8_t> piece; // DataPiece: bytes of the input
        uint32_t type = 0;              // Skipped: the block's type
        uint32_t length = 0;            // DataBlockDone: the block's length
    };
    // Appends the events of these bytes to out.
    void feed(std::span<const uint8_t> bytes, std::vector<Event>& out);
    bool finished() const { return finished_; }
    // True while a data block's payload is incomplete or a header is half read.
    bool midBlock() const { return headerFill_ > 0 || payloadLeft_ > 0; }

private:
    std::array<uint8_t, BackupBlockHeader::kSize> header_{};
    size_t headerFill_ = 0;
    uint32_t payloadLeft_ = 0;
    uint32_t blockLength_ = 0;
    bool finished_ = false;
};

} // namespace config
