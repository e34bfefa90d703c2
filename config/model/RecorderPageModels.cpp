#include "config/model/RecorderPageModels.h"

#include "core/LoginReplies.h"

namespace config {

DvrDatePageModel::Values DvrDatePageModel::fetch(const RequestSender& send, const std::string& cookie)
{
    Values values;
    if (const auto read = fetchDvrDate(send, cookie)) {
        values.date = *read;
        values.read = true;
    }
    return values;
}

bool DvrDatePageModel::sendRequests(const Values& edited, const Values& baseline)
{
    return sendRequests(edited, baseline, deviceRequestSender(), core::CurrentCookie());
}

bool DvrDatePageModel::sendRequests(const Values& edited, const Values& baseline, const RequestSender& send,
                                    const std::string& cookie)
{
    if (edited.read && baseline.read)
        sendDvrDate(edited.date, baseline.date, cookie, send);
    return true;
}

RecordSettingPageModel::Values RecordSettingPageModel::fetch(const RequestSender& send, const std::string& cookie)
{
    Values values;
    if (const auto read = fetchRecordSetting(send, cookie)) {
        values.setting = *read;
        values.read = true;
    }
    return values;
}

bool RecordSettingPageModel::sendRequests(const Values& edited, const Values& baseline)
{
    return sendRequests(edited, baseline, deviceRequestSender(), core::CurrentCookie());
}

bool RecordSettingPageModel::sendRequests(const Values& edited, const Values& baseline, const RequestSender& send,
                                          const std::string& cookie)
{
    if (edited.read && baseline.read)
        sendRecordSetting(edited.setting, baseline.setting, cookie, send);
    return true;
}

} // namespace config
