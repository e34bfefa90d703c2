#include "connect/model/CopyProgram.h"

#include <filesystem>

#include "core/SettingINI.h"
#include "core/SkinManifest.h"
#include "platform/IniFile.h"

namespace connection {

namespace fs = std::filesystem;

namespace {
std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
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
                            const std::vector<std::string>& files, const std::function<void(int)>& progress)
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
        std::error_code fileError;
        if (fs::is_regular_file(from, fileError)) {
            fs::create_directories(to.parent_path(), fileError);
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, fileError);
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
