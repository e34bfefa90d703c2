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

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "config/model/BackupBlockReader.h"
#include "config/model/PlaybackPlayer.h"
#include "core/RequestResult.h"
#include "media/FileIo.h"
#include "platform/LocalChannel.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace core {
class CBlockingSocket;
}

namespace config {

// The download's receive buffer: one receive takes what the socket holds, up to this.
inline constexpr size_t kBackupReceiveBytes = size_t(1) << 20;

struct BackupTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
std::string networkBackupQuery(const std::string& cookie, const BackupTime& when, int diskNumber, int channel0,
                               int sizeMb);
// The request as written on the backup connection, at most 512 bytes.
std::string networkBackupRequest(const std::string& query, const std::string& host);

// Percentage of sizeMb megabytes that total bytes make, clamped to 0..100.
int backupPercentage(uint64_t total, int sizeMb);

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

// A backup file that could not be made or written, and what became of it.
struct BackupFileFailure {
    std::string file;
    int error = 0;         // errno
    bool creating = false; // the file could not be made
    uint64_t kept = 0;     // bytes the file keeps
    bool removed = false;  // it got no byte and was removed

    // A folder that is not there (or is no folder): the path is invalid.
    bool folderMissing() const;
    // What the operator and trace.log are told: string 4105 for a missing folder,
    // else the file, the reason and what became of the file.
    std::string text() const;
};

// A download the device cut short (the stream ended before its end block), and
// what became of the file.
struct BackupCutShort {
    std::string file;
    int error = 0;         // why the receive ended: 0 the device closed, ETIMEDOUT, else errno
    uint64_t received = 0; // bytes the file keeps
    uint64_t expected = 0; // bytes asked for
    bool removed = false;  // it got no byte and was removed

    // What the operator and trace.log are told: the file, the reason and what
    // became of the file.
    std::string text() const;
};

// What the download thread reports; called on the download thread.
class BackupObserver {
public:
    virtual ~BackupObserver() = default;
    virtual void backupStatus(int code, int percent) = 0;
    // The sheet's progress bar: 1 empty, 2 total, 3 position, 4 reset.
    virtual void sheetProgress(int command, int value) = 0;
    // Comes before status 2 (file error) or 3 (receive failed): the text to show
    // in place of the status's own.
    virtual void backupFailed(const std::string& text) {}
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
    // The file "Start" made at fileName, open since it was made (createBackupFile;
    // the copies of a job share it). The download writes through it; without one it
    // opens fileName itself once connected.
    std::shared_ptr<media::FileHandle> file;
};

// The progress dialog's logic: runs the download on its own thread, holds the
// dialog's window on the local channel and handles the player's messages there.
// With a player window known it greets the player and starts the transfer once
// the player attached or detached (or did not answer within a while), so the
// player sees every byte. A download that ends without a byte, however it ends,
// removes its file when that is still the one it made or opened and still empty.
//
// The threads hold what they use (the job, the file, the connection, the window on
// the local channel) in a record of their own, and reach the observer only while
// it is attached: close() detaches it, so a download left running at the program's
// end touches nothing of the dialog's.
class BackupSession {
public:
    BackupSession(PlayerCoupling& coupling, BackupJob job, BackupObserver& observer);
    ~BackupSession();
    BackupSession(const BackupSession&) = delete;
    BackupSession& operator=(const BackupSession&) = delete;

    void open();
    // Stops the download (at once: the connection is shut down) and waits up to
    // kStopWaitMs for it (at the program's end no later than its deadline less the
    // settings save's share); then detaches the observer.
    void close();
    bool finished() const;
    // Blocks until the download thread ended or ms passed; true when it ended.
    bool waitFinished(uint32_t ms);
    platform::LocalHandle window() const;
    uint64_t bytesWritten() const;

    static constexpr uint32_t kReceiveSeconds = 10;
    static constexpr uint32_t kAttachWaitMs = 2000;
    // The close waits this long in all for the download and the player's listener;
    // then it joins them all the same (platform::Thread), or at the program's end
    // leaves a download that the disk holds in a write (a stuck network folder, a USB
    // stick: the write wakes on no event) running to the process's end. trace.log
    // then names the backup file that was not finished; the file keeps what reached
    // it, and the thread, should the disk ever answer, tells no one anything more.
    static constexpr uint32_t kStopWaitMs = platform::kProgramEndWaitMs;

private:
    struct State;
    std::shared_ptr<State> state_;
    platform::Thread worker_;
    platform::Thread listener_;
};

// Sends "/CancelNB.cgi" (467E family, firmware 1043 or later: the caller checks)
// and gives what the device made of it.
core::RequestResult sendCancelNetworkBackup(const std::string& cookie);

} // namespace config
