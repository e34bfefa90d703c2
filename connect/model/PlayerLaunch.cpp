/*
 * Finds the recording with the latest modification time directly inside one folder and builds the
 * command that hands it to the playback program. File system errors end the search or skip an
 * entry instead of throwing, so an unreadable folder looks like one without recordings.
 */
#include "connect/model/PlayerLaunch.h"

#include <filesystem>

#include "core/KernelThreads.h"

namespace connection {

std::string FindNewestRecording(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return {};
    std::string best;
    fs::file_time_type bestTime{};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (name.size() < 4)
            continue;
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".kdx")
            continue;
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        const auto time = it->last_write_time(typeError);
        if (typeError)
            continue;
        // The empty test takes the first match whatever its time, because a file clock's epoch may
        // lie later than real file times.
        if (best.empty() || time > bestTime) {
            best = folder + ((!folder.empty() && folder.back() == '/') ? "" : "/") + name;
            bestTime = time;
        }
    }
    return best;
}

LaunchCommand BuildPlayerCommand(const std::string& programFolder, const std::string& recording)
{
    LaunchCommand c;
    c.program = programFolder + core::kPlaybackProgramName;
    if (!recording.empty())
        c.arguments.push_back(recording);
    return c;
}

} // namespace connection
