#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <unistd.h>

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

} // namespace

bool IniFile::load()
{
    lines_.clear();
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return true;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines_.push_back(line);
    }
    return !in.bad();
}

bool IniFile::save() const
{
    const std::string tmp = path_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const auto& l : lines_)
            out << l << "\r\n";
        out.flush();
        if (!out)
            return false;
    }
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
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
    IniFile ini(file);
    if (!ini.load())
        return false;
    ini.setString(section, key, value);
    return ini.save();
}

} // namespace platform
