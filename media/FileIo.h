#pragma once
// An owned file descriptor and whole-buffer reads and writes on it, for the
// recording files, the alarm database and the alarm sound.

#include <cstddef>
#include <cstdint>

namespace media {

// An open file descriptor, closed on destruction.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& o) noexcept : fd_(o.release()) {}
    FileHandle& operator=(FileHandle&& o) noexcept
    {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor; false when close reported an error (lost data on some filesystems).
    bool reset(int fd = -1);

private:
    int fd_ = -1;
};

// Writes all bytes at the current position (restarting on EINTR and short writes).
bool writeAll(int fd, const uint8_t* data, size_t size);
bool pwriteAll(int fd, const uint8_t* data, size_t size, uint64_t offset);
// Reads exactly size bytes at offset; false on an error or the end of the file.
bool preadAll(int fd, uint8_t* data, size_t size, uint64_t offset);
// Writes a record's header and body with one gathering write (restarting on short writes).
bool pwriteRecord(int fd, const uint8_t* head, size_t headSize, const uint8_t* body, size_t bodySize, uint64_t offset);

} // namespace media
