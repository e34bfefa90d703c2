#include "core/SettingINI.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/StringTable.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"
#include "platform/FileLock.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace core {

const std::array<const char*, CSettingINI::kKeyCount> CSettingINI::m_KeyNames = {
    "LANGUAGE",
    "Image Quility",
    "ServerPort",
    "Image Resolution",
    "Turbo repeat step",
    "Username",
    "brightness",
    "contrast",
    "saturation",
    "AvSwitch Option",
    "RETR Alarm Record",
    "Enable_ALARM",
    "ALARM_DURATION",
    "Server Name",
    "Sub Port Number",
    "Network File Directory",
    "",
    "Zoom Ratio",
    "Frame Rate",
    "Target Bit Rate",
    "Peak Bit Rate",
    "Control Bit Rate Type",
    "Resolution Type",
    "Selected Channel",
    "Dynamic Download Option",
    "Record Path",
    "Snapshot Path",
    "Upgrade FW Path",
    "Last Connection MAC1",
    "Last Connection MAC2",
    "Alarm Trigger Record",
    "Alarm Trigger Audio",
    "Alarm Audio New Path III",
    "Alarm Enable Button",
    "Alarm Trigger Quality",
    "Alarm Trigger Resolution",
    "Trigger Wav Path",
    "Trigger Wav Path LOWORD",
    "Trigger Close Time Hour",
    "Trigger Close Time Min",
    "Trigger Close Time date",
    "Search List HDD",
    "Search List Type",
    "Search List Max Number",
    "Upgrade DVR FW Path",
    "Alarm auto switch video",
};

namespace {
constexpr const char* kAlarmWavName = "alarm.wav";
constexpr size_t kMaxText = 255; // texts are read into 256-byte buffers

std::string limited(std::string s)
{
    if (s.size() > kMaxText)
        s.resize(kMaxText);
    return s;
}
} // namespace

CSettingINI::CSettingINI(std::atomic<uint8_t>* turboStep) : m_pTurboStep(turboStep ? turboStep : &m_bOwnTurboStep) {}

std::string CSettingINI::settingsFilePath() const
{
    const std::string folder = m_strProgramFolder.get();
    return folder.empty() ? std::string{} : folder + kFileName;
}

