#include "platform/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/CommitGate.h"

namespace platform {

int openRegularFile(const std::string& path, int flags, mode_t mode, bool* notRegular)
{
    if (notRegular)
        *notRegular = false;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool statFailed = st.st_mode == 0;
        const int error = statFailed ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        if (notRegular)
            *notRegular = !statFailed;
        errno = error;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

bool readRegularFile(const std::string& path, std::string& content, bool* opened)
{
    content.clear();
    const int fd = openRegularFile(path, O_RDONLY);
    if (opened)
        *opened = fd >= 0;
    if (fd < 0)
        return false;
    char buffer[16384];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return n == 0;
}

namespace {

// The folder part of a path, with its '/' ("" for a bare name).
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

constexpr size_t kSuffixLength = 6;
constexpr std::string_view kSuffixChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Six characters of a fresh name: random where the system gives randomness, else
// from the clock, the process and a counter (the exclusive create is what makes the
// name safe; this only makes a clash unlikely).
std::string freshSuffix()
{
    static std::atomic<uint64_t> counter{0};
    unsigned char random[kSuffixLength] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
            ^ (static_cast<uint64_t>(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        for (unsigned char& c : random) {
            c = static_cast<unsigned char>(mix);
            mix = (mix >> 8) | (mix << 56);
        }
    }
    std::string suffix;
    for (unsigned char c : random)
        suffix += kSuffixChars[c % kSuffixChars.size()];
    return suffix;
}

std::mutex& seamMutex()
{
    static std::mutex m;
    return m;
}

FileWriteSeams& seamStore()
{
    static FileWriteSeams s;
    return s;
}

// Whether a test set beforeWrite: the writers that ask before every write read the
// seams only then.
std::atomic<bool> beforeWriteSet{false};

FileWriteSeams seams()
{
    std::lock_guard lock(seamMutex());
    return seamStore();
}

void reportSynced(const std::string& name)
{
    const FileWriteSeams s = seams();
    if (s.synced)
        s.synced(name);
}

// Flushes a folder's entries to the disk, so that a renamed file cannot come back
// as the old one after a power cut. A file system that cannot flush a folder has
// nothing more to give: the file itself is in place.
void syncFolder(const std::string& folder)
{
    const std::string name = folder.empty() ? std::string(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::fsync(fd) == 0)
        reportSynced(name);
    ::close(fd);
}

// "<stem>.tmp-" followed by exactly six of the characters freshSuffix uses.
bool isTemporaryName(std::string_view name, std::string_view stem)
{
    constexpr std::string_view kTag = ".tmp-";
    if (name.size() != stem.size() + kTag.size() + kSuffixLength || !name.starts_with(stem)
        || name.substr(stem.size(), kTag.size()) != kTag)
        return false;
    return name.substr(stem.size() + kTag.size()).find_first_not_of(kSuffixChars) == std::string_view::npos;
}

// Removes what a killed write of stem left in folder: regular files (never a link or
// anything else) of this process's user, named as its temporaries are, that nothing
// has written for kStaleTemporaryAge. false when the folder could not be read.
bool removeStaleTemporaries(const std::string& folder, const std::string& stem)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    const std::time_t staleBefore =
        std::time(nullptr) - std::chrono::duration_cast<std::chrono::seconds>(kStaleTemporaryAge).count();
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name, stem))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != user || st.st_mtime > staleBefore)
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
    return true;
}

// removeStaleTemporaries at the first write of stem into folder in this run: the
// folders (with their stems) read so far. A folder that could not be read (missing
// yet) is read at a later write.
void removeStaleTemporariesOnceARun(const std::string& folder, const std::string& stem)
{
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> read;
    auto key = std::make_pair(folder, stem);
    {
        std::lock_guard lock(mutex);
        if (read.contains(key))
            return;
    }
    if (removeStaleTemporaries(folder, stem)) {
        std::lock_guard lock(mutex);
        read.insert(std::move(key));
    }
}

// Gives the new file at fd the owner and the permissions the operator gave the old
// one (old), as far as this process may give them and the file system keeps them.
void keepOwnerAndMode(int fd, const struct stat& old)
{
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0
        && old.st_gid != ::getegid()) {
        // The owner is not this process's to give: the group stays where the writer
        // belongs to it, so that the group's members can still write the file.
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Neither: the new file is the writer's own.
        }
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        // A file system without permissions: the new file has its own.
    }
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

