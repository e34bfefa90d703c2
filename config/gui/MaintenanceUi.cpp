#include "config/gui/MaintenanceUi.h"

#include <QMessageBox>

#include "config/gui/ConfigPage.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"

namespace config::gui {

QString resourceText(uint32_t id)
{
    const std::string_view text = core::LoadResourceString(id);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void showMessage(QWidget* parent, const QString& text)
{
    // Once the program is asked to end, a request that failed was most likely cut
    // short by the quit, and no box may hold up the shut-down (as showConfigMessage).
    if (controls::offUiCallsQuit())
        return;
    // Through the message display handed to the window, when it has one.
    if (const MessageSink sink = messageSinkFor(parent)) {
        sink(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvexa"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace config::gui
