// The network backup's block stream: any bytes, split at positions taken from the
// input, give the same data as the whole stream at once, and nothing is read past
// an end or busy block.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/model/BackupBlockReader.h"

namespace {
std::string run(std::span<const uint8_t> stream, size_t step, bool& finished)
{
    config::BackupBlockReader reader;
    std::vector<config::BackupBlockReader::Event> events;
    std::string data;
    for (size_t pos = 0; pos < stream.size(); pos += step) {
        events.clear();
        reader.feed(stream.subspan(pos, std::min(step, stream.size() - pos)), events);
        for (const auto& e : events) {
            if (e.kind == config::BackupBlockReader::Event::Kind::DataPiece) {
                if (e.piece.data() < stream.data() || e.piece.data() + e.piece.size() > stream.data() + stream.size())
                    __builtin_trap(); // a piece must lie inside the input
                data.append(reinterpret_cast<const char*>(e.piece.data()), e.piece.size());
            }
        }
    }
    finished = reader.finished();
    return data;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t step = size_t(data[0] % 31) + 1;
    const std::span<const uint8_t> stream(data + 1, size - 1);
    bool finishedWhole = false, finishedSteps = false;
    const std::string whole = run(stream, stream.size() ? stream.size() : 1, finishedWhole);
    const std::string pieces = run(stream, step, finishedSteps);
    if (whole != pieces || finishedWhole != finishedSteps || whole.size() > stream.size())
        __builtin_trap();
    return 0;
}
