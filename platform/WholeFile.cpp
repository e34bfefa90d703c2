#include "platform/WholeFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

bool writeAll(int fd, const FilePart& part)
{
    const auto* at = static_cast<const char*>(part.data);
    size_t left = part.size;
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        at += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Creates a file of a fresh name ".<name>.<pid>-<n>.part" beside path: hidden, and
// never one that exists already. -1 with errno set when none can be made.
int createSibling(const std::string& path, std::string& sibling)
{
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        sibling = folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
        const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool replaceFileWhole(const std::string& path, std::initializer_list<FilePart> parts)
{
    std::string sibling;
    const int fd = createSibling(path, sibling);
    if (fd < 0)
        return false;
    bool ok = true;
    for (const FilePart& part : parts)
        ok = ok && writeAll(fd, part);
    // Some file systems report a full disk only when the data are flushed.
    ok = ok && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(sibling.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(sibling.c_str());
        errno = error;
    }
    return ok;
}

} // namespace platform
