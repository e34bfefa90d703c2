#pragma once
// A section transport that records every write (and answers reads from a table),
// installed for the life of a test.

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/SectionTransport.h"

namespace configtest {

struct SectionWrite {
    int option;
    std::vector<uint8_t> bytes;
    int refresh;
};

class RecordingTransport final : public core::SectionTransport {
public:
    int readSection(int option, void* destination, uint32_t size) override
    {
        reads.push_back(option);
        const auto it = readable.find(option);
        if (it == readable.end())
            return 0;
        std::copy_n(it->second.begin(), std::min<size_t>(size, it->second.size()), static_cast<uint8_t*>(destination));
        return 1;
    }
    int writeSection(int option, const void* section, uint32_t size, int refresh) override
    {
        const auto* p = static_cast<const uint8_t*>(section);
        writes.push_back({option, std::vector<uint8_t>(p, p + size), refresh});
        return failing.count(option) ? 0 : 1;
    }
    std::vector<int> writtenOptions() const
    {
        std::vector<int> out;
        for (const auto& w : writes)
            out.push_back(w.option);
        return out;
    }

    std::vector<SectionWrite> writes;
    std::vector<int> reads;
    std::map<int, std::vector<uint8_t>> readable;
    std::set<int> failing;
};

// Installs a fresh recording transport; the device's comes back when it goes.
class TransportScope {
public:
    TransportScope() : transport(std::make_shared<RecordingTransport>()) { core::installSectionTransport(transport); }
    ~TransportScope() { core::installSectionTransport(nullptr); }
    RecordingTransport* operator->() { return transport.get(); }
    std::shared_ptr<RecordingTransport> transport;
};

} // namespace configtest
