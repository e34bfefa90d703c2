/*
 * Builds and reads the small controls that configuration pages have in common. Lists are handled
 * by row number: selectedRow turns the selection into one, and the edit helpers pass it on to the
 * page's callback. Number fields are filtered twice, while the user types and again when the value
 * is read, because a field can still hold text that is no number. String ids become text through
 * the string table before a message is shown.
 */
#include "config/gui/PageWidgets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHeaderView>
#include <QPushButton>

#include "config/gui/ConfigPage.h"
#include "config/model/PageCommon.h"
#include "core/StringTable.h"

namespace config::gui {

QTreeWidget* makeReportList(const std::vector<std::pair<QString, int>>& columns, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->setUniformRowHeights(true);
    QStringList labels;
    for (const auto& c : columns)
        labels << c.first;
    list->setHeaderLabels(labels);
    // The widths come after the labels because setHeaderLabels creates the columns; a width for a
    // column that does not exist yet is dropped.
    for (int i = 0; i < int(columns.size()); ++i)
        list->setColumnWidth(i, columns[size_t(i)].second);
    // The last column takes the width left over, so the width given for it above does not decide
    // its size.
    list->header()->setStretchLastSection(true);
    return list;
}

std::optional<int> selectedRow(const QTreeWidget* list)
{
    const auto items = list->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    return list->indexOfTopLevelItem(items.first());
}

// Columns past the end of texts keep what they showed before. The row must not be negative.
void setRowTexts(QTreeWidget* list, int row, const QStringList& texts)
{
    // Adds blank rows until the index exists: row 2 of an empty list adds three items, and rows 0
    // and 1 stay blank until they are set.
    while (list->topLevelItemCount() <= row)
        list->addTopLevelItem(new QTreeWidgetItem);
    QTreeWidgetItem* item = list->topLevelItem(row);
    for (int i = 0; i < texts.size(); ++i)
        item->setText(i, texts[i]);
}

QString text(uint32_t stringId) { return QString::fromStdString(std::string(core::LoadResourceString(stringId))); }

void showMessageText(QWidget* parent, const QString& message) { showConfigMessage(parent, message); }

void showMessage(QWidget* parent, uint32_t stringId) { showMessageText(parent, text(stringId)); }

void makeClampedNumberEdit(QLineEdit* edit, int low, int high)
{
    // textEdited fires for the user's typing and not for setText, so the correction below does not
    // call this handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, low, high](const QString& typed) {
        // Without a number the text stays as typed, so whoever reads the field still has to handle
        // that case.
        const auto value = filterNumberEdit(typed.toStdString(), low, high);
        if (!value)
            return;
        const QString shown = QString::number(*value);
        // setText moves the cursor to the end, so it is called only when the text really changes,
        // as when 007 becomes 7.
        if (shown != typed)
            edit->setText(shown);
    });
}

void addEditableList(QVBoxLayout* layout, QTreeWidget* list, QWidget* page, std::function<void()> editSelected,
                     std::function<void(int)> editRow)
{
    layout->addWidget(list);
    auto* edit = new QPushButton("Edit", page);
    layout->addWidget(edit, 0, Qt::AlignRight);
    // Both connections have page as their context, so they end with the page and the callbacks
    // cannot run after it is gone.
    QObject::connect(edit, &QPushButton::clicked, page, std::move(editSelected));
    QObject::connect(
        list, &QTreeWidget::itemDoubleClicked, page,
        [list, editRow = std::move(editRow)](QTreeWidgetItem* item) { editRow(list->indexOfTopLevelItem(item)); });
}

// Suits the Edit button, whose click carries no row: the row is looked up at the moment of the
// call.
void editSelectedRow(QWidget* page, const QTreeWidget* list, const std::function<void(int)>& editRow)
{
    const auto row = selectedRow(list);
    if (!row) {
        showMessage(page, core::IDS_NOTHING_TO_EDIT);
        return;
    }
    editRow(*row);
}

QLineEdit* makeByteEdit(uint8_t v, QWidget* parent)
{
    auto* edit = new QLineEdit(QString::number(v), parent);
    edit->setMaximumWidth(48);
    makeClampedNumberEdit(edit, 0, 255);
    return edit;
}

// Filters again, since the text may hold no number when it is read. The 0..255 limit makes the
// cast to a byte lossless.
uint8_t byteEditValue(const QLineEdit* edit, uint8_t old)
{
    const auto v = filterNumberEdit(edit->text().toStdString(), 0, 255);
    return v ? uint8_t(*v) : old;
}

// Finds the groups by searching page's children at any depth, so a group is reached only if its
// parent chain leads to page.
void uncheckButtonGroups(QWidget* page)
{
    // An exclusive group keeps one button checked: it lets go only while not exclusive.
    for (QButtonGroup* group : page->findChildren<QButtonGroup*>()) {
        group->setExclusive(false);
        for (QAbstractButton* button : group->buttons())
            button->setChecked(false);
        // Exclusive again, so the user's next click leaves one button checked.
        group->setExclusive(true);
    }
}

} // namespace config::gui
