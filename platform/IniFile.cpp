#include "platform/IniFile.h"
#include "platform/FileLock.h"
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A value as it is written: one line of the file, so it ends at its first line
// break. What follows a break would start lines of their own, which the next load
// reads as keys or sections.
std::string_view oneLine(std::string_view value) { return value.substr(0, value.find_first_of("\r\n")); }

// "[name]" -> name; nullopt for other lines.
std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trim(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// "key=value" -> key; nullopt for comments and lines without '='.
std::optional<std::string_view> keyName(std::string_view line)
{
    const auto t = trim(line);
    if (t.empty() || t.front() == ';')
        return std::nullopt;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return trim(line.substr(0, eq));
}

// The file opened for a pass over its lines. A missing file has no lines; a file
// that is there but cannot be read, and anything not a regular file (a folder of
// that name), is a failure with its reason.
enum class Opened { Missing, Yes, Failed };
Opened openForReading(const std::string& path, int& fd, std::string& error)
{
    bool notRegular = false;
    fd = platform::openRegularFile(path, O_RDONLY, 0, &notRegular);
    if (fd >= 0)
        return Opened::Yes;
    if (errno == ENOENT)
        return Opened::Missing;
    error = notRegular && errno != EISDIR ? "not a regular file" : std::strerror(errno);
    return Opened::Failed;
}

// The lines of a file, read in large blocks: each line without its line end and
// without one '\r' before it, as std::getline and a dropped '\r' give them.
class LineReader {
public:
    // The buffer fits the file, up to the block size: a small file costs no large
    // buffer.
    explicit LineReader(int fd) : fd_(fd), buffer_(blockFor(fd)) {}

    // The next line, valid until the next call; false at the end or on a read error.
    bool next(std::string_view& line)
    {
        if (carryTaken_) {
            carry_.clear();
            carryTaken_ = false;
        }
        for (;;) {
            if (begin_ < end_) {
                const char* p = buffer_.data() + begin_;
                const size_t n = end_ - begin_;
                if (const void* nl = std::memchr(p, '\n', n)) {
                    const size_t length = static_cast<size_t>(static_cast<const char*>(nl) - p);
                    begin_ += length + 1;
                    if (carry_.empty()) {
                        line = std::string_view(p, length);
                    } else {
                        carry_.append(p, length);
                        line = carry_;
                        carryTaken_ = true;
                    }
                    break;
                }
                carry_.append(p, n); // a line that goes on in the next block
                begin_ = end_ = 0;
            }
            if (error_ != 0 || (eof_ && carry_.empty()))
                return false;
            if (eof_) { // the last line, without a line end
                line = carry_;
                carryTaken_ = true;
                break;
            }
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                error_ = errno;
            eof_ = got == 0;
            begin_ = 0;
            end_ = got > 0 ? static_cast<size_t>(got) : 0;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }
    // errno of a failed read, else 0.
    int error() const { return error_; }

private:
    static constexpr size_t kBlock = size_t(1) << 20;
    static size_t blockFor(int fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size < 0)
            return kBlock;
        // One more than the size, so that the end of the file shows in the first read.
        return std::clamp<size_t>(static_cast<size_t>(st.st_size) + 1, 4096, kBlock);
    }

    int fd_;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    int error_ = 0;
    std::string carry_;
    bool carryTaken_ = false;
};

// The new text of a file, gathered in large blocks and handed to a replacement of
// the file (a temporary sibling renamed over it at the end, so a crash or a failed
// write never leaves half a file). Lines end with CR LF.
class BlockedReplacement {
public:
    explicit BlockedReplacement(std::string path) : file_(std::move(path)) {}

    void line(std::string_view text)
    {
        block_.append(text);
        block_.append("\r\n");
        if (block_.size() >= kBlock)
            flush();
    }
    void lines(std::string_view text) // lines with their line ends
    {
        block_.append(text);
        if (block_.size() >= kBlock)
            flush();
    }
    // Writes the rest and puts the new file in place; false (the old file as it
    // was, error() saying why) when anything failed.
    bool commit()
    {
        flush();
        return file_.commit();
    }
    void discard() { file_.discard(); }
    const std::string& error() const { return file_.error(); }

private:
    static constexpr size_t kBlock = size_t(1) << 20;

    void flush()
    {
        file_.write(block_);
        block_.clear();
    }

    platform::ReplacementFile file_;
    std::string block_;
};

// Key names to look up among many lines: each compared without case, as
// equalNoCase does, after a hash of its lower case picks the candidates.
class KeySet {
public:
    explicit KeySet(const std::vector<std::string_view>& keys) : keys_(keys)
    {
        for (size_t c = 0; c < lower_.size(); ++c)
            lower_[c] = static_cast<unsigned char>(std::tolower(static_cast<int>(c)));
        for (size_t i = 0; i < keys_.size(); ++i)
            hashes_.emplace_back(hash(keys_[i]), i);
        std::sort(hashes_.begin(), hashes_.end());
    }
    // Every key equal to name without case, in the order given.
    template <typename OnKey>
    void matching(std::string_view name, OnKey onKey) const
    {
        const uint64_t h = hash(name);
        for (auto it = std::lower_bound(hashes_.begin(), hashes_.end(), std::pair<uint64_t, size_t>{h, 0});
             it != hashes_.end() && it->first == h; ++it)
            if (equalNoCase(keys_[it->second], name))
                onKey(it->second);
    }

private:
    uint64_t hash(std::string_view s) const // FNV-1a of the lower case
    {
        uint64_t h = 14695981039346656037ull;
        for (char c : s) {
            h ^= lower_[static_cast<unsigned char>(c)];
            h *= 1099511628211ull;
        }
        return h;
    }

    std::vector<std::string_view> keys_;
    std::array<unsigned char, 256> lower_{};
    std::vector<std::pair<uint64_t, size_t>> hashes_;
};

} // namespace

