#pragma once
// The program's trace outlets.
//
// TraceLogWrite appends one bare line (text + CR LF, no time stamp) to "trace.log" in
// the program folder and keeps only the newest lines (300 after start-up): it is the
// record of the session's recovery path (kernel-message, re-login and receive threads).
// TraceSink is the printf-style sink of every other step and failure text; it writes
// nowhere. DebugTraceLog is "DebugTrace.log", created empty at every start.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace core {

inline constexpr const char* kTraceLogFileName = "trace.log";
inline constexpr const char* kDebugTraceLogFileName = "DebugTrace.log";
inline constexpr int kTraceLogLines = 300;       // the limit start-up passes
inline constexpr int kTraceLogDefaultLines = 30; // the limit before any open
// How long a trace line waits for the log's lock while another run holds it. A run
// holds it for one line: an append, or a trim that rewrites at most the limit's
// lines (some 30 KB, not flushed), done in a few milliseconds even on a slow disk, so
// this is ample for a run that writes. A run that holds it for long (stopped in a
// debugger, its disk hung) costs the recovery path that writes the line no more than
// this, where the wait of the other shared files (platform::kFileLockWait) would
// hold the stream still for seconds.
inline constexpr std::chrono::milliseconds kTraceLogLockWait{100};

// Sets the line limit and the file (programFolder must end with '/'). What stands at
// the log's name and is no regular file of its own (a link, a FIFO, a folder) is
// never written to or through: the operator is told once that no log is kept there
// (ViewerHooks::showMessageText, "The trace log "…" is not kept: a link stands at its
// name."), here or at the first line that finds it, and it is left as it is.
void TraceLogOpen(int lineLimit, const std::string& programFolder);
// Appends text as one line. The log never holds more than its limit, counted in
// pieces of at most 100 characters (a long line counts more than once): a line added
// to a log at or past the limit takes the place of the oldest pieces, as many as the
// limit needs, and the file is then replaced through a temporary sibling and a
// rename at its own name (platform::replaceOwnFile), so a full disk leaves the old
// log. Below the limit the line is appended to the file in one write. Several runs of
// the program may share the program folder: each line is written under the log's
// lock (platform::FileLock) that they all take, so a run appends to the file as it
// stands and trims the file as it stands, never losing the lines another run added.
// A line waits kTraceLogLockWait at most for that lock; one that cannot have it
// stays in memory and goes to the file, in order, with the next line that has it
// (which waits for it only a few milliseconds). Of those pending lines, the newest
// within the limit are kept, and a note behind them, the newest line, tells how many
// older ones were lost (a full log trims its oldest lines, not the note). What
// was last written is kept in memory, so a line costs no reading of the file while
// the file still looks as it was left (same file, size and time); one changed by
// another run or another hand is read again. A log that is there but cannot be read
// and written (its permissions forbid it) is left as it is, and its lines go. Safe
// from any thread; does nothing before TraceLogOpen.
void TraceLogWrite(std::string_view text);
// Makes a last try for the pending lines, waiting no longer than until the program's
// end deadline (platform::Thread::programEndWaitMs; kProgramEndWaitMs before the
// program's end), then forgets the file; later writes do nothing until the next open.
// Lines the last try could not write are written to standard error ("corvexa: N
// trace lines could not be written to …", then each line), the only place left where
// they can be seen.
void TraceLogClose();

// The sink of step and failure texts: produces no output.
void TraceSink(const char* format, ...) __attribute__((format(printf, 1, 2)));

class DebugTraceLog {
public:
    DebugTraceLog() = default;
    ~DebugTraceLog() { Close(); }
    DebugTraceLog(const DebugTraceLog&) = delete;
    DebugTraceLog& operator=(const DebugTraceLog&) = delete;

    // Creates programFolder + "DebugTrace.log" empty (emptying an earlier file)
    // unless a file is already open; 1, or 0 when the file cannot be created. Only a
    // regular file at that very name is emptied and written: a link there (to a file
    // of the operator's) or anything else that is no regular file is left as it is,
    // and 0 is returned.
    int Open(const std::string& programFolder);
    // Appends text + CR LF; after 1,048,577 lines the file starts again empty.
    // 0 when no file is open or the write fails.
    int Write(std::string_view text);
    // Closes the file; harmless when none is open. Returns 1.
    int Close();
    // Deletes the file. Returns 1.
    int Delete();

    static constexpr uint32_t kRestartLineCount = 1048577;

private:
    std::mutex guard_;
    std::FILE* file_ = nullptr;
    std::string fileName_;
    uint32_t lineCount_ = 0;
};

} // namespace core
