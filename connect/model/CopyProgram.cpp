#include "connect/model/CopyProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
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

enum class FileCopy { Copied, Failed, Stopped };

// One file, as CopyProgramFiles says: blocks into a new file beside the destination
// (platform::ReplacementFile), put in place under its name once whole; removed
// otherwise. Why it failed goes to *reason.
FileCopy copyOneFile(const fs::path& from, const fs::path& to, const std::function<bool()>& stopRequested,
                     std::string& reason)
{
    const auto failed = [&reason](std::string why) {
        reason = std::move(why);
        return FileCopy::Failed;
    };
    // A file of that name that the user may not write stays, as a plain copy would
    // leave it, also when a link leads to it (the replacement would write where the
    // link points); a folder of that name stays too (the replacement refuses it).
    struct stat existing {};
    if (::stat(to.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && ::access(to.c_str(), W_OK) != 0)
        return failed(std::strerror(errno));
    const int fd = platform::openRegularFile(from.string(), O_RDONLY);
    if (fd < 0)
        return failed(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } in{fd};
    struct stat source {};
    if (::fstat(in.fd, &source) != 0)
        return failed(std::strerror(errno));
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
            return failed(std::strerror(errno));
        if (n == 0)
            break;
        if (!out.write(std::string_view(block.data(), size_t(n))))
            return failed(out.error());
    }
    return out.commit() ? FileCopy::Copied : failed(out.error());
}

// The files and folders of the source, by device and inode, to tell a destination
// name that would write one of them.
class SourceIdentities {
public:
    SourceIdentities(const std::string& source, const std::vector<std::string>& files)
    {
        for (const std::string& name : files) {
            const fs::path file = source + name;
            add(files_, file.string());
            add(folders_, file.parent_path().string() + "/");
        }
    }

    // Why a write to the destination name would write the source: the name leads to
    // a source file (through links, or as a hard link of it), or it is a link whose
    // end is not there and lies in a source folder, where the write would make the
    // file. Empty when it would not.
    std::string refusal(const std::string& destination) const
    {
        struct stat st {};
        if (::stat(destination.c_str(), &st) == 0) {
            const auto* file = find(files_, st);
            return file ? "it leads to the program's own file \"" + *file + "\"" : std::string();
        }
        // (A link that cannot be followed at all fails in the copy with its reason.)
        if (::lstat(destination.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return {};
        const std::string target = platform::resolveLinks(destination);
        if (target.empty() || ::stat(fs::path(target).parent_path().c_str(), &st) != 0)
            return {};
        const auto* folder = find(folders_, st);
        return folder ? "it leads into the program's own folder \"" + *folder + "\"" : std::string();
    }

private:
    using Identities = std::map<std::pair<dev_t, ino_t>, std::string>;
    static void add(Identities& identities, const std::string& path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            identities.emplace(std::pair(st.st_dev, st.st_ino), path);
    }
    static const std::string* find(const Identities& identities, const struct stat& st)
    {
        const auto it = identities.find({st.st_dev, st.st_ino});
        return it == identities.end() ? nullptr : &it->second;
    }

    Identities files_;
    Identities folders_;
};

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

CopyOutcome CopyProgramFiles(const std::string& sourceFolder, const std::string& destinationFolder,
                             const std::vector<std::string>& files, const std::function<void(int)>& progress,
                             const std::function<bool()>& stopRequested)
{
    CopyOutcome outcome;
    // A file copied onto itself would be truncated before it is read.
    if (IsSameFolder(sourceFolder, destinationFolder)) {
        outcome.result = CopyResult::SameFolder;
        return outcome;
    }
    const std::string source = withSlash(sourceFolder);
    const std::string destination = withSlash(destinationFolder);
    const SourceIdentities sources(source, files);
    const auto skip = [&outcome](const std::string& name, std::string reason) {
        for (const SkippedFile& s : outcome.skipped)
            if (s.name == name)
                return;
        outcome.skipped.push_back({name, std::move(reason)});
    };
    std::error_code ec;
    fs::create_directories(destination + "BMP/LOGIN", ec);
    for (size_t i = 0; i < files.size(); ++i) {
        const fs::path from = source + files[i];
        const fs::path to = destination + files[i];
        if (stopRequested && stopRequested()) {
            outcome.result = CopyResult::Stopped;
            return outcome;
        }
        struct stat st {};
        if (::stat(from.c_str(), &st) != 0) {
            if (errno != ENOENT)
                skip(files[i], std::strerror(errno)); // there, but out of reach
        } else if (!S_ISREG(st.st_mode)) {
            skip(files[i], "not a regular file in the program folder");
        } else {
            std::string reason = sources.refusal(to.string());
            if (reason.empty()) {
                std::error_code fileError;
                fs::create_directories(to.parent_path(), fileError);
                const FileCopy copied = copyOneFile(from, to, stopRequested, reason);
                if (copied == FileCopy::Stopped) {
                    outcome.result = CopyResult::Stopped;
                    return outcome;
                }
                if (copied == FileCopy::Copied)
                    reason.clear();
            }
            if (!reason.empty())
                skip(files[i], std::move(reason));
        }
        if (progress)
            progress(int((i + 1) * 100 / files.size()));
    }
    // The copy's settings point at its own folder. Through a name that leads back to
    // the program's own settings they would move the running program's recordings.
    const std::string ini = destination + "Setting.ini";
    if (std::string refusal = sources.refusal(ini); !refusal.empty()) {
        skip("Setting.ini", std::move(refusal));
    } else {
        using core::CSettingINI;
        platform::IniFile file(ini);
        if (!file.writeKeys(CSettingINI::m_szSection,
                            {{CSettingINI::m_KeyNames[CSettingINI::kRecordPath], destination},
                             {CSettingINI::m_KeyNames[CSettingINI::kSnapshotPath], destination},
                             {CSettingINI::m_KeyNames[CSettingINI::kTriggerWavPath], destination + "alarm.wav"}}))
            skip("Setting.ini", "its paths could not be set to the copy's folder (" + file.error() + ")");
    }
    if (progress && files.empty())
        progress(100);
    return outcome;
}

} // namespace connection