template <typename OnLine>
bool IniFile::readLines(OnLine onLine)
{
    error_.clear();
    loadFailed_ = false;
    int fd = -1;
    const Opened opened = openForReading(path_, fd, error_);
    if (opened != Opened::Yes) {
        loadFailed_ = opened == Opened::Failed;
        return !loadFailed_;
    }
    LineReader in(fd);
    std::string_view line;
    while (in.next(line) && onLine(line)) {
    }
    ::close(fd);
    if (in.error() != 0) {
        error_ = std::strerror(in.error());
        loadFailed_ = true;
        return false;
    }
    return true;
}

bool IniFile::load()
{
    lines_.clear();
    partial_ = false;
    const bool ok = readLines([this](std::string_view line) {
        lines_.emplace_back(line);
        return true;
    });
    if (!ok)
        lines_.clear();
    return ok;
}

bool IniFile::loadKeys(std::string_view section, const std::vector<std::string_view>& keys)
{
    lines_.clear();
    partial_ = true;
    const KeySet wanted(keys);
    std::vector<bool> found(keys.size());
    bool inSection = false;
    const bool ok = readLines([&](std::string_view line) {
        if (auto s = sectionName(line)) {
            if (inSection)
                return false; // the first section of that name has ended
            inSection = equalNoCase(*s, section);
            if (inSection)
                lines_.emplace_back(line);
            return true;
        }
        const auto k = inSection ? keyName(line) : std::nullopt;
        if (!k)
            return true;
        bool first = false;
        wanted.matching(*k, [&](size_t i) {
            first = first || !found[i];
            found[i] = true;
        });
        if (first)
            lines_.emplace_back(line);
        return true;
    });
    if (!ok)
        lines_.clear();
    return ok;
}

bool IniFile::save() const
{
    // What is held is not the file's whole text: the file stays as it is.
    if (loadFailed_)
        return false;
    if (partial_) {
        error_ = "the file was not read whole";
        return false;
    }
    BlockedReplacement out(path_);
    for (const auto& l : lines_)
        out.line(l);
    const bool ok = out.commit();
    error_ = out.error();
    return ok;
}

