#pragma once
// The network backup page's workflow: the backup file's name in the chosen
// folder, the checks before "Start", and the recording handed over by the search
// list. The download itself is in BackupSession.h, the disk list in
// BackupDisks.h, the playback program in PlaybackPlayer.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/model/BackupDisks.h"
#include "config/model/BackupSession.h"
#include "config/model/NetworkBackupRecord.h"
#include "config/model/PlaybackPlayer.h"

namespace core {
class CSettingINI;
}

namespace config {

struct DeviceIdentity;

// ---- File names and the checks before "Start".

// "<folder>/CH%.2d_%.4d.dvr" with the first number 1-9999 whose file does not
// exist, else "<folder>/CH%.2d_Temp.dvr".
std::string MakeBackupFileName(const std::string& folder, uint32_t channel);
// A backup file made for a download: its name and the descriptor it was made with,
// kept open for the download (BackupJob::file).
struct BackupFile {
    std::string name;
    std::shared_ptr<media::FileHandle> handle;
};
// Creates the file; an existing file is never overwritten: when the name is taken
// meanwhile the next free name is created instead. Returns the file, or nothing
// (with the name tried and why in failure, when given).
std::optional<BackupFile> createBackupFile(const std::string& folder, uint32_t channel,
                                           BackupFileFailure* failure = nullptr);

// What "Start" checks before anything is created: a message id, or nothing.
// fileName equal to the text of string 4103 means no folder was chosen.
std::optional<uint32_t> validateBackupStart(int sizeMb, const std::string& fileName, int diskIndex, uint32_t channel);

// ---- The hand-over from the search list.

// The one record, guarded; take() returns it and clears it.
void setPendingBackupRequest(const PendingBackupRequest& request);
PendingBackupRequest takePendingBackupRequest();
void clearPendingBackupRequest();

// ---- The page's workflow.

// What the "Network Backup" page keeps between its controls and the program's
// settings ("Network File Directory", "Dynamic Download") and what "Start" does
// before the download: the file name shown, the disk list, the checks, the file
// created and the download's job.
class NetworkBackupModel {
public:
    explicit NetworkBackupModel(core::CSettingINI& settings) : settings_(settings) {}

    // The page's first showing: the folder of the settings, without trailing
    // separators.
    void initialise();
    // The name "Start" would create for the channel; string 4103 without a folder.
    std::string fileName(uint32_t channel) const;
    // A folder chosen by the operator; the settings take it at APPLY or "Start".
    void chooseFolder(std::string folder);
    const std::string& folder() const { return folder_; }
    // APPLY: a chosen folder into "Network File Directory".
    void applySettings();

    // The reply of "/GetDvrHDD.cgi" and the disks it lists.
    void setDiskBitmap(std::vector<uint8_t> bitmap) { bitmap_ = std::move(bitmap); }
    std::vector<BackupDisk> disks() const { return disksFromBitmap(bitmap_); }

    bool dynamicDownload() const;
    void setDynamicDownload(bool on);

    // What the operator set for "Start".
    struct StartChoice {
        int sizeMb = 0;
        std::string shownName; // the file name the page shows
        int diskIndex = -1;    // in disks(); -1 without a disk
        uint32_t channel = 0;  // 1-based
        BackupTime when;
    };
    // The checks, then the backup file created (an existing file is never
    // replaced) and the folder kept in the settings. A message id to show, a text
    // to show (a file that could not be made other than for a missing folder; it
    // goes to trace.log as well), or the download's job over the settings' device
    // address.
    std::variant<uint32_t, std::string, BackupJob> prepareStart(const StartChoice& choice, const std::string& cookie,
                                                                const std::string& hostHeader);
    // The playback program in the program's folder.
    std::string playerProgram() const;
    // "/CancelNB.cgi" is sent when a download is left: 467E family, firmware 1043
    // or later.
    static bool sendsCancel(const std::string& productId, const std::string& firmware);

private:
    core::CSettingINI& settings_;
    std::vector<uint8_t> bitmap_;
    std::string folder_;
    bool folderChosen_ = false;
};

} // namespace config
