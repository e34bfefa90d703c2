#pragma once
// Writing a file whole or not at all: the content goes to a new file beside the
// target and takes the target's name only once all of it is on the disk. A write
// that fails part-way (a full disk, a file-size limit) leaves the target as it was
// and no file of its own behind.

#include <cstddef>
#include <initializer_list>
#include <string>

namespace platform {

// Bytes of one part of a file's content.
struct FilePart {
    const void* data = nullptr;
    size_t size = 0;
};

// Writes parts, one after another, as the whole content of path, replacing a file
// of that name. The new file is created exclusively in path's folder (so no other
// file is ever written through), written, flushed to the disk, closed and renamed
// over path; on any failure it is removed again and path is untouched. A new file
// has the mode a plain create gives (0666 less the umask). false with errno set.
bool replaceFileWhole(const std::string& path, std::initializer_list<FilePart> parts);

} // namespace platform
