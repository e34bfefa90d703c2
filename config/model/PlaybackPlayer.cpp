/*
 * Tracks a running playback program and hands it the file of each dynamic download. The first such
 * download makes a lock name, launches the program, waits for its window and sends it the name;
 * later ones, while that process and window still exist, send just the new path. The state lives
 * in a PlayerCoupling, with atomics for the numbers and a mutex around the lock name, since
 * several threads use it.
 */
#include "config/model/PlaybackPlayer.h"

#include <algorithm>
#include <chrono>

#include "config/model/PlayerMessages.h"
#include "core/KernelThreads.h"
#include "core/StringTable.h"
#include "platform/WindowFinder.h"

namespace config {

using platform::LocalHandle;

std::string PlayerCoupling::lockName() const
{
    std::lock_guard lock(mutex_);
    return lockName_;
}

void PlayerCoupling::setLockName(std::string name)
{
    std::lock_guard lock(mutex_);
    // 31 characters and a terminating zero fill the 32 bytes of the kCopyDataMutexName message.
    lockName_ = name.substr(0, 31);
}

void PlayerCoupling::forget()
{
    processId = 0;
    window = 0;
    setLockName({});
}

PlayerCoupling& sharedPlayerCoupling()
{
    static PlayerCoupling coupling;
    return coupling;
}

std::optional<uint32_t> preparePlayerForDownload(PlayerCoupling& c, bool dynamicDownload,
                                                 const std::string& programPath, const std::string& fileName,
                                                 const std::function<void()>& lowerMainWindow)
{
    const LocalHandle known = c.window.load();
    // Window handles can be reused, so the window must both exist and belong to the remembered
    // process. Otherwise the zeros set by forget lead to a fresh launch below.
    if (known != 0 && (!platform::isLocalWindow(known) || platform::localHandleProcess(known) != c.processId.load()))
        c.forget();
    if (!dynamicDownload) {
        c.forget();
        return std::nullopt;
    }
    // A player that is reused keeps the lock name it got at its launch.
    if (c.started && c.processId && c.window) {
        if (lowerMainWindow)
            lowerMainWindow();
        std::vector<uint8_t> path(kCopyDataFileBytes, 0);
        std::copy_n(fileName.begin(), std::min(fileName.size(), path.size() - 1), path.begin());
        platform::SendLocalCopyData(c.window, kCopyDataNewFile, path, 0);
        return std::nullopt;
    }
    const auto tick =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // The prefix has 10 characters and a 32-bit number at most 10 digits, so the name stays within
    // the 31 that setLockName keeps.
    c.setLockName("NETWORKBK_" + std::to_string(uint32_t(tick)));
    if (!platform::NamedFileLock(c.lockName()).isOpen())
        return core::IDS_PLAYER_START_FAILED;
    const uint32_t pid = core::LaunchPlaybackProgram(programPath, {fileName, "DYNAMICLOAD=1"});
    if (pid == 0)
        return core::IDS_PLAYER_START_FAILED;
    c.started = 1;
    c.processId = pid;
    if (lowerMainWindow)
        lowerMainWindow();
    // The player's window shows once it is ready for messages: the finder's wait
    // stands for the wait until the program is idle for input.
    platform::WindowFinder finder;
    const LocalHandle window = finder.FindProcessWindow(pid, platform::WindowFinder::kDefaultWaitMs);
    if (window == 0) {
        // With processId back at 0 the reuse test above fails, so the next dynamic download
        // launches again although started stays 1.
        c.processId = 0;
        return core::IDS_PLAYER_RUN_FAILED;
    }
    c.window = window;
    std::vector<uint8_t> name(kCopyDataMutexBytes, 0);
    const std::string lock = c.lockName();
    std::copy_n(lock.begin(), std::min(lock.size(), name.size() - 1), name.begin());
    platform::SendLocalCopyData(window, kCopyDataMutexName, name, 0);
    return std::nullopt;
}

} // namespace config
