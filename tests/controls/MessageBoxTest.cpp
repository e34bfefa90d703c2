// A message box is widened to show its whole title; a short text alone would leave
// the box so narrow that the window manager cuts the title in the middle. A box a
// held Return brought up stays up until a fresh key answers it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <vector>

#include "controls/MessageBox.h"
#include "fakes/XKeys.h"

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

// A Return held on the button that brings a box up, its repeats sent as the X
// server sends them: the button is pressed once and the box stays up to be read
// (the repeats would close it and press the button again, box after box); a fresh
// Return answers it.
TEST(MessageBoxHeldReturn, TheBoxStaysUpUntilAFreshReturn)
{
    QDialog window;
    auto* apply = new QPushButton(QStringLiteral("Apply"), &window);
    int presses = 0;
    std::vector<int> answers;
    QObject::connect(apply, &QPushButton::clicked, [&] {
        ++presses;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvexa"), QStringLiteral("Apply setting is failed"),
                        QMessageBox::Ok, &window);
        controls::fitTitle(box);
        QTimer::singleShot(20000, &box, &QMessageBox::reject); // a guard against a hang
        answers.push_back(box.exec());
    });
    window.show();
    testfakes::XKeyboard::hold(apply, Qt::Key_Return, 8);
    testfakes::XKeyboard::type(nullptr, Qt::Key_Return);
    testfakes::XKeyboard::deliver();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(answers, std::vector<int>{QMessageBox::Ok});
}
