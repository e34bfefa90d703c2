#pragma once
// The program folder (where the executable lives, or CORVEXA_PROGRAM_DIR when set,
// so tests can point it elsewhere) and the user's desktop folder (XDG; the home
// folder when that folder does not exist). Folder texts end with '/'.

#include <string>

namespace platform {

std::string programFolder();
std::string desktopFolder();
// Creates one folder level; false when it fails (also when it exists), with errno kept.
bool createDirectory(const std::string& path);
bool fileExists(const std::string& path);

} // namespace platform
