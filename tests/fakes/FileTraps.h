#pragma once
// Two hazards a program or record folder can hold, for the tests of the writers:
// - a link planted at the names a careless writer would use for its temporary file
//   ("<file>.tmp" and the like), pointing at a file of the operator's that must come
//   through untouched;
// - a disk that fills while a file is written, without root or a file system of its
//   own: under a file-size limit (RLIMIT_FSIZE) with SIGXFSZ ignored, a write reaching
//   past the limit is cut short at it and the next one fails with EFBIG ("File too
//   large"), as a write to a full disk fails, for the superuser too.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Sets the calling process's file-size limit (any value up to the hard limit, so a
// child may lower and raise it again).
inline bool limitFileSize(rlim_t bytes)
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_FSIZE, &lim) != 0)
        return false;
    lim.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

// Runs body in a forked child whose files cannot grow past limit bytes; returns
// body's result as the child's exit code (0-127), or -1 when the child did not end
// by itself. body must report through its result or through files: a test failure
// inside the child does not reach the runner. For writers that run threads.
inline int runWithFileSizeLimit(rlim_t limit, const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::_exit(limitFileSize(limit) ? body() : 127);
    }
    int status = 0;
    pid_t r = 0;
    while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same limit on the test's own process while the object lives, for a writer
// called on the test's thread while no other thread writes files.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limitBytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_TRUE(limitFileSize(limitBytes));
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
