#include "media/RecordFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace media {

using namespace recordio;

void SystemTime::store(uint8_t* p) const
{
    const uint16_t v[8] = {year, month, dayOfWeek, day, hour, minute, second, milliseconds};
    for (int i = 0; i < 8; ++i)
        putU16(p + 2 * i, v[i]);
}

SystemTime SystemTime::load(const uint8_t* p)
{
    SystemTime t;
    t.year = getU16(p);
    t.month = getU16(p + 2);
    t.dayOfWeek = getU16(p + 4);
    t.day = getU16(p + 6);
    t.hour = getU16(p + 8);
    t.minute = getU16(p + 10);
    t.second = getU16(p + 12);
    t.milliseconds = getU16(p + 14);
    return t;
}

SystemTime localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    SystemTime t;
    t.year = static_cast<uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<uint16_t>(tm.tm_mon + 1);
    t.day = static_cast<uint16_t>(tm.tm_mday);
    t.hour = static_cast<uint16_t>(tm.tm_hour);
    t.minute = static_cast<uint16_t>(tm.tm_min);
    t.second = static_cast<uint16_t>(tm.tm_sec);
    return t;
}

void RecordFrameInfo::store(uint8_t* p) const
{
    std::memset(p, 0, kSize);
    putU32(p + 0, sequence);
    putU32(p + 4, length);
    putU32(p + 8, startMark);
    putU32(p + 12, streamMagic);
    p[16] = idA;
    p[17] = idB;
    p[18] = view;
    putU32(p + 20, flags);
    arrival.store(p + 24);
    putU32(p + 48, timeStamp);
    putU16(p + 52, width);
    putU16(p + 54, height);
}

RecordFrameInfo RecordFrameInfo::load(const uint8_t* p)
{
    RecordFrameInfo r;
    r.sequence = getU32(p);
    r.length = getU32(p + 4);
    r.startMark = getU32(p + 8);
    r.streamMagic = getU32(p + 12);
    r.idA = p[16];
    r.idB = p[17];
    r.view = p[18];
    r.flags = getU32(p + 20);
    r.arrival = SystemTime::load(p + 24);
    r.timeStamp = getU32(p + 48);
    r.width = getU16(p + 52);
    r.height = getU16(p + 54);
    return r;
}

void RecordFileHeader::store(uint8_t* p) const
{
    std::memset(p, 0, kSize);
    putU16(p + 0, kRecordMagic);
    putU16(p + 2, 88);
    std::memcpy(p + 4, "412E", 4);
    created.store(p + 24);
    putU32(p + 40, firstTimeStamp);
    putU32(p + 44, lastTimeStamp);
    putU32(p + 48, frameCount);
    std::memcpy(p + 52, address.data(), 4);
    putU16(p + 56, 23);
    p[58] = 0;
    p[59] = recordingType;
    platform::bytes::writeFixedText(p + 60, 16, userName);
    putU32(p + 76, 2);
}

void ScheduleFileHeader::store(uint8_t* p) const
{
    std::memset(p, 0, kSize);
    putU32(p + 0, frameCount);
    putU32(p + 4, startTime);
    putU32(p + 8, endTime);
    std::memcpy(p + 12, address.data(), 4);
    p[16] = id;
    p[17] = constant;
    firstFrameTime.store(p + 48);
    putU32(p + 68, streamMagic);
}

std::array<uint8_t, 4> addressBytes(std::string_view serverName)
{
    std::array<uint8_t, 4> bytes{};
    size_t pos = 0;
    for (int piece = 0; piece < 4; ++piece) {
        const size_t dot = serverName.find('.', pos);
        const std::string_view text =
            serverName.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        uint32_t value = 0;
        for (char c : text) {
            if (c < '0' || c > '9')
                break;
            value = value * 10 + static_cast<uint32_t>(c - '0');
            if (value > 0xFFFFFF)
                value = 0xFFFFFF; // the byte keeps the low 8 bits either way
        }
        bytes[static_cast<size_t>(piece)] = static_cast<uint8_t>(value);
        if (dot == std::string_view::npos)
            break;
        pos = dot + 1;
    }
    return bytes;
}

