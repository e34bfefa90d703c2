#pragma once
// Opening a file the program reads or keeps (settings, sounds, databases, images)
// without letting what stands at its name hold the caller: a FIFO's open waits for
// a writer and a device's read may never end, so only a regular file is taken.

#include <sys/types.h>

#include <string>

namespace platform {

// Opens path with flags (O_CLOEXEC added) without waiting, and keeps the descriptor
// only when it names a regular file; the descriptor is then in blocking mode again.
// -1 on failure, errno set: the open's or fstat's own error, EISDIR for a folder,
// EINVAL for anything else that is not a regular file. notRegular (when given) tells
// whether the name was there but not a regular file.
int openRegularFile(const std::string& path, int flags, mode_t mode = 0, bool* notRegular = nullptr);

} // namespace platform
