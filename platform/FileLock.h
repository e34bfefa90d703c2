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
// opened or written through. A run keeps the lock files of the program folder open
// between its locks (keepLockFilesOpenIn), and opens one anew once it has been removed
// or replaced at its name; a lock file elsewhere (a copy's folder) is closed when the
// lock is let go, so nothing holds that folder's file system.
//
// A file with more than one name (hard links, in one folder or several) has a lock
// file beside each name, so the lock of such a file is also an exclusive flock on the
// data file itself, taken once the lock file's is had: every run that reaches the
// file, by any of its names, holds that one while it changes the file (which is then
// changed in place, not renamed over one name). The data file is opened for that
// only if it is a regular file, for reading, without following a link or waiting,
// and nothing is made. A file of one name needs no more than its lock file.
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

#include <sys/stat.h>

#include <chrono>
#include <compare>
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
    // What the lock makes of the name it is given.
    enum class Name {
        // The file the name reaches, through its links.
        FollowLinks,
        // Only a regular file with no other name, or nothing yet: for a file that is
        // never written through a link (trace.log). A link, a second name of a file
        // or anything that is no regular file at the name gets no lock and nothing is
        // made; found() tells what stands there.
        OwnFileOnly,
    };

    // Takes the lock of the file at path (the name the program uses for it), waiting
    // up to wait for another writer to let it go.
    explicit FileLock(const std::string& path, std::chrono::milliseconds wait = kFileLockWait,
                      Name name = Name::FollowLinks);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }
    // Why the lock is not held ("another writer held its lock \"…\" for more than
    // 10 s", or "100 ms": the wait it waited); empty while it is held.
    const std::string& error() const { return error_; }
    // What stood at the name when the lock looked (its lstat; st_mode 0 when nothing
    // was there).
    const struct stat& found() const { return found_; }

    // The name of the lock file of path: "<name>.lock" beside the file that path's
    // chain of links ends at (path itself when it is no link). Empty, errno set, when
    // the chain cannot be followed (ELOOP for a loop).
    static std::string lockPathOf(const std::string& path);

    // The lock in this run's registry: the lock file (device and inode).
    struct Key {
        dev_t device = 0;
        ino_t inode = 0;
        auto operator<=>(const Key&) const = default;
    };

private:
    std::string lockName_; // the lock file, as the error names it
    Key key_;
    std::string error_;
    struct stat found_ {};
    bool held_ = false;
};

// Keeps the lock files that lie in folder (the program folder, whose shared files are
// changed again and again) open between their locks, from now until another folder or
// none ("") is named; those kept until now are closed once no lock holds them.
void keepLockFilesOpenIn(const std::string& folder);

// Test seam: when set (above 0), no lock is waited for longer than wait. Nothing sets
// it in the program.
void setFileLockWaitForTests(std::chrono::milliseconds wait);

} // namespace platform
