#pragma once
// Network backup: a stretch of a recorder's recordings copied over the network
// into a local file that the playback program may follow while it grows.
//
// The device answers "/NetworkBk.cgi" (on a connection of the download's own, with
// no HTTP status line) with a stream of typed blocks:
//   0  u32 length of the payload that follows (type 3 only)
//   4  u32 type: 3 data, 1 end of backup, 6 device busy; others are skipped
//   8  payload
// The backup file holds the data payloads in arrival order and nothing else.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "config/model/BackupBlockReader.h"
#include "config/model/NetworkBackupRecord.h"
#include "platform/LocalChannel.h"
#include "platform/Sync.h"

namespace core {
class CBlockingSocket;
}

namespace config {

// ---- Disks, names, the request.

struct BackupDisk {
    int bit = 0;      // disk number on the device: 0 master, 1 slave, 4+ external
    std::string name; // "MASTER", "SLAVE", "EXT-01", ...
};
inline constexpr size_t kDiskBitmapBytes = 32;
// The download's receive buffer: one receive takes what the socket holds, up to this.
inline constexpr size_t kBackupReceiveBytes = size_t(1) << 20;
// The disks of a "/GetDvrHDD.cgi" reply's first 32 bytes (bit n = byte n/8, bit
// n%8); bits 2 and 3 are never listed. A shorter reply counts as zero-filled.
std::vector<BackupDisk> disksFromBitmap(std::span<const uint8_t> reply);
// The disk number of the disk at index in that list, or -1.
int diskNumberForIndex(std::span<const uint8_t> reply, int index);

// "<folder>/CH%.2d_%.4d.dvr" with the first number 1-9999 whose file does not
// exist, else "<folder>/CH%.2d_Temp.dvr".
std::string MakeBackupFileName(const std::string& folder, uint32_t channel);
// Creates the file; an existing file is never overwritten: when the name is taken
// meanwhile the next free name is created instead. Returns the name, or nothing.
std::optional<std::string> createBackupFile(const std::string& folder, uint32_t channel);

struct BackupTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
std::string networkBackupQuery(const std::string& cookie, const BackupTime& when, int diskNumber, int channel0,
                               int sizeMb);
// The request as written on the backup connection, at most 512 bytes.
std::string networkBackupRequest(const std::string& query, const std::string& host);

// Percentage of sizeMb megabytes that total bytes make, clamped to 0..100.
int backupPercentage(uint64_t total, int sizeMb);

// What "Start" checks before anything is created: a message id, or nothing.
// fileName equal to the text of string 4103 means no folder was chosen.
std::optional<uint32_t> validateBackupStart(int sizeMb, const std::string& fileName, int diskIndex, uint32_t channel);

// ---- The hand-over from the search list.

// The one record, guarded; take() returns it and clears it.
void setPendingBackupRequest(const PendingBackupRequest& request);
PendingBackupRequest takePendingBackupRequest();
void clearPendingBackupRequest();

// ---- Coupling with the playback program.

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

// ---- The download.

enum BackupStatusCode {
    kBackupConnectFailed = 1,
    kBackupFileError = 2,
    kBackupReceiveFailed = 3,
    kBackupNoData = 4,
    kBackupSuccess = 5,
    kBackupProgress = 6,
    kBackupBusy = 7,
};
// The status text of a code (string ids 4065, 4105, 4106, 4107, 4115, "Success");
// empty for progress.
std::string backupStatusText(int code);

// What the download thread reports; called on the download thread.
class BackupObserver {
public:
    virtual ~BackupObserver() = default;
    virtual void backupStatus(int code, int percent) = 0;
    // The sheet's progress bar: 1 empty, 2 total, 3 position, 4 reset.
    virtual void sheetProgress(int command, int value) = 0;
};

struct BackupJob {
    std::string host;
    uint16_t port = 80;
    std::string cookie;
    std::string hostHeader;
    BackupTime when;
    int diskNumber = 0;
    int channel = 1; // 1-based
    int sizeMb = 5;
    std::string fileName;
};

// The progress dialog's logic: runs the download on its own thread, holds the
// dialog's window on the local channel and handles the player's messages there.
// With a player window known it greets the player and starts the transfer once
// the player attached or detached (or did not answer within a while), so the
// player sees every byte.
class BackupSession {
public:
    BackupSession(PlayerCoupling& coupling, BackupJob job, BackupObserver& observer);
    ~BackupSession();
    BackupSession(const BackupSession&) = delete;
    BackupSession& operator=(const BackupSession&) = delete;

    void open();
    // Stops the download (at once: the connection is shut down) and waits for it.
    void close();
    bool finished() const { return finished_.load(); }
    // Blocks until the download thread ended or ms passed; true when it ended.
    bool waitFinished(uint32_t ms);
    platform::LocalHandle window() const;
    uint64_t bytesWritten() const { return total_.load(); }

    static constexpr uint32_t kReceiveSeconds = 10;
    static constexpr uint32_t kAttachWaitMs = 2000;

private:
    void run();
    void listen();
    bool postToPlayer(uint32_t message, uint64_t wParam, int64_t lParam, int waitMs = platform::kLocalSendWaitMs);
    void playerFailure(int64_t code);
    void notices(uint64_t total, uint64_t& lastNotice, bool final);

    PlayerCoupling& coupling_;
    BackupJob job_;
    BackupObserver& observer_;
    std::unique_ptr<platform::LocalEndPoint> endPoint_;
    platform::Event start_{platform::EventReset::Manual};
    platform::Event stop_{platform::EventReset::Manual};
    platform::Event done_{platform::EventReset::Manual};
    std::unique_ptr<core::CBlockingSocket> socket_;
    std::atomic<bool> finished_{false};
    std::atomic<uint64_t> total_{0};
    std::thread worker_;
    std::thread listener_;
};

// Sends "/CancelNB.cgi" (467E family, firmware 1043 or later: the caller checks).
bool sendCancelNetworkBackup(const std::string& cookie);
// Asks for the disk bitmap; the reply's first 32 bytes, or nothing on failure.
std::optional<std::vector<uint8_t>> requestDiskBitmap(const std::string& cookie);

} // namespace config
