#pragma once
// Another run of the program in the middle of a change of a shared file (Setting.ini,
// AlarmData.dat, IPRecord.dat, trace.log): a child process that holds the file's lock
// as every run takes it (platform::FileLock) until the test lets it go.

#include <memory>
#include <string>

#include "fakes/ForkedRuns.h"
#include "platform/FileLock.h"

namespace testfakes {

// The child holding the lock of file until release() or its end; null when it could
// not take the lock.
inline std::unique_ptr<HoldingChild> anotherRunHoldingTheLockOf(const std::string& file)
{
    auto child = std::make_unique<HoldingChild>([file] {
        static std::unique_ptr<platform::FileLock> kept; // lives until the child ends
        kept = std::make_unique<platform::FileLock>(file);
        return kept->held();
    });
    return child->start() ? std::move(child) : nullptr;
}

} // namespace testfakes
