#include "controls/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace controls {

namespace {
// The frame's icon and its buttons beside the title, and the padding around it.
constexpr int kTitleFrameReserve = 110;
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

} // namespace controls
