#pragma once
// A text file of sections and "key=value" lines with private-profile semantics:
// section and key names compare without case, a changed value replaces its line in
// place, a new key is appended to the end of its section, a new section to the end
// of the file, and every line the program does not know is kept as it was. A value
// is written as one line: a value with a line break (CR or LF) in it is written up
// to its first break, so what follows never becomes keys of the next load.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    // Reads the file. A missing file is an empty one. A file that is there but
    // cannot be read (no permission, a folder of that name, a read error) gives
    // false and no lines, and error() says why: such a file is never saved over.
    bool load();
    // Reads, in one pass that keeps nothing else, the first line of each of keys in
    // the first section of that name: the readers below then answer for those keys
    // as after load(). false as for load(). The file is then not saved from here.
    bool loadKeys(std::string_view section, const std::vector<std::string_view>& keys);
    // Why the last load, save or writeKeys failed ("Permission denied", "No space
    // left on device"); empty otherwise.
    const std::string& error() const { return error_; }
    // Writes through a temporary sibling and a rename (platform::ReplacementFile), so
    // a crash or a failed write never leaves half a file, and a file reached through a
    // link is replaced where the link points. false, writing nothing, after a load
    // that failed and after loadKeys; false, the file as it was, when the write fails.
    bool save() const;
    // Sets the keys of one section in the file, in one pass that reads the file and
    // writes it once: the file ends as setString for each key in turn followed by
    // save() would leave it. The file is read and written under its lock
    // (platform::FileLock), so writers in several runs or threads lose none of each
    // other's keys. A file that cannot be read or written, or whose lock cannot be
    // had, gives false (error() says why) and is left as it is.
    bool writeKeys(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values);

    const std::string& path() const { return path_; }

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string getString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // The profile-integer reader: leading blanks, an optional sign, decimal digits (or
    // 0x and hex digits), up to the first other character; a value with no digits is 0;
    // a missing or empty value gives the fallback.
    int32_t getInt(std::string_view section, std::string_view key, int32_t fallback) const;
    // The same reader without the 32-bit wrap: the value clamped to [low, high] (a
    // missing or empty value gives the fallback, unclamped). *clamped tells whether
    // the file's number lay outside the range.
    int64_t getIntInRange(std::string_view section, std::string_view key, int64_t fallback, int64_t low, int64_t high,
                          bool* clamped = nullptr) const;
    void setString(std::string_view section, std::string_view key, std::string_view value);

    const std::vector<std::string>& lines() const { return lines_; }

private:
    struct Location {
        size_t sectionLine = 0; // line of "[section]"
        size_t sectionEnd = 0;  // one past the section's last line
        std::optional<size_t> keyLine;
    };
    std::optional<Location> find(std::string_view section, std::string_view key) const;
    // The lines of the file read by a pass: false (error_ set) when it cannot be read.
    template <typename OnLine>
    bool readLines(OnLine onLine);

    std::string path_;
    mutable std::string error_;
    bool loadFailed_ = false; // the last load could not read the file: never saved over
    bool partial_ = false;    // loaded by loadKeys: not the whole file
    std::vector<std::string> lines_;
};

// The integer parse of the profile reader, for texts that come from elsewhere.
int32_t parseProfileInt(std::string_view text, int32_t fallback);
// The same parse, saturating instead of wrapping (far beyond any 32-bit value).
int64_t parseProfileIntWide(std::string_view text, int64_t fallback);

// One-call helpers that read or update the file each time, like the profile services.
// The write (under the file's lock, as writeKeys) leaves a file that cannot be read
// as it is and returns false.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view fallback,
                                    const std::string& file, size_t maxChars = 255);
int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t fallback, const std::string& file);
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& file);

} // namespace platform
