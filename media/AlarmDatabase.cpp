#include "media/AlarmDatabase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/CommitGate.h"
#include "platform/FileLock.h"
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

// A header that counts more records than a database ever holds is damaged: nothing
// in the file can be told to be a record, so the file is neither listed nor written.
bool countCanBeTrue(uint16_t headerCount) { return headerCount <= kAlarmDbMaxRecords; }

std::string impossibleCount(uint16_t headerCount)
{
    return "its header counts " + std::to_string(headerCount) + " records, more than the "
        + std::to_string(kAlarmDbMaxRecords) + " a database holds";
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
// folder) is refused at once instead of blocking the caller on the open or a read.
// On failure errno is the open's (ENOENT: there is no file) and *why says why: "not
// a regular file" for a FIFO or a device rather than the EINVAL that refused it.
FileHandle openDatabase(const std::string& path, int flags, std::string& why, mode_t mode = 0)
{
    bool notRegular = false;
    const int fd = platform::openRegularFile(path, flags, mode, &notRegular);
    if (fd < 0) {
        const int error = errno;
        why = notRegular && error != EISDIR ? "not a regular file" : std::strerror(error);
        errno = error;
    }
    return FileHandle(fd);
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

void SystemConfig::tidyLocked()
{
    if (std::exchange(tidied_, true))
        return;
    // What rewrites of the database killed in the middle (a full table's append, the
    // alarm list's delete) left beside it: an append-only database may not be
    // rewritten again for long.
    platform::removeStaleTemporariesOf(pathLocked());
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
    tidyLocked();
    const std::string path = pathLocked();
    // Read and written under the file's lock: an append or a rewrite of another run
    // (or of the alarm list page) never falls between this one's read and write.
    const platform::FileLock fileLock(path);
    if (!fileLock.held())
        return fail(fileLock.error());
    std::string why;
    FileHandle file = openDatabase(path, O_RDWR, why);
    if (!file.isOpen() && errno != ENOENT)
        return fail(why);
    // An empty file holds no database yet (a write that found the disk full left
    // it): the record goes in as into a new one.
    struct stat st {};
    if (file.isOpen() && ::fstat(file.get(), &st) != 0)
        return failErrno(errno);
    const bool empty = file.isOpen() && st.st_size == 0;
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
        if (!countCanBeTrue(getU16(head + 2)))
            return fail(impossibleCount(getU16(head + 2)));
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
    // A waiter that gave up on this append (the program's quit, which then told that
    // the alarm was not entered) has closed the gate: nothing of it is written. Past
    // the gate the record is being entered until the count is written (a full table:
    // until its replacement is in place).
    platform::CommitGate* gate = platform::currentCommitGate();
    const bool rotates = exists && count >= kAlarmDbMaxRecords;
    if (!rotates && gate && !gate->enterRename())
        return failErrno(ECANCELED);
    bool entered = false;
    struct GatePassed {
        platform::CommitGate* gate;
        const bool& entered;
        ~GatePassed()
        {
            if (gate)
                gate->renameDone(entered);
        }
    } gatePassed{rotates ? nullptr : gate, entered};
    if (!exists) {
        const bool created = !empty;
        // The name may be a link to a file that is not there yet: the file is made
        // where the link points (as every file of the program is written), and the
        // link stays.
        const std::string target = created ? platform::resolveLinks(path) : path;
        if (target.empty())
            return failErrno(errno);
        if (created)
            file = openDatabase(target, O_RDWR | O_CREAT | O_EXCL, why, 0644);
        if (!file.isOpen())
            return fail(why);
        uint8_t bytes[4 + AlarmDataRecord::kSize];
        storeHeader(bytes, AlarmDataHeader::kMagic, 1);
        std::memcpy(bytes + 4, image, sizeof image);
        write(bytes, sizeof bytes, 0);
        if (ok) {
            entered = true;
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
    } else if (!rotates) {
        // The record goes behind the last whole one, then the count. A write that fails
        // (a full disk cuts the record short) leaves the file as it was: its length,
        // and the bytes the record went over in a file that held more than its count.
        const uint64_t at = 4 + uint64_t(AlarmDataRecord::kSize) * count;
        const auto oldSize = static_cast<uint64_t>(st.st_size);
        std::vector<uint8_t> overwritten(at < oldSize ? std::min<uint64_t>(oldSize - at, sizeof image) : 0);
        if (!overwritten.empty() && !preadAll(file.get(), overwritten.data(), overwritten.size(), at))
            return failErrno(errno);
        const uint8_t oldHead[4] = {head[0], head[1], head[2], head[3]};
        write(image, sizeof image, at);
        storeHeader(head, AlarmDataHeader::kMagic, static_cast<uint16_t>(count + 1));
        write(head, 4, 0);
        if (ok) {
            entered = true;
            header_.count = static_cast<uint16_t>(header_.count + 1);
        } else {
            if (!overwritten.empty()) {
                [[maybe_unused]] const bool restored =
                    pwriteAll(file.get(), overwritten.data(), overwritten.size(), at);
            }
            [[maybe_unused]] const bool headRestored = pwriteAll(file.get(), oldHead, sizeof oldHead, 0);
            [[maybe_unused]] const int cut = ::ftruncate(file.get(), static_cast<off_t>(oldSize));
        }
    } else {
        // Full: drop the oldest and put the new record last; the count stays. Every
        // record moves, so the new table goes to a temporary sibling that is renamed
        // over the file: a crash or a kill leaves the old table or the new one, never
        // one half shifted. A table with more than one name (hard links from several
        // program folders) is written into the file itself instead, so every name
        // keeps it (platform::ReplacementFile).
        std::string table(4 + size_t(count) * AlarmDataRecord::kSize, '\0');
        auto* bytes = reinterpret_cast<uint8_t*>(table.data());
        if (!preadAll(file.get(), bytes + 4, table.size() - 4 - AlarmDataRecord::kSize, 4 + AlarmDataRecord::kSize))
            return failErrno(errno);
        storeHeader(bytes, AlarmDataHeader::kMagic, count);
        std::memcpy(bytes + table.size() - AlarmDataRecord::kSize, image, sizeof image);
        file.reset();
        if (!platform::replaceFile(path, table, &why))
            return fail(why);
        header_.count = static_cast<uint16_t>(header_.count + 1);
        return 1;
    }
    if (!file.reset() && ok) {
        ok = false;
        writeError = errno;
    }
    return ok ? 1 : failErrno(writeError);
}

SystemConfig::LoadResult SystemConfig::AlarmDB_Load(std::string* why)
{
    std::lock_guard lock(mutex_);
    tidyLocked();
    loaded_.clear();
    loadedImages_.clear();
    const auto fail = [why](LoadResult result, const std::string& reason) {
        if (why)
            *why = reason;
        return result;
    };
    std::string openWhy;
    FileHandle file = openDatabase(pathLocked(), O_RDONLY, openWhy);
    if (!file.isOpen())
        return errno == ENOENT ? LoadResult::Missing : fail(LoadResult::OpenFailed, openWhy);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return fail(LoadResult::ReadFailed, std::strerror(errno));
    if (st.st_size == 0) {
        // Nothing written yet: an empty database, as an append takes it.
        header_ = {AlarmDataHeader::kMagic, 0};
        return LoadResult::Loaded;
    }
    // A read that fails (an I/O error) says nothing of what the file holds; a file
    // cut short of a header, or with another magic, holds no alarm database.
    uint8_t head[4];
    if (st.st_size < 4)
        return fail(LoadResult::WrongMagic, kNotAnAlarmDatabase);
    if (!preadAll(file.get(), head, 4, 0))
        return fail(LoadResult::ReadFailed, std::strerror(errno));
    if (getU16(head) != AlarmDataHeader::kMagic)
        return fail(LoadResult::WrongMagic, kNotAnAlarmDatabase);
    const uint16_t count = getU16(head + 2);
    if (!countCanBeTrue(count))
        return fail(LoadResult::Damaged, impossibleCount(count));
    // Record by record: a record that cannot be read whole ends the list, and the
    // records before it are kept.
    uint8_t image[AlarmDataRecord::kSize];
    for (size_t k = 0; k < count; ++k) {
        if (!preadAll(file.get(), image, sizeof image, 4 + uint64_t(AlarmDataRecord::kSize) * k))
            break;
        loadedImages_.insert(loadedImages_.end(), image, image + sizeof image);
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
    std::vector<uint8_t>().swap(loadedImages_);
    return 1;
}

bool SystemConfig::AlarmDB_CreateEmpty()
{
    std::lock_guard lock(mutex_);
    const std::string target = platform::resolveLinks(pathLocked());
    if (target.empty())
        return false;
    std::string why;
    FileHandle file = openDatabase(target, O_RDWR | O_CREAT | O_EXCL, why, 0644);
    if (!file.isOpen())
        return false;
    uint8_t head[4];
    storeHeader(head, AlarmDataHeader::kMagic, 0);
    if (!pwriteAll(file.get(), head, sizeof head, 0) || !file.reset()) {
        ::unlink(target.c_str()); // made here and not written whole
        return false;
    }
    return true;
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
    // Read, matched and replaced under the file's lock: the recorder's append (of this
    // run or another) waits, and is not lost by the rename.
    const platform::FileLock fileLock(path);
    if (!fileLock.held())
        return fail(fileLock.error());

    constexpr size_t kRecord = AlarmDataRecord::kSize;
    std::vector<uint8_t> kept;
    uint16_t keptCount = 0;
    const auto keep = [&](const uint8_t* rec) {
        kept.insert(kept.end(), rec, rec + kRecord);
        ++keptCount;
    };
    std::string why;
    FileHandle in = openDatabase(path, O_RDONLY, why);
    if (!in.isOpen() && errno != ENOENT)
        return fail(why); // there, but not for us to read: leave it as it is
    if (in.isOpen()) {
        // Walk the file's own records: records appended after the load are kept.
        uint8_t head[4];
        struct stat st {};
        if (::fstat(in.get(), &st) != 0)
            return fail(std::strerror(errno));
        const bool headRead = preadAll(in.get(), head, 4, 0);
        if (!headRead && st.st_size >= 4)
            return fail(std::strerror(errno)); // unreadable: leave the file as it is
        // What stands there now is no alarm database (another program's file, or
        // one put in its place since the load): it is not ours to rewrite. An
        // empty file holds no record to keep.
        if (headRead ? getU16(head) != AlarmDataHeader::kMagic : st.st_size != 0)
            return fail(kNotAnAlarmDatabase);
        if (headRead && !countCanBeTrue(getU16(head + 2)))
            return fail(impossibleCount(getU16(head + 2)));
        // The records the header counts, as far as the file holds them whole:
        // a short file loses none of the records it does hold.
        const uint64_t held = st.st_size > 4 ? (uint64_t(st.st_size) - 4) / kRecord : 0;
        const size_t count = headRead ? static_cast<size_t>(std::min<uint64_t>(getU16(head + 2), held)) : 0;
        std::vector<uint8_t> bytes(count * kRecord);
        if (count && !preadAll(in.get(), bytes.data(), bytes.size(), 4))
            return fail(std::strerror(errno)); // unreadable: leave the file as it is
        in.reset();
        // The marks are on the records as loaded, by their place: the file must still
        // hold them as they were read, in order, with what the recorder appended since
        // behind them and, where appends to a full file dropped the oldest, without
        // those first ones (a file cut short since holds fewer of them). A file changed
        // in any other way (rewritten by another run) is not the one the marks were
        // made on.
        const size_t loadedCount = loaded_.size();
        std::optional<size_t> dropped;
        for (size_t d = 0; !dropped && (d < loadedCount || (d == 0 && loadedCount == 0)); ++d) {
            const size_t compared = std::min((loadedCount - d) * kRecord, bytes.size());
            const auto from = loadedImages_.begin() + static_cast<std::ptrdiff_t>(d * kRecord);
            if (std::equal(from, from + static_cast<std::ptrdiff_t>(compared), bytes.begin()))
                dropped = d;
        }
        if (!dropped)
            return fail("it has changed since the list was read");
        for (size_t k = 0; k < count; ++k) {
            const size_t loadedIndex = k + *dropped;
            if (loadedIndex < loadedCount && (loaded_[loadedIndex].flags & 2))
                continue;
            keep(bytes.data() + k * kRecord);
        }
    } else {
        for (const auto& r : loaded_) {
            if (r.flags & 2)
                continue;
            uint8_t image[kRecord];
            r.store(image);
            keep(image);
        }
    }

    // Through a temporary sibling and a rename, so a crash or a full disk leaves the
    // old or the new database.
    std::string image(4, '\0');
    storeHeader(reinterpret_cast<uint8_t*>(image.data()), AlarmDataHeader::kMagic, keptCount);
    image.append(reinterpret_cast<const char*>(kept.data()), kept.size());
    if (!platform::replaceFile(path, image, &why))
        return fail(why);
    std::vector<AlarmDataRecord>().swap(loaded_);
    std::vector<uint8_t>().swap(loadedImages_);
    return 1;
}

} // namespace media
