#pragma once
// The user settings: one section "Corvexa" of "Setting.ini" in the program folder.
// Numbers are atomics of their stored width (worker threads read the alarm switches
// and the port while dialogs change them); texts are SharedText, read as copies.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/KernelHandle.h"

namespace core {

class CSettingINI {
public:
    // turboStep: where "Turbo repeat step" is kept (AppKernel::b_TurboStep); the
    // object uses a field of its own when none is given.
    explicit CSettingINI(std::atomic<uint8_t>* turboStep = nullptr);
    CSettingINI(const CSettingINI&) = delete;
    CSettingINI& operator=(const CSettingINI&) = delete;

    // Fixes the program folder, reads the file (a missing file or key gives the
    // defaults) and creates the record and snapshot folders. Returns 1. A file that
    // is there but cannot be read also gives the defaults; the operator is shown a
    // message naming the file and the reason, and no save writes to it afterwards.
    int SettingsLoad();
    // Writes every saved key into the file; other sections and lines stay. Returns 1.
    // A key this run left as it loaded it, but that another run of the program has
    // changed in the file since, keeps the other run's value: two runs sharing the
    // program folder lose none of each other's settings, also when they save at the
    // same moment (the file is read and written under its lock, platform::FileLock;
    // a lock another run holds past its wait is a failed save, as below).
    // Writes nothing when the load found the file unreadable, or when it cannot be
    // read now. A save that fails (the file cannot be read or written now: a full
    // disk, a folder the operator cannot write) leaves the file as it was, writes
    // the file's name and the reason to trace.log and returns 0.
    int SettingsSave();
    // When the last save failed: its text, naming the file and the reason, for the one
    // message that tells the operator. Empty when the last save went well, and once the
    // text has been given out (the operator is told once a session).
    std::string takeSaveFailure();
    // What the last load did not take as written (a number clamped to its range, an
    // overlong path refused), one line each; the start-up writes them to the trace
    // log once that is open. Clears the list.
    std::vector<std::string> takeLoadNotes() { return std::exchange(m_loadNotes, {}); }

    // Positions of the key names (0-based) in m_KeyNames.
    enum Key : int {
        kLanguage,
        kImageQuality,
        kServerPort,
        kImageResolution,
        kTurboRepeatStep,
        kUsername,
        kBrightness,
        kContrast,
        kSaturation,
        kAvSwitchOption,
        kRetrAlarmRecord,
        kEnableAlarm,
        kAlarmDuration,
        kServerName,
        kSubPortNumber,
        kNetworkFileDirectory,
        kUnusedKey,
        kZoomRatio,
        kFrameRate,
        kTargetBitRate,
        kPeakBitRate,
        kControlBitRateType,
        kResolutionType,
        kSelectedChannel,
        kDynamicDownloadOption,
        kRecordPath,
        kSnapshotPath,
        kUpgradeFWPath,
        kLastConnectionMAC1,
        kLastConnectionMAC2,
        kAlarmTriggerRecord,
        kAlarmTriggerAudio,
        kAlarmAudioNewPath,
        kAlarmEnableButton,
        kAlarmTriggerQuality,
        kAlarmTriggerResolution,
        kTriggerWavPath,
        kTriggerWavPathLoword,
        kTriggerCloseTimeHour,
        kTriggerCloseTimeMin,
        kTriggerCloseTimeDate,
        kSearchListHDD,
        kSearchListType,
        kSearchListMaxNumber,
        kUpgradeDVRFWPath,
        kAlarmAutoSwitchVideo,
        kKeyCount
    };
    static const std::array<const char*, kKeyCount> m_KeyNames;
    static constexpr const char* m_szSection = "Corvexa";
    static constexpr const char* kFileName = "Setting.ini";
    static constexpr const char* kDefaultUser = "tovik";
    static constexpr const char* kDefaultServer = "192.168.1.10";

    // The settings file's full path (empty before the first load).
    std::string settingsFilePath() const;

    // Numbers, in the order the object keeps them.
    std::atomic<uint32_t> m_dwImageResolution{0}; // start 0; a load without the key gives 1
    std::atomic<uint32_t> m_dwBrightness{0};
    std::atomic<uint32_t> m_dwContrast{96};
    std::atomic<uint32_t> m_dwSaturation{0};

