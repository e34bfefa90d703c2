#include "config/model/NetworkBackup.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/StringTable.h"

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

std::optional<std::string> createBackupFile(const std::string& folder, uint32_t channel)
{
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const std::string name = MakeBackupFileName(folder, channel);
        const bool temp = name.size() >= 9 && name.compare(name.size() - 9, 9, "_Temp.dvr") == 0;
        // The temporary name is the one kept for reuse when every number is taken.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (temp ? O_TRUNC : O_EXCL), 0644);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<uint32_t> validateBackupStart(int sizeMb, const std::string& fileName, int diskIndex, uint32_t channel)
{
    if (sizeMb <= 0)
        return 4104;
    if (fileName == core::LoadResourceString(4103) || fileName.empty())
        return 4105;
    if (diskIndex < 0 || channel == 0 || channel > 16)
        return 4107;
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

} // namespace config
