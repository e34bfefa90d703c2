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

// A page over one of the device's own requests. Request gives the page's
// `Values`, `enabled(device)` (the device has the request), `fetch(send, cookie)`
// (nothing when the read failed: refused, unanswered or
// without the page's items) and `send(edited, baseline, cookie, send)`
// (false when the device did not take it).
template <class Request>
struct RequestPageModel {
    struct Values {
        typename Request::Values fields;
        bool read = false; // the device answered the page's read request
        bool operator==(const Values&) const = default;
    };
    static Values load(const SectionSet&, const DeviceIdentity&) { return {}; }
    static std::optional<uint32_t> validate(const Values&, const Values* = nullptr) { return std::nullopt; }
    static StoreResult store(const Values&, const Values&, const DeviceIdentity&, SectionSet&) { return {}; }
    // The page's controls take edits: the device has the request and answered it.
    static bool editable(const Values& values, const DeviceIdentity& device)
    {
        return Request::enabled(device) && values.read;
    }
    // Reads the page's values; read stays false when the request failed.
    static Values fetch(const RequestSender& send, const std::string& cookie)
    {
        Values values;
        if (auto fetched = Request::fetch(send, cookie)) {
            values.fields = std::move(*fetched);
            values.read = true;
        }
        return values;
    }
    // The page's request, provided the values were read: values never read would
    // overwrite the device's with defaults. False when the device did not take it
    // (refused or never answered); APPLY then reports the failure.
    static bool sendRequests(const Values& edited, const Values& baseline);
    static bool sendRequests(const Values& edited, const Values& baseline, const RequestSender& send,
                             const std::string& cookie)
    {
        if (!edited.read || !baseline.read)
            return true;
        return Request::send(edited.fields, baseline.fields, cookie, send);
    }
};

// "/GetDvrDate.cgi"; "/SetDvrDate.cgi" when the date changed.
struct DvrDateRequest {
    using Values = DvrDateModel::Values;
    static bool enabled(const DeviceIdentity& device) { return DvrDateModel::enabled(device); }
    static std::optional<Values> fetch(const RequestSender& send, const std::string& cookie)
    {
        return fetchDvrDate(send, cookie);
    }
    static bool send(const Values& edited, const Values& baseline, const std::string& cookie,
                     const RequestSender& sender)
    {
        return sendDvrDate(edited, baseline, cookie, sender);
    }
};

// "/GetRecordSetting.cgi"; "/SetRecordSetting.cgi" at every APPLY once the page
// was shown.
struct RecordSettingRequest {
    using Values = RecordSettingModel::Values;
    static bool enabled(const DeviceIdentity& device) { return RecordSettingModel::enabled(device); }
    static std::optional<Values> fetch(const RequestSender& send, const std::string& cookie)
    {
        return fetchRecordSetting(send, cookie);
    }
    static bool send(const Values& edited, const Values& baseline, const std::string& cookie,
                     const RequestSender& sender)
    {
        return sendRecordSetting(edited, baseline, cookie, sender);
    }
};

using DvrDatePageModel = RequestPageModel<DvrDateRequest>;
using RecordSettingPageModel = RequestPageModel<RecordSettingRequest>;

extern template struct RequestPageModel<DvrDateRequest>;
extern template struct RequestPageModel<RecordSettingRequest>;

} // namespace config
