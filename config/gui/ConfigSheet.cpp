#include "config/gui/ConfigSheet.h"

#include <QKeyEvent>

#include <algorithm>

#include "config/gui/Pages.h"
#include "config/model/ConfigTexts.h"
#include "config/model/NetworkBackup.h"
#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "core/SysConfig.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "core/WindowMessages.h"
#include "guisupport/OffUiCall.h"
#include "platform/Bytes.h"

namespace config {

ConfigSheet::ConfigSheet(const QString& caption, SheetSetup setup, QWidget* parent)
    : TreePropSheet(caption, parent), setup_(std::move(setup)), family_(familyOf(setup_.device.productId)),
      sections_(setup_.sections), local_(setup_.local)
{
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setTitleText(QString::fromUtf8(sheetTitleText(setup_.device.productId).data(),
                                   int(sheetTitleText(setup_.device.productId).size())));
    addressType_ = platform::bytes::getU8(sections_.span(core::kSysCfgIP), 22);

    // The baseline: every built page's model loaded from the sections read at opening.
    for (const auto& plugin : pagePlugins())
        if (plugin.makeModel != nullptr) {
            models_[size_t(plugin.id)] = plugin.makeModel();
            models_[size_t(plugin.id)]->load(sections_, setup_.device);
        }
    deviceSections_ = sections_;

    // A recording handed over to an earlier sheet's backup page is not taken up by this one.
    clearPendingBackupRequest();
    pageIds_ = pagesForFamily(family_, setup_.linkedRecorder);
    for (PageId id : pageIds_) {
        const auto pageCaption = QString::fromUtf8(pageInfo(id).caption);
        const auto parentText = config::parentCaption(family_, id);
        const auto frame = frameCaption(family_, id);
        addPage(pageCaption, QString::fromUtf8(parentText.data(), int(parentText.size())),
                QString::fromUtf8(frame.data(), int(frame.size())));
    }

    const auto text = [](uint32_t id) {
        const auto t = core::LoadResourceString(id);
        return QString::fromUtf8(t.data(), int(t.size()));
    };
    exit_ = new QPushButton(text(8000), this);
    apply_ = new QPushButton(text(8001), this);
    reboot_ = new QPushButton(text(8002), this);
    apply_->setVisible(family_ != Family::None);
    reboot_->setVisible(family_ == Family::B || family_ == Family::C);
    // Only these buttons end the sheet: none of them is a default button, so Enter
    // in a page's field does not press one (keyPressEvent keeps Enter and Escape).
    for (QPushButton* b : {exit_, apply_, reboot_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(exit_, &QPushButton::clicked, this, &ConfigSheet::exitSheet);
    connect(apply_, &QPushButton::clicked, this, &ConfigSheet::apply);
    connect(reboot_, &QPushButton::clicked, this, &ConfigSheet::reboot);
    layoutBand();
    // APPLY runs off the user-interface thread: the program's quit cancels its
    // requests, and ends this pause as well.
    addressChangePause = [](uint32_t ms) { core::PauseUnlessCancelled(core::timing::scaledPause(ms)); };

    handle_ = platform::registerWindow(this);
}

ConfigSheet::~ConfigSheet()
{
    progressLink()->withdraw(&progress());
    platform::unregisterWindow(handle_);
}

void ConfigSheet::showEvent(QShowEvent* event)
{
    TreePropSheet::showEvent(event);
    progressLink()->publish(&progress());
}

int ConfigSheet::indexOf(PageId id) const
{
    for (size_t i = 0; i < pageIds_.size(); ++i)
        if (pageIds_[i] == id)
            return int(i);
    return -1;
}

void ConfigSheet::writeSectionsAtOnce(const std::function<StoreResult(SectionSet&)>& write)
{
    const StoreResult written = write(sections_);
    for (int option : written.sectionsToSend) {
        if (std::find(writtenAtOnce_.begin(), writtenAtOnce_.end(), option) == writtenAtOnce_.end())
            writtenAtOnce_.push_back(option);
        if (setup_.storeSection)
            setup_.storeSection(sections_, option);
    }
}

ConfigPage* ConfigSheet::page(PageId id) const { return dynamic_cast<ConfigPage*>(pageWidget(indexOf(id))); }

AnyPageModel* ConfigSheet::shownModel(PageId id) const
{
    return page(id) != nullptr ? models_[size_t(id)].get() : nullptr;
}

QWidget* ConfigSheet::createPage(int index)
{
    const PageId id = pageIds_.at(size_t(index));
    const PagePlugin* plugin = findPagePlugin(id);
    if (plugin == nullptr)
        return nullptr; // an empty page
    PageContext context;
    context.device = setup_.device;
    context.family = family_;
    context.macAddress = setup_.macAddress;
    context.linkedRecorder = setup_.linkedRecorder;
    context.sections = &sections_;
    context.local = &local_;
    context.sheet = this;
    context.progress = progressLink();
    context.setup = &setup_;
    context.model = models_[size_t(id)].get();
    ConfigPage* page = plugin->makePage(context, nullptr);
    if (page == nullptr)
        return nullptr; // the page cannot be built here (an empty page)
    page->setWindowTitle(QString::fromUtf8(pageInfo(id).caption));
    return page;
}

bool ConfigSheet::mayLeavePage(int index)
{
    auto* page = dynamic_cast<ConfigPage*>(pageWidget(index));
    if (page == nullptr)
        return true;
    if (!page->mayLeave())
        return false;
    page->takeValues();
    return true;
}

void ConfigSheet::pageActivated(int index)
{
    if (auto* page = dynamic_cast<ConfigPage*>(pageWidget(index)))
        page->activated();
}

void ConfigSheet::layoutBand()
{
    if (exit_ == nullptr)
        return;
    const float s = setup_.uiScale;
    const int w = width(), h = height();
    const int top = h - int(27 * s);
    const QSize size(int(80 * s), int(22 * s));
    exit_->setGeometry(QRect(QPoint(w - int(340 * s), top), size));
    reboot_->setGeometry(QRect(QPoint(w - int(220 * s), top), size));
    apply_->setGeometry(QRect(QPoint(w - int(100 * s), top), size));
}

void ConfigSheet::setSheetButtonsEnabled(bool enabled)
{
    exit_->setEnabled(enabled);
    apply_->setEnabled(enabled);
    if (family_ == Family::B || family_ == Family::C)
        reboot_->setEnabled(enabled);
}

void ConfigSheet::exitSheet() { done(kExitCode); }

void ConfigSheet::apply()
{
    // The current page checks its values as when it is left.
    if (currentPage() >= 0 && !mayLeavePage(currentPage()))
        return;
    for (PageId id : pageIds_)
        if (ConfigPage* p = page(id))
            p->takeValues();

    std::map<PageId, AnyPageModel*> shown;
    for (PageId id : pageIds_)
        if (AnyPageModel* m = shownModel(id))
            shown[id] = m;
    // The senders write the pages' values into what the device holds: a section
    // the device refuses stays as it holds it (a page's earlier write included).
    SectionSet working = deviceSections_;
    std::vector<std::string> reports;
    ApplyContext context;
    context.device = setup_.device;
    context.sections = &working;
    context.shownModel = [&shown](PageId id) -> AnyPageModel* {
        const auto it = shown.find(id);
        return it == shown.end() ? nullptr : it->second;
    };
    context.report = [&reports](const std::string& text) { reports.push_back(text); };
    context.pause = addressChangePause;
    context.pending = &core::g_PendingNetworkSettings;

    setSheetButtonsEnabled(false);
    const ApplyOutcome outcome = controls::runOffUiThread([&context] { return runApply(context); });
    setSheetButtonsEnabled(true);
    for (const auto& text : reports)
        showConfigMessage(this, QString::fromStdString(text));
    if (outcome.refused)
        return; // nothing sent; the sheet stays open

    sections_ = working;
    deviceSections_ = working;
    // The client's own login follows the device's accounts: when the device did not
    // take them it still knows the old name and password.
    if (std::find(outcome.sent.begin(), outcome.sent.end(), core::kSysCfgSECURE) == outcome.sent.end()) {
        local_.loginName.reset();
        local_.loginPassword.reset();
    }
    for (PageId id : pageIds_)
        if (ConfigPage* p = page(id))
            p->applyLocal();
    if (onApplied) {
        m_fPeripheralChanged = outcome.peripheralChanged ? 1 : 0;
        m_fDeviceRowsChanged = outcome.deviceRowsChanged ? 1 : 0;
        std::vector<int> changed = sections_.differingFrom(setup_.sections);
        for (int option : writtenAtOnce_)
            if (std::find(changed.begin(), changed.end(), option) == changed.end())
                changed.push_back(option);
        ApplyResult result{sections_, changed, local_, outcome, m_fDeviceRowsChanged, m_fPeripheralChanged};
        onApplied(result);
    }
    done(kApplyCode);
}

void ConfigSheet::reboot()
{
    auto request = core::SessionRequest(core::kCgiReboot);
    const core::RequestResult result = controls::runOffUiThread([&request] {
        return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0,
                                      nullptr, 0, nullptr, 0, nullptr, core::kRequestSeconds, core::kRequestSeconds, 0);
    });
    // A device that restarts may close without a word: only a refusal or no
    // connection at all is told.
    if (!result.taken()) {
        core::TraceLogWrite("reboot: " + result.describe());
        showConfigMessage(this, result.commandMessage());
    }
}

void ConfigSheet::syncTime()
{
    AnyPageModel* sntp = shownModel(PageId::Sntp);
    if (sntp == nullptr)
        return;
    // The worker writes into a copy of its own: the sheet's sections stay the
    // window's while the request waits. Only SNTP comes back (a page may have kept
    // another section meanwhile), as the device holds it: aligned when the device
    // took it, as before when it did not.
    SectionSet working = deviceSections_;
    const bool taken = controls::runOffUiThread([sntp, &working] { return applySyncTime(*sntp, working); });
    const auto& sntpBytes = working.bytes[size_t(core::kSysCfgSNTP)];
    sections_.bytes[size_t(core::kSysCfgSNTP)] = sntpBytes;
    deviceSections_.bytes[size_t(core::kSysCfgSNTP)] = sntpBytes;
    if (!taken)
        showConfigMessage(this, core::IDS_SYSTEM_CONFIG_FAILED);
}

void ConfigSheet::postSyncTime() { platform::PostMessage(handle_, core::WM_SYNC_TIME); }

void ConfigSheet::showBackupPage()
{
    const int index = indexOf(PageId::NetworkBackup);
    if (index >= 0)
        setCurrentPage(index);
}

void ConfigSheet::keyPressEvent(QKeyEvent* event)
{
    // The sheet has no OK or Cancel: Enter and Escape neither close it nor press
    // any button of it; the edits stay where they are.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;
    default: TreePropSheet::keyPressEvent(event);
    }
}

bool ConfigSheet::event(QEvent* event)
{
    if (event->type() == platform::AppMessageEvent::eventType()) {
        const auto* message = static_cast<platform::AppMessageEvent*>(event);
        if (message->message() == core::WM_SYNC_TIME)
            syncTime();
        else if (message->message() == core::WM_SHOW_BACKUP_PAGE)
            showBackupPage();
        return true;
    }
    return TreePropSheet::event(event);
}

} // namespace config
