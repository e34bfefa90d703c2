#include "config/gui/MaintenanceUi.h"

#include <QMessageBox>

#include "core/StringTable.h"

namespace config::gui {

QString resourceText(uint32_t id)
{
    const std::string_view text = core::LoadResourceString(id);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void showMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvexa"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace config::gui
