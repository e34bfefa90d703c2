#pragma once
// Runs of the program that share one program folder, for the tests of the files they
// all change: each run is a forked child of the test, and all of them are let go at
// once through a gate (a pipe whose writing end the test closes), so that their
// reads and writes of the shared file interleave as two real processes' do.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <utility>
#include <vector>

namespace testfakes {

// Waits for every child; true when each ended by itself with exit code 0.
inline bool childrenEndedWell(const std::vector<pid_t>& children)
{
    bool ended = true;
    for (const pid_t pid : children) {
        int status = 0;
        pid_t r = 0;
        while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        ended = ended && r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ended;
}

// Runs body(run) for run 0 .. runs - 1, each in a child of its own, started together.
// body returns whether its run went as it should; true when every child ended by
// itself with a true body.
inline bool runTogether(int runs, const std::function<bool(int run)>& body)
{
    int gate[2];
    if (::pipe(gate) != 0)
        return false;
    std::vector<pid_t> children;
    for (int run = 0; run < runs; ++run) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c = 0;
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(body(run) ? 0 : 1);
        }
        if (pid > 0)
            children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]); // opens the gate
    const bool all = static_cast<int>(children.size()) == runs;
    return childrenEndedWell(children) && all;
}

// A child that holds something (a lock) until the test lets it go: start() forks it,
// runs hold() in it and returns once hold() has returned true in the child; the child
// then waits until release() or the object goes, and ends.
class HoldingChild {
public:
    explicit HoldingChild(std::function<bool()> hold) : hold_(std::move(hold)) {}
    ~HoldingChild() { release(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    bool start()
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(let_) != 0)
            return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(let_[1]);
            const char held = hold_() ? 1 : 0;
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &held, 1);
            char c = 0;
            while (::read(let_[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(let_[0]);
        // A child that never answers (stuck in what it inherited) fails the start
        // instead of holding the test.
        char held = 0;
        ssize_t n = 0;
        struct pollfd answer {
            ready[0], POLLIN, 0
        };
        int polled = 0;
        while ((polled = ::poll(&answer, 1, kAnswerWaitMs)) < 0 && errno == EINTR) {
        }
        if (polled == 1) {
            while ((n = ::read(ready[0], &held, 1)) < 0 && errno == EINTR) {
            }
        } else if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
        }
        ::close(ready[0]);
        return pid_ > 0 && n == 1 && held == 1;
    }
    // Lets the child end and waits for it.
    void release()
    {
        if (pid_ <= 0)
            return;
        ::close(let_[1]);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    static constexpr int kAnswerWaitMs = 60000;
    std::function<bool()> hold_;
    int let_[2] = {-1, -1};
    pid_t pid_ = -1;
};

} // namespace testfakes
