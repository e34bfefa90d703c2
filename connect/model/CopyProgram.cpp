#include "connect/model/CopyProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/SettingINI.h"
#include "core/SkinManifest.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"

namespace connection {

namespace fs = std::filesystem;

namespace {

// Small enough that a stop is heard soon on a slow removable disk.
constexpr size_t kCopyBlockBytes = 256 * 1024;

std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

enum class FileCopy { Copied, Failed, Stopped };

// One file, as CopyProgramFiles says: blocks into a new file beside the destination
// (platform::ReplacementFile), put in place under its name once whole; removed
// otherwise.
FileCopy copyOneFile(const fs::path& from, const fs::path& to, const std::function<bool()>& stopRequested)
{
    // A file of that name that the user may not write stays, as a plain copy would
    // leave it; a folder of that name stays too (the replacement refuses it).
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && ::access(to.c_str(), W_OK) != 0)
        return FileCopy::Failed;
    const int fd = platform::openRegularFile(from.string(), O_RDONLY);
    if (fd < 0)
        return FileCopy::Failed;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } in{fd};
    struct stat source {};
    if (::fstat(in.fd, &source) != 0)
        return FileCopy::Failed;
    // Not flushed to the disk file by file: the copy of a whole program stays quick.
    platform::ReplacementFile out(to.string(), false);
    // The copy gets the original's permissions (the program stays executable).
    out.setMode(source.st_mode & 0777);
    std::vector<char> block(kCopyBlockBytes);
    for (;;) {
        if (stopRequested && stopRequested())
            return FileCopy::Stopped; // the replacement is dropped: nothing of it stays
        const ssize_t n = ::read(in.fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FileCopy::Failed;
        if (n == 0)
            break;
        if (!out.write(std::string_view(block.data(), size_t(n))))
            return FileCopy::Failed;
    }
    return out.commit() ? FileCopy::Copied : FileCopy::Failed;
}

} // namespace

std::vector<std::string> CopyFileList(const std::string& programFile)
{
    std::vector<std::string> list = {"AlarmData.dat", "alarm.wav", "CtrlFile.ini",
                                     programFile,     "Ventrix",   "Setting.ini"};
    for (const skin::SkinBitmap& b : skin::skinManifest())
        list.push_back(skin::toFilePath(b.path));
    return list;
}

std::string RunningProgramName()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("corvexa") : self.filename().string();
}

bool IsSameFolder(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

CopyResult CopyProgramFiles(const std::string& sourceFolder, const std::string& destinationFolder,
                            const std::vector<std::string>& files, const std::function<void(int)>& progress,
                            const std::function<bool()>& stopRequested)
{
    // A file copied onto itself would be truncated before it is read.
    if (IsSameFolder(sourceFolder, destinationFolder))
        return CopyResult::SameFolder;
    const std::string source = withSlash(sourceFolder);
    const std::string destination = withSlash(destinationFolder);
    std::error_code ec;
    fs::create_directories(destination + "BMP/LOGIN", ec);
    for (size_t i = 0; i < files.size(); ++i) {
        const fs::path from = source + files[i];
        const fs::path to = destination + files[i];
        if (stopRequested && stopRequested())
            return CopyResult::Stopped;
        std::error_code fileError;
        if (fs::is_regular_file(from, fileError)) {
            fs::create_directories(to.parent_path(), fileError);
            if (copyOneFile(from, to, stopRequested) == FileCopy::Stopped)
                return CopyResult::Stopped;
        }
        if (progress)
            progress(int((i + 1) * 100 / files.size()));
    }
    const std::string ini = destination + "Setting.ini";
    using core::CSettingINI;
    const char* section = CSettingINI::m_szSection;
    platform::WritePrivateProfileString(section, CSettingINI::m_KeyNames[CSettingINI::kRecordPath], destination, ini);
    platform::WritePrivateProfileString(section, CSettingINI::m_KeyNames[CSettingINI::kSnapshotPath], destination, ini);
    platform::WritePrivateProfileString(section, CSettingINI::m_KeyNames[CSettingINI::kTriggerWavPath],
                                        destination + "alarm.wav", ini);
    if (progress && files.empty())
        progress(100);
    return CopyResult::Done;
}

} // namespace connection
