#include "platform/FileLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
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

using Key = FileLock::Key;

Key keyOf(const struct stat& st) { return Key{st.st_dev, st.st_ino}; }

// The locks this run holds, by lock file: the thread holding each, how often it took
// it, the open lock file that carries the flock, the data file as it was found when
// the lock was taken (a regular file; another name of it is the same lock), and the
// open data file that carries the flock of a file of several names.
struct Holder {
    std::thread::id thread;
    int depth = 0;
    int fd = -1;
    std::optional<Key> data;
    int dataFd = -1;
};

struct Registry {
    std::mutex guard;
    std::condition_variable released;
    std::map<Key, Holder> held;
    // The threads of this run waiting for each lock, in the order they came: the
    // first of them has it next.
    std::map<Key, std::deque<std::thread::id>> waiting;
};

// Takes self out of the queue for key (it has the lock, or gave up waiting).
void leaveQueue(Registry& r, const Key& key, std::thread::id self)
{
    auto it = r.waiting.find(key);
    if (it == r.waiting.end())
        return;
    std::erase(it->second, self);
    if (it->second.empty())
        r.waiting.erase(it);
}

// The registry of this process. A child made by fork (a program started, another run
// in a test) has only the thread that forked: the locks and waiters of the parent's
// other threads are not its own, and a guard one of them held at the fork would never
// be let go. The fork waits until no thread is inside the registry, and the child
// starts with an empty one of its own; the parent's lock files it inherited are closed
// in the child (the parent's flocks stay, as its own descriptors still hold them).
std::atomic<Registry*> processRegistry{nullptr};
std::atomic<Registry*> inheritedRegistry{nullptr}; // the parent's, in a forked child

void forkPrepare() { processRegistry.load()->guard.lock(); }
void forkParent() { processRegistry.load()->guard.unlock(); }
void forkChild()
{
    Registry* inherited = processRegistry.load();
    for (const auto& [key, holder] : inherited->held) {
        if (holder.fd >= 0)
            ::close(holder.fd);
        if (holder.dataFd >= 0)
            ::close(holder.dataFd);
    }
    // The guard was taken by this very thread before the fork; the inherited registry is
    // then left as it is (its condition variable may count waiters the child does not
    // have).
    inherited->guard.unlock();
    inheritedRegistry.store(inherited); // kept, not freed
    processRegistry.store(new Registry);
}

Registry& lockRegistry()
{
    Registry* r = processRegistry.load();
    if (r == nullptr) {
        // Only while the program starts (below), on its one thread.
        r = new Registry;
        processRegistry.store(r);
        ::pthread_atfork(forkPrepare, forkParent, forkChild);
    }
    return *r;
}

// The registry is made while the program starts, before any thread: a fork never meets
// it half made (a child would wait for ever for the thread making it).
[[maybe_unused]] const bool registryMadeAtStart = (lockRegistry(), true);

// Opens the lock file at name, made when missing, never through a link and only when
// it is a regular file (a FIFO is not waited on); st is then its status. -1 with why
// and error (the errno) set on failure.
int openLockFile(const std::string& name, struct stat& st, std::string& why, int& error)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        why = error == ELOOP ? "a link stands at its name" : std::strerror(error);
        return -1;
    }
    st = {};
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
// refused it (EWOULDBLOCK: still held at the end of the wait). waited is set when
// the lock was not free at once.
int flockBy(int fd, WaitEnd& end, bool& waited)
{
    auto pause = std::chrono::milliseconds(1);
    const auto courtesy = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < std::min(courtesy, end.at()) && anotherRunWaits(fd)) {
        waited = true;
        pauseUntil(pause, std::min(courtesy, end.at()));
    }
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
            waited = true;
        }
        pauseUntil(pause, end.at());
    }
}

// The flock of the data file at target when it is a regular file of more than one
// name (data: as the lock found it, looked at again when the lock was waited for, as
// the file may have been replaced or given another name meanwhile; then as locked).
// 0 with dataFd -1 when the file needs none, or cannot be opened for reading (the
// caller's own read or write of it fails then too); else as flockBy.
int lockDataFile(const std::string& target, struct stat& data, bool waited, WaitEnd& end, int& dataFd)
{
    dataFd = -1;
    if (waited && ::lstat(target.c_str(), &data) != 0)
        data = {};
    if (!S_ISREG(data.st_mode) || data.st_nlink < 2)
        return 0;
    const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) {
        ::close(fd);
        return 0;
    }
    bool alsoWaited = false;
    const int refused = flockBy(fd, end, alsoWaited);
    if (refused != 0) {
        ::close(fd);
        return refused;
    }
    data = st;
    dataFd = fd;
    return 0;
}

} // namespace

