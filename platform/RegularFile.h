#pragma once
// Opening and replacing the files the program reads or keeps (settings, sounds,
// databases, images, snapshots, logs).
//
// Opening never lets what stands at the name hold the caller: a FIFO's open waits
// for a writer and a device's read may never end, so only a regular file is taken.
//
// Replacing writes the new content to a temporary file in the same folder and
// renames it over the old one, so a crash or a failed write (a full disk) leaves
// the old file whole. The temporary file is always created new under a fresh name:
// nothing that stands in the folder (a file or a link of any name) is ever opened
// for writing. A file reached through a link is replaced where the link points, and
// the link stays.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Opens path with flags (O_CLOEXEC added) without waiting, and keeps the descriptor
// only when it names a regular file; the descriptor is then in blocking mode again.
// -1 on failure, errno set: the open's or fstat's own error, EISDIR for a folder,
// EINVAL for anything else that is not a regular file. notRegular (when given) tells
// whether the name was there but not a regular file.
int openRegularFile(const std::string& path, int flags, mode_t mode = 0, bool* notRegular = nullptr);

// Reads the whole of a regular file, opened as openRegularFile opens it (flags and
// mode as for it, read only by default; O_CREAT makes a missing file), into content. false with errno set
// when it cannot be opened (*opened false then, when given) or read to its end.
bool readRegularFile(const std::string& path, std::string& content, int flags = 0, mode_t mode = 0,
                     bool* opened = nullptr);

// The name a write to path reaches: path when it is no link (or not there), else the
// name its chain of links ends at (a link relative to its own folder). Empty with
// errno set (ELOOP for a chain that does not end) when it cannot be told.
std::string resolveLinks(const std::string& path);

// The new content of one file, written piece by piece and put in place by commit().
// Nothing is created before the first write or the commit. An object that is not
// committed leaves the old file as it was and removes its temporary file.
class ReplacementFile {
public:
    // sync: the content reaches the disk before the rename (a power cut then leaves
    // the old or the new file, never an empty one); the trace log goes without.
    explicit ReplacementFile(std::string path, bool sync = true);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Appends bytes; false once anything has failed (error() says why).
    bool write(std::string_view bytes);
    // The new file gets these permissions rather than those of the file it replaces
    // (a copy takes its original's). Like the kept ones they are a wish: a file
    // system without permissions (a FAT disk) keeps its own.
    void setMode(mode_t mode) { mode_ = mode; }
    // Puts the new file in place: it keeps the owner and permissions of the file it
    // replaces where it can (a new file gets the process's default ones). false, with
    // the old file as it was, when anything failed.
    bool commit();
    // Drops what was written; the old file stays as it was.
    void discard();

    // Why the replacement failed ("No space left on device"); empty while it has not.
    const std::string& error() const { return error_; }

private:
    bool begin();
    bool fail(int error);

    std::string path_;
    std::string temporary_;
    std::string error_;
    int fd_ = -1;
    std::optional<mode_t> mode_;
    bool sync_;
    bool begun_ = false;
};

// Replaces the file at path with content in one call, as ReplacementFile does;
// false (the old file as it was) on failure, with the reason in *error when given.
bool replaceFile(const std::string& path, std::string_view content, std::string* error = nullptr, bool sync = true);

} // namespace platform
