/*
 * Takes a snapshot of the end points that listLocalWindows reports, filtered by the flags and
 * class names set beforehand, and answers lookups in it by index or by handle. FindProcessWindow
 * rebuilds the snapshot on each try, so the getters afterwards see the last list it made. Entry
 * pointers hold only until the next enumeration. A lookup that finds nothing gives an empty
 * string, 0 or null.
 */
#include "platform/WindowFinder.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

size_t WindowFinder::enumerate()
{
    entries_.clear();
    for (const LocalWindowInfo& w : listLocalWindows()) {
        // End points are visible windows without an owner: 0x02 and 0x08 reject all.
        if (!(flags_ & kVisibleOnly) && (flags_ & kHiddenOnly))
            continue;
        // Setting both bits of a pair lifts the rejection: 0x0C passes a window here, 0x08 alone
        // does not.
        if (!(flags_ & kUnownedOnly) && (flags_ & kOwnedOnly))
            continue;
        if ((flags_ & kSkipClassNames)
            && std::find(classNames_.begin(), classNames_.end(), w.className) != classNames_.end())
            continue;
        auto e = std::make_unique<WindowFinderEntry>();
        e->strClassName = w.className;
        e->dwProcessId = localHandleProcess(w.handle);
        e->hWnd = w.handle;
        entries_.push_back(std::move(e));
    }
    return entries_.size();
}

LocalHandle WindowFinder::FindProcessWindow(uint32_t processId, uint32_t waitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        enumerate();
        // The filter applies here too: a window whose class name is skipped is not found, even for
        // the right process.
        for (const auto& e : entries_)
            if (e->dwProcessId == processId)
                return e->hWnd;
        // Tested after the search, so a waitMs of 0 still looks once. With 120 the looks come at
        // about 0, 50, 100 and 150 ms, the last one past the deadline.
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
}

std::string WindowFinder::GetClassNameAt(size_t n) const
{
    return n < entries_.size() ? entries_[n]->strClassName : "";
}
std::string WindowFinder::GetModuleNameAt(size_t n) const
{
    return n < entries_.size() ? entries_[n]->strModuleName : "";
}
std::string WindowFinder::GetWindowTextAt(size_t n) const
{
    return n < entries_.size() ? entries_[n]->strWindowTitle : "";
}
LocalHandle WindowFinder::GetWindowAt(size_t n) const { return n < entries_.size() ? entries_[n]->hWnd : 0; }
const WindowFinderEntry* WindowFinder::GetEntryAt(size_t n) const
{
    return n < entries_.size() ? entries_[n].get() : nullptr;
}

const WindowFinderEntry* WindowFinder::entryOf(LocalHandle h) const
{
    for (const auto& e : entries_)
        if (e->hWnd == h)
            return e.get();
    return nullptr;
}
std::string WindowFinder::GetClassNameOf(LocalHandle h) const
{
    const auto* e = entryOf(h);
    return e ? e->strClassName : "";
}
std::string WindowFinder::GetModuleNameOf(LocalHandle h) const
{
    const auto* e = entryOf(h);
    return e ? e->strModuleName : "";
}
std::string WindowFinder::GetWindowTextOf(LocalHandle h) const
{
    const auto* e = entryOf(h);
    return e ? e->strWindowTitle : "";
}

} // namespace platform