uint32_t streamMagicFor(uint8_t streamType)
{
    if (streamType == 0)
        return kStreamMagicJpeg;
    if (streamType == 4)
        return kStreamMagicMpeg4;
    return 0;
}

size_t buildFrameRecordHeader(const RecordFrameInfo& info, uint32_t length, uint8_t* out)
{
    const bool loss = info.videoLoss();
    uint32_t mask = 0;
    size_t at = 4; // the mask goes in last
    auto u32 = [&](uint32_t v, uint32_t bit) {
        putU32(out + at, v);
        at += 4;
        mask |= bit;
    };
    auto u16 = [&](uint16_t v, uint32_t bit) {
        putU16(out + at, v);
        at += 2;
        mask |= bit;
    };
    auto u8 = [&](uint8_t v, uint32_t bit) {
        out[at++] = v;
        mask |= bit;
    };
    u32(info.sequence, 0x00000001);
    u32(length, 0x00000002);
    u16(info.width, 0x00000004);
    u16(info.height, 0x00000008);
    u32(info.timeStamp, 0x00000010);
    u8(info.view, 0x00000020);
    u8(info.idB, 0x00000040);
    u8(5, 0x00000080);
    if (loss)
        u8(1, 0x00000800);
    const uint16_t headerSize = static_cast<uint16_t>(at + 2 + 2 + 2); // magic, size and sum fields
    u16(kRecordMagic, 0x20000000);
    mask |= 0x40000000 | 0x80000000;
    putU32(out, mask);
    putU16(out + at, headerSize);
    at += 2;
    uint32_t sum = 0;
    for (size_t i = 0; i < at; ++i)
        sum += out[i];
    putU16(out + at, static_cast<uint16_t>(sum));
    at += 2;
    putU16(out + at, 0xFFFF);
    at += 2;
    return at;
}

size_t buildFrameRecord(const RecordFrameInfo& info, const uint8_t* jpeg, uint32_t length, uint8_t* out,
                        size_t capacity)
{
    const size_t total = frameRecordSize(length, info.videoLoss());
    if (total > capacity)
        return 0;
    const size_t at = buildFrameRecordHeader(info, length, out);
    if (length)
        std::memcpy(out + at, jpeg, length);
    return at + length;
}

static std::string twoDigits(unsigned v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", v % 100);
    return buf;
}

std::string recordTimeText(const SystemTime& t)
{
    return twoDigits(t.year) + twoDigits(t.month) + twoDigits(t.day) + "T" + twoDigits(t.hour) + twoDigits(t.minute)
        + twoDigits(t.second);
}

std::string fileNamePart(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return out;
}

std::string withTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

