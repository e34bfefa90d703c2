#pragma once
// Small pieces the configuration pages share: a report list, the message box,
// and number edits that filter and clamp their text as it changes.

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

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

// Shows a message of the string table (or a text) over parent, through the
// configuration windows' message sink (config::setMessageSink).
void showMessage(QWidget* parent, uint32_t stringId);
void showMessageText(QWidget* parent, const QString& text);

// Makes edit filter its text to digits on every change and clamp it to low..high.
void makeClampedNumberEdit(QLineEdit* edit, int low, int high);

QString text(uint32_t stringId);

} // namespace config::gui
