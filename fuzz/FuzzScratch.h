#pragma once
// A private scratch folder for the targets that read files (one per process,
// removed at exit), and the check that stops the run when an expectation fails.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzing {

inline void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

inline const std::string& scratchFolder()
{
    static const std::string folder = [] {
        // In memory where the system has a memory file system: the targets that save
        // files wait for no disk (a file replaced is flushed to the disk first).
        std::error_code shm;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", shm) && ::access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
        std::string pattern = (base / "corvexa-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        static const std::string made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return pattern + "/";
    }();
    return folder;
}

inline void writeWhole(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

} // namespace fuzzing
