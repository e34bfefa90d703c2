#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

std::atomic<std::chrono::milliseconds::rep> waitForTests{0};

std::chrono::milliseconds lockWait()
{
    const auto set = waitForTests.load();
    return set > 0 ? std::chrono::milliseconds(set) : kFileLockWait;
}

// The locks this run holds, by lock file name: the thread holding each, how often it
// took it, and the open lock file that carries the flock.
struct Holder {
    std::thread::id thread;
    int depth = 0;
    int fd = -1;
};

struct Registry {
    std::mutex guard;
    std::condition_variable released;
    std::map<std::string, Holder> held;
};

Registry& lockRegistry()
{
    static Registry r;
    return r;
}

std::string seconds(std::chrono::milliseconds wait)
{
    const auto ms = wait.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Opens the lock file at name, made when missing, never through a link and only when
// it is a regular file (a FIFO is not waited on). -1 with *why set on failure.
int openLockFile(const std::string& name, std::string& why)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = errno == ELOOP ? "a link stands at its name" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = st.st_mode == 0 ? std::strerror(errno) : "it is not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes the flock of fd by the deadline, trying again at growing intervals while
// another run holds it. 0, or the errno that refused it (EWOULDBLOCK: still held at
// the deadline).
int flockBy(int fd, std::chrono::steady_clock::time_point deadline)
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return errno;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
}

} // namespace

FileLock::FileLock(const std::string& path) : key_(lockPathOf(path))
{
    const auto wait = lockWait();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const auto self = std::this_thread::get_id();
    const std::string inUse = "another writer held its lock \"" + key_ + "\" for more than " + seconds(wait);
    Registry& r = lockRegistry();
    {
        std::unique_lock lock(r.guard);
        auto it = r.held.find(key_);
        if (it != r.held.end() && it->second.thread == self) {
            ++it->second.depth;
            held_ = true;
            return;
        }
        // Another thread of this run holds it: this one waits for its release.
        if (!r.released.wait_until(lock, deadline, [&] { return r.held.find(key_) == r.held.end(); })) {
            error_ = inUse;
            return;
        }
        r.held[key_] = Holder{self, 1, -1}; // claimed for this thread while the flock is taken
    }
    std::string why;
    const int fd = openLockFile(key_, why);
    const int refused = fd < 0 ? -1 : flockBy(fd, deadline);
    std::lock_guard lock(r.guard);
    if (refused != 0) {
        if (fd >= 0)
            ::close(fd);
        if (fd < 0)
            error_ = "its lock file \"" + key_ + "\" cannot be opened (" + why + ")";
        else if (refused == EWOULDBLOCK)
            error_ = inUse;
        else
            error_ = "its lock file \"" + key_ + "\" cannot be locked (" + std::strerror(refused) + ")";
        r.held.erase(key_);
        r.released.notify_all();
        return;
    }
    r.held[key_].fd = fd;
    held_ = true;
}

FileLock::~FileLock()
{
    if (!held_)
        return;
    Registry& r = lockRegistry();
    std::lock_guard lock(r.guard);
    auto it = r.held.find(key_);
    if (it == r.held.end() || --it->second.depth > 0)
        return;
    ::close(it->second.fd); // releases the flock
    r.held.erase(it);
    r.released.notify_all();
}

void setFileLockWaitForTests(std::chrono::milliseconds wait) { waitForTests = wait.count(); }

} // namespace platform
