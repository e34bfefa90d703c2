#pragma once
// The playback program that follows a network backup's file while it grows, and
// that the alarm list starts on a recording.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalChannel.h"

namespace config {

// Shared by the page, the progress dialog, its download thread and the dialog's
// message handling; outlives a download, so a player started for one download
// serves the next.
struct PlayerCoupling {
    std::atomic<uint32_t> processId{0};
    std::atomic<platform::LocalHandle> window{0};
    std::atomic<uint32_t> attached{0};
    std::atomic<uint32_t> detached{0};
    std::atomic<uint32_t> notifySize{0};
    std::atomic<uint32_t> started{0};

    std::string lockName() const;
    void setLockName(std::string name);
    // Forgets the player: process id, window and lock name.
    void forget();

private:
    mutable std::mutex mutex_;
    std::string lockName_; // at most 31 characters
};
PlayerCoupling& sharedPlayerCoupling();

// Starts the playback program for a download (dynamic download), or tells the one
// that still runs about the new file. programPath: the program file. lowerMainWindow
// (may be empty) lowers the main window under the player. Returns a message id to
// show (4108, 4113), or nothing; either way the download goes ahead.
std::optional<uint32_t> preparePlayerForDownload(PlayerCoupling& coupling, bool dynamicDownload,
                                                 const std::string& programPath, const std::string& fileName,
                                                 const std::function<void()>& lowerMainWindow);

} // namespace config
