/*
 * Splits the backup reply into events with a state machine that carries over between calls:
 * payloadLeft_ tells whether the next bytes are payload, headerFill_ how much of a header has been
 * gathered. Header bytes are copied, since a header may arrive in parts. Data pieces are views
 * into the caller's input, so they must be used before that buffer is refilled.
 */
#include "config/model/BackupBlockReader.h"

#include <algorithm>

#include "platform/Bytes.h"

namespace config {

void BackupBlockReader::feed(std::span<const uint8_t> bytes, std::vector<Event>& out)
{
    size_t pos = 0;
    while (pos < bytes.size() && !finished_) {
        if (payloadLeft_ > 0) {
            // With 100 payload bytes left and 60 in hand, 60 go out now and payloadLeft_ keeps 40
            // for the next call.
            const size_t n = std::min<size_t>(payloadLeft_, bytes.size() - pos);
            out.push_back({Event::Kind::DataPiece, bytes.subspan(pos, n)});
            pos += n;
            payloadLeft_ -= uint32_t(n);
            if (payloadLeft_ == 0)
                out.push_back({Event::Kind::DataBlockDone, {}, BackupBlockHeader::kData, blockLength_});
            continue;
        }
        const size_t n = std::min(BackupBlockHeader::kSize - headerFill_, bytes.size() - pos);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n,
                    header_.begin() + static_cast<std::ptrdiff_t>(headerFill_));
        headerFill_ += n;
        pos += n;
        // The input ended inside the header; header_ and headerFill_ hold the part for the next
        // call.
        if (headerFill_ < BackupBlockHeader::kSize)
            break;
        headerFill_ = 0;
        const uint32_t length = platform::bytes::getU32(header_.data() + BackupBlockHeader::kLengthOffset);
        const uint32_t type = platform::bytes::getU32(header_.data() + BackupBlockHeader::kTypeOffset);
        switch (type) {
        case BackupBlockHeader::kData:
            blockLength_ = length;
            payloadLeft_ = length;
            // An empty block never reaches the payload branch above, so its completion is reported
            // here.
            if (length == 0)
                out.push_back({Event::Kind::DataBlockDone, {}, type, 0});
            break;
        case BackupBlockHeader::kEnd:
            finished_ = true;
            out.push_back({Event::Kind::End, {}, type});
            break;
        case BackupBlockHeader::kBusy:
            finished_ = true;
            out.push_back({Event::Kind::Busy, {}, type});
            break;
        default:
            // No payload is read for another type: the next header follows.
            out.push_back({Event::Kind::Skipped, {}, type, length});
            break;
        }
    }
}

} // namespace config
