// A message box is widened to show its whole title; a short text alone would leave
// the box so narrow that the window manager cuts the title in the middle.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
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

// A Return held on the button that brought a box up: its auto-repeats reach the box
// and would close it unread. With the guard they are dropped, and a fresh Return
// still answers the box.
TEST(MessageBoxGuard, AHeldReturnLeavesTheBoxUpAndAFreshOneAnswersIt)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    controls::guardBoxesFromHeldReturn(*app);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvexa"), QStringLiteral("Apply setting is failed"),
                    QMessageBox::Ok);
    box.show();
    QApplication::processEvents();
    QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(target, &repeat);
        QApplication::processEvents();
        EXPECT_TRUE(box.isVisible()) << key;
    }
    QKeyEvent fresh(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), false);
    QApplication::sendEvent(target, &fresh);
    QApplication::processEvents();
    EXPECT_FALSE(box.isVisible());
}
