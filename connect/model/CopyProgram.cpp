#include "connect/model/CopyProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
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

std::string parentOf(const std::string& folder)
{
    const std::string parent = fs::path(folder).parent_path().string();
    return parent.empty() ? std::string("/") : parent;
}

// The folder a write to path changes, found as the system follows the name: every
// link along it (a relative one from its own folder), links to folders, and ".."
// from the folder a link led to. It is a real folder (no link in it): the one that
// holds the name's end, or, where the end or a folder before it is missing (a
// dangling link too), the one in which the first missing entry would be made. Empty
// when the name cannot be followed (a loop of links, no access): a write fails too.
std::string writtenFolder(const std::string& path)
{
    std::string resolved = "/";
    if (path.empty() || path.front() != '/') {
        std::error_code ec;
        resolved = fs::current_path(ec).string();
        if (ec)
            return {};
    }
    // The parts still to follow, the next one last.
    std::vector<std::string> pending;
    const auto follow = [&pending](const std::string& name) {
        std::vector<std::string> parts;
        for (const fs::path& part : fs::path(name).relative_path())
            if (!part.empty() && part != ".")
                parts.push_back(part.string());
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    follow(path);
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == "..") {
            resolved = parentOf(resolved);
            continue;
        }
        const std::string next = (resolved == "/" ? resolved : resolved + "/") + part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0)
            return errno == ENOENT ? resolved : std::string();
        if (S_ISLNK(st.st_mode)) {
            std::error_code ec;
            const std::string target = fs::read_symlink(next, ec).string();
            // As many links as the system itself follows in one name.
            if (ec || target.empty() || ++links > 40)
                return {};
            if (target.front() == '/')
                resolved.assign(1, '/'); // not = "/": GCC 12 warns wrongly of an overlong copy there
            follow(target);
            continue;
        }
        if (!pending.empty() && !S_ISDIR(st.st_mode))
            return {};
        resolved = next;
    }
    // The end is there: a write replaces an entry of its folder.
    return parentOf(resolved);
}

// The program's files and the folders they are copied from (the program folder, the
// folders of the listed files and those between), by device and inode, to tell a
// destination name whose write would change one of them.
class SourceIdentities {
public:
    SourceIdentities(const std::string& source, const std::string& destination, const std::vector<std::string>& files)
    {
        add(folders_, source);
        for (const std::string& name : files) {
            add(files_, source + name);
            std::string folder = source;
            const fs::path relative = fs::path(name).parent_path();
            for (const fs::path& part : relative) {
                folder += part.string() + "/";
                add(folders_, folder);
            }
        }
        struct stat st {};
        if (::stat(destination.c_str(), &st) == 0)
            destination_ = std::pair(st.st_dev, st.st_ino);
    }

    // Why a write to the destination name would change the source: the name leads to
    // a source file (through links, or as a hard link of it), or the folder its write
    // changes lies in a source folder, whatever links lead there and whether its end
    // is there or not. A folder inside the destination folder (the copy's own, also
    // where that lies inside the program folder) is no source folder. Empty when the
    // write would not change the source.
    std::string refusal(const std::string& destination) const
    {
        struct stat st {};
        if (::stat(destination.c_str(), &st) == 0)
            if (const auto* file = find(files_, st))
                return "it leads to the program's own file \"" + *file + "\"";
        // (A name that cannot be followed at all fails in the copy with its reason.)
        const std::string written = writtenFolder(destination);
        if (written.empty())
            return {};
        // The nearest of the folders around the written one decides: a source folder,
        // or the destination folder.
        for (std::string folder = written;; folder = parentOf(folder)) {
            if (::stat(folder.c_str(), &st) == 0) {
                if (const auto* source = find(folders_, st))
                    return "it leads into the program's own folder \"" + *source + "\"";
                if (destination_ == std::pair(st.st_dev, st.st_ino))
                    return {};
            }
            if (folder == "/")
                return {};
        }
    }

private:
    using Identity = std::pair<dev_t, ino_t>;
    using Identities = std::map<Identity, std::string>;
    static void add(Identities& identities, const std::string& path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            identities.emplace(Identity(st.st_dev, st.st_ino), path);
    }
    static const std::string* find(const Identities& identities, const struct stat& st)
    {
        const auto it = identities.find({st.st_dev, st.st_ino});
        return it == identities.end() ? nullptr : &it->second;
    }

    Identities files_;
    Identities folders_;
    std::optional<Identity> destination_;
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
    // The chosen folder is made where it is missing: it is the operator's choice. Any
    // other folder is made only where the source's are not written.
    std::error_code ec;
    fs::create_directories(destination, ec);
    const SourceIdentities sources(source, destination, files);
    const auto skip = [&outcome](const std::string& name, std::string reason) {
        for (const SkippedFile& s : outcome.skipped)
            if (s.name == name)
                return;
        outcome.skipped.push_back({name, std::move(reason)});
    };
    if (sources.refusal(destination + "BMP/LOGIN").empty())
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
