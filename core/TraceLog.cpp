#include "core/TraceLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "core/ViewerHooks.h"
#include "platform/FileLock.h"
#include "platform/RegularFile.h"
#include "platform/Thread.h"

namespace core {

namespace {

// How the file looked when this process last read or appended to it: a file whose
// look differs (another run added to it or replaced it, another hand changed it,
// emptied it, removed it or changed its permissions) is read again.
struct FileLook {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{}; // also set by a change of the permissions

    static FileLook of(const struct stat& st)
    {
        return FileLook{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileLook& o) const
    {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return device == o.device && inode == o.inode && size == o.size && same(modified, o.modified)
            && same(changed, o.changed);
    }
};

struct TraceLogState {
    std::mutex guard; // one writer at a time
    int lineLimit = kTraceLogDefaultLines;
    std::string fileName;
    // The file's content as this process last left it, its count of pieces and its
    // look; valid while known.
    bool known = false;
    std::string content; // the file's newest pieces up to the limit
    size_t pieces = 0;
    bool beyondLimit = false; // the file holds more than content
    FileLook look;
    // The lines not written yet because another run held the log's lock, oldest
    // first (each with its CR LF), their count of pieces, and how many older ones
    // had to go to keep them within the limit.
    std::deque<std::string> pending;
    size_t pendingPieces = 0;
    size_t lost = 0;
    std::string refused; // why the lock was last not had
    bool told = false;   // the operator knows that no log is kept at its name
};
TraceLogState& traceState()
{
    static TraceLogState s;
    return s;
}

// How long a line waits for the log's lock while earlier lines are pending: long
// enough for another run to finish a line (an append, a trim), short beside
// kTraceLogLockWait.
constexpr std::chrono::milliseconds kPendingLockWait{10};

// The log is counted in the pieces a 100-character line reader returns: a piece
// ends after its line end (CR LF or LF, counted as one character) or after 100
// characters, so a line of 100 characters or more counts as more than one. Every
// LF ends a piece.
constexpr size_t kLinePieceChars = 100;

// The end of the piece that starts at pos: behind the first LF among its first 100
// characters (a CR LF is one character), else behind those 100 characters.
size_t pieceEnd(const std::string& content, size_t pos)
{
    const size_t window = std::min(content.size() - pos, kLinePieceChars + 1);
    const void* lf = std::memchr(content.data() + pos, '\n', window);
    if (lf != nullptr) {
        const size_t k = static_cast<size_t>(static_cast<const char*>(lf) - (content.data() + pos));
        if (k < kLinePieceChars || (k == kLinePieceChars && content[pos + k - 1] == '\r'))
            return pos + k + 1;
    }
    return pos + std::min(content.size() - pos, kLinePieceChars);
}

size_t countPieces(const std::string& content)
{
    size_t count = 0;
    for (size_t pos = 0; pos < content.size(); pos = pieceEnd(content, pos))
        ++count;
    return count;
}

// The byte offset just behind the first n pieces.
size_t afterPieces(const std::string& content, size_t n)
{
    size_t pos = 0;
    for (size_t i = 0; i < n && pos < content.size(); ++i)
        pos = pieceEnd(content, pos);
    return pos;
}

// A line written behind content starts a piece of its own: content is empty or ends
// with a line end.
bool endsAtLineEnd(const std::string& content) { return content.empty() || content.back() == '\n'; }

// One read into buffer; the bytes read, 0 at the end, -1 on an error.
ssize_t readSome(int fd, char* buffer, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Reads the log open at fd (from its start) into the state: its newest pieces up
// to the limit (the whole file when it is within the limit). A file beyond the limit
// is walked piece by piece and never held whole, so a log of any size costs its
// reading only. false, the state unknown, when it cannot be read.
bool learn(TraceLogState& s, int fd, const struct stat& st)
{
    s.known = false;
    s.content.clear();
    s.pieces = 0;
    s.beyondLimit = false;
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
    // The starts of the newest pieces, up to the limit of them. A piece is told once
    // the 101 characters after its start are read (or the end): the rest of a block
    // is carried over to the next one.
    const size_t limit = static_cast<size_t>(s.lineLimit);
    std::deque<off_t> starts;
    size_t count = 0;
    std::string text;
    off_t textStart = 0;
    std::vector<char> buffer(65536);
    for (bool end = false; ok && !end;) {
        const ssize_t n = readSome(fd, buffer.data(), buffer.size());
        ok = n >= 0;
        end = n <= 0;
        if (n > 0)
            text.append(buffer.data(), static_cast<size_t>(n));
        size_t pos = 0;
        while (pos < text.size() && (end || text.size() - pos > kLinePieceChars)) {
            starts.push_back(textStart + static_cast<off_t>(pos));
            if (starts.size() > limit)
                starts.pop_front();
            ++count;
            pos = pieceEnd(text, pos);
        }
        text.erase(0, pos);
        textStart += static_cast<off_t>(pos);
    }
    // The newest pieces, read again from their start.
    if (ok && !starts.empty())
        ok = ::lseek(fd, starts.front(), SEEK_SET) == starts.front() && [&] {
            for (;;) {
                const ssize_t n = readSome(fd, buffer.data(), buffer.size());
                if (n <= 0)
                    return n == 0;
                s.content.append(buffer.data(), static_cast<size_t>(n));
            }
        }();
    if (!ok) {
        s.content.clear();
        return false;
    }
    s.pieces = std::min(count, limit);
    s.beyondLimit = count > limit;
    s.look = FileLook::of(st);
    s.known = true;
    return true;
}

// Opens the log (created when missing) for reading and appending; st is then what
// the open reached. The caller holds the log's lock (platform::FileLock), taken by
// every run of the program that shares the program folder: a run that holds it is
// the only one to add to the file or to replace it, so a replacement never drops a
// line another run appended after it read the file. The name is opened without
// following a link, so nothing is ever written where a link at it leads, and without
// waiting, so a FIFO or a device put there does not hold the line (the caller writes
// only to a regular file, which reads and writes the same with or without
// O_NONBLOCK, so it is left set). -1, nothing written, when the log cannot be opened
// or created (unreadable, read-only, a link).
int openLog(const std::string& path, struct stat& st)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What stands at path when it is no regular file of its own, which the log is never
// written to or through: "a link" (also a second name of another file, such as the
// alarm database, which an append would write into) or "something that is not a
// file"; nullptr when it is such a file, or nothing is there.
const char* notALogOfItsOwn(const struct stat& st)
{
    if (st.st_mode == 0) // nothing there
        return nullptr;
    if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1))
        return "a link";
    return S_ISREG(st.st_mode) ? nullptr : "something that is not a file";
}

const char* notALogOfItsOwn(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? notALogOfItsOwn(st) : nullptr;
}

std::string notKeptNotice(const std::string& path, const char* what)
{
    return "The trace log \"" + path + "\" is not kept: " + what + " stands at its name.";
}

// Appends line to the locked log at fd (st: as it is before) in one write, so it
// never mixes with another run's line; the state then takes the line.
void append(TraceLogState& s, int fd, const struct stat& st, const std::string& line, size_t linePieces)
{
    ssize_t n = 0;
    while ((n = ::write(fd, line.data(), line.size())) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(line.size())) {
        // A full disk: what part of the line went in comes out again.
        if (n > 0) {
            [[maybe_unused]] const int r = ::ftruncate(fd, st.st_size);
        }
        s.known = false;
        return;
    }
    struct stat after {};
    s.known = ::fstat(fd, &after) == 0;
    if (s.known) {
        s.content += line;
        s.pieces += linePieces;
        s.look = FileLook::of(after);
    }
}

// Adds line (one or more lines, each with its line end) to the locked log at fd
// (st: as it is now).
void writeLocked(TraceLogState& s, int fd, const struct stat& st, const std::string& line)
{
    const size_t linePieces = countPieces(line);
    const size_t limit = static_cast<size_t>(s.lineLimit);
    // The file as this process last left it, or read again when another run or
    // another hand changed it since.
    if (!(s.known && FileLook::of(st) == s.look) && !learn(s, fd, st))
        return;

    // Below the limit the line goes to the end of the file as it is.
    if (!s.beyondLimit && endsAtLineEnd(s.content) && s.pieces + linePieces <= limit) {
        append(s, fd, st, line, linePieces);
        return;
    }

    // At the limit: the oldest pieces go, as many as the new line needs (all of them,
    // and the start of the line itself, for a line longer than the whole limit).
    std::string out = s.content + line;
    const size_t pieces = endsAtLineEnd(s.content) ? s.pieces + linePieces : countPieces(out);
    if (pieces > limit)
        out = out.substr(afterPieces(out, pieces - limit));
    // Replaced through a temporary sibling and a rename while the lock is held: a
    // crash or a full disk leaves the old or the new log. The rename replaces the
    // file opened here, at its own name, and nothing put there since (a link). Not
    // flushed to the disk first: it is only a log, and the recovery path that writes
    // it must not wait on the disk. The new file's look is taken by the next line,
    // which reads it.
    s.known = false;
    s.content.clear();
    platform::replaceOwnFile(s.fileName, st, out, nullptr, false);
}

// Keeps line among the pending ones; the oldest go beyond the line limit, where the
// note of the lost lines takes a place of its own. The newest line always stays.
void keepPending(TraceLogState& s, std::string line)
{
    s.pendingPieces += countPieces(line);
    s.pending.push_back(std::move(line));
    const size_t limit = static_cast<size_t>(s.lineLimit);
    while (s.pending.size() > 1 && s.pendingPieces + (s.lost > 0 ? 1 : 0) > limit) {
        s.pendingPieces -= countPieces(s.pending.front());
        s.pending.pop_front();
        ++s.lost;
    }
}

void dropPending(TraceLogState& s)
{
    s.refused.clear();
    s.pending.clear();
    s.pendingPieces = 0;
    s.lost = 0;
}

// Writes the pending lines to the log in one step, waiting up to wait for another
// run's lock; they stay pending when the lock cannot be had. A log that is there but
// cannot be read and written gets none of them. The notice for the operator when
// what stands at the log's name is no file of its own, once while the log is open.
std::string writePending(TraceLogState& s, std::chrono::milliseconds wait)
{
    const auto leftAlone = [&s](const char* what) {
        dropPending(s);
        s.known = false;
        if (s.told)
            return std::string();
        s.told = true;
        return notKeptNotice(s.fileName, what);
    };
    // Looked at by the lock, which takes no lock and makes nothing beside what is no
    // file of its own, and again by the open, which follows no link.
    const platform::FileLock locked(s.fileName, wait, platform::FileLock::Name::OwnFileOnly);
    if (const char* what = notALogOfItsOwn(locked.found()))
        return leftAlone(what);
    if (!locked.held()) {
        s.known = false;
        s.refused = locked.error();
        return {};
    }
    struct stat st {};
    const int fd = openLog(s.fileName, st);
    const char* what = fd < 0 ? notALogOfItsOwn(s.fileName) : notALogOfItsOwn(st);
    if (fd < 0 || what) {
        if (fd >= 0)
            ::close(fd);
        if (what)
            return leftAlone(what);
        dropPending(s);
        s.known = false;
        return {};
    }
    std::string lines;
    for (const std::string& line : s.pending)
        lines += line;
    // The note of the lost lines comes last, as the newest line: a full log trims
    // its oldest lines, and the note stays as long as the lines it tells of.
    if (s.lost > 0)
        lines += std::to_string(s.lost) + (s.lost == 1 ? " trace line" : " trace lines") + " before the "
            + std::to_string(s.pending.size()) + " above " + (s.lost == 1 ? "was" : "were")
            + " lost: another run held the trace log's lock\r\n";
    dropPending(s);
    writeLocked(s, fd, st, lines);
    ::close(fd);
    return {};
}

// Writes the pending lines that the program's end drops to standard error, below a
// line that counts them (with the older ones already lost) and says why.
void tellDropped(const TraceLogState& s)
{
    const size_t count = s.pending.size() + s.lost;
    std::string text = "corvexa: " + std::to_string(count) + (count == 1 ? " trace line" : " trace lines")
        + " could not be written to \"" + s.fileName + "\" at the program's end";
    if (!s.refused.empty())
        text += " (" + s.refused + ")";
    if (s.lost > 0)
        text += "; the newest " + std::to_string(s.pending.size()) + " of them follow:\n";
    else
        text += count == 1 ? "; it follows:\n" : "; they follow:\n";
    for (const std::string& line : s.pending) {
        text += "corvexa: trace: ";
        text.append(line, 0, line.size() - 2); // without its CR LF
        text += '\n';
    }
    [[maybe_unused]] const size_t written = std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void tell(const std::string& notice)
{
    if (!notice.empty())
        viewerHooks().showMessageText(notice);
}

} // namespace

void TraceLogOpen(int lineLimit, const std::string& programFolder)
{
    auto& s = traceState();
    std::string notice;
    {
        std::lock_guard lock(s.guard);
        s.lineLimit = lineLimit > 0 ? lineLimit : 1;
        s.fileName = programFolder + kTraceLogFileName;
        s.known = false;
        s.content.clear();
        dropPending(s);
        s.told = false;
        if (const char* what = notALogOfItsOwn(s.fileName)) {
            s.told = true;
            notice = notKeptNotice(s.fileName, what);
        }
    }
    // The shared files of the program folder (this log, the settings, the alarm
    // database) are changed again and again while the log is open: their lock files
    // stay open between their locks until it closes.
    platform::keepLockFilesOpenIn(programFolder);
    tell(notice); // never while the log is held: the viewer's hooks may trace too
}

void TraceLogWrite(std::string_view text)
{
    auto& s = traceState();
    std::string notice;
    {
        std::lock_guard lock(s.guard);
        if (s.fileName.empty())
            return;
        std::string line(text);
        line += "\r\n";
        keepPending(s, std::move(line));
        // Lines already pending: another run has held the lock past a full wait just
        // now and likely still does, so this line waits less, and a run whose trace
        // lines come one after another on the recovery path loses little more time
        // to it. It still waits: a run that waits for the lock has it before a run
        // that lets it go takes it again, so beside another run that traces busily
        // the pending lines get their turn.
        notice = writePending(s, s.pending.size() > 1 ? kPendingLockWait : kTraceLogLockWait);
    }
    tell(notice);
}

void TraceLogClose()
{
    auto& s = traceState();
    std::lock_guard lock(s.guard);
    // The last try for the pending lines, until the program's end deadline.
    if (!s.pending.empty() && !s.fileName.empty())
        writePending(s, std::chrono::milliseconds(platform::Thread::programEndWaitMs(platform::kProgramEndWaitMs)));
    // Lines that still could not go are told where the operator of the program can
    // still see them: with the log's lock out of reach, standard error is all that
    // is left.
    if (!s.pending.empty())
        tellDropped(s);
    s.fileName.clear();
    s.lineLimit = kTraceLogDefaultLines;
    s.known = false;
    s.content.clear();
    dropPending(s);
    platform::keepLockFilesOpenIn({});
}

void TraceSink(const char* /*format*/, ...) {}

namespace {

// The debug log at path, emptied, for writing: only a regular file, reached without
// following a link, so a link planted at its name never empties the file it leads to
// and a FIFO is not waited on. nullptr when there is no such file to write.
std::FILE* openEmptyLog(const std::string& path)
{
    const int fd = platform::openRegularFile(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::ftruncate(fd, 0) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

int DebugTraceLog::Open(const std::string& programFolder)
{
    std::lock_guard lock(guard_);
    fileName_ = programFolder + kDebugTraceLogFileName;
    if (file_)
        return 1;
    file_ = openEmptyLog(fileName_);
    lineCount_ = 0;
    return file_ ? 1 : 0;
}

int DebugTraceLog::Write(std::string_view text)
{
    std::lock_guard lock(guard_);
    if (!file_)
        return 0;
    if (++lineCount_ >= kRestartLineCount) {
        std::fclose(file_);
        file_ = openEmptyLog(fileName_);
        lineCount_ = 0;
        if (!file_)
            return 0;
    }
    std::string line(text);
    line += "\r\n";
    const bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
    std::fflush(file_);
    return ok ? 1 : 0;
}

int DebugTraceLog::Close()
{
    std::lock_guard lock(guard_);
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    return 1;
}

int DebugTraceLog::Delete()
{
    std::lock_guard lock(guard_);
    if (!fileName_.empty())
        ::unlink(fileName_.c_str());
    return 1;
}

} // namespace core