std::string resolveLinks(const std::string& path)
{
    std::string current = path;
    // As many links as the system itself follows in one name.
    for (int links = 0; links <= 40; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0)
            return errno == ENOENT ? current : std::string();
        if (!S_ISLNK(st.st_mode))
            return current;
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        for (;;) {
            const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
            if (n < 0)
                return std::string();
            if (static_cast<size_t>(n) < target.size()) {
                target.resize(static_cast<size_t>(n));
                break;
            }
            target.resize(target.size() * 2); // the link changed meanwhile
        }
        std::string next(target.begin(), target.end());
        if (next.empty()) {
            errno = ENOENT;
            return std::string();
        }
        current = next.front() == '/' ? next : folderOf(current) + next;
    }
    errno = ELOOP;
    return std::string();
}

bool TemporaryFile::create(const std::string& folder, const std::string& stem, mode_t mode, StaleTemporaries stale)
{
    discard();
    if (stale == StaleTemporaries::EveryWrite)
        removeStaleTemporaries(folder, stem);
    else
        removeStaleTemporariesOnceARun(folder, stem);
    // A name nobody has used in the folder, created here and now (O_EXCL, and a link
    // of that name is not followed): a file or link planted beside the file is never
    // written through.
    const std::string first = seams().firstSuffix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + stem + ".tmp-" + (attempt == 0 && !first.empty() ? first : freshSuffix());
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            name_ = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool TemporaryFile::write(std::string_view bytes)
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (!writeAll(fd_, bytes))
        return false;
    reportWritten(name_);
    return true;
}

bool TemporaryFile::close(bool sync)
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (sync) {
        if (::fsync(fd_) != 0)
            return false;
        reportSynced(name_);
    }
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

void TemporaryFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!name_.empty())
        ::unlink(name_.c_str());
    name_.clear();
}

ReplacementFile::ReplacementFile(std::string path, bool sync) : path_(std::move(path)), sync_(sync) {}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::fail(int error)
{
    if (error_.empty())
        error_ = std::strerror(error);
    discard();
    return false;
}

bool ReplacementFile::begin()
{
    if (begun_)
        return inPlace_ || temporary_.isOpen();
    begun_ = true;
    // Written where a link points: the link stays and the file it names is replaced.
    const std::string target = resolveLinks(path_);
    if (target.empty())
        return fail(errno);
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            error_ = S_ISDIR(old.st_mode) ? std::strerror(EISDIR) : "not a regular file";
            return fail(EINVAL);
        }
        old_ = old;
    }
    path_ = target;
    // A rename would leave the file's other names with the old content.
    if (old_ && old_->st_nlink > 1) {
        inPlace_ = true;
        return true;
    }
    return beginTemporary();
}

bool ReplacementFile::beginTemporary()
{
    // Readable by its owner only while it is written: the permissions it ends with
    // (the old file's, or those set) are given at the commit. A new file without set
    // permissions is created with the default ones, which it keeps.
    const mode_t mode = old_ || mode_ ? 0600 : 0666;
    if (!temporary_.create(folderOf(path_), path_.substr(folderOf(path_).size()), mode))
        return fail(errno);
    return true;
}

bool ReplacementFile::write(std::string_view bytes)
{
    if (!begin())
        return false;
    if (inPlace_) {
        content_.append(bytes);
        return true;
    }
    if (!temporary_.write(bytes))
        return fail(errno);
    return true;
}

bool ReplacementFile::commit()
{
    if (!begin())
        return false;
    if (inPlace_)
        return commitInPlace();
    const int fd = temporary_.fd();
    if (old_)
        keepOwnerAndMode(fd, *old_);
    if (mode_ && ::fchmod(fd, *mode_) != 0) {
        // A file system without permissions: the new file has its own.
    }
    if (!temporary_.close(sync_))
        return fail(errno);
    // A waiter that gave up on this replacement (the program's quit) has closed the
    // gate: the new file is then never put in place, the old one stays as it was.
    CommitGate* gate = currentCommitGate();
    if (gate && !gate->enterRename())
        return fail(ECANCELED);
    const bool renamed = std::rename(temporary_.name().c_str(), path_.c_str()) == 0;
    const int renameError = errno;
    if (gate)
        gate->renameDone(renamed);
    if (!renamed)
        return fail(renameError);
    temporary_.release();
    if (sync_)
        syncFolder(folderOf(path_));
    return true;
}

