#pragma once
// Small helpers the maintenance pages share: message boxes with the program's
// texts, and calls to device requests that keep the window painting.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

namespace config::gui {

QString resourceText(uint32_t id);
void showMessage(QWidget* parent, const QString& text);
inline void showMessage(QWidget* parent, uint32_t id) { showMessage(parent, resourceText(id)); }
inline QString qs(const std::string& s) { return QString::fromStdString(s); }

} // namespace config::gui
