#pragma once
// The lock every read-modify-write of a shared file of the program folder takes
// (Setting.ini, AlarmData.dat, IPRecord.dat, trace.log): several runs of the program
// may share the folder, and several threads of one run may change the same file, so
// a change is read, made and written back while the lock is held, from the read to
// the write or the rename that puts the new file in place. Another writer then always
// reads what the last one left, and no change is lost.
//
// The lock is an exclusive flock on a lock file of its own beside the data file,
// "<name>.lock": the data file itself is often replaced through a rename, and a lock
// on it would stay with the old file while the next writer opened the new one. A
// name that is a link is written where its chain of links ends, so the lock file
// lies beside that file ("<target>.lock"): runs that reach one file through links
// from several folders, or through its own name, all take the same lock. A chain
// that does not end (a loop) gives no lock, and the caller writes nothing. The lock
// file holds nothing and stays in the folder. It is opened without following a link
// and only as a regular file, so nothing planted at its name is ever created,
// opened or written through.
//
// Within one run, the lock also keeps the run's own threads apart (a flock belongs
// to its open file, not to the thread), and a thread that already holds the lock of
// a file takes it again at once (a save that reads and then writes through a helper
// that locks too), by whichever name it reaches the file. Waiters have the lock in
// turn: a run or a thread that lets it go and wants it again at once waits behind
// one that was waiting, so two that keep writing the same file (two runs tracing)
// both get on. A lock that cannot be had within the caller's wait (another run holds
// it, the lock file cannot be made, the file system keeps no locks) is not held: the
// caller then leaves the file as it is and reports error(). Once the program's end
// has begun (platform::Thread::programEnding) no lock is waited for past its deadline
// less kProgramEndLockReserve, also one whose wait began before: the quit never waits
// long for another run, and a write that waits for a lock then fails by itself,
// naming the lock, before the quit gives up on it.

#include <chrono>
#include <string>

#include "platform/Thread.h"

namespace platform {

// How long a writer waits for another to finish: far beyond the longest change of
// these files (a database of 1,024 records rewritten and flushed to a slow disk).
inline constexpr std::chrono::milliseconds kFileLockWait{10000};
// Once the program's end has begun a wait for a lock ends this long before the
// program's end deadline (platform::Thread::programEndDeadline), the rest left for
// the write itself and for the lines that tell of its failure.
inline constexpr std::chrono::milliseconds kProgramEndLockReserve{300};

class FileLock {
public:
    // Takes the lock of the file at path (the name the program uses for it), waiting
    // up to wait for another writer to let it go.
    explicit FileLock(const std::string& path, std::chrono::milliseconds wait = kFileLockWait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }
    // Why the lock is not held ("another writer held its lock \"…\" for more than
    // 10 s", or "100 ms": the wait it waited); empty while it is held.
    const std::string& error() const { return error_; }

    // The name of the lock file of path: "<name>.lock" beside the file that path's
    // chain of links ends at (path itself when it is no link). Empty, errno set, when
    // the chain cannot be followed (ELOOP for a loop).
    static std::string lockPathOf(const std::string& path);

private:
    std::string lockName_; // the lock file, as the error names it
    std::string key_;      // the lock in this run's registry: the lock file's canonical name
    std::string error_;
    bool held_ = false;
};

// Test seam: when set (above 0), no lock is waited for longer than wait. Nothing sets
// it in the program.
void setFileLockWaitForTests(std::chrono::milliseconds wait);

} // namespace platform
