#include "connect/model/CopyProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>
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

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // false when the close reported an error (a write that did not reach the disk).
    bool close()
    {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

enum class FileCopy { Copied, Failed, Stopped };

// One file, as CopyProgramFiles says: blocks into a new file in the destination's
// folder, renamed to the destination's name once whole; removed otherwise.
FileCopy copyOneFile(const fs::path& from, const fs::path& to, const std::function<bool()>& stopRequested)
{
    // A file of that name that the user may not write stays, as a plain copy would
    // leave it; a folder of that name stays too (the rename below fails on it).
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && ::access(to.c_str(), W_OK) != 0)
        return FileCopy::Failed;
    FileDescriptor in(platform::openRegularFile(from.string(), O_RDONLY));
    struct stat source {};
    if (in.get() < 0 || ::fstat(in.get(), &source) != 0)
        return FileCopy::Failed;
    std::string partial = (to.parent_path() / ("." + to.filename().string() + ".copy-XXXXXX")).string();
    FileDescriptor out(::mkostemp(partial.data(), O_CLOEXEC));
    if (out.get() < 0)
        return FileCopy::Failed;

    FileCopy result = FileCopy::Failed;
    std::vector<char> block(kCopyBlockBytes);
    for (;;) {
        if (stopRequested && stopRequested()) {
            result = FileCopy::Stopped;
            break;
        }
        const ssize_t n = ::read(in.get(), block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            result = FileCopy::Copied;
        if (n <= 0 || !writeAll(out.get(), block.data(), size_t(n)))
            break;
    }
    if (result == FileCopy::Copied) {
        // The copy gets the original's permissions (the program stays executable);
        // a file system without them (a FAT disk) keeps its own.
        ::fchmod(out.get(), source.st_mode & 0777);
    } else {
        // Nothing of a file cut short needs to reach the disk.
        [[maybe_unused]] const int truncated = ::ftruncate(out.get(), 0);
    }
    if (!out.close() && result == FileCopy::Copied)
        result = FileCopy::Failed;
    if (result == FileCopy::Copied && ::rename(partial.c_str(), to.c_str()) == 0)
        return result;
    ::unlink(partial.c_str());
    return result == FileCopy::Stopped ? FileCopy::Stopped : FileCopy::Failed;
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
