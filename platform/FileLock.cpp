#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/RegularFile.h"
#include "platform/Thread.h"

namespace platform {

namespace {

std::atomic<std::chrono::milliseconds::rep> waitForTests{0};

using Clock = std::chrono::steady_clock;

// How often a waiter of this run looks whether the program's end has begun.
constexpr std::chrono::milliseconds kEndCheck{50};

// When a wait for a lock ends: the caller's wait after its start, and at the
// program's end no later than its deadline less kProgramEndLockReserve (one try when
// that has passed).
class WaitEnd {
public:
    explicit WaitEnd(std::chrono::milliseconds wait) : start_(Clock::now())
    {
        const auto set = waitForTests.load();
        if (set > 0)
            wait = std::min(wait, std::chrono::milliseconds(set));
        at_ = start_ + wait;
        at();
    }
    Clock::time_point at()
    {
        if (!ending_ && Thread::programEnding()) {
            ending_ = true;
            at_ = std::max(start_, std::min(at_, Thread::programEndDeadline(uint32_t(kEndReserve.count()))));
        }
        return at_;
    }
    // The wait that ran out.
    std::chrono::milliseconds waited() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at_ - start_);
    }

private:
    static constexpr std::chrono::milliseconds kEndReserve{kProgramEndLockReserve};
    Clock::time_point start_;
    Clock::time_point at_;
    bool ending_ = false;
};

// The name of the lock file in this run's registry: its folder's canonical name, so
// that the names of one file reached through links, "..", or a linked folder are one
// lock. The name as it is when the folder cannot be told (it is not there: the lock
// file cannot be made either).
std::string canonicalName(const std::string& lockName)
{
    const auto slash = lockName.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : lockName.substr(0, slash + 1);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr)
        return lockName;
    std::string name(real);
    std::free(real);
    if (name.empty() || name.back() != '/')
        name += '/';
    return name + lockName.substr(slash == std::string::npos ? 0 : slash + 1);
}

// The locks this run holds, by canonical lock file name: the thread holding each, how
// often it took it, and the open lock file that carries the flock.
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

// Opens the lock file at name, made when missing, never through a link and only when
// it is a regular file (a FIFO is not waited on). -1 with why and error (the errno)
// set on failure.
int openLockFile(const std::string& name, std::string& why, int& error)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        why = error == ELOOP ? "a link stands at its name" : std::strerror(error);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = st.st_mode == 0 ? errno : EINVAL;
        why = st.st_mode == 0 ? std::strerror(error) : "it is not a regular file";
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

void pauseUntil(std::chrono::milliseconds& pause, Clock::time_point until)
{
    const auto now = Clock::now();
    if (now < until)
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, until - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(5));
}

// Takes the flock of fd by the end of the wait, trying again at growing intervals
// while another run holds it. A run that comes while another waits lets that one
// have the lock first (for a second at most, should the waiter not come for it): a
// run that takes the lock again the moment it let it go would otherwise nearly always
// find it free before a waiter that looks only now and then. 0, or the errno that
// refused it (EWOULDBLOCK: still held at the end of the wait).
int flockBy(int fd, WaitEnd& end)
{
    auto pause = std::chrono::milliseconds(1);
    const auto courtesy = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < std::min(courtesy, end.at()) && anotherRunWaits(fd))
        pauseUntil(pause, std::min(courtesy, end.at()));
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
        if (Clock::now() >= end.at())
            return EWOULDBLOCK;
        if (!waiting) {
            markWaiting(fd, true);
            waiting = true;
        }
        pauseUntil(pause, end.at());
    }
}

} // namespace

std::string FileLock::lockPathOf(const std::string& path)
{
    const std::string target = resolveLinks(path);
    return target.empty() ? target : target + ".lock";
}

FileLock::FileLock(const std::string& path, std::chrono::milliseconds wait)
{
    WaitEnd end(wait);
    // A name whose links cannot be followed to a file (a loop), or that leads into a
    // folder that is not there, cannot be written either: the reason is the one the
    // write would give ("Too many levels of symbolic links").
    lockName_ = lockPathOf(path);
    if (lockName_.empty()) {
        error_ = std::strerror(errno);
        return;
    }
    key_ = canonicalName(lockName_);
    const auto self = std::this_thread::get_id();
    const auto inUse = [&] {
        return "another writer held its lock \"" + lockName_ + "\" for more than " + waitText(end.waited());
    };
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
            bool got = false;
            for (;;) {
                if ((got = turn()))
                    break;
                const auto until = end.at();
                const auto now = Clock::now();
                if (now >= until)
                    break;
                r.released.wait_until(lock, std::min(until, now + kEndCheck));
            }
            leaveQueue(r, key_, self);
            if (!got) {
                r.released.notify_all(); // the next in the queue may be first now
                error_ = inUse();
                return;
            }
        }
        r.held[key_] = Holder{self, 1, -1}; // claimed for this thread while the flock is taken
    }
    std::string why;
    int openError = 0;
    const int fd = openLockFile(lockName_, why, openError);
    const int refused = fd < 0 ? -1 : flockBy(fd, end);
    std::lock_guard lock(r.guard);
    if (refused != 0) {
        if (fd >= 0)
            ::close(fd);
        if (fd < 0 && openError == ENOENT)
            error_ = why;
        else if (fd < 0)
            error_ = "its lock file \"" + lockName_ + "\" cannot be opened (" + why + ")";
        else if (refused == EWOULDBLOCK)
            error_ = inUse();
        else
            error_ = "its lock file \"" + lockName_ + "\" cannot be locked (" + std::strerror(refused) + ")";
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
