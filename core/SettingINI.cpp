#include "core/SettingINI.h"

#include <cerrno>
#include <cstring>

#include "core/StringTable.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace core {

const std::array<const char*, CSettingINI::kKeyCount> CSettingINI::m_KeyNames = {
    "LANGUAGE", "Image Quility", "ServerPort", "Image Resolution", "Turbo repeat step", "Username",
    "brightness", "contrast", "saturation", "AvSwitch Option", "RETR Alarm Record", "Enable_ALARM",
    "ALARM_DURATION", "Server Name", "Sub Port Number", "Network File Directory", "",
    "Zoom Ratio", "Frame Rate", "Target Bit Rate", "Peak Bit Rate", "Control Bit Rate Type",
    "Resolution Type", "Selected Channel", "Dynamic Download Option", "Record Path", "Snapshot Path",
    "Upgrade FW Path", "Last Connection MAC1", "Last Connection MAC2", "Alarm Trigger Record",
    "Alarm Trigger Audio", "Alarm Audio New Path III", "Alarm Enable Button", "Alarm Trigger Quality",
    "Alarm Trigger Resolution", "Trigger Wav Path", "Trigger Wav Path LOWORD", "Trigger Close Time Hour",
    "Trigger Close Time Min", "Trigger Close Time date", "Search List HDD", "Search List Type",
    "Search List Max Number", "Upgrade DVR FW Path", "Alarm auto switch video",
};

namespace {
// The root folder stands in for the system drive's root as the default backup folder.
constexpr const char* kDefaultNetworkFileDirectory = "/";
constexpr const char* kAlarmWavName = "alarm.wav";
constexpr size_t kMaxText = 255; // texts are read into 256-byte buffers

std::string limited(std::string s)
{
    if (s.size() > kMaxText)
        s.resize(kMaxText);
    return s;
}
} // namespace

CSettingINI::CSettingINI(std::atomic<uint8_t>* turboStep)
    : m_pTurboStep(turboStep ? turboStep : &m_bOwnTurboStep)
{
}

std::string CSettingINI::settingsFilePath() const
{
    const std::string folder = m_strProgramFolder.get();
    return folder.empty() ? std::string{} : folder + kFileName;
}

