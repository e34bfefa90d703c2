/*
 * Shows log entries in a modal window and lets the user filter them by event kind. The entries
 * live in model_: a click on a check box changes the model, and refill() then rebuilds the list
 * and the boxes from it. showServerLogViewer() picks the window by product id and gives the plain
 * kind a callback that clears the device's log off the user-interface thread. The server log list
 * dialog stands apart and uses no model.
 */
#include "config/gui/ServerLogDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/gui/ConfigPage.h"
#include "config/gui/MaintenanceUi.h"
#include "config/gui/SheetProgress.h"
#include "config/model/ServerLog.h"
#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"

namespace config::gui {

// The list and the boxes must exist before the closing refill(), which writes to both. For the Dvr
// kind clearLog may be empty, since no button there calls it.
ServerLogViewerDialog::ServerLogViewerDialog(LogViewerModel::Kind kind, std::vector<LogEntry> entries,
                                             std::function<uint32_t()> clearLog, QWidget* parent)
    : QDialog(parent), model_(kind, std::move(entries)), clearLog_(std::move(clearLog))
{
    setWindowTitle(QStringLiteral("Server Log"));
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    QStringList headers{QStringLiteral("NO."), resourceText(8570), resourceText(8571)};
    if (kind == LogViewerModel::Kind::Dvr)
        headers << resourceText(8572);
    list_->setHeaderLabels(headers);
    // Four widths serve both kinds: the Plain kind has three headers and leaves the last one
    // unused. The minimum width counts all four, 40 + 210 + 150 + 40 + 30 = 470, so both kinds
    // start from the same size.
    const int widths[] = {40, 210, 150, 40};
    for (int c = 0; c < headers.size(); ++c) {
        list_->setColumnWidth(c, widths[c]);
        list_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }
    list_->setMinimumSize(widths[0] + widths[1] + widths[2] + widths[3] + 30, 320);

    auto* grid = new QGridLayout;
    const auto& filters = model_.filters();
    // The position in boxes_ equals the position in model_.filters(); toggleFilter() and refill()
    // rely on that. Four boxes go in a row, so filter 5 lands in row 1, column 1.
    for (size_t i = 0; i < filters.size(); ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(filters[i].text), this);
        box->setChecked(true);
        // clicked, not toggled: refill() calls setChecked(), which would emit toggled and run the
        // filter again, while clicked comes from the user.
        connect(box, &QCheckBox::clicked, this, [this, i] { toggleFilter(i); });
        grid->addWidget(box, int(i / 4), int(i % 4));
        boxes_.push_back(box);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (kind == LogViewerModel::Kind::Plain) {
        auto* clear = new QPushButton(QStringLiteral("CLEAR SERVER LOG"), this);
        auto* exit = new QPushButton(QStringLiteral("EXIT"), this);
        buttons->addWidget(clear);
        buttons->addWidget(exit);
        connect(exit, &QPushButton::clicked, this, &QDialog::accept);
        connect(clear, &QPushButton::clicked, this, [this] { this->clear(); });
    } else {
        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        buttons->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    refill();
}

// "CLEAR SERVER LOG": asked first. A clear the device took ends the viewer; a refused
// or unanswered one is told, and the viewer stays open.
void ServerLogViewerDialog::clear()
{
    QMessageBox question(QMessageBox::Question, QStringLiteral("Corvexa"), resourceText(core::IDS_CLEAR_LOG_QUESTION),
                         QMessageBox::Yes | QMessageBox::No, this);
    // Any answer but Yes leaves the log alone, and so does a viewer built without a callback.
    if (question.exec() != QMessageBox::Yes || !clearLog_)
        return;
    // Zero means success; another value is the id of the message to show.
    if (const uint32_t failed = clearLog_())
        showConfigMessage(this, failed);
    else
        accept();
}

void ServerLogViewerDialog::toggleFilter(size_t filter)
{
    model_.toggle(filter);
    refill();
}

// Rebuilds the rows from scratch, so it can run after any change of the model. The texts follow
// the header order of the constructor, with the channel last and for the Dvr kind alone.
void ServerLogViewerDialog::refill()
{
    list_->clear();
    for (const auto& r : model_.rows()) {
        QStringList texts{qs(r.number), qs(r.event), qs(r.time)};
        if (model_.kind() == LogViewerModel::Kind::Dvr)
            texts << qs(r.channel);
        // Giving the list as parent appends the row and makes the list its owner; the clear()
        // above deletes the rows of the previous run.
        auto* item = new QTreeWidgetItem(list_, texts);
        for (int c = 0; c < texts.size(); ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
    }
    for (size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setChecked(model_.isChecked(i));
}

ServerLogListDialog::ServerLogListDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Server Log List"));
    auto* list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setHeaderHidden(true);
    auto* boxes = new QHBoxLayout;
    for (const char* text : {"System", "Network", "User", "Error"})
        boxes->addWidget(new QCheckBox(QString::fromLatin1(text), this));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* clearAll = new QPushButton(QStringLiteral("CLEAR ALL"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Goes through the overridden reject(), so the click leaves the dialog open.
    connect(clearAll, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(clearAll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
}

// Returns after the user has closed the viewer, because exec() runs its own event loop; the viewer
// can therefore live on the stack.
void showServerLogViewer(QWidget* parent, const std::string& productId, const std::string& cookie,
                         std::vector<LogEntry> entries)
{
    if (core::IsModel467Family(productId)) {
        DvrServerLogDialog viewer(std::move(entries), parent);
        viewer.exec();
    } else {
        // The callback keeps its own copy of the cookie. It hands back the result of
        // clearServerLog(), which clear() reads as zero or a message id.
        ServerLogDialog viewer(
            std::move(entries), [cookie] { return controls::runOffUiThread([&] { return clearServerLog(cookie); }); },
            parent);
        viewer.exec();
    }
}

} // namespace config::gui
