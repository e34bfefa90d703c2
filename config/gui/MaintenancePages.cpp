// The sheet's alarm list, network backup and search list pages: the client's own
// windows, each given the sheet's progress bar, its hand-over to the backup page
// and the program's objects they work on.

#include <memory>

#include "config/gui/AlarmDataPage.h"
#include "config/gui/CEventPage.h"
#include "config/gui/ConfigSheet.h"
#include "config/gui/DownloadFilePage.h"
#include "config/gui/Pages.h"
#include "config/gui/SheetProgress.h"
#include "config/model/NetworkBackup.h"
#include "core/WindowMessages.h"
#include "media/AlarmDatabase.h"
#include "platform/Messages.h"

namespace config {

ConfigPage* makeAlarmListPage(const PageContext& context, QWidget* parent)
{
    const SheetSetup& setup = context.sheet->setup();
    if (setup.kernel == nullptr)
        return nullptr;
    if (setup.alarmDatabase == nullptr)
        return new gui::AlarmDataPage(context, std::make_unique<media::SystemConfig>(setup.programFolder),
                                      setup.programFolder, parent);
    return new gui::AlarmDataPage(context, *setup.alarmDatabase, setup.programFolder, parent);
}

ConfigPage* makeNetworkBackupPage(const PageContext& context, QWidget* parent)
{
    const SheetSetup& setup = context.sheet->setup();
    if (setup.kernel == nullptr)
        return nullptr;
    auto* page = new gui::DownloadFilePage(context, *setup.kernel, sharedPlayerCoupling(), parent);
    page->setLowerMainWindow(setup.lowerMainWindow);
    page->setSheetProgress(sheetProgressSender(context.progress));
    return page;
}

ConfigPage* makeSearchListPage(const PageContext& context, QWidget* parent)
{
    const SheetSetup& setup = context.sheet->setup();
    if (setup.kernel == nullptr)
        return nullptr;
    // The chosen recording goes to the backup page through the sheet's own message.
    const platform::WindowHandle sheet = context.sheet->handle();
    auto* page = new gui::CEventPage(
        context, *setup.kernel, [sheet] { platform::PostMessage(sheet, core::WM_SHOW_BACKUP_PAGE); }, parent);
    page->setSheetProgress(sheetProgressSender(context.progress));
    return page;
}

} // namespace config