int CSettingINI::SettingsLoad()
{
    // The program folder (ends with '/'), and the file beside the program.
    m_strProgramFolder.set(platform::programFolder());
    platform::IniFile ini(settingsFilePath());
    ini.load(); // a missing or unreadable file gives the defaults

    const char* sec = m_szSection;
    auto key = [](Key k) { return m_KeyNames[k]; };
    auto num = [&](Key k, int32_t fallback) { return ini.getInt(sec, key(k), fallback); };
    auto text = [&](Key k, std::string_view fallback) { return limited(ini.getString(sec, key(k), fallback)); };

    // Integers are stored truncated to the width of their member.
    m_dwBrightness = static_cast<uint32_t>(num(kBrightness, static_cast<int32_t>(m_dwBrightness.load())));
    m_dwContrast = static_cast<uint32_t>(num(kContrast, static_cast<int32_t>(m_dwContrast.load())));
    m_dwSaturation = static_cast<uint32_t>(num(kSaturation, static_cast<int32_t>(m_dwSaturation.load())));
    m_dwImageResolution = static_cast<uint32_t>(num(kImageResolution, 1));

    m_strUserName.set(text(kUsername, m_strUserName.get()));
    m_strServerName.set(text(kServerName, kDefaultServer));

    m_wWebPort = static_cast<uint16_t>(num(kServerPort, m_wWebPort.load()));
    m_dwSubPortNumber = static_cast<uint32_t>(num(kSubPortNumber, static_cast<int32_t>(m_dwSubPortNumber.load())));

    m_wZoomRatio = static_cast<uint16_t>(num(kZoomRatio, 100));
    m_wFrameRate = static_cast<uint16_t>(num(kFrameRate, 30));
    m_wTargetBitRate = static_cast<uint16_t>(num(kTargetBitRate, 400));
    m_wPeakBitRate = static_cast<uint16_t>(num(kPeakBitRate, 450));
    m_wControlBitRateType = static_cast<uint16_t>(num(kControlBitRateType, 1));
    m_bResolutionType = static_cast<uint8_t>(num(kResolutionType, 3));
    m_bImageQuality = static_cast<uint8_t>(num(kImageQuality, 0));
    m_bSelectedChannel = static_cast<uint8_t>(num(kSelectedChannel, 1));
    m_dwDynamicDownloadOption = static_cast<uint32_t>(num(kDynamicDownloadOption, 0));
    m_wLastConnectionMAC1 = static_cast<uint16_t>(num(kLastConnectionMAC1, 255));
    m_wLastConnectionMAC2 = static_cast<uint16_t>(num(kLastConnectionMAC2, 255));
    m_bAlarmTriggerRecord = static_cast<uint8_t>(num(kAlarmTriggerRecord, 1));
    m_wAlarmEnableButton = static_cast<uint16_t>(num(kAlarmEnableButton, 3));

    m_bRetrAlarmRecord = 1;

    turboStep() = static_cast<uint8_t>(num(kTurboRepeatStep, 5));
    m_bAlarmTriggerRecordAtLoad = m_bAlarmTriggerRecord.load();

    m_wSearchListHDD = static_cast<uint16_t>(num(kSearchListHDD, 0));
    m_bSearchListType = static_cast<uint8_t>(num(kSearchListType, 0));
    m_wSearchListMaxNumber = static_cast<uint16_t>(num(kSearchListMaxNumber, 128));
    m_dwAlarmTriggerQuality = static_cast<uint32_t>(num(kAlarmTriggerQuality, 0));
    m_dwAlarmTriggerResolution = static_cast<uint32_t>(num(kAlarmTriggerResolution, 1));
    m_dwTriggerWavPathLoword = static_cast<uint32_t>(num(kTriggerWavPathLoword, 0));
    m_bTriggerCloseTimeHour = static_cast<uint8_t>(num(kTriggerCloseTimeHour, 0));
    m_bTriggerCloseTimeMin = static_cast<uint8_t>(num(kTriggerCloseTimeMin, 0));
    m_bTriggerCloseTimeDate = static_cast<uint8_t>(num(kTriggerCloseTimeDate, 0));
    m_bAlarmAutoSwitchVideo = static_cast<uint8_t>(num(kAlarmAutoSwitchVideo, 0));

    // The user's Desktop folder: the default of the record, snapshot and firmware folders.
    std::string desktop = platform::desktopFolder();
    if (desktop.empty())
        viewerHooks().showMessageBox(IDS_DESKTOP_PATH_ERROR);
    m_strDesktopPath.set(desktop);

    m_strRecordPath.set(text(kRecordPath, desktop));
    m_strSnapshotPath.set(text(kSnapshotPath, desktop));
    std::string fwPath = text(kUpgradeFWPath, desktop);
    std::string dvrFwPath = text(kUpgradeDVRFWPath, desktop);
    m_strNetworkFileDirectory.set(text(kNetworkFileDirectory, kDefaultNetworkFileDirectory));

    if (fwPath.empty() || fwPath.back() != '/')
        fwPath += '/';
    if (!dvrFwPath.empty() && dvrFwPath.back() == '/')
        dvrFwPath.pop_back();
    m_strUpgradeFWPath.set(fwPath);
    m_strUpgradeDVRFWPath.set(dvrFwPath);

    const std::string folder = m_strProgramFolder.get();
    const std::string wavDefault =
        (folder.empty() || folder.back() != '/') ? folder + "/" + kAlarmWavName : folder + kAlarmWavName;
    m_strTriggerWavPath.set(text(kTriggerWavPath, wavDefault));

    if (m_strRecordPath.isEmpty())
        m_strRecordPath.set(desktop);
    if (m_strSnapshotPath.isEmpty())
        m_strSnapshotPath.set(desktop);

    // One folder level each; a failure (also "exists") is only traced.
    for (const std::string& dir : {m_strRecordPath.get(), m_strSnapshotPath.get()}) {
        if (!platform::createDirectory(dir))
            TraceSink("Couldn't create new directory.error is %lu \n", static_cast<unsigned long>(errno));
    }
    return 1;
}

