#include "controls/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QSpacerItem>

namespace controls {

namespace {
// The frame's icon and its buttons beside the title, and the padding around it.
constexpr int kTitleFrameReserve = 110;
// The application's filter of guardBoxesFromHeldReturn.
class HeldReturnGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
            return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        return widget != nullptr && qobject_cast<QMessageBox*>(widget->window()) != nullptr;
    }
};
} // namespace

int messageBoxWidthForTitle(const QString& title)
{
    // Window managers draw titles in a bold face of about the program's size.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleFrameReserve;
}

void fitTitle(QMessageBox& box)
{
    // QMessageBox sizes itself from its grid layout on every show: a spacer row as
    // wide as the title is what keeps it wide enough.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    const int width = messageBoxWidthForTitle(box.windowTitle());
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

void guardBoxesFromHeldReturn(QApplication& app) { app.installEventFilter(new HeldReturnGuard(&app)); }

} // namespace controls
