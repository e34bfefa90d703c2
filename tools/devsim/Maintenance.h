#pragma once
// The recorder's maintenance answers: the event log in pages ("/Getlog.cgi",
// "/ClearLog.cgi"), the lists of recordings per type in pages
// ("/GetSearchList.cgi"), the disk bitmap ("/GetDvrHDD.cgi") and the network
// backup's typed block stream ("/NetworkBk.cgi"). Guarded by the device's mutex.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/devsim/Http.h"

namespace devsim {

// One block of the backup stream: an 8-byte header {u32 length, u32 type} and,
// for type 3, length payload bytes. In its place, kDrop closes the connection and
// kStall sends nothing more and holds the connection until the client closes it.
struct BackupBlock {
    static constexpr int kDrop = -1;
    static constexpr int kStall = -2;

    int type = 3;
    uint32_t length = 0;
};

struct BackupPlan {
    std::vector<BackupBlock> blocks;
    uint64_t bytesPerSecond = 0; // 0: as fast as the socket takes them
};

class Maintenance {
public:
    // Settings: log-count, log-page, search-count, search-page, hdd-bitmap,
    // backup-size, backup-block, backup-rate, backup-script. False when the key is
    // not one of them; error set when the value is bad.
    bool set(const std::string& key, const std::string& value, std::string& error, bool& known);

    // The reply body of a maintenance path, or nothing for another path.
    // "/NetworkBk.cgi" answers through backupPlan() instead.
    std::optional<std::string> handle(const Request& request);
    std::shared_ptr<const BackupPlan> backupPlan() const;

    // The payload byte at offset n of the backup stream (a fixed pattern, so a
    // test can check the file it got).
    static uint8_t payloadByte(uint64_t n) { return uint8_t((n * 131 + (n >> 8) * 7 + 3) & 0xFF); }
    // The 32-byte log entry i and the 16-byte search list entry i as served.
    static std::string logEntry(int i);
    static std::string searchEntry(int i);

private:
    int logCount_ = 0;
    int logPage_ = 30;
    int logCursor_ = 0;
    int searchCount_ = 0;
    int searchPage_ = 20;
    int searchCursor_ = 0;
    uint64_t hddBitmap_ = 0x03; // master and slave disk
    uint64_t backupSize_ = 1 << 20;
    uint32_t backupBlock_ = 8192;
    uint64_t backupRate_ = 0;
    std::vector<BackupBlock> backupScript_; // when set, served instead of size/block
};

// Writes the plan's blocks to the connection; stops early when stopFd fires or
// the client goes away.
void serveBackupStream(int fd, int stopFd, const BackupPlan& plan);

} // namespace devsim