int CSettingINI::SettingsSave()
{
    if (m_strProgramFolder.isEmpty())
        m_strProgramFolder.set(platform::programFolder());
    platform::IniFile ini(settingsFilePath());
    ini.load(); // keeps the lines of other sections and unknown keys

    const char* sec = m_szSection;
    auto put = [&](Key k, const std::string& v) { ini.setString(sec, m_KeyNames[k], v); };
    auto putU = [&](Key k, uint32_t v) { put(k, std::to_string(v)); };
    auto putS = [&](Key k, uint32_t v) { put(k, std::to_string(static_cast<int32_t>(v))); };

    putS(kBrightness, m_dwBrightness);
    putS(kContrast, m_dwContrast);
    putS(kSaturation, m_dwSaturation);
    putS(kImageResolution, m_dwImageResolution);
    put(kUsername, m_strUserName.get());
    const std::string typed = m_strTypedHostName.get();
    put(kServerName, typed.empty() ? m_strServerName.get() : typed);
    putU(kServerPort, m_wWebPort);
    putS(kSubPortNumber, m_dwSubPortNumber);
    putU(kZoomRatio, m_wZoomRatio);
    putU(kFrameRate, m_wFrameRate);
    putU(kTargetBitRate, m_wTargetBitRate);
    putU(kPeakBitRate, m_wPeakBitRate);
    putU(kControlBitRateType, m_wControlBitRateType);
    putU(kResolutionType, m_bResolutionType);
    putU(kImageQuality, m_bImageQuality);
    putU(kSelectedChannel, m_bSelectedChannel);
    putS(kDynamicDownloadOption, m_dwDynamicDownloadOption);
    putU(kLastConnectionMAC1, m_wLastConnectionMAC1);
    putU(kLastConnectionMAC2, m_wLastConnectionMAC2);
    putU(kAlarmTriggerRecord, m_bAlarmTriggerRecord);
    putU(kRetrAlarmRecord, m_bRetrAlarmRecord);
    putU(kAlarmEnableButton, m_wAlarmEnableButton);
    putU(kTurboRepeatStep, turboStep());
    putS(kAlarmTriggerQuality, m_dwAlarmTriggerQuality);
    putS(kAlarmTriggerResolution, m_dwAlarmTriggerResolution);
    putU(kTriggerWavPathLoword, m_dwTriggerWavPathLoword);
    putU(kTriggerCloseTimeHour, m_bTriggerCloseTimeHour);
    putU(kTriggerCloseTimeMin, m_bTriggerCloseTimeMin);
    putU(kTriggerCloseTimeDate, m_bTriggerCloseTimeDate);
    putU(kAlarmAutoSwitchVideo, m_bAlarmAutoSwitchVideo);
    putU(kSearchListHDD, m_wSearchListHDD);
    putU(kSearchListType, m_bSearchListType);
    putU(kSearchListMaxNumber, m_wSearchListMaxNumber);
    put(kRecordPath, m_strRecordPath.get());
    put(kSnapshotPath, m_strSnapshotPath.get());
    put(kUpgradeFWPath, m_strUpgradeFWPath.get());
    put(kUpgradeDVRFWPath, m_strUpgradeDVRFWPath.get());
    put(kTriggerWavPath, m_strTriggerWavPath.get());
    put(kNetworkFileDirectory, m_strNetworkFileDirectory.get());

    if (!ini.save())
        TraceSink("Setting.ini could not be written\n");
    return 1;
}

} // namespace core
