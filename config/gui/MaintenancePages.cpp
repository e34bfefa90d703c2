// The sheet's alarm list, network backup and search list pages: the client's own
// windows, each held by a page of the sheet that gives it the sheet's progress bar,
// its hand-over to the backup page and APPLY.

#include <QVBoxLayout>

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

namespace {

// A sheet page around one of those windows; the window fills the page.
class HostPage final : public ConfigPage {
public:
    HostPage(const PageContext& context, QWidget* parent) : ConfigPage(context, parent) {}

    void hold(QWidget* inner, std::function<void()> apply = {})
    {
        inner->setParent(this);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, inner, 1);
        apply_ = std::move(apply);
    }
    void applyLocal() override
    {
        if (apply_)
            apply_();
    }
    // Without the recorder's database object the page keeps one of its own (no
    // recorder appends then).
    std::unique_ptr<media::SystemConfig> ownDatabase;

private:
    std::function<void()> apply_;
};

// The sheet's progress bar as the pages' workers drive it.
void toSheetProgress(int command, int value) { sendSheetProgress(uint32_t(command), value); }

} // namespace

ConfigPage* makeAlarmListPage(const PageContext& context, QWidget* parent)
{
    const SheetSetup& setup = context.sheet->setup();
    if (setup.kernel == nullptr)
        return nullptr;
    auto* host = new HostPage(context, parent);
    media::SystemConfig* database = setup.alarmDatabase;
    if (database == nullptr) {
        host->ownDatabase = std::make_unique<media::SystemConfig>(setup.programFolder);
        database = host->ownDatabase.get();
    }
    host->hold(new gui::AlarmDataPage(*database, setup.programFolder));
    return host;
}

ConfigPage* makeNetworkBackupPage(const PageContext& context, QWidget* parent)
{
    const SheetSetup& setup = context.sheet->setup();
    if (setup.kernel == nullptr)
        return nullptr;
    auto* host = new HostPage(context, parent);
    auto* page = new gui::DownloadFilePage(*setup.kernel, sharedPlayerCoupling());
    page->setLowerMainWindow(setup.lowerMainWindow);
    page->setSheetProgress(&toSheetProgress);
    host->hold(page, [page] { page->applySettings(); });
    return host;
}

ConfigPage* makeSearchListPage(const PageContext& context, QWidget* parent)
{
    const SheetSetup& setup = context.sheet->setup();
    if (setup.kernel == nullptr)
        return nullptr;
    auto* host = new HostPage(context, parent);
    // The chosen recording goes to the backup page through the sheet's own message.
    const platform::WindowHandle sheet = context.sheet->handle();
    auto* page = new gui::CEventPage(*setup.kernel, [sheet] { platform::PostMessage(sheet, core::WM_SHOW_BACKUP_PAGE); });
    page->setSheetProgress(&toSheetProgress);
    host->hold(page, [page] { page->applySettings(); });
    return host;
}

} // namespace config
