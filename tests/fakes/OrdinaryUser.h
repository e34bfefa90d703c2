#pragma once
// Runs a check with the rights of an ordinary user, for the cases that only such a
// user meets (a folder or a file it may not write, a file it may not read): the
// superuser's rights would let every write through. Run as the superuser, the check
// runs in a forked child that gives those rights up for the user "nobody"; the files
// it is to reach must then be open to that user. Otherwise it runs in the process.
// The check reports through its result only (a test failure inside a child does not
// reach the runner) and must not use threads.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>

namespace testfakes {

enum class OrdinaryUserRun { Passed, Failed, NotPossible };

inline void PrintTo(OrdinaryUserRun run, std::ostream* out)
{
    *out << (run == OrdinaryUserRun::Passed ? "passed" : run == OrdinaryUserRun::Failed ? "failed" : "not possible");
}

inline OrdinaryUserRun asOrdinaryUser(const std::function<bool()>& check)
{
    if (::geteuid() != 0)
        return check() ? OrdinaryUserRun::Passed : OrdinaryUserRun::Failed;
    const pid_t child = ::fork();
    if (child < 0)
        return OrdinaryUserRun::NotPossible;
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    pid_t r = 0;
    while ((r = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != child || !WIFEXITED(status) || WEXITSTATUS(status) == 1)
        return OrdinaryUserRun::Failed;
    return WEXITSTATUS(status) == 0 ? OrdinaryUserRun::Passed : OrdinaryUserRun::NotPossible;
}

} // namespace testfakes