namespace {

// Writes bytes at the start of fd, asking the write seam before each write.
bool writeFromStart(int fd, std::string_view bytes)
{
    off_t at = 0;
    while (!bytes.empty()) {
        if (const int refused = seamBeforeWrite(fd, bytes.size())) {
            errno = refused;
            return false;
        }
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        at += n;
    }
    return true;
}

bool readFromStart(int fd, std::string& content, off_t size)
{
    content.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // cut short meanwhile: what it holds is its content
        done += static_cast<size_t>(n);
    }
    content.resize(done);
    return true;
}

} // namespace

// The new content written into the file itself, which every one of its names shows.
// Its old content is kept to be put back: until the first byte is written nothing of
// the file changes but its room (given back on failure), and a write that fails after
// it puts the old content back.
bool ReplacementFile::commitInPlace()
{
    const auto refused = [this](int error, nlink_t names, const char* what = nullptr) {
        error_ = "it has " + std::to_string(names) + " names (hard links) and could not be written in place ("
            + std::strerror(error) + (what ? std::string("; ") + what : std::string()) + ")";
        return fail(error);
    };
    const int fd = openRegularFile(path_, O_RDWR);
    if (fd < 0)
        return refused(errno, old_->st_nlink);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (st.st_nlink <= 1) {
        // The other names went meanwhile: replaced as a file of one name is.
        old_ = st;
        inPlace_ = false;
        const std::string content = std::exchange(content_, std::string());
        return beginTemporary() && write(content) && commit();
    }
    std::string before;
    if (!readFromStart(fd, before, st.st_size))
        return refused(errno, st.st_nlink);
    const auto oldSize = static_cast<off_t>(before.size());
    const auto newSize = static_cast<off_t>(content_.size());
    // The room first: a full disk (or a size limit) fails here, before a byte changes.
    // The reservation may lengthen the file; a failure takes that back.
    const auto giveBackRoom = [&] {
        struct stat now {};
        if (::fstat(fd, &now) == 0 && now.st_size != oldSize) {
            [[maybe_unused]] const int r = ::ftruncate(fd, oldSize);
        }
    };
    if (newSize > 0) {
        if (const int error = ::posix_fallocate(fd, 0, newSize)) {
            giveBackRoom();
            return refused(error, st.st_nlink);
        }
    }
    // A waiter that gave up on this replacement has closed the gate: nothing of it is
    // written. Past the gate the file is being written until renameDone.
    CommitGate* gate = currentCommitGate();
    if (gate && !gate->enterRename()) {
        giveBackRoom();
        return fail(ECANCELED);
    }
    if (!writeFromStart(fd, content_) || ::ftruncate(fd, newSize) != 0) {
        const int error = errno;
        const bool restored = writeFromStart(fd, before) && ::ftruncate(fd, oldSize) == 0;
        if (gate)
            gate->renameDone(false);
        return refused(error, st.st_nlink, restored ? nullptr : "its old content could not be put back");
    }
    if (gate)
        gate->renameDone(true);
    reportWritten(path_);
    if (mode_ && ::fchmod(fd, *mode_) != 0) {
        // A file system without permissions: the file keeps its own.
    }
    if (sync_) {
        if (::fsync(fd) != 0)
            return fail(errno);
        reportSynced(path_);
    }
    inPlace_ = false;
    content_.clear();
    return true;
}

void ReplacementFile::discard()
{
    temporary_.discard();
    inPlace_ = false;
    content_.clear();
}

bool replaceFile(const std::string& path, std::string_view content, std::string* error, bool sync)
{
    ReplacementFile file(path, sync);
    const bool ok = file.write(content) && file.commit();
    if (!ok && error)
        *error = file.error();
    return ok;
}