int CSettingINI::SettingsLoad()
{
    // The program folder (ends with '/'), and the file beside the program.
    m_strProgramFolder.set(platform::programFolder());
    m_loadNotes.clear();
    platform::IniFile ini(settingsFilePath());
    // A missing file gives the defaults, and the first save creates it. A file that
    // is there but cannot be read gives the defaults too, but holds the operator's
    // settings: it is named to the operator once and never saved over in this session.
    std::vector<std::string_view> keys;
    for (const char* name : m_KeyNames)
        if (*name)
            keys.emplace_back(name);
    m_bFileUnreadable = !ini.loadKeys(m_szSection, keys);
    if (m_bFileUnreadable) {
        const std::string text = "The settings file \"" + ini.path() + "\" cannot be read (" + ini.error()
            + "). The program runs on its default settings and leaves the file as it is.";
        m_loadNotes.push_back(text);
        viewerHooks().showMessageText(text);
    }

    const char* sec = m_szSection;
    auto key = [](Key k) { return m_KeyNames[static_cast<size_t>(k)]; };
    // Numbers are clamped to what their member and the way they are saved can hold,
    // so that a save writes back exactly the value in use: bytes 0-255, 16-bit values
    // 0-65535, 32-bit values saved signed -2147483648..2147483647.
    auto ranged = [&](Key k, int64_t fallback, int64_t low, int64_t high) {
        bool clamped = false;
        const int64_t v = ini.getIntInRange(sec, key(k), fallback, low, high, &clamped);
        if (clamped)
            m_loadNotes.push_back(std::string("Setting.ini: ") + key(k) + " out of range, " + std::to_string(v)
                                  + " used");
        return v;
    };
    auto num = [&](Key k, int32_t fallback) { return ranged(k, fallback, INT32_MIN, INT32_MAX); };
    auto u8 = [&](Key k, int64_t fallback) { return static_cast<uint8_t>(ranged(k, fallback, 0, UINT8_MAX)); };
    auto u16 = [&](Key k, int64_t fallback) { return static_cast<uint16_t>(ranged(k, fallback, 0, UINT16_MAX)); };
    auto text = [&](Key k, std::string_view fallback) { return limited(ini.getString(sec, key(k), fallback)); };
    // A folder or file path longer than the 255 characters the program keeps would be
    // another path once cut: it is refused and the default used.
    auto pathText = [&](Key k, std::string_view fallback) {
        std::string v = ini.getString(sec, key(k), fallback);
        if (v.size() <= kMaxText)
            return v;
        m_loadNotes.push_back(std::string("Setting.ini: ") + key(k) + " longer than " + std::to_string(kMaxText)
                              + " characters, default used");
        return limited(std::string(fallback));
    };

    m_dwBrightness = static_cast<uint32_t>(num(kBrightness, static_cast<int32_t>(m_dwBrightness.load())));
    m_dwContrast = static_cast<uint32_t>(num(kContrast, static_cast<int32_t>(m_dwContrast.load())));
    m_dwSaturation = static_cast<uint32_t>(num(kSaturation, static_cast<int32_t>(m_dwSaturation.load())));
    m_dwImageResolution = static_cast<uint32_t>(num(kImageResolution, 1));

    m_strUserName.set(text(kUsername, m_strUserName.get()));
    m_strServerName.set(text(kServerName, kDefaultServer));

    m_wWebPort = u16(kServerPort, m_wWebPort.load());
    m_dwSubPortNumber = static_cast<uint32_t>(num(kSubPortNumber, static_cast<int32_t>(m_dwSubPortNumber.load())));

    m_wZoomRatio = u16(kZoomRatio, 100);
    m_wFrameRate = u16(kFrameRate, 30);
    m_wTargetBitRate = u16(kTargetBitRate, 400);
    m_wPeakBitRate = u16(kPeakBitRate, 450);
    m_wControlBitRateType = u16(kControlBitRateType, 1);
    m_bResolutionType = u8(kResolutionType, 3);
    m_bImageQuality = u8(kImageQuality, 0);
    m_bSelectedChannel = u8(kSelectedChannel, 1);
    m_dwDynamicDownloadOption = static_cast<uint32_t>(num(kDynamicDownloadOption, 0));
    m_wLastConnectionMAC1 = u16(kLastConnectionMAC1, 255);
    m_wLastConnectionMAC2 = u16(kLastConnectionMAC2, 255);
    m_bAlarmTriggerRecord = u8(kAlarmTriggerRecord, 1);
    m_wAlarmEnableButton = u16(kAlarmEnableButton, 3);

    m_bRetrAlarmRecord = 1;

    turboStep() = u8(kTurboRepeatStep, 5);
    m_bAlarmTriggerRecordAtLoad = m_bAlarmTriggerRecord.load();

    m_wSearchListHDD = u16(kSearchListHDD, 0);
    m_bSearchListType = u8(kSearchListType, 0);
    m_wSearchListMaxNumber = u16(kSearchListMaxNumber, 128);
    m_dwAlarmTriggerQuality = static_cast<uint32_t>(num(kAlarmTriggerQuality, 0));
    m_dwAlarmTriggerResolution = static_cast<uint32_t>(num(kAlarmTriggerResolution, 1));
    m_dwTriggerWavPathLoword = static_cast<uint32_t>(ranged(kTriggerWavPathLoword, 0, 0, UINT32_MAX)); // saved unsigned
    m_bTriggerCloseTimeHour = u8(kTriggerCloseTimeHour, 0);
    m_bTriggerCloseTimeMin = u8(kTriggerCloseTimeMin, 0);
    m_bTriggerCloseTimeDate = u8(kTriggerCloseTimeDate, 0);
    m_bAlarmAutoSwitchVideo = u8(kAlarmAutoSwitchVideo, 0);

    // The user's Desktop folder: the default of the record, snapshot and firmware folders.
    std::string desktop = platform::desktopFolder();
    if (desktop.empty())
        viewerHooks().showMessageBox(IDS_DESKTOP_PATH_ERROR);
    m_strDesktopPath.set(desktop);

    m_strRecordPath.set(pathText(kRecordPath, desktop));
    m_strSnapshotPath.set(pathText(kSnapshotPath, desktop));
    std::string fwPath = pathText(kUpgradeFWPath, desktop);
    std::string dvrFwPath = pathText(kUpgradeDVRFWPath, desktop);
    // The network backup's folder defaults to the Desktop folder like the others.
    m_strNetworkFileDirectory.set(pathText(kNetworkFileDirectory, desktop));

    if (fwPath.empty() || fwPath.back() != '/')
        fwPath += '/';
    if (!dvrFwPath.empty() && dvrFwPath.back() == '/')
        dvrFwPath.pop_back();
    m_strUpgradeFWPath.set(fwPath);
    m_strUpgradeDVRFWPath.set(dvrFwPath);

    const std::string folder = m_strProgramFolder.get();
    const std::string wavDefault =
        (folder.empty() || folder.back() != '/') ? folder + "/" + kAlarmWavName : folder + kAlarmWavName;
    m_strTriggerWavPath.set(pathText(kTriggerWavPath, wavDefault));

    if (m_strRecordPath.isEmpty())
        m_strRecordPath.set(desktop);
    if (m_strSnapshotPath.isEmpty())
        m_strSnapshotPath.set(desktop);

    // One folder level each; a failure (also "exists") is only traced.
    for (const std::string& dir : {m_strRecordPath.get(), m_strSnapshotPath.get()}) {
        if (!platform::createDirectory(dir))
            TraceSink("Couldn't create new directory.error is %lu \n", static_cast<unsigned long>(errno));
    }
    // What the file and this run hold now: a save tells this run's changes from
    // another run's by them.
    m_fileTexts.clear();
    m_ownValues.clear();
    for (auto& [name, value] : savedValues()) {
        m_fileTexts[name] = ini.value(sec, name);
        m_ownValues[name] = std::move(value);
    }
    return 1;
}

