#pragma once
// The coupling with the playback program and the configuration sheet: the player's
// process and window, the network-backup file lock, and the open sheet.
//
// Threading: the GUI thread writes these fields; the backup and alarm-list workers
// read them. The pointers and numbers are atomic; h_BackupFileMutex is closed by
// ExitProcessResource after every thread has stopped.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/KernelHandle.h"
#include "platform/Messages.h"

namespace config {
class ConfigSheet; // the remote configuration sheet
}

namespace core {

struct PlayerState {
    std::atomic<uint32_t> dw_PlayerProcessId{0};
    std::atomic<platform::WindowHandle> h_PlayerWindow{0};
    KernelHandle<std::mutex> h_BackupFileMutex; // network-backup file; closed by ExitProcessResource
    std::atomic<config::ConfigSheet*> lp_ConfigSheet{nullptr};
    std::atomic<uint32_t> dw_SheetOpen{0};
};

} // namespace core
