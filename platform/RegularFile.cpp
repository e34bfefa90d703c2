#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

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

bool readRegularFile(const std::string& path, std::string& content, int flags, mode_t mode, bool* opened)
{
    content.clear();
    const int fd = openRegularFile(path, flags, mode);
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

// Six characters of a fresh name: random where the system gives randomness, else
// from the clock, the process and a counter (the exclusive create is what makes the
// name safe; this only makes a clash unlikely).
std::string freshSuffix()
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> counter{0};
    unsigned char random[6] = {};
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
        suffix += kChars[c % (sizeof kChars - 1)];
    return suffix;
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
        return fd_ >= 0;
    begun_ = true;
    // Written where a link points: the link stays and the file it names is replaced.
    const std::string target = resolveLinks(path_);
    if (target.empty())
        return fail(errno);
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        error_ = S_ISDIR(old.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return fail(EINVAL);
    }
    // A name nobody has used in the same folder, created here and now (O_EXCL, and a
    // link of that name is not followed): a file or link planted beside the file is
    // never written through.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = target + ".tmp-" + freshSuffix();
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = name;
            break;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    if (fd_ < 0)
        return fail(EEXIST);
    path_ = target;
    // The new file keeps the owner and the permissions the operator gave the old one,
    // as far as this process may give them and the file system keeps them.
    if (replacing) {
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Not this process's to give: the new file is the writer's own.
        }
        if (::fchmod(fd_, old.st_mode & 07777) != 0) {
            // A file system without permissions: the new file has its own.
        }
    }
    return true;
}

bool ReplacementFile::write(std::string_view bytes)
{
    if (!begin())
        return false;
    if (!writeAll(fd_, bytes))
        return fail(errno);
    return true;
}

bool ReplacementFile::commit()
{
    if (!begin())
        return false;
    if (mode_ && ::fchmod(fd_, *mode_) != 0) {
        // As the kept permissions: a wish that a file system without them ignores.
    }
    if (sync_ && ::fsync(fd_) != 0)
        return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0)
        return fail(errno);
    temporary_.clear();
    return true;
}

void ReplacementFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool replaceFile(const std::string& path, std::string_view content, std::string* error, bool sync)
{
    ReplacementFile file(path, sync);
    const bool ok = file.write(content) && file.commit();
    if (!ok && error)
        *error = file.error();
    return ok;
}

} // namespace platform