CSettingINI::KeyValues CSettingINI::savedValues() const
{
    KeyValues values;
    auto put = [&](Key k, const std::string& v) { values.emplace_back(m_KeyNames[static_cast<size_t>(k)], v); };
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
    putU(kTurboRepeatStep, m_pTurboStep->load());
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

    return values;
}

int CSettingINI::SettingsSave()
{
    if (m_strProgramFolder.isEmpty())
        m_strProgramFolder.set(platform::programFolder());
    m_loadNotes.clear();
    if (m_bFileUnreadable) {
        // The operator was told at the start that this session's settings stay unsaved.
        TraceSink("Setting.ini could not be read at the start: not saved\n");
        return 1;
    }
    // A key this run has not changed since it last read or wrote it, but whose text
    // in the file another run has changed meanwhile, keeps the other run's value; a
    // key missing from the file is written. A file that cannot be read now is not
    // written (below).
    const KeyValues current = savedValues();
    KeyValues values;
    // The file is read, merged and written under its lock, which every run takes for
    // its save: another run's save never falls between this one's read and write.
    const platform::FileLock lock(settingsFilePath());
    if (!lock.held())
        return saveFailed(settingsFilePath(), lock.error());
    platform::IniFile now(settingsFilePath());
    std::vector<std::string_view> names;
    for (const auto& [name, value] : current)
        names.emplace_back(name);
    const bool nowRead = now.loadKeys(m_szSection, names);
    for (const auto& [name, value] : current) {
        const auto own = m_ownValues.find(name);
        const bool unchangedHere = own != m_ownValues.end() && own->second == value;
        const std::optional<std::string> inFile = now.value(m_szSection, name);
        if (nowRead && unchangedHere && inFile && inFile != m_fileTexts[name])
            continue;
        values.emplace_back(name, value);
    }

    // One pass over the file: the other sections, the unknown keys and the lines of
    // the operator stay as they are. A file that cannot be read now is left alone.
    platform::IniFile ini(settingsFilePath());
    if (ini.writeKeys(m_szSection, values)) {
        m_strSaveFailure.clear(); // this session's settings are in the file after all
        for (const auto& [name, value] : values) {
            m_fileTexts[name] = value;
            m_ownValues[name] = value;
        }
        return 1;
    }
    return saveFailed(ini.path(), ini.error());
}

int CSettingINI::saveFailed(const std::string& path, const std::string& reason)
{
    // The file stays as it was, and what the operator set in this session is not in
    // it: said in trace.log now, and to the operator once (takeSaveFailure).
    const std::string text = "The settings file \"" + path + "\" could not be saved (" + reason
        + "). The settings of this session are not kept; the file is left as it was.";
    TraceLogWrite(text);
    if (!m_bSaveFailureTaken)
        m_strSaveFailure = text;
    return 0;
}

std::string CSettingINI::takeSaveFailure()
{
    if (m_strSaveFailure.empty())
        return {};
    m_bSaveFailureTaken = true;
    return std::exchange(m_strSaveFailure, {});
}

} // namespace core
