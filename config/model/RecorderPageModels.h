#pragma once
// The recorder's date and record-setting pages as the sheet holds them. Their
// values come from the device's own requests ("/GetDvrDate.cgi",
// "/GetRecordSetting.cgi") made when the page is first shown, not from the
// configuration sections, so load() gives unread values and store() writes no
// section; APPLY sends the page's request through sendRequests().

#include "config/model/DvrDateModel.h"
#include "config/model/PageModel.h"
#include "config/model/RecordSettingModel.h"

namespace config {

struct DvrDatePageModel {
    struct Values {
        DvrDateModel::Values date;
        bool read = false; // the device answered "/GetDvrDate.cgi"
        bool operator==(const Values&) const = default;
    };
    static Values load(const SectionSet&, const DeviceIdentity&) { return {}; }
    static std::optional<uint32_t> validate(const Values&) { return std::nullopt; }
    static StoreResult store(const Values&, const Values&, const DeviceIdentity&, SectionSet&) { return {}; }
    // Reads the page's values; read stays false when the request failed.
    static Values fetch(const RequestSender& send, const std::string& cookie);
    // "/SetDvrDate.cgi" when the date was read and changed. A failure is not
    // reported, so this is always true.
    static bool sendRequests(const Values& edited, const Values& baseline);
    static bool sendRequests(const Values& edited, const Values& baseline, const RequestSender& send,
                             const std::string& cookie);
};

struct RecordSettingPageModel {
    struct Values {
        RecordSettingModel::Values setting;
        bool read = false; // the device answered "/GetRecordSetting.cgi"
        bool operator==(const Values&) const = default;
    };
    static Values load(const SectionSet&, const DeviceIdentity&) { return {}; }
    static std::optional<uint32_t> validate(const Values&) { return std::nullopt; }
    static StoreResult store(const Values&, const Values&, const DeviceIdentity&, SectionSet&) { return {}; }
    static Values fetch(const RequestSender& send, const std::string& cookie);
    // "/SetRecordSetting.cgi" at every APPLY once the page was shown, provided the
    // setting was read: values never read would overwrite the device's with
    // defaults. A failure is not reported.
    static bool sendRequests(const Values& edited, const Values& baseline);
    static bool sendRequests(const Values& edited, const Values& baseline, const RequestSender& send,
                             const std::string& cookie);
};

} // namespace config
