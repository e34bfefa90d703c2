#pragma once
// The address book file "IPRecord.dat" in the program folder: no header, one
// 400-byte record per entry in list order (user name, device address, comment and
// web port, each text field behind a check word). Passwords are never stored.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace connection::addressbook {

inline constexpr const char* kFileName = "IPRecord.dat";
inline constexpr size_t kRecordSize = 400;
inline constexpr size_t kTextWidth = 128;
inline constexpr size_t kMaxTextLength = 127; // a text keeps its NUL inside the field

inline constexpr size_t kUserMarkerOffset = 0;
inline constexpr size_t kUserOffset = 4;
inline constexpr size_t kAddressMarkerOffset = 132;
inline constexpr size_t kAddressOffset = 136;
inline constexpr size_t kCommentMarkerOffset = 264;
inline constexpr size_t kCommentOffset = 268;
inline constexpr size_t kPortOffset = 396;

inline constexpr uint32_t kUserMarker = 0x12121212;
inline constexpr uint32_t kAddressMarker = 0x4C4C4C4C;
inline constexpr uint32_t kCommentMarker = 0x8A8A8A8A;

struct Entry {
    std::string user;
    std::string address; // dotted address or host name
    std::string comment;
    int32_t port = 0;
    bool operator==(const Entry&) const = default;
};

enum class LoadResult { Ok, OpenFailed, ReadFailed, BadMarker };

// One change the operator made to the book in a window: an entry added, an entry
// edited from `before` to `after`, or an entry deleted (`before`).
struct Change {
    enum class Kind { Add, Edit, Delete };
    Kind kind = Kind::Add;
    Entry before;
    Entry after;
};

// The book as another program left it, with a window's changes made to it in their
// order: an added entry is appended; an edited entry replaces the first entry equal
// to what it was (and is appended when that entry has gone meanwhile, so the
// operator's entry is not lost); a deleted entry removes the first entry equal to it
// (nothing when it has gone). Entries the other program added stay.
std::vector<Entry> applyChanges(std::vector<Entry> book, const std::vector<Change>& changes);

// Decodes every whole record (a trailing partial record is ignored). A wrong check
// word stops with BadMarker. Texts are read up to their NUL, at most 127 characters
// even when another writer left a field without one.
LoadResult decodeBook(std::span<const uint8_t> bytes, std::vector<Entry>& entries);
// One zero-filled record per entry; texts cut to 127 characters.
std::vector<uint8_t> encodeBook(const std::vector<Entry>& entries);

// The program folder's "IPRecord.dat".
std::string defaultPath();
// Reads the file. A missing file is an empty book and is not created: reading needs
// no right to write the folder. A file that is there but cannot be read (no
// permission, a link loop, a folder or a FIFO of that name, a damaged record) gives
// its result, with the reason in *error when given ("Permission denied"). *fileBytes
// (when given) receives the file's bytes as read, none for a missing file.
LoadResult loadFile(const std::string& path, std::vector<Entry>& entries, std::string* error = nullptr,
                    std::vector<uint8_t>* fileBytes = nullptr);
// Writes the whole book under a fresh temporary name beside the file and renames it
// over the file (platform::replaceFile), so a failed write leaves the old book as it
// was. false on failure, with the reason in *error when given.
bool saveFile(const std::string& path, const std::vector<Entry>& entries, std::string* error = nullptr);

// Changes the book as it stands now, under its lock (platform::FileLock), which
// every window of every run that changes the book takes: the file is read, change
// is given its entries and bytes and returns the new book, and that is written
// (saveFile; not when it is the file's bytes already) before the lock is let go, so
// another writer's change never falls between this one's read and its rename.
// false, the file as it was, when the lock cannot be had, the file cannot be read
// ("it cannot be read: " and why) or written, with the reason in *error when given.
// *written (when given) receives the book as it now is.
bool updateFile(const std::string& path,
                const std::function<std::vector<Entry>(std::vector<Entry> current,
                                                       const std::vector<uint8_t>& currentContent)>& change,
                std::vector<Entry>* written = nullptr, std::string* error = nullptr);

// Makes sure the book's file exists: 1 when it is there or was created empty now,
// 0 when it cannot be created. An existing file is never changed.
int EnsureIPRecordFile(const std::string& path);
int EnsureIPRecordFile();

} // namespace connection::addressbook
