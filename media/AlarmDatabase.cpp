#include "media/AlarmDatabase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/RegularFile.h"

namespace media {

using namespace recordio;

namespace {

// The database's texts always end with a zero byte inside their field.
void putText(uint8_t* p, size_t field, const std::string& text)
{
    platform::bytes::writeTerminatedText(p, field, text);
}

std::string getText(const uint8_t* p, size_t field) { return platform::bytes::readFixedText(p, field); }

// Why a file at the database's name is not written to.
constexpr const char* kNotAnAlarmDatabase = "it is not an alarm database";

void storeHeader(uint8_t* p, uint16_t magic, uint16_t count)
{
    putU16(p, magic);
    putU16(p + 2, count);
}

// The records of a header count that the file holds whole (a file cut short, or a
// count raised by damage, holds fewer).
uint16_t intactCount(int fd, uint16_t headerCount)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 4)
        return 0;
    const uint64_t held = (uint64_t(st.st_size) - 4) / AlarmDataRecord::kSize;
    return static_cast<uint16_t>(std::min<uint64_t>(headerCount, held));
}

// Opens the database file. A name that is not a regular file (a FIFO, a device, a
// folder) is refused at once, with errno EINVAL or EISDIR, instead of blocking the
// caller on the open or a read.
FileHandle openDatabase(const std::string& path, int flags, mode_t mode = 0)
{
    return FileHandle(platform::openRegularFile(path, flags, mode));
}

bool shorterThanHeader(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_size < 4;
}

} // namespace

void AlarmDataRecord::store(uint8_t* p) const
{
    std::memset(p, 0, kSize);
    putU16(p, number);
    p[3] = flags;
    alarmTime.store(p + 4);
    putText(p + 20, kPathBytes, path);
    putU32(p + 280, frames);
    putText(p + 284, kSourceBytes, source);
}

AlarmDataRecord AlarmDataRecord::load(const uint8_t* p)
{
    AlarmDataRecord r;
    r.number = getU16(p);
    r.flags = p[3];
    r.alarmTime = SystemTime::load(p + 4);
    r.path = getText(p + 20, kPathBytes);
    r.frames = getU32(p + 280);
    r.source = getText(p + 284, kSourceBytes);
    return r;
}

SystemConfig::SystemConfig(std::string programFolder) : folder_(std::move(programFolder)) {}

void SystemConfig::setProgramFolder(std::string folder)
{
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
}

std::string SystemConfig::pathLocked() const
{
    const std::string folder = folder_.empty() ? platform::programFolder() : folder_;
    return withTrailingSlash(folder) + kAlarmDbFileName;
}

std::string SystemConfig::databasePath() const
{
    std::lock_guard lock(mutex_);
    return pathLocked();
}

int SystemConfig::AlarmDB_BeginRecord(const std::string& path)
{
    std::lock_guard lock(mutex_);
    current_ = AlarmDataRecord{};
    current_.path = path.substr(0, AlarmDataRecord::kPathBytes - 1);
    return 1;
}

void SystemConfig::AlarmDB_SetAlarmTime(const SystemTime& time)
{
    std::lock_guard lock(mutex_);
    current_.alarmTime = time;
    current_.alarmTime.dayOfWeek = 0;
    current_.alarmTime.milliseconds = 0;
}

uint16_t SystemConfig::headerCount() const
{
    std::lock_guard lock(mutex_);
    return header_.count;
}

