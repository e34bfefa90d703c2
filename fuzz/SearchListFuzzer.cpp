// The search list reply: whatever size it announces, no entry is read past the
// bytes received, and every listed row maps back to an entry.

#include <cstddef>
#include <cstdint>
#include <span>

#include "config/model/SearchListFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto entries = config::parseSearchListReply(std::span<const uint8_t>(data, size));
    if (entries.size() * config::kSearchEntrySize + 4 > size + (entries.empty() ? 4 : 0))
        __builtin_trap();
    const int type = size ? data[0] % 6 : 0;
    config::FullListModel model(entries, type, 0);
    if (size > 1)
        model.toggle(config::FullListModel::Filter(data[1] % config::FullListModel::FilterCount));
    const auto rows = model.rows();
    for (size_t r = 0; r < rows.size(); ++r)
        if (!model.entryOfRow(int(r)) || !model.backupRequestOfRow(int(r)))
            __builtin_trap();
    if (model.entryOfRow(int(rows.size())))
        __builtin_trap();
    return 0;
}
