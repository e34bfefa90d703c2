/*
 * Downloads a disk's list of recordings from the device and shows it in a dialog that can pass one
 * entry on to the backup page. When first shown, the page takes its choices from the settings and
 * asks the device which disks it has. Control changes then go straight to the page model, and
 * downloadList reads its request from there. Device requests run off the window's thread, and
 * their results are handled back on it. The dialog filters rows through its own model and leaves
 * the chosen one as the pending backup request.
 */
#include "config/gui/CEventPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/gui/MaintenanceUi.h"
#include "config/model/NetworkBackup.h"
#include "config/model/SearchList.h"
#include "core/AppKernel.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "core/Timing.h"
#include "guisupport/OffUiCall.h"

namespace config::gui {

// ---- FullListDialog

FullListDialog::FullListDialog(std::vector<SearchListEntry> entries, const QString& title, int listType,
                               uint8_t diskIndex, std::function<void()> showBackupPage, QWidget* parent)
    : QDialog(parent), model_(std::move(entries), listType, diskIndex), showBackupPage_(std::move(showBackupPage))
{
    setWindowTitle(title);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels(
        {QStringLiteral("NO."), QStringLiteral("EVENT"), QStringLiteral("CHANNEL"), QStringLiteral("TIME")});
    const int widths[] = {40, 100, 120, 250};
    for (int c = 0; c < 4; ++c) {
        list_->setColumnWidth(c, widths[c]);
        if (c)
            list_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }
    list_->setMinimumSize(540, 360);
    const std::pair<FullListModel::Filter, const char*> filters[] = {{FullListModel::Manual, "MANUAL"},
                                                                     {FullListModel::System, "SYSTEM"},
                                                                     {FullListModel::Alarm, "ALARM"},
                                                                     {FullListModel::Motion, "MOTION"}};
    auto* boxes = new QHBoxLayout;
    for (const auto& [f, text] : filters) {
        auto* box = new QCheckBox(QString::fromLatin1(text), this);
        box->setChecked(model_.isChecked(f));
        box->setEnabled(model_.isEnabled(f));
        // The filter is copied into the handler by an init-capture, since the loop's variable is
        // gone when a click comes.
        connect(box, &QCheckBox::clicked, this, [this, f = f] { toggle(f); });
        boxes->addWidget(box);
        boxes_[f] = box;
    }
    boxes->addStretch();
    auto* downloadButton = new QPushButton(QStringLiteral("Download"), this);
    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    boxes->addWidget(downloadButton);
    boxes->addWidget(exit);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    // With no current row -1 is passed, which yields no request, and the operator is asked to
    // select an item.
    connect(downloadButton, &QPushButton::clicked, this, [this] {
        if (!download(list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1))
            showMessage(this, core::IDS_SELECT_ITEM);
    });
    // The result is ignored here, because a double click already names an item.
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { download(list_->indexOfTopLevelItem(item)); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(boxes);
    refill();
}

void FullListDialog::toggle(FullListModel::Filter f)
{
    model_.toggle(f);
    refill();
}

// Rebuilds the rows for the current filters and sets the boxes from the model, so a box shows the
// model's state and not merely its own flip.
void FullListDialog::refill()
{
    list_->clear();
    for (const auto& r : model_.rows()) {
        auto* item = new QTreeWidgetItem(list_, {qs(r.number), qs(r.event), qs(r.channel), qs(r.time)});
        // The number column keeps its default alignment, as in the header.
        for (int c = 1; c < 4; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
    }
    for (int f = 0; f < FullListModel::FilterCount; ++f)
        boxes_[f]->setChecked(model_.isChecked(FullListModel::Filter(f)));
}

// Returns false and leaves the dialog open when the row has no backup request.
bool FullListDialog::download(int row)
{
    const auto request = model_.backupRequestOfRow(row);
    if (!request)
        return false;
    // The request is stored before the backup page is shown, so the page can find it there.
    setPendingBackupRequest(*request);
    if (showBackupPage_)
        showBackupPage_();
    // Closes the dialog, ending the exec() in downloadList, which does not look at the result
    // code.
    done(0);
    return true;
}

// ---- CEventPage

CEventPage::CEventPage(const PageContext& context, core::AppKernel& kernel, std::function<void()> showBackupPage,
                       QWidget* parent)
    : ConfigPage(context, parent), model_(kernel.m_Settings), showBackupPage_(std::move(showBackupPage))
{
    auto* body = new QWidget(this);
    fillAbove(body);
    disk_ = new QComboBox(body);
    type_ = new QComboBox(body);
    type_->addItems({QStringLiteral("ALL"), QStringLiteral("MANUAL"), QStringLiteral("SYSTEM"), QStringLiteral("ALARM"),
                     QStringLiteral("MOTION")});
    max_ = new QSpinBox(body);
    max_->setRange(0, int(kMaxSearchList));
    auto* download = new QPushButton(QStringLiteral("Download HDD List"), body);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("HDD Number :"), disk_);
    form->addRow(QStringLiteral("List Type :"), type_);
    form->addRow(QStringLiteral("Max List Number :"), max_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(download);
    auto* layout = new QVBoxLayout(body);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(disk_, &QComboBox::currentIndexChanged, this, [this](int index) { model_.diskChosen(index); });
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int type) { model_.typeChosen(type); });
    connect(max_, &QSpinBox::valueChanged, this, [this](int number) { model_.maxChosen(number); });
    connect(download, &QPushButton::clicked, this, [this] { downloadList(); });
}

void CEventPage::showEvent(QShowEvent* event)
{
    ConfigPage::showEvent(event);
    // The device is asked on the first showing only, not each time the operator returns to the
    // page.
    if (!initialised_)
        initialise();
}

void CEventPage::initialise()
{
    // Set before the request, so another show event during the wait does not start a second one.
    initialised_ = true;
    // Filling the controls would otherwise reach the model as choices made by the operator. The
    // blockers last until the function returns, on the early return too.
    const QSignalBlocker b1(disk_), b2(type_), b3(max_);
    const SearchListPageModel::Choices choices = model_.initialChoices();
    max_->setValue(choices.maxNumber);
    type_->setCurrentIndex(choices.listType);
    // The model is given what the controls really show: a maximum above kMaxSearchList, for
    // example, has been cut to the limit by the spin box. Doing it before the request also covers
    // the case where no disk list arrives.
    model_.showChoices(disk_->currentIndex(), {type_->currentIndex(), max_->value()});
    const std::string cookie = core::CurrentCookie();
    const auto bitmap = controls::runOffUiThread([&] { return requestDiskBitmap(cookie); });
    if (!bitmap) {
        disksUnread_ = true; // no disk list: the device did not give one
        diskListMissing_ = true;
        return;
    }
    // Adding the first disk to the emptied box makes it current, so a negative settings index
    // below leaves the first disk chosen.
    disk_->clear();
    for (const auto& d : model_.setDiskBitmap(*bitmap))
        disk_->addItem(qs(d.name));
    if (const int index = model_.settingsDiskIndex(); index >= 0)
        disk_->setCurrentIndex(index);
    disk_->setEnabled(disk_->count() > 0);
    // Repeated because the current disk may have changed while the box was filled.
    model_.showChoices(disk_->currentIndex(), model_.choices());
}

void CEventPage::activated()
{
    if (!disksUnread_)
        return;
    // Cleared before the message, so the failure is told once; diskListMissing_ stays set for
    // downloadList.
    disksUnread_ = false;
    tell(core::IDS_GET_CONFIG_FAILED);
}

void CEventPage::applySettings() { model_.applySettings(); }

void CEventPage::downloadList()
{
    const auto chosen = model_.chosenDisk();
    if (!chosen) {
        // A disk list the device did not give is not a recorder without a disk.
        showMessage(this, diskListMissing_ ? core::IDS_GET_CONFIG_FAILED : core::IDS_NO_HDD);
        return;
    }
    // The choices are copied before the wait, so the worker does not read the model and a change
    // made meanwhile cannot mix with this download. The device is asked with the chosen disk,
    // while the dialog gets the disk's index.
    const int diskIndex = model_.diskIndex();
    const std::string cookie = core::CurrentCookie();
    const int disk = *chosen;
    const int type = model_.choices().listType;
    const uint32_t max = uint32_t(model_.choices().maxNumber);
    // The sheet's bar is moved on the window's thread.
    auto progress = [this](int command, int value) {
        // The call is queued, so the worker does not wait for the window. Command and value are
        // captured by copy because they are used after this function has returned.
        QMetaObject::invokeMethod(
            this,
            [this, command, value] {
                if (sheetProgress_)
                    sheetProgress_(command, value);
            },
            Qt::QueuedConnection);
    };
    const SearchListDownload got = controls::runOffUiThread([&] {
        return downloadSearchList(cookie, disk, type, max, progress,
                                  [](uint32_t ms) { core::PauseUnlessCancelled(core::timing::scaledPause(ms)); });
    });
    // A failed download and an empty list are told apart: only the second means the device
    // answered without entries.
    if (!got.ok) {
        showMessage(this, core::IDS_SEND_COMMAND_FAILED);
        return;
    }
    if (got.entries.empty()) {
        showMessage(this, core::IDS_NO_LIST_DATA);
        return;
    }
    FullListDialog dialog(got.entries, qs(searchListTitle(type)), type, uint8_t(diskIndex), showBackupPage_, this);
    // The dialog is already filled at this point but not yet running, as exec() returns only when
    // it is closed.
    if (beforeFullList)
        beforeFullList(dialog);
    dialog.exec();
}

} // namespace config::gui
