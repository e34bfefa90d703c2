#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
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
    // The threads of this run waiting for each lock, in the order they came: the
    // first of them has it next.
    std::map<std::string, std::deque<std::thread::id>> waiting;
};

// Takes self out of the queue for key (it has the lock, or gave up waiting).
void leaveQueue(Registry& r, const std::string& key, std::thread::id self)
{
    auto it = r.waiting.find(key);
    if (it == r.waiting.end())
        return;
    std::erase(it->second, self);
    if (it->second.empty())
        r.waiting.erase(it);
}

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

// Another run's waiting for a lock is told by a read lock (an open file description
// lock, apart from the flock) on the first byte of the lock file, which the waiter
// places once its first try failed and which goes when it has the lock, gives up or
// ends. A read lock needs no right to write the lock file.
struct flock firstByte(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return range;
}

void markWaiting(int fd, bool waiting)
{
    struct flock range = firstByte(waiting ? F_RDLCK : F_UNLCK);
    while (::fcntl(fd, F_OFD_SETLK, &range) != 0 && errno == EINTR) {
    }
}

bool anotherRunWaits(int fd)
{
    struct flock range = firstByte(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

void pauseUntil(std::chrono::milliseconds& pause, std::chrono::steady_clock::time_point until)
{
    const auto now = std::chrono::steady_clock::now();
    if (now < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(5));
}

// Takes the flock of fd by the deadline, trying again at growing intervals while
// another run holds it. A run that comes while another waits lets that one have the
// lock first (for a second at most, should the waiter not come for it): a run that
// takes the lock again the moment it let it go would otherwise nearly always find it
// free before a waiter that looks only now and then. 0, or the errno that refused it
// (EWOULDBLOCK: still held at the deadline).
int flockBy(int fd, std::chrono::steady_clock::time_point deadline)
{
    auto pause = std::chrono::milliseconds(1);
    const auto courtesy = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(1));
    while (std::chrono::steady_clock::now() < courtesy && anotherRunWaits(fd))
        pauseUntil(pause, courtesy);
    pause = std::chrono::milliseconds(1);
    bool waiting = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (waiting)
                markWaiting(fd, false);
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return errno;
        if (std::chrono::steady_clock::now() >= deadline)
            return EWOULDBLOCK;
        if (!waiting) {
            markWaiting(fd, true);
            waiting = true;
        }
        pauseUntil(pause, deadline);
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
        // Another thread of this run holds it or waits for it: this one waits for its
        // turn, after those that came before it.
        const auto turn = [&] {
            const auto queue = r.waiting.find(key_);
            return r.held.find(key_) == r.held.end() && (queue == r.waiting.end() || queue->second.front() == self);
        };
        if (!turn()) {
            r.waiting[key_].push_back(self);
            const bool got = r.released.wait_until(lock, deadline, turn);
            leaveQueue(r, key_, self);
            if (!got) {
                r.released.notify_all(); // the next in the queue may be first now
                error_ = inUse;
                return;
            }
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
