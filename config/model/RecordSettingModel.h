#pragma once
// The "Record Setting" page (467E family, firmware "1058" or later): manual,
// event and timer recording with their picture rates, overwrite, record size,
// quality and the sharing of the total rate; "/GetRecordSetting.cgi" and
// "/SetRecordSetting.cgi".

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "config/model/RequestItems.h"

namespace config {

struct DeviceIdentity;

struct RecordSettingModel {
    struct Values {
        uint8_t manual = 0, event = 0, timer = 0, overwrite = 0; // 0 off, else on
        uint8_t quality = 0;                                     // 6 BEST, 8 HIGH, 10 NORMAL, 16 BASIC
        uint8_t recMode = 0;                                     // 0 FRAME, 1 FIELD, 2 CIF
        uint8_t recordFix = 0;                                   // non-zero FIX, 0 GROUP
        int manualRate = -1, eventRate = -1, timerRate = -1;     // indexes into rates()
        // Read-only facts of the device.
        uint8_t videoType = 0, supportMode = 0, supportIpsShare = 0;
        // Whether FIX and GROUP can be pressed (a page state, not sent).
        bool shareEnabled = false;
        bool operator==(const Values&) const = default;
    };
    static constexpr std::array<uint8_t, 4> kQualities = {6, 8, 10, 16};

    static bool enabled(const DeviceIdentity& device);
    static core::CgiRequest getRequest(const std::string& cookie);
    static Values parseReply(const std::string& reply, const Values& previous);
    // Every APPLY once the page was shown: each item's change flag and, when
    // changed, its value; then CHIPSSHARE=1 and RECORDFIX.
    static core::CgiRequest setRequest(const Values& edited, const Values& baseline, const std::string& cookie);

    // The four rates offered for a model, video type and record mode:
    // floor(B * 2^mode / 2^(class + i)), B 120 (type 0) or 100, class 0 for 467E,
    // 1 for 465E, 2 otherwise.
    static std::array<int, 4> rates(const std::string& productId, int videoType, int recMode);
    // Quality combo index of a value, -1 for none.
    static int qualityIndex(uint8_t quality);
    // The size buttons: FRAME, FIELD, CIF (mode 0, 1, 2). A new mode resets the
    // three rate choices to the first; CIF forces FIX and disables the share
    // buttons, FRAME enables them, FIELD leaves them.
    static void chooseMode(Values& values, int mode);
};

// Reads the record-setting page's values; nothing when the request failed or the
// reply lacks one of the items the page reads.
std::optional<RecordSettingModel::Values> fetchRecordSetting(const RequestSender& send, const std::string& cookie);
// The record-setting page's Apply: always sends once the page was shown. False
// when the device did not take the request.
bool sendRecordSetting(const RecordSettingModel::Values& edited, const RecordSettingModel::Values& baseline,
                       const std::string& cookie, const RequestSender& send);

} // namespace config
