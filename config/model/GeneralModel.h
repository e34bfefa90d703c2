#pragma once
// The General page: the device title (SYSTEM 20-35), the 412E's two channel names
// (RS485 44-59) and the display rules of the page. The turbo step and the log
// limit are the client's own values (LocalSettings).

#include <optional>
#include <string>
#include <string_view>

#include "config/model/Family.h"
#include "config/model/PageModel.h"

namespace config {

struct GeneralModel {
    static constexpr size_t kTitleChars = 8;
    static constexpr size_t kChannelChars = 3;

    struct Values {
        std::string title;
        std::string channel1;
        std::string channel2;
        // As read, not edited: the title's bytes still carry the end of the mail
        // sender address (MailModel::senderRunsIntoTitle), so a title edit is refused.
        bool titleHoldsSender = false;
        bool operator==(const Values&) const = default;
    };

    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    // SYSTEM when the title changed, then RS485 when a channel name changed (412E
    // from firmware "1010").
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);

    static bool titleShown(const DeviceIdentity& device);
    static bool channelNamesShown(const DeviceIdentity& device);
    static bool serverLogShown(const DeviceIdentity& device);
    // "1052" -> "1.0.5.2"; a shorter text shows the characters it has.
    static std::string firmwareText(std::string_view firmware);
    // "00AABB112233" -> "00:AA:BB:11:22:33"; a shorter text shows the pairs it has.
    static std::string macText(std::string_view mac);
    // Typing in MAX LOG LIST: the digits as a number, at most 2048; nullopt when no
    // digit remains.
    static std::optional<int> maxLogFromText(std::string_view text);
};

// The client's own settings that pages edit: stored at Apply, dropped by EXIT.
struct LocalSettings {
    std::string recordPath;
    std::string snapshotPath;
    std::string alarmSoundPath;
    int turboStepIndex = -1; // turbo step - 1
    int maxLogEntries = 300;
    uint8_t alarmTriggerRecord = 1; // "Alarm Trigger Record", edited by the Alarm page
    // Stored only when set: their pages set them once shown.
    std::optional<uint8_t> alarmAutoSwitchVideo;   // "Alarm auto switch video" (Alarm page)
    std::optional<uint32_t> dynamicDownloadOption; // "Dynamic Download Option" (Network Backup page)
    std::optional<uint16_t> searchListHdd;         // "Search List HDD" (Search List page)
    std::optional<uint8_t> searchListType;         // "Search List Type"
    std::optional<uint16_t> searchListMaxNumber;   // "Search List Max Number"
    // The Account page changed the client's own account: its new login.
    std::optional<std::string> loginName;
    std::optional<std::string> loginPassword;
    bool operator==(const LocalSettings&) const = default;
};

} // namespace config
