#include "core/TraceLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/RegularFile.h"

namespace core {

namespace {
struct TraceLogState {
    std::mutex guard; // one writer at a time, for the whole read-and-rewrite
    int lineLimit = kTraceLogDefaultLines;
    std::string fileName;
};
TraceLogState& traceState()
{
    static TraceLogState s;
    return s;
}

// The log is counted in the pieces a 100-character line reader returns: a piece
// ends after its line end (CR LF or LF, counted as one character) or after 100
// characters, so a line of 100 characters or more counts as more than one.
constexpr size_t kLinePieceChars = 100;

struct PieceCount {
    size_t count = 0;
    size_t afterFirst = 0; // byte offset just behind the first piece
};

PieceCount countPieces(const std::string& content)
{
    PieceCount result;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t chars = 0;
        while (pos < content.size() && chars < kLinePieceChars) {
            ++chars;
            if (content[pos] == '\n') {
                ++pos;
                break;
            }
            if (content[pos] == '\r' && pos + 1 < content.size() && content[pos + 1] == '\n') {
                pos += 2;
                break;
            }
            ++pos;
        }
        if (result.count++ == 0)
            result.afterFirst = pos;
    }
    return result;
}
} // namespace

void TraceLogOpen(int lineLimit, const std::string& programFolder)
{
    auto& s = traceState();
    std::lock_guard lock(s.guard);
    s.lineLimit = lineLimit > 0 ? lineLimit : 1;
    s.fileName = programFolder + kTraceLogFileName;
}

void TraceLogWrite(std::string_view text)
{
    auto& s = traceState();
    std::lock_guard lock(s.guard);
    if (s.fileName.empty())
        return;
    // A missing log is empty. One that is there but cannot be read, or is not a
    // regular file (a FIFO there would hold the writer), is left as it is.
    std::string content;
    if (!platform::readRegularFile(s.fileName, content) && errno != ENOENT)
        return;
    // Only a log that holds exactly the limit loses its oldest piece; one that is
    // below it, or that has grown beyond it, is kept whole.
    const PieceCount pieces = countPieces(content);
    std::string out = pieces.count == static_cast<size_t>(s.lineLimit) ? content.substr(pieces.afterFirst) : content;
    out.append(text.data(), text.size());
    out += "\r\n";
    // Replaced through a temporary sibling and a rename: a crash or a full disk leaves
    // the old or the new log. Not flushed to the disk first: it is only a log, and
    // the recovery path that writes it must not wait on the disk.
    platform::replaceFile(s.fileName, out, nullptr, false);
}

void TraceLogClose()
{
    auto& s = traceState();
    std::lock_guard lock(s.guard);
    s.fileName.clear();
    s.lineLimit = kTraceLogDefaultLines;
}

void TraceSink(const char* /*format*/, ...) {}

int DebugTraceLog::Open(const std::string& programFolder)
{
    std::lock_guard lock(guard_);
    fileName_ = programFolder + kDebugTraceLogFileName;
    if (file_)
        return 1;
    file_ = std::fopen(fileName_.c_str(), "wb+");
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
        file_ = std::fopen(fileName_.c_str(), "wb+");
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
