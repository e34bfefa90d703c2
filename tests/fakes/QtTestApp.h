#pragma once
// One QApplication for a whole widget test run (created by a GoogleTest environment,
// so it goes before Qt's own globals) with the program's judge of held keys, and a
// bounded wait that keeps the event loop turning while worker threads post to the
// windows under test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>

#include "guisupport/HeldKeys.h"

namespace testfakes {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "corvexa_test";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        app_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        guisupport::actOnceOnHeldKeys(*app_);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Registers the QtAppEnvironment once for the program, however many of its test
// files ask for it (each file that needs the application does, at namespace scope).
inline const ::testing::Environment* useQtApp()
{
    static const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
    return environment;
}

// Turns the event loop until done() holds; false when limitMs ran out first (a guard
// against a hang, not a timing check).
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace testfakes
