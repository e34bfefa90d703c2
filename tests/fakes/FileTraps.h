#pragma once
// Hazards a program or record folder can hold, for the tests of the writers:
// - links planted at the names a careless writer would use for its temporary file
//   ("<file>.tmp" and the like) and at the first temporary name the replacement of
//   platform/ really tries, pointing at a file of the operator's that must come
//   through untouched;
// - a disk that fills while a file is written, without root or a file system of its
//   own: under a file-size limit (RLIMIT_FSIZE) with SIGXFSZ ignored, a write reaching
//   past the limit is cut short at it and the next one fails with EFBIG ("File too
//   large"), as a write to a full disk fails, for the superuser too;
// - another user (a member of a file's group) writing, in a child process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/RegularFile.h"

namespace testfakes {

// Gives path (a link itself, not what it names) the last-write time of ageSeconds ago.
inline bool setAge(const std::string& path, long ageSeconds)
{
    const timespec then{std::time(nullptr) - ageSeconds, 0};
    const timespec times[2] = {then, then};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

class PlantedLinks {
public:
    // The suffix of the first temporary name every replacement tries while the links
    // are planted: the link there meets the replacement's own first attempt.
    static constexpr const char* kPlantedSuffix = "trap00";

    // Links at file's usual temporary names, and at the first temporary name the
    // replacement tries (beside the file that a link at file leads to), all pointing at
    // victim, which is written with a content of its own. The last one looks like a
    // temporary file left long ago.
    PlantedLinks(const std::string& file, std::string victim)
        : victim_(std::move(victim)), seams_(platform::fileWriteSeamsForTests())
    {
        std::ofstream(victim_, std::ios::binary) << kVictimContent;
        for (const char* suffix : {".tmp", ".new", ".TMP", "~"})
            links_.push_back(file + suffix);
        links_.push_back(platform::resolveLinks(file) + ".tmp-" + kPlantedSuffix);
        for (const auto& link : links_)
            std::filesystem::create_symlink(victim_, link);
        EXPECT_TRUE(setAge(links_.back(), 7 * 24 * 3600));
        platform::FileWriteSeams planted = seams_;
        planted.firstSuffix = kPlantedSuffix;
        platform::setFileWriteSeamsForTests(planted);
    }
    ~PlantedLinks() { platform::setFileWriteSeamsForTests(seams_); }
    PlantedLinks(const PlantedLinks&) = delete;
    PlantedLinks& operator=(const PlantedLinks&) = delete;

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
    platform::FileWriteSeams seams_;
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

// Runs body in a forked child of another user (uid, with gid and the supplementary
// groups); returns body's result as the child's exit code (0-127), 127 when the child
// could not take that identity, or -1 when it did not end by itself. Needs root.
inline int runAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const bool became = ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
        ::_exit(became ? body() : 127);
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
