#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fakes/CoreTestEnvironment.h"
#include "platform/Paths.h"

// The program starts and ends cleanly with no device: the start-up runs up to the
// login window, and a termination signal closes it and takes the ordered shut-down.
TEST(AppStart, ProgramStartsAndEndsCleanlyWithoutADevice)
{
    CoreTestEnvironment env;
    std::filesystem::copy_file(CORVEXA_BIN_DIR "/CtrlFile.ini", env.path("CtrlFile.ini"));
    const std::string grab = env.path("login.png");
    QProcess program;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("CORVEXA_PROGRAM_DIR", QString::fromStdString(env.programFolder()));
    e.insert("XDG_DESKTOP_DIR", QString::fromStdString(env.desktopFolder()));
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("CORVEXA_SCREENSHOT", QString::fromStdString(grab));
    program.setProcessEnvironment(e);
    program.start(QStringLiteral(CORVEXA_BIN_DIR "/corvexa"), {});
    ASSERT_TRUE(program.waitForStarted(60000)) << program.errorString().toStdString();
    // The grab is written once the login window has shown (a guard against a hang).
    for (int i = 0; i < 600 && !platform::fileExists(grab) && program.state() == QProcess::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(platform::fileExists(grab));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(platform::fileExists(env.path("DebugTrace.log")));
    EXPECT_TRUE(CoreTestEnvironment::readFile(env.path("DebugTrace.log")).empty());
    EXPECT_TRUE(platform::fileExists(env.desktopFolder())); // the record folder
}
