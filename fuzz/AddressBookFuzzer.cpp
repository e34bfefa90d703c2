// Arbitrary bytes as an "IPRecord.dat" file. Checks that a file that reads holds
// one entry per whole record with texts of at most 127 characters, and that writing
// the entries back and reading them again gives the same entries.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "connect/model/AddressBook.h"

using namespace connection::addressbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<Entry> entries;
    if (decodeBook({data, size}, entries) != LoadResult::Ok)
        return 0;
    if (entries.size() != size / kRecordSize)
        __builtin_trap();
    for (const Entry& e : entries)
        if (e.user.size() > kMaxTextLength || e.address.size() > kMaxTextLength || e.comment.size() > kMaxTextLength)
            __builtin_trap();
    const std::vector<uint8_t> written = encodeBook(entries);
    if (written.size() != entries.size() * kRecordSize)
        __builtin_trap();
    std::vector<Entry> again;
    if (decodeBook(written, again) != LoadResult::Ok || again != entries)
        __builtin_trap();
    return 0;
}
