// The server log's count reply and pages: any reply text and any entry bytes are
// read without going past them, and both viewers list every entry at most once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "config/model/ServerLogFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)config::parseLogCount(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<config::LogEntry> entries;
    for (size_t pos = 0; pos < size; pos += config::kLogEntrySize) {
        const auto e =
            config::LogEntry::parse(std::span<const uint8_t>(data + pos, std::min(config::kLogEntrySize, size - pos)));
        if (e.user.size() > 16)
            __builtin_trap();
        entries.push_back(e);
    }
    for (auto kind : {config::LogViewerModel::Kind::Dvr, config::LogViewerModel::Kind::Plain}) {
        config::LogViewerModel model(kind, entries);
        if (size)
            model.toggle(data[0] % 16);
        if (model.rows().size() > entries.size())
            __builtin_trap();
    }
    return 0;
}
