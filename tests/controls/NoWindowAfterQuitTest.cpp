// The guard that opens no window after the quit, fed through the platform layer:
// after the program's quit began, a dialog, a question box, a dialog that refuses
// every close and a plain window are shown as the program shows them; none of their
// platform windows is ever made visible, and each exec returns at once, with a
// result that is no "yes". Before the quit, windows show as ever.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "controls/NoWindowAfterQuit.h"
#include "fakes/ChildWatchdog.h"
#include "fakes/QtTestApp.h"
#include "fakes/ShownWindows.h"
#include "guisupport/OffUiCall.h"

namespace {

const auto* const kQtAppForGuard = testfakes::useQtApp();

// A dialog that only its own button ends: Escape and the window manager's close do
// nothing.
class ClosedOnlyByItsButton final : public QDialog {
public:
    ClosedOnlyByItsButton() { setWindowTitle(QStringLiteral("refusing")); }

protected:
    void reject() override {}
};

struct OpenedAfterQuit {
    const char* name;
    // Shows the window as the program does and returns what its exec returned (the
    // plain window: 0 once it is no longer visible).
    std::function<int(std::unique_ptr<QWidget>& window)> open;
    int expected;
};

void PrintTo(const OpenedAfterQuit& opened, std::ostream* os) { *os << opened.name; }

int execDialog(std::unique_ptr<QWidget>& window)
{
    window = std::make_unique<QDialog>();
    window->setWindowTitle(QStringLiteral("dialog"));
    return static_cast<QDialog&>(*window).exec();
}

int execQuestion(std::unique_ptr<QWidget>& window)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("question"),
                                             QStringLiteral("Clear the log?"), QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    QMessageBox& shown = *box;
    window = std::move(box);
    return shown.exec();
}

int execRefusingDialog(std::unique_ptr<QWidget>& window)
{
    window = std::make_unique<ClosedOnlyByItsButton>();
    return static_cast<QDialog&>(*window).exec();
}

int showPlainWindow(std::unique_ptr<QWidget>& window)
{
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("plain"));
    window->show();
    QElapsedTimer waited;
    waited.start();
    while (window->isVisible() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return window->isVisible() ? 1 : 0;
}

// Runs in the death test's child (the quit cannot be taken back): 0 when a window shown
// before the quit reached the screen and the one opened after it did not, its exec
// returned at once with the expected result.
int openAfterTheQuit(const OpenedAfterQuit& what)
{
    controls::openNoWindowAfterQuit(*qApp, &controls::offUiCallsQuit);
    testfakes::ShownWindows shown;
    {
        QDialog before;
        before.setWindowTitle(QStringLiteral("before"));
        before.show();
        const bool onScreen = shown.titles().contains(QStringLiteral("before"));
        before.close();
        if (!onScreen) {
            std::fprintf(stderr, "a window shown before the quit did not reach the screen\n");
            return 2;
        }
    }
    controls::quitOffUiCalls();
    std::unique_ptr<QWidget> window;
    int result = -1;
    {
        testfakes::ChildWatchdog watchdog(std::string("the ") + what.name + " opened after the quit", 90,
                                          std::chrono::seconds(30));
        result = what.open(window);
    }
    const QStringList mapped = shown.titles();
    if (mapped.size() != 1 || window->isVisible() || (window->windowHandle() && window->windowHandle()->isVisible())) {
        std::fprintf(stderr, "windows made visible: %s; still visible: %d\n", qPrintable(mapped.join(", ")),
                     int(window->isVisible()));
        return 3;
    }
    if (result != what.expected) {
        std::fprintf(stderr, "returned %d, expected %d\n", result, what.expected);
        return 4;
    }
    return 0;
}

class NoWindowAfterQuitDeathTest : public ::testing::TestWithParam<OpenedAfterQuit> {};

TEST_P(NoWindowAfterQuitDeathTest, ItsPlatformWindowIsNeverShownAndItsExecReturns)
{
    EXPECT_EXIT(std::_Exit(openAfterTheQuit(GetParam())), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Windows, NoWindowAfterQuitDeathTest,
                         ::testing::Values(OpenedAfterQuit{"Dialog", execDialog, QDialog::Rejected},
                                           // The question's Escape answer, No: a box closed by the quit says no "yes".
                                           OpenedAfterQuit{"Question", execQuestion, QMessageBox::No},
                                           OpenedAfterQuit{"RefusingDialog", execRefusingDialog, QDialog::Rejected},
                                           OpenedAfterQuit{"PlainWindow", showPlainWindow, 0}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
