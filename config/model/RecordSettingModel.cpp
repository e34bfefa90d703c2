/*
 * Reads the recorder's record settings from a key-value reply and builds the request that writes
 * them back. fetchRecordSetting sends getRequest, insists on all thirteen items and passes the
 * text to parseReply; sendRecordSetting passes the edited values and the baseline to setRequest,
 * which sends values just for the items that differ, plus the share choice. The rate fields are
 * indexes into the list from rates, which depends on the record mode, so chooseMode resets them
 * when the mode changes.
 */
#include "config/model/RecordSettingModel.h"

#include "config/model/PageCommon.h"
#include "core/CgiCommand.h"
#include "core/DeviceModels.h"

namespace config {

bool RecordSettingModel::enabled(const DeviceIdentity& device)
{
    return is467Family(device) && !core::FirmwareOlderThan("1058", device.firmware);
}

core::CgiRequest RecordSettingModel::getRequest(const std::string& cookie)
{
    core::CgiRequest request(core::kCgiGetRecordSetting);
    request.AddCookie(cookie);
    return request;
}

int RecordSettingModel::qualityIndex(uint8_t quality)
{
    for (size_t i = 0; i < kQualities.size(); ++i)
        if (kQualities[i] == quality)
            return int(i);
    return -1;
}

RecordSettingModel::Values RecordSettingModel::parseReply(const std::string& reply, const Values& previous)
{
    // Starting from previous means that an item missing from the reply keeps its earlier value.
    Values v = previous;
    auto take = [&](const char* key, uint8_t& out) {
        if (const auto n = findReplyItem(reply, key))
            out = uint8_t(*n);
    };
    auto takeIndex = [&](const char* key, int& out) {
        if (const auto n = findReplyItem(reply, key))
            out = int(*n);
    };
    take("MANUAL", v.manual);
    take("EVENT", v.event);
    take("TIMER", v.timer);
    take("VIDEOTYPE", v.videoType);
    take("RECMODE", v.recMode);
    takeIndex("MANUALRATETYPE", v.manualRate);
    takeIndex("MOTIONRATETYPE", v.eventRate);
    takeIndex("TIMERRATETYPE", v.timerRate);
    take("OVERWRITE", v.overwrite);
    take("QUALITY", v.quality);
    take("RECORDFIX", v.recordFix);
    take("SUPPORTMODE", v.supportMode);
    take("SUPPORTIPSSHARE", v.supportIpsShare);
    // Derived, not read: no SUPPORTIPSSHARE value but 3 enables the share buttons here, and
    // chooseMode may change the state later.
    v.shareEnabled = v.supportIpsShare == 3;
    return v;
}

core::CgiRequest RecordSettingModel::setRequest(const Values& e, const Values& b, const std::string& cookie)
{
    core::CgiRequest r(core::kCgiSetRecordSetting);
    r.AddCookie(cookie);
    auto item = [&](const char* flag, const char* key, int edited, int baseline) {
        const bool changed = edited != baseline;
        // The flag goes out in either case, the value just after a change: quality 8 against a
        // baseline of 10 gives CHQT 1 and QUALITY 8, an equal quality gives CHQT 0 alone.
        r.AddIntParam(flag, changed ? 1 : 0);
        if (changed)
            r.AddIntParam(key, edited);
    };
    // On/off items compare as switches: any non-zero value is on.
    item("CHMANUALREC", "MANUAL", e.manual != 0, b.manual != 0);
    item("CHEVENTREC", "EVENT", e.event != 0, b.event != 0);
    item("CHTIMERREC", "TIMER", e.timer != 0, b.timer != 0);
    item("CHOV", "OVERWRITE", e.overwrite != 0, b.overwrite != 0);
    item("CHQT", "QUALITY", e.quality, b.quality);
    item("CHRECMODE", "RECMODE", e.recMode, b.recMode);
    // The event rate travels under the MOTION names, here as in parseReply.
    item("CHMOTIONRATE", "MOTIONRATETYPE", e.eventRate, b.eventRate);
    item("CHMANUALRATE", "MANUALRATETYPE", e.manualRate, b.manualRate);
    item("CHTIMERRATE", "TIMERRATETYPE", e.timerRate, b.timerRate);
    // The share choice has no comparison: it is flagged as changed on each call, and RECORDFIX is
    // reduced to 0 or 1.
    r.AddIntParam("CHIPSSHARE", 1);
    r.AddIntParam("RECORDFIX", e.recordFix != 0 ? 1 : 0);
    return r;
}

std::array<int, 4> RecordSettingModel::rates(const std::string& productId, int videoType, int recMode)
{
    const int base = videoType == 0 ? 120 : 100;
    const int channelClass = productId == "467E" ? 0 : productId == "465E" ? 1 : 2;
    // Clamping keeps the shift count within 0 to 2 whatever mode comes in.
    const int mode = recMode < 0 ? 0 : recMode > 2 ? 2 : recMode;
    std::array<int, 4> out{};
    // For 465E, video type 0 and mode 1, 120 doubles to 240 and the shifts by 1 to 4 give 120, 60,
    // 30 and 15. The right shift drops fractions: 467E, type 1 and mode 0 end in 12, not 12.5.
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = (base << mode) >> (channelClass + i);
    return out;
}

void RecordSettingModel::chooseMode(Values& v, int mode)
{
    // Choosing the current mode again keeps the rate choices, but the share rules below still run.
    if (v.recMode != mode) {
        v.recMode = uint8_t(mode);
        v.manualRate = v.eventRate = v.timerRate = 0;
    }
    if (mode == 0)
        v.shareEnabled = true;
    if (mode == 2) {
        v.recordFix = 1;
        v.shareEnabled = false;
    }
}

std::optional<RecordSettingModel::Values> fetchRecordSetting(const RequestSender& send, const std::string& cookie)
{
    // APPLY sends the share choice and compares every other value with the one
    // read: a reply without one of them is no setting the page may show or send.
    std::string reply;
    if (!readItems(send, RecordSettingModel::getRequest(cookie),
                   {"MANUAL", "EVENT", "TIMER", "VIDEOTYPE", "RECMODE", "MANUALRATETYPE", "MOTIONRATETYPE",
                    "TIMERRATETYPE", "OVERWRITE", "QUALITY", "RECORDFIX", "SUPPORTMODE", "SUPPORTIPSSHARE"},
                   reply, "record setting")
             .taken())
        return std::nullopt;
    // readItems has confirmed each key that parseReply looks up, so no default from the empty
    // previous values survives.
    return RecordSettingModel::parseReply(reply, {});
}

bool sendRecordSetting(const RecordSettingModel::Values& edited, const RecordSettingModel::Values& baseline,
                       const std::string& cookie, const RequestSender& send)
{
    std::string reply;
    return send(RecordSettingModel::setRequest(edited, baseline, cookie), reply).taken();
}

} // namespace config
