#pragma once
// The network backup page's workflow: the backup file's name in the chosen
// folder, the checks before "Start", and the recording handed over by the search
// list. The download itself is in BackupSession.h, the disk list in
// BackupDisks.h, the playback program in PlaybackPlayer.h.

#include <cstdint>
#include <optional>
#include <string>

#include "config/model/BackupDisks.h"
#include "config/model/BackupSession.h"
#include "config/model/NetworkBackupRecord.h"
#include "config/model/PlaybackPlayer.h"

namespace config {

// ---- File names and the checks before "Start".

// "<folder>/CH%.2d_%.4d.dvr" with the first number 1-9999 whose file does not
// exist, else "<folder>/CH%.2d_Temp.dvr".
std::string MakeBackupFileName(const std::string& folder, uint32_t channel);
// Creates the file; an existing file is never overwritten: when the name is taken
// meanwhile the next free name is created instead. Returns the name, or nothing.
std::optional<std::string> createBackupFile(const std::string& folder, uint32_t channel);

// What "Start" checks before anything is created: a message id, or nothing.
// fileName equal to the text of string 4103 means no folder was chosen.
std::optional<uint32_t> validateBackupStart(int sizeMb, const std::string& fileName, int diskIndex, uint32_t channel);

// ---- The hand-over from the search list.

// The one record, guarded; take() returns it and clears it.
void setPendingBackupRequest(const PendingBackupRequest& request);
PendingBackupRequest takePendingBackupRequest();
void clearPendingBackupRequest();

} // namespace config
