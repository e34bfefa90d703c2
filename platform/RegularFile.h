#pragma once
// Opening and replacing the files the program reads or keeps (settings, sounds,
// databases, images, snapshots, logs).
//
// Opening never lets what stands at the name hold the caller: a FIFO's open waits
// for a writer and a device's read may never end, so only a regular file is taken.
//
// Replacing writes the new content to a temporary file in the same folder and
// renames it over the old one, so a crash or a failed write (a full disk) leaves
// the old file whole. The temporary file is always created new under a fresh name:
// nothing that stands in the folder (a file or a link of any name) is ever opened
// for writing. A file reached through a link is replaced where the link points, and
// the link stays.
//
// A file with more than one name (hard links: one database or settings file shared
// by two program folders) is not renamed over, which would part its names: the new
// content is written into the file itself, so every name keeps it. Its room is
// reserved first, so a full disk fails before a byte of the file changes, and a
// write that fails all the same puts the old content back. Where the file cannot be
// written so (it cannot be opened for writing, no room), it is left as it was and
// the failure names why.
//
// A new file (a snapshot) is written the same way and put in place only where
// nothing stands under its name, neither a file nor a link, without ever replacing
// what appears there meanwhile.
//
// Temporary files are named "<name>.tmp-XXXXXX" (six letters or digits). Those a
// killed program left behind are removed once they are stale (kStaleTemporaryAge),
// which takes a read of the whole folder. The writer chooses when (StaleTemporaries):
// the files the program replaces (Setting.ini, AlarmData.dat, the trace log, the
// address book) look before every write; a series of new files (the snapshots) looks
// at its first write into a folder in each run of the program.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Opens path with flags (O_CLOEXEC added) without waiting, and keeps the descriptor
// only when it names a regular file; the descriptor is then in blocking mode again.
// -1 on failure, errno set: the open's or fstat's own error, EISDIR for a folder,
// EINVAL for anything else that is not a regular file. notRegular (when given) tells
// whether the name was there but not a regular file.
int openRegularFile(const std::string& path, int flags, mode_t mode = 0, bool* notRegular = nullptr);

// Reads the whole of a regular file, opened for reading as openRegularFile opens
// it, into content. false with errno set when it cannot be opened (*opened false
// then, when given) or read to its end.
bool readRegularFile(const std::string& path, std::string& content, bool* opened = nullptr);

// The name a write to path reaches: path when it is no link (or not there), else the
// name its chain of links ends at (a link relative to its own folder). Empty with
// errno set (ELOOP for a chain that does not end) when it cannot be told.
std::string resolveLinks(const std::string& path);

// When a write looks for the stale temporaries of its stem in its folder.
enum class StaleTemporaries {
    // Before every write: a file that is replaced now and then, in a folder of a few
    // files (Setting.ini, AlarmData.dat, the trace log, the address book).
    EveryWrite,
    // At the first write of the stem into the folder in this run of the program (the
    // folder once read whole): a series of new files into a folder that grows to tens
    // of thousands of them (the snapshots), where reading the folder at every file
    // would cost several times the write itself. A killed run's temporaries wait for
    // the next run.
    FirstWriteOfTheRun,
};

// A temporary file "<folder>/<stem>.tmp-XXXXXX" being written: the part that
// ReplacementFile and NewFile share. Removed when it goes, unless handed over.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Removes the stale temporaries of stem in folder (when stale says so), then
    // creates a new one under a fresh name with mode (the umask applies). false with
    // errno set on failure.
    bool create(const std::string& folder, const std::string& stem, mode_t mode,
                StaleTemporaries stale = StaleTemporaries::EveryWrite);
    bool write(std::string_view bytes);
    // Flushes the content to the disk when sync is set, and closes the file; it stays
    // under its temporary name.
    bool close(bool sync);
    // The file is in place under another name: it is no longer removed.
    void release() { name_.clear(); }
    // Closes and removes the file.
    void discard();

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
};

// The new content of one file, written piece by piece and put in place by commit().
// Nothing is created before the first write or the commit. An object that is not
// committed leaves the old file as it was and removes its temporary file. The stale
// temporaries of the file are looked for at every write (StaleTemporaries::EveryWrite).
class ReplacementFile {
public:
    // sync: the content reaches the disk before the rename and the folder after it (a
    // power cut then leaves the old or the new file, never an empty one, and a write
    // reported done stays done); the trace log goes without.
    explicit ReplacementFile(std::string path, bool sync = true);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Appends bytes; false once anything has failed (error() says why).
    bool write(std::string_view bytes);
    // The new file gets these permissions rather than those of the file it replaces
    // (a copy takes its original's). Like the kept ones they are a wish: a file
    // system without permissions (a FAT disk) keeps its own.
    void setMode(mode_t mode) { mode_ = mode; }
    // Puts the new file in place: it keeps the owner and permissions of the file it
    // replaces where it can, and its group where only that can be kept (a new file
    // gets the process's default ones). Until then the content is readable by its
    // owner only. With sync the folder is flushed too once the file is in place.
    // false, with the old file as it was, when anything failed. A file with more than
    // one name gets the content written into it (see above), flushed with sync.
    bool commit();
    // Drops what was written; the old file stays as it was.
    void discard();

