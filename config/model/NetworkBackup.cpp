#include "config/model/NetworkBackup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/model/PlayerMessages.h"
#include "core/BlockingSocket.h"
#include "core/CgiCommand.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/KernelThreads.h"
#include "core/SettingINI.h"
#include "core/StringTable.h"
#include "core/TraceLog.h"

namespace config {

// ---- File names

namespace {
std::string numberedName(const std::string& folder, uint32_t channel, int n)
{
    char name[64];
    if (n > 0)
        std::snprintf(name, sizeof name, "/CH%.2u_%.4d.dvr", channel, n);
    else
        std::snprintf(name, sizeof name, "/CH%.2u_Temp.dvr", channel);
    return folder + name;
}

std::string withoutTrailingSlash(std::string folder)
{
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}
} // namespace

std::string MakeBackupFileName(const std::string& folderText, uint32_t channel)
{
    const std::string folder = withoutTrailingSlash(folderText);
    for (int n = 1; n <= 9999; ++n) {
        const std::string name = numberedName(folder, channel, n);
        struct stat st {};
        // Free only when nothing of that name exists: a file that merely cannot be
        // opened (no permission, locked) is not free and would be overwritten.
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT)
            return name;
    }
    return numberedName(folder, channel, 0);
}

std::optional<BackupFile> createBackupFile(const std::string& folder, uint32_t channel, BackupFileFailure* failure)
{
    std::string name;
    int error = EEXIST; // every name taken
    for (int attempt = 0; attempt < 10000; ++attempt) {
        name = MakeBackupFileName(folder, channel);
        const bool temp = name.size() >= 9 && name.compare(name.size() - 9, 9, "_Temp.dvr") == 0;
        // The temporary name is the one kept for reuse when every number is taken:
        // an earlier backup's file of that name is cut and written again, but never
        // through a link standing there (whatever it leads to stays as it is), and
        // never what is no regular file (a FIFO there does not hold the open).
        const int flags = temp ? O_TRUNC | O_NOFOLLOW | O_NONBLOCK : O_EXCL;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
        if (fd >= 0) {
            auto file = std::make_shared<media::FileHandle>(fd);
            struct stat st {};
            if (temp && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                error = EINVAL;
                break;
            }
            if (temp)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return BackupFile{name, std::move(file)};
        }
        // A FIFO without a reader refuses a write-only open that does not wait.
        error = temp && errno == ENXIO ? EINVAL : errno;
        if (error != EEXIST)
            break;
    }
    if (failure) {
        *failure = BackupFileFailure{name, error};
        failure->creating = true;
    }
    return std::nullopt;
}

std::optional<uint32_t> validateBackupStart(int sizeMb, const std::string& fileName, int diskIndex, uint32_t channel)
{
    if (sizeMb <= 0)
        return core::IDS_BACKUP_SIZE_WRONG;
    if (fileName == core::LoadResourceString(core::IDS_SET_FILE_PATH) || fileName.empty())
        return core::IDS_DOWNLOAD_PATH_INVALID;
    if (diskIndex < 0 || channel == 0 || channel > 16)
        return core::IDS_NO_RECORD_DATA;
    return std::nullopt;
}

// ---- PendingBackupRequest

namespace {
std::mutex g_pendingMutex;
PendingBackupRequest g_pending;
} // namespace

void setPendingBackupRequest(const PendingBackupRequest& request)
{
    std::lock_guard lock(g_pendingMutex);
    g_pending = request;
}

PendingBackupRequest takePendingBackupRequest()
{
    std::lock_guard lock(g_pendingMutex);
    PendingBackupRequest r = g_pending;
    g_pending = {};
    return r;
}

void clearPendingBackupRequest() { setPendingBackupRequest({}); }

// ---- The page's workflow

void NetworkBackupModel::initialise()
{
    folder_ = settings_.m_strNetworkFileDirectory.get();
    while (folder_.size() > 1 && (folder_.back() == '/' || folder_.back() == '\\'))
        folder_.pop_back();
}

std::string NetworkBackupModel::fileName(uint32_t channel) const
{
    if (folder_.empty())
        return std::string(core::LoadResourceString(core::IDS_SET_FILE_PATH));
    return MakeBackupFileName(folder_, channel);
}

void NetworkBackupModel::chooseFolder(std::string folder)
{
    folder_ = std::move(folder);
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
    folderChosen_ = true;
}

void NetworkBackupModel::applySettings()
{
    if (folderChosen_)
        settings_.m_strNetworkFileDirectory.set(folder_);
}

bool NetworkBackupModel::dynamicDownload() const { return settings_.m_dwDynamicDownloadOption != 0; }

void NetworkBackupModel::setDynamicDownload(bool on) { settings_.m_dwDynamicDownloadOption = on ? 1 : 0; }

std::variant<uint32_t, std::string, BackupJob>
NetworkBackupModel::prepareStart(const StartChoice& choice, const std::string& cookie, const std::string& hostHeader)
{
    if (const auto message = validateBackupStart(choice.sizeMb, choice.shownName, choice.diskIndex, choice.channel))
        return *message;
    // The name shown may have been taken meanwhile: an existing file is never replaced.
    BackupFileFailure failure;
    const auto created = createBackupFile(folder_, choice.channel, &failure);
    if (!created) {
        if (failure.folderMissing())
            return uint32_t{core::IDS_DOWNLOAD_PATH_INVALID};
        std::string text = failure.text();
        core::TraceLogWrite(text);
        return text;
    }
    settings_.m_strNetworkFileDirectory.set(folder_);

    BackupJob job;
    job.host = settings_.m_strServerName.get();
    job.port = settings_.m_wWebPort.load();
    job.cookie = cookie;
    job.hostHeader = hostHeader;
    job.when = choice.when;
    job.diskNumber = diskNumberForIndex(bitmap_, choice.diskIndex);
    job.channel = int(choice.channel);
    job.sizeMb = choice.sizeMb;
    job.fileName = created->name;
    job.file = created->handle;
    return job;
}

std::string NetworkBackupModel::playerProgram() const
{
    return settings_.m_strProgramFolder.get() + core::kPlaybackProgramName;
}

bool NetworkBackupModel::sendsCancel(const std::string& productId, const std::string& firmware)
{
    return core::IsModel467Family(productId) && !core::FirmwareOlderThan("1043", firmware);
}

} // namespace config