int SystemConfig::AlarmDB_Append(uint32_t frameCount, const std::string& source, std::string* error)
{
    std::lock_guard lock(mutex_);
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return 0;
    };
    const auto failErrno = [&fail](int e) { return fail(std::strerror(e)); };
    const std::string path = pathLocked();
    FileHandle file = openDatabase(path, O_RDWR);
    if (!file.isOpen() && errno != ENOENT)
        return failErrno(errno);
    // An empty file holds no database yet (a write that found the disk full left
    // it): the record goes in as into a new one.
    struct stat st {};
    const bool empty = file.isOpen() && ::fstat(file.get(), &st) == 0 && st.st_size == 0;
    const bool exists = file.isOpen() && !empty;
    uint8_t head[4];
    uint16_t count = 0;
    if (exists) {
        const bool headRead = preadAll(file.get(), head, 4, 0);
        if (!headRead && !shorterThanHeader(file.get()))
            return failErrno(errno);
        // Shorter than a header, or another magic: not our database, left as it is.
        if (!headRead || getU16(head) != AlarmDataHeader::kMagic)
            return fail(kNotAnAlarmDatabase);
        // A header that counts more records than the file holds whole: the new
        // record goes right after the last whole one, leaving no gap.
        count = intactCount(file.get(), getU16(head + 2));
    }

    AlarmDataRecord record = current_;
    record.number = header_.count;
    record.flags = 0;
    record.frames = frameCount;
    record.source = source.substr(0, AlarmDataRecord::kSourceBytes - 1);
    uint8_t image[AlarmDataRecord::kSize];
    record.store(image);

    bool ok = true;
    int writeError = 0;
    const auto write = [&](const uint8_t* bytes, size_t size, uint64_t at) {
        if (ok && !pwriteAll(file.get(), bytes, size, at)) {
            ok = false;
            writeError = errno;
        }
    };
    if (!exists) {
        const bool created = !empty;
        // The name may be a link to a file that is not there yet: the file is made
        // where the link points (as every file of the program is written), and the
        // link stays.
        const std::string target = created ? platform::resolveLinks(path) : path;
        if (target.empty())
            return failErrno(errno);
        if (created)
            file = openDatabase(target, O_RDWR | O_CREAT | O_EXCL, 0644);
        if (!file.isOpen())
            return failErrno(errno);
        uint8_t bytes[4 + AlarmDataRecord::kSize];
        storeHeader(bytes, AlarmDataHeader::kMagic, 1);
        std::memcpy(bytes + 4, image, sizeof image);
        write(bytes, sizeof bytes, 0);
        if (ok) {
            header_ = {AlarmDataHeader::kMagic, 1};
        } else {
            // A database that could not be written whole (a full disk) is not left
            // behind, cut or empty, to be read as damaged by every later append: the
            // file made here goes, one that was there empty is emptied again.
            if (created) {
                ::unlink(target.c_str());
            } else {
                [[maybe_unused]] const int emptied = ::ftruncate(file.get(), 0);
            }
            return failErrno(writeError);
        }
    } else if (count < kAlarmDbMaxRecords) {
        write(image, sizeof image, 4 + uint64_t(AlarmDataRecord::kSize) * count);
        storeHeader(head, AlarmDataHeader::kMagic, static_cast<uint16_t>(count + 1));
        write(head, 4, 0);
        if (ok)
            header_.count = static_cast<uint16_t>(header_.count + 1);
    } else {
        // Full: drop the oldest and put the new record last; the count stays.
        std::vector<uint8_t> records(size_t(count) * AlarmDataRecord::kSize);
        if (!preadAll(file.get(), records.data(), records.size(), 4))
            return failErrno(errno);
        std::memmove(records.data(), records.data() + AlarmDataRecord::kSize, records.size() - AlarmDataRecord::kSize);
        std::memcpy(records.data() + records.size() - AlarmDataRecord::kSize, image, sizeof image);
        write(records.data(), records.size(), 4);
        if (ok)
            header_.count = static_cast<uint16_t>(header_.count + 1);
    }
    if (!file.reset() && ok) {
        ok = false;
        writeError = errno;
    }
    return ok ? 1 : failErrno(writeError);
}

SystemConfig::LoadResult SystemConfig::AlarmDB_Load()
{
    std::lock_guard lock(mutex_);
    loaded_.clear();
    FileHandle file = openDatabase(pathLocked(), O_RDONLY);
    if (!file.isOpen())
        return errno == ENOENT ? LoadResult::Missing : LoadResult::OpenFailed;
    uint8_t head[4];
    if (!preadAll(file.get(), head, 4, 0))
        // A file cut short of its header is damaged beyond use; a read that fails
        // (an I/O error) says nothing of what the file holds.
        return shorterThanHeader(file.get()) ? LoadResult::ReadFailed : LoadResult::OpenFailed;
    if (getU16(head) != AlarmDataHeader::kMagic)
        return LoadResult::WrongMagic;
    // Record by record: a record that cannot be read whole ends the list, and the
    // records before it are kept.
    const uint16_t count = getU16(head + 2);
    uint8_t image[AlarmDataRecord::kSize];
    for (size_t k = 0; k < count; ++k) {
        if (!preadAll(file.get(), image, sizeof image, 4 + uint64_t(AlarmDataRecord::kSize) * k))
            break;
        // The flags belong to the loaded copy (the page's marks): whatever the
        // file holds there must not mark a record for deletion.
        AlarmDataRecord record = AlarmDataRecord::load(image);
        record.flags = 0;
        loaded_.push_back(std::move(record));
    }
    header_ = {AlarmDataHeader::kMagic, static_cast<uint16_t>(loaded_.size())};
    return LoadResult::Loaded;
}

