#pragma once
// Two hazards a program folder can hold, for the tests of the writers that replace
// a file there:
// - a link planted at the names a careless writer would use for its temporary file
//   ("<file>.tmp" and the like), pointing at a file of the operator's that must come
//   through untouched;
// - a disk that fills while a file is written: a limit on the size of the process's
//   files (RLIMIT_FSIZE), so that writes past it fail (EFBIG) as on a full disk, for
//   the superuser too.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace testfakes {

class PlantedLinks {
public:
    // Links at file's usual temporary names, all pointing at victim, which is
    // written with a content of its own.
    PlantedLinks(const std::string& file, std::string victim) : victim_(std::move(victim))
    {
        std::ofstream(victim_, std::ios::binary) << kVictimContent;
        for (const char* suffix : {".tmp", ".new", ".TMP", "~"}) {
            links_.push_back(file + suffix);
            std::filesystem::create_symlink(victim_, links_.back());
        }
    }
    // The victim still holds its own content and every planted link is still there.
    bool untouched() const
    {
        std::ifstream in(victim_, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content != kVictimContent)
            return false;
        for (const auto& link : links_)
            if (!std::filesystem::is_symlink(link))
                return false;
        return true;
    }

private:
    static constexpr const char* kVictimContent = "the operator's own file\n";
    std::string victim_;
    std::vector<std::string> links_;
};

// While it lives, no file of this process can grow beyond limitBytes: a write past the
// limit fails with EFBIG ("File too large") as a write to a full disk fails, for the
// superuser too. Only for tests whose other threads write no files meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limitBytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        const rlimit limit{limitBytes, old_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

} // namespace testfakes
