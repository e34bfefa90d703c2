/*
 * Shows the rows of the alarm database in a list and lets the operator delete one row, clear them
 * all or play the recording behind one. The widgets hold no data of their own: each action goes to
 * the list model, and showModel then redraws the list and path from it. The first show event loads
 * the rows; later loads come from the Refresh button. Loading, deleting and clearing return an
 * optional message, shown before the redraw, while playing starts a separate program.
 */
#include "config/gui/AlarmDataPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/gui/MaintenanceUi.h"
#include "config/model/PlaybackPlayer.h"
#include "core/KernelThreads.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"

namespace config::gui {

AlarmDataPage::AlarmDataPage(const PageContext& context, media::SystemConfig& database, std::string programFolder,
                             QWidget* parent)
    : ConfigPage(context, parent), model_(database), programFolder_(std::move(programFolder))
{
    auto* body = new QWidget(this);
    fillAbove(body);
    list_ = new QTreeWidget(body);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels(
        {QStringLiteral("NO."), QStringLiteral("IP Address"), QStringLiteral("Time"), QStringLiteral("Frame")});
    const int widths[] = {40, 100, 150, 80};
    for (int c = 0; c < 4; ++c)
        list_->setColumnWidth(c, widths[c]);
    list_->setMinimumSize(380, 260);
    path_ = new QLineEdit(body);
    path_->setReadOnly(true);
    auto* del = new QPushButton(QStringLiteral("Delete"), body);
    auto* clear = new QPushButton(QStringLiteral("Clear All"), body);
    auto* play = new QPushButton(QStringLiteral("Play"), body);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), body);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Path : "), body));
    pathRow->addWidget(path_, 1);
    auto* buttons = new QHBoxLayout;
    for (auto* b : {del, clear, play, refresh})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(list_);
    layout->addLayout(pathRow);
    layout->addLayout(buttons);

    connect(refresh, &QPushButton::clicked, this, [this] { this->refresh(); });
    connect(del, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(play, &QPushButton::clicked, this, [this] {
        if (const auto p = model_.playPath())
            this->play(*p);
    });
    // The model is told of the click first, because the path text is read back from it.
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        model_.click(list_->indexOfTopLevelItem(item));
        path_->setText(qs(model_.pathText()));
    });
    // The path line is updated after play, so it follows the click even when the model gives
    // nothing to play.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (const auto p = model_.doubleClick(list_->indexOfTopLevelItem(item)))
            this->play(*p);
        path_->setText(qs(model_.pathText()));
    });
}

// ownDatabase must not be null, since it is dereferenced to build the model before the body runs.
AlarmDataPage::AlarmDataPage(const PageContext& context, std::unique_ptr<media::SystemConfig> ownDatabase,
                             std::string programFolder, QWidget* parent)
    : AlarmDataPage(context, *ownDatabase, std::move(programFolder), parent)
{
    // Moving the pointer leaves the database object where it is, so the reference the model took
    // in the delegated constructor stays valid.
    ownDatabase_ = std::move(ownDatabase);
}

void AlarmDataPage::showEvent(QShowEvent* event)
{
    ConfigPage::showEvent(event);
    // Showing the page again keeps the rows already loaded.
    if (!loaded_)
        refresh();
}

// The page's reads and rewrites of the database run off the window's thread: the
// file's lock may be held by another run of the program (for as long as its lock wait)
// and the disk may be slow, and the window goes on painting meanwhile.

void AlarmDataPage::refresh()
{
    // Set before the load, so a show event during the wait, or after a load that failed, does not
    // start another.
    loaded_ = true;
    if (const auto message = controls::runOffUiThread([this] { return model_.load(); }))
        showMessage(this, qs(*message));
    showModel();
}

void AlarmDataPage::showModel()
{
    // Clearing the list also drops its current item, which is why the selection is put back from
    // the model below.
    list_->clear();
    for (const auto& r : model_.rows())
        new QTreeWidgetItem(list_, {qs(r.number), qs(r.address), qs(r.time), qs(r.frames)});
    // A selected row of -1, or one past the last item, leaves the list without a current item.
    if (model_.selectedRow() >= 0 && model_.selectedRow() < list_->topLevelItemCount())
        list_->setCurrentItem(list_->topLevelItem(model_.selectedRow()));
    path_->setText(qs(model_.pathText()));
}

void AlarmDataPage::deleteSelected()
{
    // The row is read here, on the window's thread, because widgets may not be touched from the
    // worker; -1 stands for no current item.
    const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    if (const auto message = controls::runOffUiThread([this, row] { return model_.deleteRow(row); }))
        showMessage(this, qs(*message));
    showModel();
}

void AlarmDataPage::clearAll()
{
    if (const auto message = controls::runOffUiThread([this] { return model_.clearAll(); }))
        showMessage(this, qs(*message));
    showModel();
}

void AlarmDataPage::play(const std::string& path)
{
    // The two parts are joined without a separator, so programFolder_ has to bring its own
    // trailing slash.
    const std::string program = programFolder_ + core::kPlaybackProgramName;
    // A result of 0 means the program did not start.
    if (core::LaunchPlaybackProgram(program, AlarmListModel::playArguments(path)) == 0)
        showMessage(this, core::IDS_PLAYER_START_FAILED);
}

} // namespace config::gui