std::vector<AlarmDataRecord> SystemConfig::loadedRecords() const
{
    std::lock_guard lock(mutex_);
    return loaded_;
}

size_t SystemConfig::loadedCount() const
{
    std::lock_guard lock(mutex_);
    return loaded_.size();
}

bool SystemConfig::markForDeletion(size_t i)
{
    std::lock_guard lock(mutex_);
    if (i >= loaded_.size())
        return false;
    loaded_[i].flags = 2;
    return true;
}

void SystemConfig::setLoadedFlags(size_t i, uint8_t flags)
{
    std::lock_guard lock(mutex_);
    if (i < loaded_.size())
        loaded_[i].flags = flags;
}

void SystemConfig::setRewritePending(bool pending)
{
    std::lock_guard lock(mutex_);
    rewritePending_ = pending;
}

int SystemConfig::AlarmDB_FreeBuffer()
{
    std::lock_guard lock(mutex_);
    std::vector<AlarmDataRecord>().swap(loaded_);
    return 1;
}

bool SystemConfig::AlarmDB_Reset()
{
    std::lock_guard lock(mutex_);
    // Replaced whole, so a failed write leaves the old file rather than a cut one.
    std::string head(4, '\0');
    storeHeader(reinterpret_cast<uint8_t*>(head.data()), AlarmDataHeader::kMagic, 0);
    return platform::replaceFile(pathLocked(), head);
}

int SystemConfig::AlarmDB_SaveSelection(std::string* error)
{
    std::lock_guard lock(mutex_);
    if (!rewritePending_)
        return 1;
    rewritePending_ = false;
    // Nothing was deleted: the file stays as it was, and so do the loaded records,
    // without their marks (a later rewrite must not take them for this one's).
    const auto fail = [this, error](const std::string& why) {
        if (error)
            *error = why;
        for (auto& r : loaded_)
            r.flags = static_cast<uint8_t>(r.flags & ~2u);
        return 0;
    };
    const std::string path = pathLocked();
    auto marked = [this](const std::string& p) {
        for (const auto& r : loaded_)
            if ((r.flags & 2) && r.path == p)
                return true;
        return false;
    };

    std::vector<uint8_t> kept;
    uint16_t keptCount = 0;
    FileHandle in = openDatabase(path, O_RDONLY);
    if (!in.isOpen() && errno != ENOENT)
        return fail(std::strerror(errno)); // there, but not for us to read: leave it as it is
    if (in.isOpen()) {
        // Walk the file's own records: records appended after the load are kept.
        uint8_t head[4];
        struct stat st {};
        const bool headRead = preadAll(in.get(), head, 4, 0);
        if (!headRead && !shorterThanHeader(in.get()))
            return fail(std::strerror(errno)); // unreadable: leave the file as it is
        if (headRead && ::fstat(in.get(), &st) == 0) {
            // The records the header counts, as far as the file holds them whole:
            // a short file loses none of the records it does hold.
            const uint64_t held = st.st_size > 4 ? (uint64_t(st.st_size) - 4) / AlarmDataRecord::kSize : 0;
            const size_t count = static_cast<size_t>(std::min<uint64_t>(getU16(head + 2), held));
            std::vector<uint8_t> bytes(count * AlarmDataRecord::kSize);
            if (count && !preadAll(in.get(), bytes.data(), bytes.size(), 4))
                return fail(std::strerror(errno)); // unreadable: leave the file as it is
            for (size_t k = 0; k * AlarmDataRecord::kSize < bytes.size(); ++k) {
                const uint8_t* rec = bytes.data() + k * AlarmDataRecord::kSize;
                if (marked(AlarmDataRecord::load(rec).path))
                    continue;
                kept.insert(kept.end(), rec, rec + AlarmDataRecord::kSize);
                ++keptCount;
            }
        }
        in.reset();
    } else {
        for (const auto& r : loaded_) {
            if (r.flags & 2)
                continue;
            uint8_t image[AlarmDataRecord::kSize];
            r.store(image);
            kept.insert(kept.end(), image, image + sizeof image);
            ++keptCount;
        }
    }

    // Through a temporary sibling and a rename, so a crash or a full disk leaves the
    // old or the new database.
    std::string image(4, '\0');
    storeHeader(reinterpret_cast<uint8_t*>(image.data()), AlarmDataHeader::kMagic, keptCount);
    image.append(reinterpret_cast<const char*>(kept.data()), kept.size());
    std::string why;
    if (!platform::replaceFile(path, image, &why))
        return fail(why);
    std::vector<AlarmDataRecord>().swap(loaded_);
    return 1;
}

} // namespace media
