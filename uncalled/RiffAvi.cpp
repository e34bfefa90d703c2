/*
 * Writes an AVI file with a single stream, in the order open, setFormat, writeFrame for the
 * frames, close. setFormat puts down a provisional header, and frames are then appended at
 * nextOffset_ while their index entries collect in memory. close() appends the index and writes
 * the header again, now with the final counts and sizes. File access uses explicit offsets, so
 * nextOffset_ alone decides where the next chunk goes. After an error passed to fail(), frames are
 * refused until the next open().
 */
#include "uncalled/RiffAvi.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

namespace media {

using namespace recordio;

namespace {
constexpr uint32_t kAvihSize = 56;
constexpr uint32_t kStrhSize = 56;

// RIFF chunks start at even offsets, so a 5-byte body takes 6 bytes while its size field still
// says 5.
uint32_t padded(uint64_t size) { return static_cast<uint32_t>((size + 1) & ~uint64_t(1)); }

void putI32(uint8_t* p, int32_t v) { putU32(p, static_cast<uint32_t>(v)); }
void putI16(uint8_t* p, int16_t v) { putU16(p, static_cast<uint16_t>(v)); }
} // namespace

void BitmapInfoHeader::store(uint8_t* p) const
{
    putU32(p + 0, kSize);
    putI32(p + 4, width);
    putI32(p + 8, height);
    putU16(p + 12, planes);
    putU16(p + 14, bitCount);
    putU32(p + 16, compression);
    putU32(p + 20, sizeImage);
    putI32(p + 24, xPelsPerMeter);
    putI32(p + 28, yPelsPerMeter);
    putU32(p + 32, colorsUsed);
    putU32(p + 36, colorsImportant);
}

// Reads a fixed layout and ignores the stored size at offset 0; the caller must provide at least
// kSize bytes.
BitmapInfoHeader BitmapInfoHeader::load(const uint8_t* p)
{
    BitmapInfoHeader h;
    h.width = static_cast<int32_t>(getU32(p + 4));
    h.height = static_cast<int32_t>(getU32(p + 8));
    h.planes = getU16(p + 12);
    h.bitCount = getU16(p + 14);
    h.compression = getU32(p + 16);
    h.sizeImage = getU32(p + 20);
    h.xPelsPerMeter = static_cast<int32_t>(getU32(p + 24));
    h.yPelsPerMeter = static_cast<int32_t>(getU32(p + 28));
    h.colorsUsed = getU32(p + 32);
    h.colorsImportant = getU32(p + 36);
    return h;
}

// Returns false so that callers can record the error and leave in one statement.
bool AviFileWriter::fail(int err)
{
    lastErrno_ = err;
    failed_ = true;
    return false;
}

bool AviFileWriter::open(const std::string& path, bool denyWrite)
{
    close();
    failed_ = false;
    lastErrno_ = 0;
    headerWritten_ = false;
    index_.clear();
    format_.clear();
    largestChunk_ = 0;
    nextOffset_ = 0;
    // Open without truncating first, so a file that another writer holds is not
    // emptied under it; it is cut to zero once the lock is ours.
    FileHandle fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.isOpen())
        return fail(errno);
    // LOCK_NB makes a held lock fail at once instead of waiting. flock is advisory, so it holds
    // off only programs that also take the lock.
    if (denyWrite && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return fail(errno);
    if (::ftruncate(fd.get(), 0) != 0)
        return fail(errno);
    // Handed over only after every step succeeded, so a failed open leaves no new file in the
    // writer.
    file_ = std::move(fd);
    return true;
}

// Builds everything from the start of the file up to and including the "movi" tag. Its length
// depends only on the format and the name, so the image written by close() covers the one from
// setFormat exactly and does not touch the first frame.
std::vector<uint8_t> AviFileWriter::headerImage() const
{
    const uint32_t strfSize = static_cast<uint32_t>(format_.size());
    const uint32_t strnSize = info_.name.empty() ? 0 : static_cast<uint32_t>(info_.name.size() + 1);
    // A list's size counts its 4-byte type and its contents, not its own 8-byte head. With a
    // 40-byte format and no name, strl is 4 + 64 + 48 = 116, hdrl is 4 + 64 + 124 = 192 and the
    // whole image is 224 bytes.
    const uint32_t strlSize = 4 + (8 + kStrhSize) + (8 + padded(strfSize)) + (strnSize ? 8 + padded(strnSize) : 0);
    const uint32_t hdrlSize = 4 + (8 + kAvihSize) + (8 + strlSize);
    std::vector<uint8_t> b(12 + 8 + hdrlSize + 12, 0);
    const uint32_t frames = static_cast<uint32_t>(index_.size());
    const uint32_t suggested = std::max(info_.suggestedBufferSize, largestChunk_);
    const BitmapInfoHeader bih =
        format_.size() >= BitmapInfoHeader::kSize ? BitmapInfoHeader::load(format_.data()) : BitmapInfoHeader{};
    // Zero would divide by zero below, so it is taken as 1.
    const uint64_t scale = info_.scale ? info_.scale : 1;
    const uint64_t rate = info_.rate ? info_.rate : 1;
    // Counts the index that close() appends: an 8-byte head and 16 bytes per frame. During
    // setFormat the flag is still false, which leaves it out of the provisional header.
    const uint64_t fileSize = nextOffset_ + (headerWritten_ ? 8 + 16ull * frames : 0);

    uint8_t* p = b.data();
    putU32(p + 0, fourCC("RIFF"));
    putU32(p + 4, static_cast<uint32_t>(std::min<uint64_t>(fileSize >= 8 ? fileSize - 8 : 0, 0xFFFFFFFF)));
    putU32(p + 8, fourCC("AVI "));
    putU32(p + 12, fourCC("LIST"));
    putU32(p + 16, hdrlSize);
    putU32(p + 20, fourCC("hdrl"));
    uint8_t* avih = p + 24;
    putU32(avih + 0, fourCC("avih"));
    putU32(avih + 4, kAvihSize);
    // Microseconds per frame: scale 1 and rate 25 give 40000. The next field estimates the peak
    // bytes per second as the largest chunk times the frame rate.
    putU32(avih + 8, static_cast<uint32_t>(std::min<uint64_t>(1000000ull * scale / rate, 0xFFFFFFFF)));
    putU32(avih + 12, static_cast<uint32_t>(std::min<uint64_t>(uint64_t(largestChunk_) * rate / scale, 0xFFFFFFFF)));
    putU32(avih + 16, 0);         // padding granularity
    putU32(avih + 20, kHasIndex); // flags
    putU32(avih + 24, frames);
    putU32(avih + 28, info_.initialFrames);
    putU32(avih + 32, 1); // streams
    putU32(avih + 36, suggested);
    putI32(avih + 40, bih.width);
    // A negative height marks a top-down bitmap; this header gets the absolute value, while the
    // format chunk below keeps the sign.
    putI32(avih + 44, bih.height < 0 ? -bih.height : bih.height);
    // 16 reserved bytes stay 0
    uint8_t* strl = avih + 8 + kAvihSize;
    putU32(strl + 0, fourCC("LIST"));
    putU32(strl + 4, strlSize);
    putU32(strl + 8, fourCC("strl"));
    uint8_t* strh = strl + 12;
    putU32(strh + 0, fourCC("strh"));
    putU32(strh + 4, kStrhSize);
    putU32(strh + 8, info_.type);
    putU32(strh + 12, info_.handler);
    putU32(strh + 16, info_.flags);
    putU16(strh + 20, 0); // priority
    putU16(strh + 22, 0); // language
    putU32(strh + 24, info_.initialFrames);
    putU32(strh + 28, static_cast<uint32_t>(scale));
    putU32(strh + 32, static_cast<uint32_t>(rate));
    putU32(strh + 36, info_.start);
    putU32(strh + 40, frames); // length in frames
    putU32(strh + 44, suggested);
    putU32(strh + 48, info_.quality);
    putU32(strh + 52, info_.sampleSize);
    putI16(strh + 56, info_.left);
    putI16(strh + 58, info_.top);
    putI16(strh + 60, info_.right);
    putI16(strh + 62, info_.bottom);
    uint8_t* strf = strh + 8 + kStrhSize;
    putU32(strf + 0, fourCC("strf"));
    putU32(strf + 4, strfSize);
    std::copy(format_.begin(), format_.end(), strf + 8);
    uint8_t* next = strf + 8 + padded(strfSize);
    if (strnSize) {
        putU32(next + 0, fourCC("strn"));
        putU32(next + 4, strnSize);
        std::copy(info_.name.begin(), info_.name.end(), next + 8); // terminator and pad stay 0
        next += 8 + padded(strnSize);
    }
    // The list size includes the "movi" tag, hence 4 while there are no frames.
    const uint64_t moviSize = (nextOffset_ > moviListOffset_ + 8) ? nextOffset_ - moviListOffset_ - 8 : 4;
    putU32(next + 0, fourCC("LIST"));
    putU32(next + 4, static_cast<uint32_t>(std::min<uint64_t>(moviSize, 0xFFFFFFFF)));
    putU32(next + 8, fourCC("movi"));
    return b;
}

// Works once per file: a second call, like a format or name of unsuitable size, goes through
// fail() and so also stops further frames.
bool AviFileWriter::setFormat(const AviStreamInfo& info, const std::vector<uint8_t>& format)
{
    if (!file_.isOpen() || failed_)
        return false;
    if (headerWritten_ || format.size() < BitmapInfoHeader::kSize || format.size() > 0xFFFF
        || info.name.size() > 0xFFFF)
        return fail(EINVAL);
    info_ = info;
    format_ = format;
    const std::vector<uint8_t> image = headerImage();
    // The image ends with the 12-byte head of the movi list. For a 224-byte image the list starts
    // at 212 and the first frame goes to 224.
    moviListOffset_ = static_cast<uint32_t>(image.size() - 12);
    nextOffset_ = image.size();
    if (!pwriteAll(file_.get(), image.data(), image.size(), 0))
        return fail(errno);
    headerWritten_ = true;
    return true;
}

bool AviFileWriter::writeFrame(const uint8_t* data, size_t size, bool keyFrame, bool compressed)
{
    if (!file_.isOpen() || failed_ || !headerWritten_)
        return false;
    if (size > 0 && !data) {
        lastErrno_ = EINVAL;
        return false;
    }
    // Room for this chunk and the index entries of every frame so far and this one.
    const uint64_t after = nextOffset_ + 8 + padded(size) + 8 + 16ull * (index_.size() + 1);
    // At offset 224 with no frames yet, a 1000-byte frame needs 224 + 8 + 1000 + 8 + 16 = 1256
    // bytes. The separate size test is needed because padded() cuts its result to 32 bits, which
    // would make a huge frame look small.
    if (size > 0xFFFFFFF0ull || after > maxFileBytes) {
        lastErrno_ = EFBIG;
        return false; // refused; the file stays good
    }
    const uint32_t id = compressed ? fourCC("00dc") : fourCC("00db");
    uint8_t head[8];
    putU32(head, id);
    putU32(head + 4, static_cast<uint32_t>(size));
    static const uint8_t pad = 0;
    // Head, data and pad go out in one call; the pad part has length 0 for an even size.
    iovec parts[3] = {{head, 8}, {const_cast<uint8_t*>(data), size}, {const_cast<uint8_t*>(&pad), size & 1}};
    size_t left = 8 + size + (size & 1);
    uint64_t at = nextOffset_;
    int first = 0;
    while (left > 0) {
        const ssize_t n = ::pwritev(file_.get(), parts + first, 3 - first, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes is treated as an I/O error, since retrying could loop forever.
            // errno is saved before ftruncate can change it, and the file is cut back to the last
            // whole chunk.
            const int err = n < 0 ? errno : EIO;
            [[maybe_unused]] const int rc = ::ftruncate(file_.get(), static_cast<off_t>(nextOffset_));
            return fail(err);
        }
        size_t done = static_cast<size_t>(n);
        left -= done;
        at += done;
        // Steps over the parts already written after a short write. With 5 data bytes and 10 bytes
        // written, the head is done, the data part moves on by 2, and 3 data bytes and the pad
        // remain.
        while (first < 3 && done >= parts[first].iov_len) {
            done -= parts[first].iov_len;
            ++first;
        }
        if (first < 3) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    // Offsets count from the "movi" tag, so the first frame gets 224 - (212 + 8) = 4. The entry
    // must be made before nextOffset_ moves on to the next chunk.
    index_.push_back({id, keyFrame ? kKeyFrame : 0u, static_cast<uint32_t>(nextOffset_ - (moviListOffset_ + 8)),
                      static_cast<uint32_t>(size)});
    nextOffset_ = at;
    largestChunk_ = std::max(largestChunk_, static_cast<uint32_t>(size));
    return true;
}

// Finishes the file even after a failed frame, so the frames written before it are still indexed;
// the result is then false all the same.
bool AviFileWriter::close()
{
    if (!file_.isOpen())
        return false;
    bool ok = !failed_;
    if (headerWritten_) {
        std::vector<uint8_t> idx(8 + 16 * index_.size());
        putU32(idx.data(), fourCC("idx1"));
        putU32(idx.data() + 4, static_cast<uint32_t>(16 * index_.size()));
        for (size_t k = 0; k < index_.size(); ++k) {
            uint8_t* e = idx.data() + 8 + 16 * k;
            putU32(e + 0, index_[k].chunkId);
            putU32(e + 4, index_[k].flags);
            putU32(e + 8, index_[k].offset);
            putU32(e + 12, index_[k].size);
        }
        if (!pwriteAll(file_.get(), idx.data(), idx.size(), nextOffset_)) {
            ok = fail(errno);
            [[maybe_unused]] const int rc = ::ftruncate(file_.get(), static_cast<off_t>(nextOffset_));
        }
        // Until this point the header on disk states zero frames; only now do the frame count,
        // largest chunk and list sizes reach the file.
        const std::vector<uint8_t> image = headerImage();
        if (!pwriteAll(file_.get(), image.data(), image.size(), 0))
            ok = fail(errno);
    }
    // Closing can report an error too, so its result counts towards success.
    if (!file_.reset())
        ok = fail(errno);
    return ok;
}

} // namespace media
