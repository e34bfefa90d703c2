#pragma once
// The built pages and the one table that plugs pages into the sheet.
//
// To plug in a page: add one row to pagePlugins() (PagePlugins.cpp) with its
// PageId, its model (makePageModel<YourModel>) and its Qt page factory. The sheet
// then builds the page when first shown, takes the model's baseline at opening,
// and APPLY's sender row for that PageId sends what the model's store() returns.
// Pages without a row stay empty pages in the tree and their senders do nothing.

#include <memory>

#include "config/gui/ConfigPage.h"

namespace config {

struct PagePlugin {
    PageId id;
    std::unique_ptr<AnyPageModel> (*makeModel)(); // null for a page without device sections
    ConfigPage* (*makePage)(const PageContext& context, QWidget* parent);
};

// The plugged pages; one row per page.
const std::vector<PagePlugin>& pagePlugins();
const PagePlugin* findPagePlugin(PageId id);

ConfigPage* makeNetworkPage(const PageContext& context, QWidget* parent);
ConfigPage* makeDdnsPage(const PageContext& context, QWidget* parent);
ConfigPage* makeMailPage(const PageContext& context, QWidget* parent);
ConfigPage* makeFtpPage(const PageContext& context, QWidget* parent);
ConfigPage* makeSntpPage(const PageContext& context, QWidget* parent);
ConfigPage* makeGeneralPage(const PageContext& context, QWidget* parent);
ConfigPage* makeFilePathPage(const PageContext& context, QWidget* parent);
ConfigPage* makeDevicePage(const PageContext& context, QWidget* parent);
ConfigPage* makeDetectionPage(const PageContext& context, QWidget* parent);
ConfigPage* makeCameraPage(const PageContext& context, QWidget* parent);
ConfigPage* makeAlarmPage(const PageContext& context, QWidget* parent);
ConfigPage* makeAccountPage(const PageContext& context, QWidget* parent);
ConfigPage* makeOnlineUsersPage(const PageContext& context, QWidget* parent);
ConfigPage* makePeripheralPage(const PageContext& context, QWidget* parent);
ConfigPage* makeTimerRecordPage(const PageContext& context, QWidget* parent);
ConfigPage* makeDvrDatePage(const PageContext& context, QWidget* parent);
ConfigPage* makeRecordSettingPage(const PageContext& context, QWidget* parent);
// The client's own windows (null without the program's kernel in the sheet's setup).
ConfigPage* makeAlarmListPage(const PageContext& context, QWidget* parent);
ConfigPage* makeNetworkBackupPage(const PageContext& context, QWidget* parent);
ConfigPage* makeSearchListPage(const PageContext& context, QWidget* parent);

} // namespace config
