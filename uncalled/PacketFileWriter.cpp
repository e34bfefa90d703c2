/*
 * Writes records through one stdio stream whose position stays at the end of the last record
 * between calls. A header rewrite goes back to the start and returns there. Once a write fails,
 * failed_ blocks further records until open() starts the file anew.
 */
#include "uncalled/PacketFileWriter.h"

#include "media/RecordFile.h"
#include "platform/Clock.h"

namespace media {

using namespace recordio;

PacketFileWriter::PacketFileWriter(std::string fileName, uint8_t firstParameter, uint8_t secondParameter,
                                   std::function<uint32_t()> tickCount)
    : fileName_(std::move(fileName)), first_(firstParameter), second_(secondParameter),
      tickCount_(tickCount ? std::move(tickCount) : [] { return platform::tickCount(); })
{}

PacketFileWriter::~PacketFileWriter() { close(); }

bool PacketFileWriter::open()
{
    close();
    count_ = 0;
    failed_ = false;
    file_.reset(std::fopen(fileName_.c_str(), "w+be"));
    if (!file_)
        return false;
    return writeHeaderImage();
}

// Right after open() the position is 0, and writing the image leaves it at 80, where the first
// record belongs; only a longer file needs the seek back.
bool PacketFileWriter::writeHeaderImage()
{
    uint8_t image[kFileHeaderBytes] = {};
    putU32(image + 0, count_);
    putU32(image + 8, tickCount_() / 1000);
    std::FILE* f = file_.get();
    const long end = std::ftell(f);
    bool ok = end >= 0 && std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(image, 1, sizeof image, f) == sizeof image;
    if (ok && end > static_cast<long>(sizeof image))
        ok = std::fseek(f, end, SEEK_SET) == 0;
    ok = ok && std::fflush(f) == 0;
    if (!ok)
        failed_ = true;
    return ok;
}

bool PacketFileWriter::write(const uint8_t* data, uint32_t length, std::optional<uint32_t> timeStamp,
                             const std::array<uint32_t, 4>* values)
{
    if (!file_ || failed_ || (length > 0 && !data) || length > kMaxDataBytes)
        return false;
    uint8_t head[kRecordHeaderBytes] = {};
    putU32(head + 0, count_ + 1);
    putU32(head + 4, timeStamp ? *timeStamp : tickCount_());
    putU32(head + 8, length);
    putU32(head + 12, kRecordMagic);
    head[16] = first_;
    head[17] = second_;
    if (values) {
        for (int k = 0; k < 4; ++k)
            putU32(head + 24 + 4 * k, (*values)[static_cast<size_t>(k)]);
    } else {
        localTimeNow().store(head + 24);
    }
    std::FILE* f = file_.get();
    if (std::fwrite(head, 1, sizeof head, f) != sizeof head || std::fwrite(data, 1, length, f) != length
        || std::fwrite(head, 1, sizeof head, f) != sizeof head) {
        failed_ = true;
        return false;
    }
    // Counted only after both headers and the data went out. A failed header rewrite therefore
    // returns false although this record is counted.
    ++count_;
    if (count_ % kHeaderEvery == 0)
        return writeHeaderImage();
    return true;
}

bool PacketFileWriter::close()
{
    if (!file_)
        return false;
    bool ok = !failed_ && writeHeaderImage();
    // release() gives up ownership first, so the deleter cannot close the stream again; fclose
    // runs even when the header failed.
    ok = std::fclose(file_.release()) == 0 && ok;
    return ok;
}

} // namespace media
