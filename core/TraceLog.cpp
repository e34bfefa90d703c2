#include "core/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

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
    std::string content;
    {
        std::ifstream in(s.fileName, std::ios::binary);
        if (in) {
            std::ostringstream buf;
            buf << in.rdbuf();
            content = buf.str();
        }
    }
    // Only a log that holds exactly the limit loses its oldest piece; one that is
    // below it, or that has grown beyond it, is kept whole.
    const PieceCount pieces = countPieces(content);
    std::string out = pieces.count == static_cast<size_t>(s.lineLimit) ? content.substr(pieces.afterFirst) : content;
    out.append(text.data(), text.size());
    out += "\r\n";
    // Rewritten through a temporary file and a rename: a crash leaves the old or the new log.
    const std::string tmp = s.fileName + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !ok) {
        std::remove(tmp.c_str());
        return;
    }
    if (std::rename(tmp.c_str(), s.fileName.c_str()) != 0)
        std::remove(tmp.c_str());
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
