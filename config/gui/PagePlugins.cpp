#include "config/gui/Pages.h"

#include "config/model/DdnsModel.h"
#include "config/model/FtpModel.h"
#include "config/model/GeneralModel.h"
#include "config/model/MailModel.h"
#include "config/model/NetworkModel.h"
#include "config/model/SntpModel.h"

namespace config {

const std::vector<PagePlugin>& pagePlugins()
{
    static const std::vector<PagePlugin> plugins = {
        {PageId::Network, &makePageModel<NetworkModel>, &makeNetworkPage},
        {PageId::Ddns, &makePageModel<DdnsModel>, &makeDdnsPage},
        {PageId::Mail, &makePageModel<MailModel>, &makeMailPage},
        {PageId::Ftp, &makePageModel<FtpModel>, &makeFtpPage},
        {PageId::Sntp, &makePageModel<SntpModel>, &makeSntpPage},
        {PageId::General, &makePageModel<GeneralModel>, &makeGeneralPage},
        {PageId::FilePath, nullptr, &makeFilePathPage},
    };
    return plugins;
}

const PagePlugin* findPagePlugin(PageId id)
{
    for (const auto& plugin : pagePlugins())
        if (plugin.id == id)
            return &plugin;
    return nullptr;
}

} // namespace config
