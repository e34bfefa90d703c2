/*
 * Moves whole buffers between memory and a file descriptor, looping over the partial transfers
 * that the system calls may report. writeAll advances the descriptor's file position, while the
 * functions that take an offset leave it alone. The writers at an offset ask the test seam once
 * per call, before any byte goes out. Bytes transferred before a failure are not undone.
 */
#include "media/FileIo.h"

#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/RegularFile.h"

namespace media {

namespace {

// A write the test seam fails (platform::FileWriteSeams::beforeWrite, which may also
// hold it as a slow or stuck disk does): false with errno set, as the system call
// reports it.
bool seamFails(int fd, size_t size)
{
    const int error = platform::seamBeforeWrite(fd, size);
    if (error == 0)
        return false;
    errno = error;
    return true;
}

} // namespace

// The old descriptor is closed before the new one is stored, and the new one is taken over even
// when that close fails. With nothing open the result is true.
bool FileHandle::reset(int fd)
{
    bool ok = true;
    if (fd_ >= 0)
        ok = ::close(fd_) == 0;
    fd_ = fd;
    return ok;
}

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // A zero count sets no errno and retrying it could loop forever, so it is reported as
            // an I/O error.
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool pwriteAll(int fd, const uint8_t* data, size_t size, uint64_t offset)
{
    if (seamFails(fd, size))
        return false;
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool preadAll(int fd, uint8_t* data, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 is the end of the file and sets no errno; data may already hold the bytes read before
        // it.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool pwriteRecord(int fd, const uint8_t* head, size_t headSize, const uint8_t* body, size_t bodySize, uint64_t offset)
{
    if (seamFails(fd, headSize + bodySize))
        return false;
    iovec parts[2] = {{const_cast<uint8_t*>(head), headSize}, {const_cast<uint8_t*>(body), bodySize}};
    int first = 0;
    size_t left = headSize + bodySize;
    while (left > 0) {
        const ssize_t n = ::pwritev(fd, parts + first, 2 - first, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        size_t done = static_cast<size_t>(n);
        left -= done;
        offset += done;
        // Drops the parts that are fully written. With a 16-byte head, a 100-byte body and n = 40,
        // the head goes, done becomes 24, and the next write starts at body + 24 with 76 bytes
        // left.
        while (first < 2 && done >= parts[first].iov_len) {
            done -= parts[first].iov_len;
            ++first;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    return true;
}

} // namespace media
