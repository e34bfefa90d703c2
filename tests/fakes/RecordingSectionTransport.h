#pragma once
// A section transport for tests: serves each section from bytes the test gives it,
// records every read and write in order, and fails the reads or writes the test
// names. Install it with ScopedSectionTransport; the device's transport comes back
// when the scope ends.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/SectionTransport.h"

namespace testfakes {

class RecordingSectionTransport : public core::SectionTransport {
public:
    struct Call {
        bool write = false;
        int option = 0;
        uint32_t size = 0;
        int refresh = 0;
        std::vector<uint8_t> bytes; // what was written (writes only)
        bool operator==(const Call&) const = default;
    };

    // The bytes a read of option gives (copied up to the reader's size).
    void serve(int option, std::vector<uint8_t> bytes) { served_[option] = std::move(bytes); }
    void failReads(int option) { failedReads_.insert(option); }
    void failWrites(int option) { failedWrites_.insert(option); }

    int readSection(int option, void* destination, uint32_t size) override
    {
        calls_.push_back({false, option, size, 0, {}});
        const auto found = served_.find(option);
        if (failedReads_.count(option) || found == served_.end() || destination == nullptr)
            return 0;
        std::memcpy(destination, found->second.data(), std::min<size_t>(size, found->second.size()));
        return 1;
    }
    int writeSection(int option, const void* section, uint32_t size, int refresh) override
    {
        const auto* p = static_cast<const uint8_t*>(section);
        calls_.push_back({true, option, size, refresh, std::vector<uint8_t>(p, p + size)});
        return failedWrites_.count(option) ? 0 : 1;
    }

    const std::vector<Call>& calls() const { return calls_; }

private:
    std::map<int, std::vector<uint8_t>> served_;
    std::set<int> failedReads_;
    std::set<int> failedWrites_;
    std::vector<Call> calls_;
};

// Installs a transport for the scope of a test.
class ScopedSectionTransport {
public:
    explicit ScopedSectionTransport(std::shared_ptr<core::SectionTransport> transport)
        : previous_(core::installSectionTransport(std::move(transport)))
    {}
    ~ScopedSectionTransport() { core::installSectionTransport(previous_); }
    ScopedSectionTransport(const ScopedSectionTransport&) = delete;
    ScopedSectionTransport& operator=(const ScopedSectionTransport&) = delete;

private:
    std::shared_ptr<core::SectionTransport> previous_;
};

} // namespace testfakes