    // Why the replacement failed ("No space left on device"); empty while it has not.
    const std::string& error() const { return error_; }

private:
    bool begin();
    bool fail(int error);
    bool beginTemporary();
    bool commitInPlace();

    std::string path_;
    TemporaryFile temporary_;
    std::string error_;
    std::optional<mode_t> mode_;
    std::optional<struct stat> old_; // the file replaced, when there is one
    bool sync_;
    bool begun_ = false;
    // The file has more than one name: the content is gathered here and written into
    // the file itself at the commit.
    bool inPlace_ = false;
    std::string content_;
};

// Replaces the file at path with content in one call, as ReplacementFile does;
// false (the old file as it was) on failure, with the reason in *error when given.
bool replaceFile(const std::string& path, std::string_view content, std::string* error = nullptr, bool sync = true);

// A new file, written piece by piece and put in place by publish() under a name at
// which nothing stands: path itself or, where a file or a link has that name, the
// first free of path with "_2", "_3", ... before its extension. What stands at a
// name is never opened, followed or replaced, also when it appears there while the
// file is being written. Nothing is created before the first write or the publish;
// an object that is not published removes its temporary file.
class NewFile {
public:
    // temporaryStem names its temporary files in path's folder: one stem for a whole
    // series of files, so that those a killed program left of any of them are removed
    // by a later one, the next (EveryWrite) or the first of the next run
    // (FirstWriteOfTheRun: the snapshots). sync as for ReplacementFile.
    NewFile(std::string path, std::string temporaryStem, bool sync = true,
            StaleTemporaries stale = StaleTemporaries::EveryWrite);
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool write(std::string_view bytes);
    // false, with nothing of it left, when anything failed. placed (when given) is
    // called with the name once the file stands whole under it, before its folder is
    // flushed (with sync).
    bool publish(const std::function<void(const std::string& name)>& placed = {});
    void discard() { temporary_.discard(); }

    // The name it was published under (path until then).
    const std::string& path() const { return path_; }
    // Why it failed; empty while it has not.
    const std::string& error() const { return error_; }
    // errno of the failure (0 while none).
    int errorNumber() const { return errno_; }

private:
    bool begin();
    bool fail(int error);

    std::string path_;
    std::string stem_;
    TemporaryFile temporary_;
    std::string error_;
    int errno_ = 0;
    bool sync_;
    StaleTemporaries stale_;
    bool begun_ = false;
};

// Removes the stale temporaries (kStaleTemporaryAge) that killed replacements of the
// file at path left beside the file its name's links end at, as a replacement's own
// start does: for a writer that changes its file in place most of the time and may
// not replace it again for long (an append-only database).
void removeStaleTemporariesOf(const std::string& path);

// A temporary file that nothing has written for this long is stale: a write of the
// program writes its temporary file from its creation to its rename, and none takes
// anywhere near a day (the longest, a copy of the program to a slow network folder,
// takes minutes), so nothing still writes it; a day also spares the temporary of a
// write held up by a computer suspended overnight.
inline constexpr std::chrono::hours kStaleTemporaryAge{24};

// Test seams: what the tests of the writers fix or observe. Nothing sets them in the
// program.
struct FileWriteSeams {
    // The first temporary name that each write tries ends in ".tmp-" + this (the
    // later ones are random); empty: every name random.
    std::string firstSuffix;
    // NewFile publishes by a hard link, as on a file system without the no-replace
    // rename.
    bool publishByLink = false;
    // Called with each name flushed to the disk (a file, then its folder).
    std::function<void(const std::string& name)> synced;
    // Called with a file's name after each write that reached it: a temporary file's,
    // and any other file that reports its writes (reportWritten).
    std::function<void(const std::string& name)> written;
    // Called before each write of a writer that asks (seamBeforeWrite: the recording
    // files, the alarm database and a replacement written into a file with more than
    // one name) with the descriptor and the bytes to be written.
    // It may take its time, as a slow or stuck disk does; a nonzero return fails the
    // write with that errno value.
    std::function<int(int fd, size_t size)> beforeWrite;
};
void setFileWriteSeamsForTests(FileWriteSeams seams);
FileWriteSeams fileWriteSeamsForTests();
// A writer that writes a file by its own calls (the network backup's appends) tells
// the seam each write that reached it; nothing happens in the program.
void reportWritten(const std::string& name);
// A writer that writes a file by its own calls asks the seam before each write: 0 to
// make it, else the errno value it fails with. Costs one atomic load in the program.
int seamBeforeWrite(int fd, size_t size);

// Replaces the file at path itself, never where a link leads (the trace log, which a
// link at its name must not redirect): content goes to a temporary sibling, as for
// replaceFile, and is renamed over path only while path still names own, the regular
// file of its own (one link) that the caller opened there without following a link
// and read. What stands at path otherwise (a link, another file put there meanwhile)
// is left as it is: false, with the reason in *error when given. The new file keeps
// own's owner and permissions where it can; sync as for ReplacementFile.
bool replaceOwnFile(const std::string& path, const struct stat& own, std::string_view content,
                    std::string* error = nullptr, bool sync = true);

} // namespace platform
