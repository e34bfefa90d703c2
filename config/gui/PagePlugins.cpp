/*
 * Ties each plugged page id to the functions that build its model and its widget. A lookup walks
 * the table row by row and hands back a pointer into it, from which the caller runs the two
 * functions itself. The rows hold plain function pointers, so listing a page here builds neither
 * its model nor its widget.
 */
#include "config/gui/Pages.h"

#include "config/model/AccountModel.h"
#include "config/model/AlarmModel.h"
#include "config/model/CameraModel.h"
#include "config/model/DdnsModel.h"
#include "config/model/DetectionModel.h"
#include "config/model/DeviceModel.h"
#include "config/model/FtpModel.h"
#include "config/model/GeneralModel.h"
#include "config/model/MailModel.h"
#include "config/model/NetworkModel.h"
#include "config/model/OnlineUsersModel.h"
#include "config/model/PeripheralModel.h"
#include "config/model/RecorderPageModels.h"
#include "config/model/SntpModel.h"
#include "config/model/TimerRecordModel.h"

namespace config {

// The table is a function-local static: it is filled on the first call, under the language's own
// lock, so it is complete even for a caller that runs during static initialisation.
const std::vector<PagePlugin>& pagePlugins()
{
    // A row with nullptr in the middle has no model, so a caller tests makeModel before calling
    // it.
    static const std::vector<PagePlugin> plugins = {
        {PageId::Network, &makePageModel<NetworkModel>, &makeNetworkPage},
        {PageId::Ddns, &makePageModel<DdnsModel>, &makeDdnsPage},
        {PageId::Mail, &makePageModel<MailModel>, &makeMailPage},
        {PageId::Ftp, &makePageModel<FtpModel>, &makeFtpPage},
        {PageId::Sntp, &makePageModel<SntpModel>, &makeSntpPage},
        {PageId::General, &makePageModel<GeneralModel>, &makeGeneralPage},
        {PageId::FilePath, nullptr, &makeFilePathPage},
        {PageId::Account, &makePageModel<AccountModel>, &makeAccountPage},
        {PageId::Alarm, &makePageModel<AlarmModel>, &makeAlarmPage},
        {PageId::Device, &makePageModel<DeviceModel>, &makeDevicePage},
        {PageId::Detection, &makePageModel<DetectionModel>, &makeDetectionPage},
        {PageId::Camera, &makePageModel<CameraModel>, &makeCameraPage},
        {PageId::OnlineUser, &makePageModel<OnlineUsersModel>, &makeOnlineUsersPage},
        {PageId::Peripheral, &makePageModel<PeripheralModel>, &makePeripheralPage},
        {PageId::TimerRecord, &makePageModel<TimerRecordModel>, &makeTimerRecordPage},
        {PageId::DvrDate, &makePageModel<DvrDatePageModel>, &makeDvrDatePage},
        {PageId::DvrRecord, &makePageModel<RecordSettingPageModel>, &makeRecordSettingPage},
        {PageId::AlarmList, nullptr, &makeAlarmListPage},
        {PageId::NetworkBackup, nullptr, &makeNetworkBackupPage},
        {PageId::SearchList, nullptr, &makeSearchListPage},
    };
    return plugins;
}

// The first row with the id wins, so a second row for the same id would never be reached. The
// pointer stays valid until the program ends because the vector is static and const.
const PagePlugin* findPagePlugin(PageId id)
{
    for (const auto& plugin : pagePlugins())
        if (plugin.id == id)
            return &plugin;
    // Null is the answer for an id without a row, and callers have to test for it.
    return nullptr;
}

} // namespace config
