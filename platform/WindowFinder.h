#pragma once
// Lists the top-level windows of the desktop, here the end points of the local
// message channel, with their class names and owning process ids, and finds the
// first window of a process.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/LocalChannel.h"

namespace platform {

struct WindowFinderEntry {
    std::string strWindowTitle; // left empty by the enumeration
    std::string strClassName;
    std::string strModuleName; // left empty
    uint32_t dwProcessId = 0;
    LocalHandle hWnd = 0;
};

class WindowFinder {
public:
    // Filter bits: a window is skipped when a set bit rejects it. End points are
    // always visible and have no owner.
    static constexpr uint32_t kVisibleOnly = 0x01;
    static constexpr uint32_t kHiddenOnly = 0x02;
    static constexpr uint32_t kUnownedOnly = 0x04;
    static constexpr uint32_t kOwnedOnly = 0x08;
    static constexpr uint32_t kSkipClassNames = 0x10;

    // How long FindProcessWindow waits for the process to show a window, and how
    // often it looks again meanwhile.
    static constexpr uint32_t kDefaultWaitMs = 10000;
    static constexpr uint32_t kRetryMs = 50;

    WindowFinder() = default;
    virtual ~WindowFinder() = default;

    void setFlags(uint32_t flags) { flags_ = flags; }
    void AddClassName(const std::string& name) { classNames_.push_back(name); }

    // Lists the windows that pass the filter; returns their number.
    size_t enumerate();
    // The first window of the process (the oldest end point), waiting up to waitMs
    // for one to appear; 0 when none did.
    LocalHandle FindProcessWindow(uint32_t processId, uint32_t waitMs = kDefaultWaitMs);

    size_t count() const { return entries_.size(); }
    std::string GetClassNameAt(size_t n) const;
    std::string GetModuleNameAt(size_t n) const;
    std::string GetWindowTextAt(size_t n) const;
    LocalHandle GetWindowAt(size_t n) const;
    const WindowFinderEntry* GetEntryAt(size_t n) const;
    std::string GetClassNameOf(LocalHandle h) const;
    std::string GetModuleNameOf(LocalHandle h) const;
    std::string GetWindowTextOf(LocalHandle h) const;

private:
    const WindowFinderEntry* entryOf(LocalHandle h) const;

    std::vector<std::unique_ptr<WindowFinderEntry>> entries_;
    std::vector<std::string> classNames_;
    uint32_t flags_ = 0;
};

} // namespace platform
