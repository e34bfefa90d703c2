#include "config/gui/CEventPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/gui/MaintenanceUi.h"
#include "config/model/NetworkBackup.h"
#include "config/model/SearchList.h"
#include "guisupport/OffUiCall.h"
#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/Timing.h"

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
    list_->setHeaderLabels({QStringLiteral("NO."), QStringLiteral("EVENT"), QStringLiteral("CHANNEL"),
                            QStringLiteral("TIME")});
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
    connect(downloadButton, &QPushButton::clicked, this, [this] {
        if (!download(list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1))
            showMessage(this, 4050);
    });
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

void FullListDialog::refill()
{
    list_->clear();
    for (const auto& r : model_.rows()) {
        auto* item = new QTreeWidgetItem(list_, {qs(r.number), qs(r.event), qs(r.channel), qs(r.time)});
        for (int c = 1; c < 4; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
    }
    for (int f = 0; f < FullListModel::FilterCount; ++f)
        boxes_[f]->setChecked(model_.isChecked(FullListModel::Filter(f)));
}

bool FullListDialog::download(int row)
{
    const auto request = model_.backupRequestOfRow(row);
    if (!request)
        return false;
    setPendingBackupRequest(*request);
    if (showBackupPage_)
        showBackupPage_();
    done(0);
    return true;
}

// ---- CEventPage

CEventPage::CEventPage(core::AppKernel& kernel, std::function<void()> showBackupPage, QWidget* parent)
    : QWidget(parent), kernel_(kernel), showBackupPage_(std::move(showBackupPage))
{
    disk_ = new QComboBox(this);
    type_ = new QComboBox(this);
    type_->addItems({QStringLiteral("ALL"), QStringLiteral("MANUAL"), QStringLiteral("SYSTEM"),
                     QStringLiteral("ALARM"), QStringLiteral("MOTION")});
    max_ = new QSpinBox(this);
    max_->setRange(0, int(kMaxSearchList));
    auto* download = new QPushButton(QStringLiteral("Download HDD List"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("HDD Number :"), disk_);
    form->addRow(QStringLiteral("List Type :"), type_);
    form->addRow(QStringLiteral("Max List Number :"), max_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(download);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(disk_, &QComboBox::currentIndexChanged, this, [this] { diskChanged_ = true; });
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { typeChanged_ = true; });
    connect(max_, &QSpinBox::valueChanged, this, [this] { maxChanged_ = true; });
    connect(download, &QPushButton::clicked, this, [this] { downloadList(); });
}

void CEventPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!initialised_)
        initialise();
}

void CEventPage::initialise()
{
    initialised_ = true;
    const auto& settings = kernel_.m_Settings;
    const QSignalBlocker b1(disk_), b2(type_), b3(max_);
    max_->setValue(int(std::min<uint32_t>(settings.m_wSearchListMaxNumber.load(), kMaxSearchList)));
    const int type = settings.m_bSearchListType.load();
    type_->setCurrentIndex(type < kSearchListTypeCount ? type : 0);
    const std::string cookie = core::CurrentCookie();
    const auto bitmap = controls::runOffUiThread([&] { return requestDiskBitmap(cookie); });
    if (!bitmap)
        return;
    bitmap_ = *bitmap;
    disk_->clear();
    indexToDisk_.clear();
    for (const auto& d : disksFromBitmap(bitmap_)) {
        disk_->addItem(qs(d.name));
        indexToDisk_.push_back(d.bit);
        if (d.bit == settings.m_wSearchListHDD.load())
            disk_->setCurrentIndex(disk_->count() - 1);
    }
    disk_->setEnabled(disk_->count() > 0);
}

void CEventPage::applySettings()
{
    auto& s = kernel_.m_Settings;
    if (diskChanged_ && disk_->currentIndex() >= 0 && size_t(disk_->currentIndex()) < indexToDisk_.size())
        s.m_wSearchListHDD = uint16_t(indexToDisk_[size_t(disk_->currentIndex())]);
    if (typeChanged_)
        s.m_bSearchListType = uint8_t(type_->currentIndex());
    if (maxChanged_)
        s.m_wSearchListMaxNumber = uint16_t(max_->value());
}

void CEventPage::downloadList()
{
    const int diskIndex = disk_->currentIndex();
    if (diskIndex < 0 || size_t(diskIndex) >= indexToDisk_.size()) {
        showMessage(this, 4109);
        return;
    }
    const std::string cookie = core::CurrentCookie();
    const int disk = indexToDisk_[size_t(diskIndex)];
    const int type = type_->currentIndex();
    const uint32_t max = uint32_t(max_->value());
    // The sheet's bar is moved on the window's thread.
    auto progress = [this](int command, int value) {
        QMetaObject::invokeMethod(
            this,
            [this, command, value] {
                if (sheetProgress_)
                    sheetProgress_(command, value);
            },
            Qt::QueuedConnection);
    };
    const SearchListDownload got = controls::runOffUiThread([&] {
        return downloadSearchList(cookie, disk, type, max, progress, [](uint32_t ms) {
            QThread::msleep(core::timing::scaled(ms));
        });
    });
    if (!got.ok) {
        showMessage(this, 4065);
        return;
    }
    if (got.entries.empty()) {
        showMessage(this, 4110);
        return;
    }
    FullListDialog dialog(got.entries, qs(searchListTitle(type)), type, uint8_t(diskIndex), showBackupPage_, this);
    if (beforeFullList)
        beforeFullList(dialog);
    dialog.exec();
}

} // namespace config::gui
