#pragma once
// The login window's Player button: the newest recording of the record folder and
// the command that starts the playback program beside this program with it.

#include <string>
#include <vector>

namespace connection {

// The newest "*.kdx" file of folder (extension matched without regard to case), as
// folder + "/" + the name as it stands on disk; empty when there is none. On equal
// modification times the first file found stays.
std::string FindNewestRecording(const std::string& folder);

struct LaunchCommand {
    std::string program;
    std::vector<std::string> arguments;
};
// programFolder (ending with '/') + the playback program's name; the recording is
// the only argument, and there is none when the recording is empty.
LaunchCommand BuildPlayerCommand(const std::string& programFolder, const std::string& recording);

} // namespace connection
