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
#include <memory>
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

// A lock file of the program folder kept open between its locks (keepLockFilesOpenIn):
// the files there are changed again and again (a trace line, an alarm, a save), and
// opening and closing the lock file each time cost as much as the rest of the lock.
// Closed when it is forgotten and no lock holds it.
struct KeptLockFile {
    explicit KeptLockFile(int f) : fd(f) {}
    ~KeptLockFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    KeptLockFile(const KeptLockFile&) = delete;
    KeptLockFile& operator=(const KeptLockFile&) = delete;
    int fd;
    // When this run last looked for another run waiting for the lock (flockBy).
    std::atomic<Clock::rep> lastLook{0}; // 0: never
};

// At most this many are kept: the program folder holds a handful of shared files.
constexpr size_t kMaxKeptLockFiles = 8;

// The locks this run holds, by lock file: the thread holding each, how often it took
// it, the open lock file that carries the flock (and the kept one it is, if it is),
// the data file as it was found when the lock was taken (a regular file; another name
// of it is the same lock), and the open data file that carries the flock of a file of
// several names.
struct Holder {
    std::thread::id thread;
    int depth = 0;
    int fd = -1;
    std::shared_ptr<KeptLockFile> kept;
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
    // The folder whose lock files are kept open ("/" at its end; empty: none), and those
    // kept open, by name.
    std::string keptFolder;
    std::map<std::string, std::shared_ptr<KeptLockFile>> kept;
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
    // A kept lock file may be both held and kept: closed once, and marked so.
    const auto closeKept = [](const std::shared_ptr<KeptLockFile>& kept) {
        if (kept->fd >= 0) {
            ::close(kept->fd);
            kept->fd = -1;
        }
    };
    for (auto& [key, holder] : inherited->held) {
        if (holder.kept)
            closeKept(holder.kept);
        else if (holder.fd >= 0)
            ::close(holder.fd);
        if (holder.dataFd >= 0)
            ::close(holder.dataFd);
    }
    for (auto& [name, kept] : inherited->kept)
        closeKept(kept);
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
// the lock was not free at once. lastLook, of a lock file kept open, is when this run
// last looked for a waiting run there: a run that looked less than kLookEvery ago
// takes the lock without looking again. A waiter tries again only every few
// milliseconds, so it is still seen before it tries again, and a run that takes and
// lets go of a lock many times a millisecond (a burst of trace lines) looks only now
// and then.
constexpr auto kLookEvery = std::chrono::milliseconds(1);

int flockBy(int fd, WaitEnd& end, bool& waited, std::atomic<Clock::rep>* lastLook = nullptr)
{
    auto pause = std::chrono::milliseconds(1);
    const auto now = Clock::now();
    const Clock::rep looked = lastLook ? lastLook->load() : 0;
    if (looked == 0 || now - Clock::time_point(Clock::duration(looked)) >= kLookEvery) {
        const auto courtesy = now + std::chrono::seconds(1);
        while (Clock::now() < std::min(courtesy, end.at()) && anotherRunWaits(fd)) {
            waited = true;
            pauseUntil(pause, std::min(courtesy, end.at()));
        }
        if (lastLook)
            lastLook->store(Clock::now().time_since_epoch().count());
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
        const int refused = errno != EWOULDBLOCK ? errno : Clock::now() >= end.at() ? EWOULDBLOCK : 0;
        if (refused != 0) {
            // The lock file may stay open (kept): the mark goes with the wait.
            if (waiting)
                markWaiting(fd, false);
            return refused;
        }
        if (!waiting) {
            markWaiting(fd, true);
            waiting = true;
            waited = true;
        }
        pauseUntil(pause, end.at());
    }
}

// Whether the lock file at name lies in the folder whose lock files are kept open.
// Call with the registry's guard held.
bool keptOpen(const Registry& r, const std::string& name)
{
    const std::string& folder = r.keptFolder;
    return !folder.empty() && name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0
        && name.find('/', folder.size()) == std::string::npos;
}

// The lock file kept open at name, with its status in st, while it still has a name:
// one removed or replaced at its name since (by the operator, or another run after
// that) locks nothing another run takes, and is forgotten. Null when none is kept;
// keep then tells whether the one opened now is to be kept.
std::shared_ptr<KeptLockFile> keptLockFile(Registry& r, const std::string& name, struct stat& st, bool& keep)
{
    std::shared_ptr<KeptLockFile> kept;
    {
        std::lock_guard lock(r.guard);
        keep = keptOpen(r, name);
        const auto it = keep ? r.kept.find(name) : r.kept.end();
        if (it == r.kept.end())
            return nullptr;
        kept = it->second;
    }
    st = {};
    if (::fstat(kept->fd, &st) == 0 && st.st_nlink > 0)
        return kept;
    std::lock_guard lock(r.guard);
    if (const auto it = r.kept.find(name); it != r.kept.end() && it->second == kept)
        r.kept.erase(it);
    return nullptr;
}

// Keeps the lock file just opened at name open for the locks to come; null (and fd
// left to the caller) when its folder is no longer the one kept meanwhile.
std::shared_ptr<KeptLockFile> keepLockFile(Registry& r, const std::string& name, int fd)
{
    std::lock_guard lock(r.guard);
    if (!keptOpen(r, name))
        return nullptr;
    auto kept = std::make_shared<KeptLockFile>(fd);
    if (r.kept.size() >= kMaxKeptLockFiles)
        r.kept.clear(); // those still held stay open with their holders
    r.kept[name] = kept;
    return kept;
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
    bool keep = false;
    std::shared_ptr<KeptLockFile> kept = keptLockFile(r, lockName_, lockFile, keep);
    int fd = kept ? kept->fd : -1;
    if (!kept) {
        std::string why;
        int openError = 0;
        fd = openLockFile(lockName_, lockFile, why, openError);
        if (fd < 0) {
            error_ = openError == ENOENT ? why : "its lock file \"" + lockName_ + "\" cannot be opened (" + why + ")";
            return;
        }
        if (keep)
            kept = keepLockFile(r, lockName_, fd);
    }
    // A lock file opened for this lock alone is closed when it is not taken.
    const auto closeOwn = [&] {
        if (!kept)
            ::close(fd);
    };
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
            closeOwn(); // the one that holds it stays open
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
                closeOwn();
                error_ = inUse();
                return;
            }
        }
        r.held[key_] =
            Holder{self, 1, -1, nullptr, std::nullopt, -1}; // claimed for this thread while the flocks are taken
    }
    int refused = flockBy(fd, end, waited, kept ? &kept->lastLook : nullptr);
    int dataFd = -1;
    bool dataRefused = false;
    if (refused == 0) {
        refused = lockDataFile(target, data, waited, end, dataFd);
        dataRefused = refused != 0;
    }
    std::lock_guard lock(r.guard);
    if (refused != 0) {
        if (dataRefused && kept)
            ::flock(fd, LOCK_UN); // the lock file's flock was had
        closeOwn();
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
    holder.kept = std::move(kept);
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
    if (it->second.kept)
        ::flock(it->second.fd, LOCK_UN); // kept open for the next lock
    else
        ::close(it->second.fd); // releases the flock
    r.held.erase(it);
    r.released.notify_all();
}

void keepLockFilesOpenIn(const std::string& folder)
{
    Registry& r = lockRegistry();
    std::map<std::string, std::shared_ptr<KeptLockFile>> closed;
    std::lock_guard lock(r.guard);
    r.keptFolder = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    closed.swap(r.kept); // closed once the guard is let go, but for those still held
}

void setFileLockWaitForTests(std::chrono::milliseconds wait) { waitForTests = wait.count(); }

} // namespace platform
