#pragma once
// Small pieces the configuration pages share: a report list, the message box,
// and number edits that filter and clamp their text as it changes.

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>
#include <optional>

namespace config::gui {

// A list in report view with full-row selection and these columns (text, width).
QTreeWidget* makeReportList(const std::vector<std::pair<QString, int>>& columns, QWidget* parent);
// The selected row of a list, or nothing.
std::optional<int> selectedRow(const QTreeWidget* list);
// Sets the texts of a row, adding rows as needed.
void setRowTexts(QTreeWidget* list, int row, const QStringList& texts);

// Adds list and an Edit button under it to layout: the button calls editSelected,
// a double-click on a row calls editRow with that row.
void addEditableList(QVBoxLayout* layout, QTreeWidget* list, QWidget* page, std::function<void()> editSelected,
                     std::function<void(int)> editRow);
// Calls editRow with the list's selected row, or says that no row is selected.
void editSelectedRow(QWidget* page, const QTreeWidget* list, const std::function<void(int)>& editRow);

// Shows a message of the string table (or a text) over parent, through the
// message display handed to its window (config::setMessageSink).
void showMessage(QWidget* parent, uint32_t stringId);
void showMessageText(QWidget* parent, const QString& text);

// Makes edit filter its text to digits on every change and clamp it to low..high.
void makeClampedNumberEdit(QLineEdit* edit, int low, int high);
// A narrow clamped edit for one byte (0..255) showing v, and the byte it holds
// (old when its text is not a number).
QLineEdit* makeByteEdit(uint8_t v, QWidget* parent);
uint8_t byteEditValue(const QLineEdit* edit, uint8_t old);

QString text(uint32_t stringId);

// Shows no choice on page: no radio button of its button groups checked.
void uncheckButtonGroups(QWidget* page);

} // namespace config::gui
