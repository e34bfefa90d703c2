/*
 * Supplies the folder chooser with plain lists of paths. FolderRoots starts with "/" and the home
 * folder and adds what MountedVolumes extracts from the mounts table, while ListSubfolders reads
 * one folder at a time. Nothing is cached, so each call sees the file system as it is then.
 * Failures to read show up as missing entries or an empty list, not as exceptions from the file
 * system calls.
 */
#include "controls/FolderTree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace controls {

namespace {

// File systems that hold no operator's folders.
const std::set<std::string> kPseudoFileSystems = {
    "proc",      "sysfs",   "devtmpfs",    "devpts",          "cgroup",      "cgroup2",   "securityfs",
    "pstore",    "bpf",     "debugfs",     "tracefs",         "mqueue",      "hugetlbfs", "configfs",
    "fusectl",   "autofs",  "binfmt_misc", "rpc_pipefs",      "nsfs",        "efivarfs",  "ramfs",
    "selinuxfs", "overlay", "squashfs",    "fuse.gvfsd-fuse", "fuse.portal", "tmpfs",
};

std::string decodeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The table writes blanks and similar characters as a backslash and three octal digits:
        // "\040" is 0*64 + 4*8 + 0 = 32, a space. A backslash without three digits after it is
        // copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))
            && std::isdigit(static_cast<unsigned char>(field[i + 2]))
            && std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Gives paths one common form, so that they can be compared as text; an empty path becomes "/".
std::string withSlash(std::string p)
{
    if (p.empty() || p.back() != '/')
        p += '/';
    return p;
}

} // namespace

std::vector<std::string> MountedVolumes(const std::string& mountsFile)
{
    std::vector<std::string> out;
    // A table that cannot be opened yields no lines and so an empty list.
    std::ifstream in(mountsFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type))
            continue;
        if (kPseudoFileSystems.count(type) != 0)
            continue;
        // Decoded only after the line was split, since a decoded space would break the field
        // apart.
        mountPoint = decodeMountField(mountPoint);
        // rfind(x, 0) == 0 tests for a prefix. "/run/user/1000" is dropped, while
        // "/run/media/op/DISK" is kept because removable media are mounted there.
        if (mountPoint == "/" || mountPoint.rfind("/proc", 0) == 0 || mountPoint.rfind("/sys", 0) == 0
            || mountPoint.rfind("/dev", 0) == 0
            || (mountPoint.rfind("/run", 0) == 0 && mountPoint.rfind("/run/media", 0) != 0))
            continue;
        if (std::find(out.begin(), out.end(), mountPoint) == out.end())
            out.push_back(mountPoint);
    }
    return out;
}

std::vector<FolderRoot> FolderRoots(const std::string& mountsFile)
{
    std::vector<FolderRoot> roots{{"/", "/"}};
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        roots.push_back({home, withSlash(home)});
    for (const std::string& m : MountedVolumes(mountsFile)) {
        const std::string path = withSlash(m);
        std::error_code ec;
        if (!std::filesystem::is_directory(m, ec)) // a file bound into place is no volume
            continue;
        // Compared with the slash added, so a home folder that is itself a mount is not listed
        // twice.
        if (std::none_of(roots.begin(), roots.end(), [&](const FolderRoot& r) { return r.path == path; }))
            roots.push_back({m, path});
    }
    return roots;
}

std::vector<std::string> ListSubfolders(const std::string& path)
{
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code typeError;
        // is_directory follows symbolic links, so a link to a folder is listed too; an entry whose
        // type cannot be read is left out.
        if (it->is_directory(typeError))
            out.push_back(it->path().filename().string());
    }
    // The iterator promises no order. This sort goes by bytes, so "Zoo" comes before "abc".
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace controls
