/*
 * Turns the operator's saved devices into fixed-width binary records and back, and reads and
 * rewrites the file that holds them. A reader goes through loadFile, which fetches the bytes and
 * hands them to decodeBook. A change goes through updateFile, which takes the lock, loads, lets
 * the caller's function build the new list, and saves only if the encoded bytes differ. No state
 * is kept between calls, so the file itself is what windows and runs share.
 */
#include "connect/model/AddressBook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Bytes.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

namespace connection::addressbook {

namespace bytes = platform::bytes;

namespace {

std::string readText(std::span<const uint8_t> record, size_t offset)
{
    // At most 127 characters: a field filled to its width by another writer is not
    // read past its end.
    return bytes::readFixedText(record, offset, kMaxTextLength);
}

void writeText(std::span<uint8_t> record, size_t offset, const std::string& text)
{
    // The cut leaves the field's last byte for the NUL: a 200-character text keeps 127 in a field
    // of 128.
    bytes::writeFixedText(record, offset, kTextWidth, std::string_view(text).substr(0, kMaxTextLength));
}

} // namespace

// On BadMarker the records decoded before the damaged one stay in `entries`, so a caller must look
// at the result before using the list.
LoadResult decodeBook(std::span<const uint8_t> b, std::vector<Entry>& entries)
{
    entries.clear();
    // Integer division drops an incomplete tail: 850 bytes give 2 records and leave 50 bytes
    // unread. An empty file gives 0 records and Ok.
    const size_t count = b.size() / kRecordSize;
    for (size_t i = 0; i < count; ++i) {
        const auto r = b.subspan(i * kRecordSize, kRecordSize);
        if (bytes::getU32(r, kUserMarkerOffset) != kUserMarker
            || bytes::getU32(r, kAddressMarkerOffset) != kAddressMarker
            || bytes::getU32(r, kCommentMarkerOffset) != kCommentMarker)
            return LoadResult::BadMarker;
        Entry e;
        e.user = readText(r, kUserOffset);
        e.address = readText(r, kAddressOffset);
        e.comment = readText(r, kCommentOffset);
        e.port = int32_t(bytes::getU32(r, kPortOffset));
        entries.push_back(std::move(e));
    }
    return LoadResult::Ok;
}

std::vector<uint8_t> encodeBook(const std::vector<Entry>& entries)
{
    // The zero fill supplies the NUL and padding after each text, so equal entries encode to equal
    // bytes, which updateFile's comparison relies on.
    std::vector<uint8_t> out(entries.size() * kRecordSize, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::span<uint8_t> r(out.data() + i * kRecordSize, kRecordSize);
        bytes::putU32(r, kUserMarkerOffset, kUserMarker);
        writeText(r, kUserOffset, entries[i].user);
        bytes::putU32(r, kAddressMarkerOffset, kAddressMarker);
        writeText(r, kAddressOffset, entries[i].address);
        bytes::putU32(r, kCommentMarkerOffset, kCommentMarker);
        writeText(r, kCommentOffset, entries[i].comment);
        // The cast keeps the bit pattern, so a negative port comes back unchanged from decodeBook.
        bytes::putU32(r, kPortOffset, uint32_t(entries[i].port));
    }
    return out;
}

std::vector<Entry> applyChanges(std::vector<Entry> book, const std::vector<Change>& changes)
{
    for (const Change& c : changes) {
        // Searched anew for each change, because push_back and erase invalidate iterators and a
        // later change may refer to an earlier one's result: A edited to B, then B to C, leaves C.
        // Entries match on all four fields, port included.
        const auto found = c.kind == Change::Kind::Add ? book.end() : std::find(book.begin(), book.end(), c.before);
        switch (c.kind) {
        case Change::Kind::Add: book.push_back(c.after); break;
        case Change::Kind::Edit:
            if (found != book.end())
                *found = c.after;
            else
                book.push_back(c.after);
            break;
        case Change::Kind::Delete:
            if (found != book.end())
                book.erase(found);
            break;
        }
    }
    return book;
}

std::string defaultPath() { return platform::programFolder() + kFileName; }

LoadResult loadFile(const std::string& path, std::vector<Entry>& entries, std::string* error,
                    std::vector<uint8_t>* fileBytes)
{
    entries.clear();
    if (fileBytes)
        fileBytes->clear();
    const auto fail = [error](LoadResult result, const char* reason) {
        if (error)
            *error = reason;
        return result;
    };
    // A FIFO or a device of that name is refused, not waited on.
    std::string content;
    bool opened = false;
    if (!platform::readRegularFile(path, content, &opened)) {
        if (opened)
            return fail(LoadResult::ReadFailed, std::strerror(errno));
        // errno still has to be the one from the failed open here, so no other call may come
        // between.
        if (errno == ENOENT)
            return LoadResult::Ok; // no book yet: an empty one
        return fail(LoadResult::OpenFailed, errno == EINVAL ? "not a regular file" : std::strerror(errno));
    }
    const std::span<const uint8_t> read(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    // Copied before decoding, so the caller has the raw bytes even when a check word is wrong.
    if (fileBytes)
        fileBytes->assign(read.begin(), read.end());
    const LoadResult result = decodeBook(read, entries);
    return result == LoadResult::Ok ? result : fail(result, "a record's check word is wrong");
}

bool saveFile(const std::string& path, const std::vector<Entry>& entries, std::string* error)
{
    // Through a temporary sibling and a rename: a failed write keeps the old book.
    const std::vector<uint8_t> content = encodeBook(entries);
    return platform::replaceFile(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()),
                                 error);
}

bool updateFile(const std::string& path,
                const std::function<std::vector<Entry>(std::vector<Entry> current,
                                                       const std::vector<uint8_t>& currentContent)>& change,
                std::vector<Entry>* written, std::string* error)
{
    // Taken before the load and held by this local until the function returns, so it covers the
    // save too.
    const platform::FileLock lock(path);
    if (!lock.held()) {
        if (error)
            *error = lock.error();
        return false;
    }
    std::vector<Entry> current;
    std::vector<uint8_t> currentContent;
    std::string why;
    if (loadFile(path, current, &why, &currentContent) != LoadResult::Ok) {
        if (error)
            *error = "it cannot be read: " + why;
        return false;
    }
    std::vector<Entry> entries = change(std::move(current), currentContent);
    // Bytes are compared, not entries: an 850-byte file with unchanged entries encodes to 800
    // bytes and is rewritten without its tail. A missing file and an empty new list are both zero
    // bytes, so no file is created.
    if (encodeBook(entries) != currentContent && !saveFile(path, entries, error))
        return false;
    if (written)
        *written = std::move(entries);
    return true;
}

int EnsureIPRecordFile(const std::string& path)
{
    // Anything found under that name counts as present, and its content is not checked here.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return 1;
    // Created without truncation, so a file that appeared meanwhile keeps its content.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    return ::close(fd) == 0 ? 1 : 0;
}

int EnsureIPRecordFile() { return EnsureIPRecordFile(defaultPath()); }

} // namespace connection::addressbook