FileHandle createFreeFile(const std::string& folder, const std::string& stem, const std::string& ext, std::string* path)
{
    for (int n = 1; n < 1000; ++n) {
        const std::string name = folder + stem + (n == 1 ? std::string() : "_" + std::to_string(n)) + ext;
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (path)
                *path = name;
            return FileHandle(fd);
        }
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// ---------------------------------------------------------------- kdx

KdxWriter::KdxWriter() { records_.reserve(kMaxFramesPerFile); }

bool KdxWriter::create(const std::string& folder, const std::string& stem, const Identity& id, const SystemTime& now)
{
    // Every offset, count and stamp belongs to one file: none of the last file's
    // survives into this one, whether or not it can be made.
    file_.reset();
    path_.clear();
    records_.clear();
    sequence_ = 0;
    nextOffset_ = 0;
    lastTimeStamp_ = 0;
    dropped_ = 0;
    failed_ = false;
    lastErrno_ = 0;
    header_ = RecordFileHeader{};
    header_.created = now;
    header_.address = id.address;
    header_.recordingType = id.recordingType;
    header_.userName = id.userName;
    file_ = createFreeFile(folder, stem, ".kdx", &path_);
    if (!file_.isOpen()) {
        lastErrno_ = errno;
        failed_ = true;
        return false;
    }
    if (!WriteFileHeader()) {
        // Without its beginning the file is no recording (a full disk leaves it empty
        // or cut): it goes again, under the name it was just created with.
        lastErrno_ = errno;
        failed_ = true;
        discard();
        return false;
    }
    nextOffset_ = kKdxDataStart;
    return true;
}

void KdxWriter::discard()
{
    file_.reset();
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
}

bool KdxWriter::WriteFileHeader()
{
    uint8_t begin[kKdxDataStart];
    header_.store(begin);
    putU32(begin + 80, 0xFFFFFFFF);
    putU32(begin + 84, 0);
    putU16(begin + 88, 0xFFFF);
    return pwriteAll(file_.get(), begin, sizeof begin, 0);
}

bool KdxWriter::SetFirstFrameTime(uint32_t stamp)
{
    header_.firstTimeStamp = stamp;
    uint8_t image[RecordFileHeader::kSize];
    header_.store(image);
    return pwriteAll(file_.get(), image, sizeof image, 0);
}

bool KdxWriter::UpdateFileHeader(uint32_t count, uint32_t lastStamp)
{
    header_.frameCount = count;
    header_.lastTimeStamp = lastStamp;
    uint8_t image[RecordFileHeader::kSize];
    header_.store(image);
    return pwriteAll(file_.get(), image, sizeof image, 0);
}

// The index of the first count records and the count, written at offset at.
bool KdxWriter::WriteIndex(size_t count, uint32_t at)
{
    std::vector<uint8_t> bytes(count * 8 + 4, 0);
    for (size_t i = 0; i < count; ++i)
        putU32(bytes.data() + 8 * i, records_[i].offset);
    putU32(bytes.data() + 8 * count, static_cast<uint32_t>(count));
    return pwriteAll(file_.get(), bytes.data(), bytes.size(), at);
}

bool KdxWriter::WriteFrame(const RecordFrameInfo& frame, const uint8_t* jpeg, uint32_t length)
{
    if (!file_.isOpen() || failed_)
        return false;
    if (length > kRingSlotBytes || (length > 0 && !jpeg)) {
        lastErrno_ = EFBIG;
        return false; // larger than any ring slot: the frame is not recorded
    }
    RecordFrameInfo info = frame;
    info.sequence = sequence_ + 1;
    const size_t headSize = buildFrameRecordHeader(info, length, recordHeader_.data());
    const size_t size = headSize + length;
    if (info.sequence == 1 && !SetFirstFrameTime(info.timeStamp)) {
        lastErrno_ = errno;
        failed_ = true;
        return false;
    }
    // One write per record, header and JPEG gathered straight from the ring slot.
    if (!pwriteRecord(file_.get(), recordHeader_.data(), headSize, jpeg, length, nextOffset_)) {
        lastErrno_ = errno;
        failed_ = true;
        // A partial record would break the walk of the records: cut it off.
        [[maybe_unused]] const int rc = ::ftruncate(file_.get(), nextOffset_);
        return false;
    }
    records_.push_back({nextOffset_, info.timeStamp});
    nextOffset_ += static_cast<uint32_t>(size);
    sequence_ = info.sequence;
    lastTimeStamp_ = info.timeStamp;
    return true;
}

// Whether a failed write ran out of room (rather than into a fault of the disk).
static bool noRoom(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

bool KdxWriter::finish()
{
    if (!file_.isOpen())
        return false;
    bool ok = !failed_;
    const int fd = file_.get();
    // The index goes right after the last record kept. When the disk has no room for
    // it, the newest record is cut off and its space taken for the index of the
    // others, as often as needed: the count at the end is what a player reads first.
    // Any other failure keeps the records and leaves the index out.
    size_t kept = records_.size();
    uint32_t end = nextOffset_;
    bool indexed = false;
    for (;;) {
        // Nothing after the last record kept: not a record given up, nor a part of
        // one or of an index that failed.
        if (kept < records_.size())
            end = records_[kept].offset;
        if (::ftruncate(fd, end) != 0) {
            ok = false;
            lastErrno_ = errno;
            break;
        }
        if (WriteIndex(kept, end)) {
            indexed = true;
            break;
        }
        ok = false;
        lastErrno_ = errno;
        if (kept == 0 || !noRoom(lastErrno_)) {
            // The part of the index that went in is no record.
            [[maybe_unused]] const int rc = ::ftruncate(fd, end);
            break;
        }
        --kept;
    }
    dropped_ = static_cast<uint32_t>(records_.size() - kept);
    if (dropped_ > 0) {
        records_.resize(kept);
        nextOffset_ = end;
        sequence_ = static_cast<uint32_t>(kept);
        lastTimeStamp_ = kept ? records_.back().timeStamp : 0;
    }
    if (!indexed && records_.empty()) {
        // Not even the count fits, and no picture would be lost: no file is better
        // than one that no player opens.
        discard();
        failed_ = true;
        return false;
    }
    // The header counts the records that the index names (a first record that did
    // not go in leaves no first time stamp either).
    if (records_.empty())
        header_.firstTimeStamp = 0;
    if (!UpdateFileHeader(sequence_, sequence_ ? lastTimeStamp_ : 0)) {
        ok = false;
        lastErrno_ = errno;
    }
    if (!file_.reset()) {
        ok = false;
        lastErrno_ = errno;
    }
    failed_ = failed_ || !ok;
    return ok;
}

// ---------------------------------------------------------------- kd4

Kd4Writer::Kd4Writer() : recordBuffer_(RecordFrameInfo::kSize + kRingSlotBytes) {}

bool Kd4Writer::create(const std::string& folder, const std::string& stem, const ScheduleFileHeader& header)
{
    // Nothing of the last file carries over (see KdxWriter::create).
    file_.reset();
    path_.clear();
    index_.clear();
    sequence_ = 0;
    nextOffset_ = 0;
    failed_ = false;
    header_ = header;
    header_.id = 0;
    header_.frameCount = 0;
    file_ = createFreeFile(folder, stem, ".kd4", &path_);
    if (!file_.isOpen())
        return false;
    uint8_t image[ScheduleFileHeader::kSize];
    header_.store(image);
    if (!pwriteAll(file_.get(), image, sizeof image, 0)) {
        // A file without its header is no recording: it goes again.
        const int error = errno;
        file_.reset();
        ::unlink(path_.c_str());
        path_.clear();
        failed_ = true;
        errno = error;
        return false;
    }
    nextOffset_ = kKd4DataStart;
    return true;
}

bool Kd4Writer::writeRecord(const RecordFrameInfo& frame, const uint8_t* data, uint32_t length, uint32_t frameType)
{
    if (!file_.isOpen() || failed_ || length > kRingSlotBytes)
        return false;
    RecordFrameInfo info = frame;
    info.sequence = sequence_ + 1;
    info.length = length;
    info.startMark = info.sequence == 1 ? 0xFFFF : 0;
    if (info.sequence == 1)
        header_.firstFrameTime = info.arrival; // goes into the header when the file is closed
    info.store(recordBuffer_.data());
    if (length)
        std::memcpy(recordBuffer_.data() + RecordFrameInfo::kSize, data, length);
    const size_t size = RecordFrameInfo::kSize + length;
    if (!pwriteAll(file_.get(), recordBuffer_.data(), size, nextOffset_)) {
        failed_ = true;
        [[maybe_unused]] const int rc = ::ftruncate(file_.get(), nextOffset_);
        return false;
    }
    // Entry 0 names the file start; later entries their record.
    index_.emplace_back(index_.empty() ? 0u : nextOffset_, frameType);
    nextOffset_ += static_cast<uint32_t>(size);
    sequence_ = info.sequence;
    return true;
}

bool Kd4Writer::finish(uint32_t endTime)
{
    if (!file_.isOpen())
        return false;
    bool ok = !failed_;
    header_.frameCount = sequence_;
    header_.endTime = endTime;
    uint8_t image[ScheduleFileHeader::kSize];
    header_.store(image);
    ok = pwriteAll(file_.get(), image, sizeof image, 0) && ok;
    std::vector<uint8_t> bytes(index_.size() * 8 + 4, 0);
    for (size_t i = 0; i < index_.size(); ++i) {
        putU32(bytes.data() + 8 * i, index_[i].first);
        putU32(bytes.data() + 8 * i + 4, index_[i].second);
    }
    putU32(bytes.data() + 8 * index_.size(), static_cast<uint32_t>(index_.size()));
    ok = pwriteAll(file_.get(), bytes.data(), bytes.size(), nextOffset_) && ok;
    ok = file_.reset() && ok;
    return ok;
}

} // namespace media
