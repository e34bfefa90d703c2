#pragma once
// Writes that fail part-way, as on a full disk, without root or a file system of
// their own: under a file-size limit (RLIMIT_FSIZE) with SIGXFSZ ignored, a write
// reaching past the limit is cut short at it and the next one fails with EFBIG.
// The limit holds for a whole process, so the writing runs in a forked child and
// the test runner is never touched by it.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>

namespace testfakes {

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
// inside the child does not reach the runner.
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

} // namespace testfakes
