#pragma once
// Shared by the page-model tests: sections of the right sizes, and a section
// transport that records every write (and can be told to fail one).

#include <cstdint>
#include <algorithm>
#include <set>
#include <vector>

#include "config/model/PageModel.h"
#include "core/SectionTransport.h"
#include "core/SysConfig.h"
#include "platform/Bytes.h"

namespace pagetest {

inline config::SectionSet zeroSections()
{
    config::SectionSet s;
    for (int option = 0; option < core::kSysCfgALL; ++option)
        s.bytes[size_t(option)].assign(core::SysCfgOptionTable[option].size, 0);
    return s;
}

// Offsets where two byte vectors differ.
inline std::vector<size_t> changedBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            out.push_back(i);
    return out;
}

class RecordingTransport : public core::SectionTransport {
public:
    struct Write {
        int option;
        std::vector<uint8_t> bytes;
    };
    int readSection(int option, void* destination, uint32_t size) override
    {
        reads.push_back(option);
        if (failRead)
            return 0;
        auto* d = static_cast<uint8_t*>(destination);
        for (uint32_t i = 0; i < size && i < readReply.size(); ++i)
            d[i] = readReply[i];
        return 1;
    }
    int writeSection(int option, const void* section, uint32_t size, int) override
    {
        const auto* p = static_cast<const uint8_t*>(section);
        writes.push_back({option, std::vector<uint8_t>(p, p + size)});
        return failing.count(option) ? 0 : 1;
    }
    std::vector<int> options() const
    {
        std::vector<int> out;
        for (const auto& w : writes)
            out.push_back(w.option);
        return out;
    }

    std::vector<Write> writes;
    std::vector<int> reads;
    std::set<int> failing;
    bool failRead = false;
    std::vector<uint8_t> readReply;
};

} // namespace pagetest
