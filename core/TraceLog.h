#pragma once
// The program's trace outlets.
//
// TraceLogWrite appends one bare line (text + CR LF, no time stamp) to "trace.log" in
// the program folder and keeps only the newest lines (300 after start-up): it is the
// record of the session's recovery path (kernel-message, re-login and receive threads).
// TraceSink is the printf-style sink of every other step and failure text; it writes
// nowhere. DebugTraceLog is "DebugTrace.log", created empty at every start.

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

// Sets the line limit and the file (programFolder must end with '/').
void TraceLogOpen(int lineLimit, const std::string& programFolder);
// Appends text as one line. The log never holds more than its limit, counted in
// pieces of at most 100 characters (a long line counts more than once): a line added
// to a log at or past the limit takes the place of the oldest pieces, as many as the
// limit needs, and the file is then replaced through a temporary sibling
// (platform::ReplacementFile), so a full disk leaves the old log. Below the limit the
// line is appended to the file in one write. Several runs of the program may share
// the program folder: each line is written under the log's lock (platform::FileLock)
// that they all take, so a run appends to the file as it stands and trims the file
// as it stands, never losing the lines another run added. What was last written is kept in
// memory, so a line costs no reading of the file while the file still looks as it
// was left (same file, size and time); one changed by another run or another hand is
// read again. A log that is there but cannot be read and written (its permissions
// forbid it, it is no regular file) is left as it is, and so is one whose lock
// another run held past platform::kFileLockWait. Safe from any thread; does nothing
// before TraceLogOpen.
void TraceLogWrite(std::string_view text);
// Forgets the file; later writes do nothing until the next open.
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
