#pragma once
// What the folder chooser shows: the top folders of this PC ("/", the home folder
// and every mounted volume, network shares among them) and the sub-folders of a
// folder. No widgets here.

#include <string>
#include <vector>

namespace controls {

struct FolderRoot {
    std::string label; // what the tree shows
    std::string path;  // ends with '/'
};

// The mount points of a mounts table ("/proc/self/mounts" format), without the
// kernel's pseudo file systems and without "/" itself; '\040'-style escapes decoded.
std::vector<std::string> MountedVolumes(const std::string& mountsFile = "/proc/self/mounts");
// "/", the home folder (HOME), then the mounted volumes; each path once.
std::vector<FolderRoot> FolderRoots(const std::string& mountsFile = "/proc/self/mounts");
// The sub-folders of path (no files, no "." or ".."), sorted by name; empty when
// the folder cannot be read.
std::vector<std::string> ListSubfolders(const std::string& path);

} // namespace controls