std::string FileLock::lockPathOf(const std::string& path)
{
    const std::string target = resolveLinks(path);
    return target.empty() ? target : target + ".lock";
}

FileLock::FileLock(const std::string& path, std::chrono::milliseconds wait, Name name)
{
    WaitEnd end(wait);
    // What stands at the name: one look for a name that is no link; the chain of
    // links is walked only for one that is. A name whose links cannot be followed to
    // a file (a loop), or that cannot be looked at, cannot be written either: the
    // reason is the one the write would give ("Too many levels of symbolic links").
    if (::lstat(path.c_str(), &found_) != 0) {
        found_ = {};
        if (errno != ENOENT) {
            error_ = std::strerror(errno);
            return;
        }
    }
    const bool link = S_ISLNK(found_.st_mode);
    if (name == Name::OwnFileOnly && found_.st_mode != 0 && (!S_ISREG(found_.st_mode) || found_.st_nlink > 1)) {
        error_ = link ? "a link stands at its name" : "it is not a file of its own";
        return;
    }
    std::string target = path;
    struct stat data = found_;
    if (link) {
        target = resolveLinks(path);
        if (target.empty()) {
            error_ = std::strerror(errno);
            return;
        }
        if (::lstat(target.c_str(), &data) != 0)
            data = {};
    }
    lockName_ = target + ".lock";
    const auto self = std::this_thread::get_id();
    Registry& r = lockRegistry();
    // A thread that holds the lock of the file, by this name or another one, has it
    // again at once.
    const auto takenAgain = [&](std::map<Key, Holder>::iterator it) {
        ++it->second.depth;
        key_ = it->first;
        held_ = true;
    };
    if (S_ISREG(data.st_mode)) {
        std::lock_guard lock(r.guard);
        for (auto it = r.held.begin(); it != r.held.end(); ++it)
            if (it->second.thread == self && it->second.data == keyOf(data)) {
                takenAgain(it);
                return;
            }
    }

    struct stat lockFile {};
    std::string why;
    int openError = 0;
    const int fd = openLockFile(lockName_, lockFile, why, openError);
    if (fd < 0) {
        error_ = openError == ENOENT ? why : "its lock file \"" + lockName_ + "\" cannot be opened (" + why + ")";
        return;
    }
    key_ = keyOf(lockFile);
    const auto inUse = [&] {
        return "another writer held its lock \"" + lockName_ + "\" for more than " + waitText(end.waited());
    };
    bool waited = false;
    {
        std::unique_lock lock(r.guard);
        auto it = r.held.find(key_);
        if (it != r.held.end() && it->second.thread == self) {
            takenAgain(it);
            lock.unlock();
            ::close(fd); // the one that holds it stays open
            return;
        }
        // Another thread of this run holds it or waits for it: this one waits for its
        // turn, after those that came before it.
        const auto turn = [&] {
            const auto queue = r.waiting.find(key_);
            return r.held.find(key_) == r.held.end() && (queue == r.waiting.end() || queue->second.front() == self);
        };
        if (!turn()) {
            waited = true;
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
                lock.unlock();
                ::close(fd);
                error_ = inUse();
                return;
            }
        }
        r.held[key_] = Holder{self, 1, -1, std::nullopt, -1}; // claimed for this thread while the flocks are taken
    }
    int refused = flockBy(fd, end, waited);
    int dataFd = -1;
    bool dataRefused = false;
    if (refused == 0) {
        refused = lockDataFile(target, data, waited, end, dataFd);
        dataRefused = refused != 0;
    }
    std::lock_guard lock(r.guard);
    if (refused != 0) {
        ::close(fd);
        if (dataRefused && refused == EWOULDBLOCK)
            error_ = "another writer held \"" + target + "\" through another of its names for more than "
                + waitText(end.waited());
        else if (refused == EWOULDBLOCK)
            error_ = inUse();
        else if (dataRefused)
            error_ = "\"" + target + "\" cannot be locked (" + std::strerror(refused) + ")";
        else
            error_ = "its lock file \"" + lockName_ + "\" cannot be locked (" + std::strerror(refused) + ")";
        r.held.erase(key_);
        r.released.notify_all();
        return;
    }
    Holder& holder = r.held[key_];
    holder.fd = fd;
    holder.dataFd = dataFd;
    if (S_ISREG(data.st_mode))
        holder.data = keyOf(data);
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
    if (it->second.dataFd >= 0)
        ::close(it->second.dataFd); // releases the data file's flock
    ::close(it->second.fd);         // releases the flock
    r.held.erase(it);
    r.released.notify_all();
}

void setFileLockWaitForTests(std::chrono::milliseconds wait) { waitForTests = wait.count(); }

} // namespace platform