NewFile::NewFile(std::string path, std::string temporaryStem, bool sync, StaleTemporaries stale)
    : path_(std::move(path)), stem_(std::move(temporaryStem)), sync_(sync), stale_(stale)
{}

bool NewFile::fail(int error)
{
    if (error_.empty()) {
        error_ = std::strerror(error);
        errno_ = error;
    }
    temporary_.discard();
    return false;
}

bool NewFile::begin()
{
    if (begun_)
        return temporary_.isOpen();
    begun_ = true;
    if (!temporary_.create(folderOf(path_), stem_, 0666, stale_))
        return fail(errno);
    return true;
}

bool NewFile::write(std::string_view bytes)
{
    if (!begin())
        return false;
    if (!temporary_.write(bytes))
        return fail(errno);
    return true;
}

bool NewFile::publish(const std::function<void(const std::string& name)>& placed)
{
    if (!begin())
        return false;
    if (!temporary_.close(sync_))
        return fail(errno);
    const std::string folder = folderOf(path_);
    const std::string name = path_.substr(folder.size());
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    // Each step puts the file under the name only where nothing stands, in one step
    // that cannot replace what appeared there meanwhile: a rename that refuses to
    // replace, or, where the file system has none, a hard link.
    bool byLink = seams().publishByLink;
    const auto published = [&](const std::string& as) {
        path_ = as;
        if (placed)
            placed(path_);
        if (sync_)
            syncFolder(folder);
        return true;
    };
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate = folder + (n == 1 ? name : stem + "_" + std::to_string(n) + extension);
        if (!byLink) {
            if (::renameat2(AT_FDCWD, temporary_.name().c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
                temporary_.release();
                return published(candidate);
            }
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return fail(errno);
            byLink = true;
        }
        if (::link(temporary_.name().c_str(), candidate.c_str()) == 0) {
            temporary_.discard(); // the temporary name goes; the file stays under the new one
            return published(candidate);
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST); // every name is taken
}

void setFileWriteSeamsForTests(FileWriteSeams s)
{
    std::lock_guard lock(seamMutex());
    beforeWriteSet.store(static_cast<bool>(s.beforeWrite), std::memory_order_release);
    seamStore() = std::move(s);
}

FileWriteSeams fileWriteSeamsForTests() { return seams(); }

void reportWritten(const std::string& name)
{
    const FileWriteSeams s = seams();
    if (s.written)
        s.written(name);
}

int seamBeforeWrite(int fd, size_t size)
{
    if (!beforeWriteSet.load(std::memory_order_acquire))
        return 0;
    std::function<int(int, size_t)> beforeWrite;
    {
        std::lock_guard lock(seamMutex());
        beforeWrite = seamStore().beforeWrite;
    }
    return beforeWrite ? beforeWrite(fd, size) : 0;
}

namespace {

// Whether st is own: the same regular file, with no other name.
bool isOwn(const struct stat& st, const struct stat& own)
{
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_dev == own.st_dev && st.st_ino == own.st_ino;
}

} // namespace

bool replaceOwnFile(const std::string& path, const struct stat& own, std::string_view content, std::string* error,
                    bool sync)
{
    const auto failed = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string folder = folderOf(path);
    TemporaryFile temporary;
    if (!temporary.create(folder, path.substr(folder.size()), 0600) || !temporary.write(content))
        return failed(std::strerror(errno));
    keepOwnerAndMode(temporary.fd(), own);
    if (!temporary.close(sync))
        return failed(std::strerror(errno));
    // The name is looked at last, right before the rename: a link or another file put
    // at it since the caller opened it stays where it is.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0)
        return failed(std::strerror(errno));
    if (!isOwn(now, own))
        return failed(S_ISLNK(now.st_mode) || now.st_nlink > 1 ? "a link stands at its name"
                                                               : "another file stands at its name");
    if (std::rename(temporary.name().c_str(), path.c_str()) != 0)
        return failed(std::strerror(errno));
    temporary.release();
    if (sync)
        syncFolder(folder);
    return true;
}

void removeStaleTemporariesOf(const std::string& path)
{
    const std::string target = resolveLinks(path);
    if (target.empty())
        return;
    const std::string folder = folderOf(target);
    removeStaleTemporaries(folder, target.substr(folder.size()));
}

} // namespace platform
