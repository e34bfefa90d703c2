#include "platform/Paths.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::string withSlash(std::string s)
{
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}
} // namespace

std::string programFolder()
{
    if (const char* dir = std::getenv("CORVEXA_PROGRAM_DIR"); dir && *dir)
        return withSlash(dir);
    char buf[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

namespace {
// The desktop folder the XDG user directories name: XDG_DESKTOP_DIR, else its entry in
// user-dirs.dirs, else ~/Desktop.
std::string xdgDesktopFolder(const std::string& homeDir)
{
    if (const char* d = std::getenv("XDG_DESKTOP_DIR"); d && *d)
        return d;
    // ~/.config/user-dirs.dirs holds XDG_DESKTOP_DIR="$HOME/Desktop".
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    const std::string dirsFile = (cfg && *cfg ? std::string(cfg) : homeDir + "/.config") + "/user-dirs.dirs";
    std::ifstream in(dirsFile);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.rfind(key, 0) != 0)
            continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0)
            v = homeDir + v.substr(5);
        if (!v.empty())
            return v;
    }
    return homeDir + "/Desktop";
}
} // namespace

std::string desktopFolder()
{
    const char* home = std::getenv("HOME");
    const std::string homeDir = home && *home ? home : "/tmp";
    // A fresh home may have no desktop folder yet: the home folder stands in for it
    // (and nothing is made in the home).
    const std::string desktop = xdgDesktopFolder(homeDir);
    struct stat st {};
    if (::stat(desktop.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return withSlash(desktop);
    return withSlash(homeDir);
}

bool createDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace platform
