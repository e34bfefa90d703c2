#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "fakes/CoreTestEnvironment.h"
#include "platform/Paths.h"

// The program starts and ends cleanly with no device: the start-up runs up to the
// login dialog, and the shut-down releases everything.
TEST(AppStart, ProgramStartsAndEndsCleanlyWithoutADevice)
{
    CoreTestEnvironment env;
    QProcess program;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("CORVEXA_PROGRAM_DIR", QString::fromStdString(env.programFolder()));
    e.insert("XDG_DESKTOP_DIR", QString::fromStdString(env.desktopFolder()));
    e.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(e);
    program.start(QStringLiteral(CORVEXA_BIN_DIR "/corvexa"), {});
    ASSERT_TRUE(program.waitForStarted(60000)) << program.errorString().toStdString();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(platform::fileExists(env.path("DebugTrace.log")));
    EXPECT_TRUE(CoreTestEnvironment::readFile(env.path("DebugTrace.log")).empty());
    EXPECT_TRUE(platform::fileExists(env.desktopFolder())); // the record folder
}