    // Login texts: written by the login and request threads, read by others.
    SharedText m_strPassword{kDefaultUser}; // never loaded or saved
    SharedText m_strUserName{kDefaultUser};
    SharedText m_strServerName{kDefaultServer};
    std::atomic<uint16_t> m_wWebPort{80}; // "ServerPort": device web port of every request
    // The server as the user typed it when it was a host name (the request code keeps it
    // here and replaces the server text by the resolved address); empty otherwise.
    SharedText m_strTypedHostName;

    std::atomic<uint32_t> m_dwSubPortNumber{8888};
    std::atomic<uint16_t> m_wZoomRatio{100};
    std::atomic<uint16_t> m_wFrameRate{30};
    std::atomic<uint16_t> m_wTargetBitRate{400};
    std::atomic<uint16_t> m_wPeakBitRate{450};
    std::atomic<uint16_t> m_wControlBitRateType{1};
    std::atomic<uint8_t> m_bResolutionType{3};
    std::atomic<uint8_t> m_bImageQuality{0};
    std::atomic<uint8_t> m_bAlarmAutoSwitchVideo{0};
    std::atomic<uint16_t> m_wSearchListHDD{0};
    std::atomic<uint8_t> m_bSearchListType{0};
    std::atomic<uint16_t> m_wSearchListMaxNumber{128};
    std::atomic<uint8_t> m_bSelectedChannel{1};
    std::atomic<uint16_t> m_wLastConnectionMAC1{255};
    std::atomic<uint16_t> m_wLastConnectionMAC2{255};
    std::atomic<uint8_t> m_bRetrAlarmRecord{1};          // R.E.T.R. record switch; every load sets 1
    std::atomic<uint8_t> m_bAlarmTriggerRecord{1};       // records and sounds on alarm
    std::atomic<uint8_t> m_bAlarmTriggerRecordAtLoad{1}; // the value "Alarm Trigger Record" had at load
    std::atomic<uint16_t> m_wAlarmEnableButton{3};
    std::atomic<uint32_t> m_dwAlarmTriggerQuality{0};
    std::atomic<uint32_t> m_dwAlarmTriggerResolution{1};
    std::atomic<uint32_t> m_dwTriggerWavPathLoword{0};
    std::atomic<uint8_t> m_bTriggerCloseTimeHour{0};
    std::atomic<uint8_t> m_bTriggerCloseTimeMin{0};
    std::atomic<uint8_t> m_bTriggerCloseTimeDate{0};

    // Folders and files; folder texts use '/'.
    SharedText m_strDesktopPath;
    SharedText m_strRecordPath;
    SharedText m_strSnapshotPath;
    SharedText m_strUpgradeFWPath;    // always ends with '/'
    SharedText m_strUpgradeDVRFWPath; // never ends with '/'
    SharedText m_strProgramFolder;    // ends with '/'
    SharedText m_strTriggerWavPath;
    SharedText m_strNetworkFileDirectory;

    std::atomic<uint32_t> m_dwDynamicDownloadOption{0};

    // "Turbo repeat step", kept in the shared record.
    std::atomic<uint8_t>& turboStep() { return *m_pTurboStep; }

private:
    using KeyValues = std::vector<std::pair<std::string, std::string>>;
    // The saved keys with the values in use, as the file holds them.
    KeyValues savedValues() const;
    // Tells a failed save of the file at path with its reason; returns 0.
    int saveFailed(const std::string& path, const std::string& reason);

    std::vector<std::string> m_loadNotes; // main thread only
    bool m_bFileUnreadable = false;       // main thread only: the load could not read the file
    std::string m_strSaveFailure;         // main thread only: see takeSaveFailure
    bool m_bSaveFailureTaken = false;
    // Main thread only: each saved key's text in the file (none: not there) and the
    // value this run had, when this run last read or wrote it.
    std::map<std::string, std::optional<std::string>> m_fileTexts;
    std::map<std::string, std::string> m_ownValues;
    std::atomic<uint8_t> m_bOwnTurboStep{5};
    std::atomic<uint8_t>* m_pTurboStep;
};

} // namespace core