bool IniFile::writeKeys(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values)
{
    // Read and written under the file's lock: a writer of another run or thread
    // never writes between this one's read and its rename.
    const FileLock lock(path_);
    if (!lock.held()) {
        error_ = lock.error();
        return false;
    }
    // A key reads back as written unless blanks surround it or it holds '=' or a
    // line end, starts a comment or a section line, or is empty: such keys take the
    // way of setString, key by key.
    auto plain = [](const std::pair<std::string, std::string>& kv) {
        const std::string& k = kv.first;
        return !k.empty() && trim(k) == k && k.find_first_of("=\r\n") == std::string::npos && k.front() != ';'
            && k.front() != '[';
    };
    if (!std::all_of(values.begin(), values.end(), plain)) {
        if (!load())
            return false;
        for (const auto& [key, value] : values)
            setString(section, key, value);
        return save();
    }
    // The file is not held here afterwards: nothing to save from this object.
    lines_.clear();
    partial_ = true;

    // A key given twice (without case) keeps its first spelling and place and takes
    // its last value, as a second setString replaces the first one's line.
    std::vector<std::string_view> keys;
    std::vector<std::string_view> newValues;
    for (const auto& kv : values) {
        bool seen = false;
        KeySet(keys).matching(kv.first, [&](size_t i) {
            newValues[i] = kv.second;
            seen = true;
        });
        if (!seen) {
            keys.emplace_back(kv.first);
            newValues.emplace_back(kv.second);
        }
    }
    const KeySet wanted(keys);
    std::vector<bool> written(keys.size());

    BlockedReplacement out(path_);
    auto addNewKeys = [&] {
        for (size_t i = 0; i < keys.size(); ++i)
            if (!written[i])
                out.line(std::string(keys[i]) + "=" + std::string(oneLine(newValues[i])));
    };
    enum class At { Before, In, After } at = At::Before;
    std::string blanks; // blank lines of the section that may still end it
    bool lastLineBlank = true;
    const bool read = readLines([&](std::string_view line) {
        lastLineBlank = trim(line).empty();
        const auto s = sectionName(line);
        if (at == At::In && s) {
            // New keys go after the section's last line that is not blank.
            addNewKeys();
            out.lines(blanks);
            blanks.clear();
            at = At::After;
        } else if (at == At::In && lastLineBlank) {
            blanks.append(line);
            blanks.append("\r\n");
            return true;
        } else if (at == At::In) {
            out.lines(blanks);
            blanks.clear();
            if (const auto k = keyName(line)) {
                std::optional<size_t> key;
                wanted.matching(*k, [&](size_t i) { key = i; });
                if (key && !written[*key]) {
                    // The value is replaced; the key keeps its spelling in the file.
                    written[*key] = true;
                    out.line(std::string(*k) + "=" + std::string(oneLine(newValues[*key])));
                    return true;
                }
            }
        } else if (at == At::Before && s && equalNoCase(*s, section)) {
            at = At::In;
        }
        out.line(line);
        return true;
    });
    if (!read) {
        out.discard();
        return false;
    }
    if (at == At::In) {
        addNewKeys();
        out.lines(blanks);
    } else if (at == At::Before && !keys.empty()) {
        if (!lastLineBlank)
            out.line({});
        std::string header = "[";
        header.append(section).append("]");
        out.line(header);
        addNewKeys();
    }
    const bool ok = out.commit();
    error_ = out.error();
    return ok;
}

