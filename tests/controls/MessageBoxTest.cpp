// A message box is widened to show its whole title; a short text alone would leave
// the box so narrow that the window manager cuts the title in the middle.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include "controls/MessageBox.h"

TEST(MessageBoxTitle, BoxIsWideEnoughForItsWholeTitle)
{
    const QString titles[] = {QStringLiteral("Corvexa : 127.0.0.1"),
                              QStringLiteral("Corvexa : recorder-entrance-hall.example.internal")};
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        QMessageBox box(QMessageBox::NoIcon, title, QStringLiteral("Send command timeout"), QMessageBox::Ok);
        controls::fitTitle(box);
        box.show();
        QApplication::processEvents();
        EXPECT_GE(box.width(), controls::messageBoxWidthForTitle(title));
        box.hide();
    }
}