std::optional<IniFile::Location> IniFile::find(std::string_view section, std::string_view key) const
{
    std::optional<Location> loc;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (auto s = sectionName(lines_[i])) {
            if (loc)
                break;
            if (equalNoCase(*s, section))
                loc = Location{i, i + 1, std::nullopt};
            continue;
        }
        if (!loc)
            continue;
        if (!trim(lines_[i]).empty())
            loc->sectionEnd = i + 1;
        if (!loc->keyLine) {
            if (auto k = keyName(lines_[i]); k && equalNoCase(*k, key))
                loc->keyLine = i;
        }
    }
    return loc;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    const auto loc = find(section, key);
    if (!loc || !loc->keyLine)
        return std::nullopt;
    std::string_view line = lines_[*loc->keyLine];
    auto v = trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::string IniFile::getString(std::string_view section, std::string_view key, std::string_view fallback) const
{
    auto v = value(section, key);
    return v ? *v : std::string(fallback);
}

namespace {

// Reads a profile number as the profile service does: optional sign, "0x" for hex,
// digits up to the first other character. Each digit goes through step(value, digit,
// base), which decides what happens past the type's range; returns false when the
// text is empty.
template <typename T, typename Step>
bool walkProfileDigits(std::string_view text, T& v, bool& negative, Step step)
{
    auto t = trim(text);
    if (t.empty())
        return false;
    negative = false;
    if (t.front() == '+' || t.front() == '-') {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            break;
        v = step(v, d, base);
    }
    return true;
}

} // namespace

int32_t parseProfileInt(std::string_view text, int32_t fallback)
{
    uint32_t v = 0;
    bool negative = false;
    // Wraps like a 32-bit register.
    if (!walkProfileDigits(text, v, negative, [](uint32_t acc, int d, int base) {
            return acc * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
        }))
        return fallback;
    return static_cast<int32_t>(negative ? 0u - v : v);
}

int32_t IniFile::getInt(std::string_view section, std::string_view key, int32_t fallback) const
{
    auto v = value(section, key);
    return v ? parseProfileInt(*v, fallback) : fallback;
}

int64_t parseProfileIntWide(std::string_view text, int64_t fallback)
{
    static constexpr int64_t kCeiling = int64_t(1) << 40; // saturates here: beyond every 32-bit range
    int64_t v = 0;
    bool negative = false;
    if (!walkProfileDigits(text, v, negative,
                           [](int64_t acc, int d, int base) { return std::min(kCeiling, acc * base + d); }))
        return fallback;
    return negative ? -v : v;
}

int64_t IniFile::getIntInRange(std::string_view section, std::string_view key, int64_t fallback, int64_t low,
                               int64_t high, bool* clamped) const
{
    if (clamped)
        *clamped = false;
    auto v = value(section, key);
    if (!v || trim(*v).empty())
        return fallback;
    const int64_t n = parseProfileIntWide(*v, fallback);
    const int64_t kept = std::clamp(n, low, high);
    if (clamped)
        *clamped = kept != n;
    return kept;
}

void IniFile::setString(std::string_view section, std::string_view key, std::string_view value)
{
    value = oneLine(value);
    std::string line = std::string(key) + "=" + std::string(value);
    const auto loc = find(section, key);
    if (loc && loc->keyLine) {
        // The value is replaced; the key keeps its spelling in the file.
        const std::string_view old = lines_[*loc->keyLine];
        lines_[*loc->keyLine] = std::string(*keyName(old)) + "=" + std::string(value);
    } else if (loc) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(loc->sectionEnd), std::move(line));
    } else {
        if (!lines_.empty() && !trim(lines_.back()).empty())
            lines_.emplace_back();
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(line));
    }
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view fallback,
                                    const std::string& file, size_t maxChars)
{
    IniFile ini(file);
    ini.load();
    auto s = ini.getString(section, key, fallback);
    if (s.size() > maxChars)
        s.resize(maxChars);
    return s;
}

int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t fallback, const std::string& file)
{
    IniFile ini(file);
    ini.load();
    return ini.getInt(section, key, fallback);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& file)
{
    const FileLock lock(file);
    IniFile ini(file);
    if (!lock.held() || !ini.load()) // a file that cannot be read is left as it is
        return false;
    ini.setString(section, key, value);
    return ini.save();
}

} // namespace platform
