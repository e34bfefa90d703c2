// The "Network Backup" page when the disk is full: what the operator reads in the
// progress dialog, the file names of the tries that follow, and a Return held down
// on the box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "../model/MaintenanceTestSupport.h"
#include "config/gui/DownloadFilePage.h"
#include "fakes/FileTraps.h"
#include "fakes/XKeys.h"

using namespace config;
using namespace config::gui;
using namespace maintenancetest;

namespace {

// The program's one QApplication comes from the shared environment ConfigSheetTest
// registers (testfakes::QtAppEnvironment).

// Takes the status text of the next progress dialog once it shows one, and leaves
// the dialog.
void readStatusAndExit(QString& status)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &status] {
        auto* dialog = dynamic_cast<BackupProgressDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->statusText().isEmpty())
            return;
        timer->stop();
        timer->deleteLater();
        status = dialog->statusText();
        dialog->reject();
    });
    timer->start(5);
}

// A disk that fills during a download: the dialog names the file and why it could
// not be written, in place of a path the operator would look for in vain. The try
// after it, with no room at all, leaves no empty file behind, so the page offers
// that name again.
TEST(BackupPage, AFullDiskNamesTheFileAndWhyAndLeavesNoEmptyFile)
{
    SimKernel env({"--model", "467E", "--hdd-bitmap", "0x01", "--backup-size", "3000", "--backup-block", "1000"});
    ASSERT_TRUE(env.sim.ok()) << env.sim.error();
    ScratchFolder dir;
    auto& k = env.kernel();
    k.m_Settings.m_strNetworkFileDirectory.set(dir.path());
    k.m_Settings.m_dwDynamicDownloadOption = 0;
    PlayerCoupling coupling;
    DownloadFilePage page({}, k, coupling);
    page.show();

    const std::string why = std::strerror(EFBIG);
    struct Case {
        rlim_t room;
        std::string file;
        std::string tail;
        bool kept;
    };
    const Case cases[] = {
        {1500, "CH01_0001.dvr", "; it keeps the 1500 bytes received.", true},
        {0, "CH01_0002.dvr", "; it received no data and was removed.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(page.fileName().toStdString(), dir.file(c.file));
        QString status;
        readStatusAndExit(status);
        {
            const testfakes::FileSizeLimit full(c.room);
            page.start();
        }
        EXPECT_EQ(status.toStdString(),
                  "The backup file \"" + dir.file(c.file) + "\" could not be written (" + why + ")" + c.tail);
        EXPECT_EQ(std::filesystem::exists(dir.file(c.file)), c.kept);
    }
    EXPECT_EQ(page.fileName().toStdString(), dir.file("CH01_0002.dvr"));
}

// A backup the device cut short: the dialog says why and what the file keeps, as
// for a disk that filled, in place of a bare "Download file is failed!".
TEST(BackupPage, ABackupCutShortSaysWhyAndWhatTheFileKeeps)
{
    SimKernel env({"--model", "467E", "--hdd-bitmap", "0x01", "--backup-script", "3:1000,drop"});
    ASSERT_TRUE(env.sim.ok()) << env.sim.error();
    ScratchFolder dir;
    auto& k = env.kernel();
    k.m_Settings.m_strNetworkFileDirectory.set(dir.path());
    k.m_Settings.m_dwDynamicDownloadOption = 0;
    PlayerCoupling coupling;
    DownloadFilePage page({}, k, coupling);
    page.show();
    QString status;
    readStatusAndExit(status);
    page.start();
    EXPECT_EQ(status.toStdString(),
              "The backup file \"" + dir.file("CH01_0001.dvr")
                  + "\" was cut short (the device closed the connection after 1000 of 5242880 "
                    "bytes); it keeps the 1000 bytes received.");
    EXPECT_EQ(readFile(dir.file("CH01_0001.dvr")).size(), 1000u);
}

// The button of a window with that text.
QPushButton* button(QWidget* window, const QString& text)
{
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A repeat of a Return held down at widget, as the X server sends it while the key stays down.
void repeatReturn(QWidget* widget)
{
    testfakes::XKeyboard::repeat(widget, Qt::Key_Return);
    testfakes::XKeyboard::deliver();
}

// The operator at the progress dialogs: the Return that started a backup is still
// held when its dialog opens (a repeat reaches the dialog's button); once the dialog
// says how the backup ended, a Return on its button closes it. statuses takes what
// each dialog said.
class ReturnAtTheBox {
public:
    ReturnAtTheBox()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = dynamic_cast<BackupProgressDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QPushButton* exit = button(dialog, QStringLiteral("Cancel"));
            if (!exit)
                exit = button(dialog, QStringLiteral("Exit"));
            ASSERT_NE(exit, nullptr);
            if (!dialog->property("held").toBool()) {
                dialog->setProperty("held", true);
                repeatReturn(exit);
            }
            if (!dialog->isVisible() || dialog->statusText().isEmpty())
                return;
            statuses.push_back(dialog->statusText().toStdString());
            QTest::keyClick(exit, Qt::Key_Return);
        });
        timer_.start(5);
    }
    std::vector<std::string> statuses;

private:
    QTimer timer_;
};

// A Return held down on the box that says the disk is full closes the box; its
// repeats then reach "Start" (the button that has the focus, a dialog's auto-default
// button in the sheet) and must not start one backup after another. Nor may the
// repeats of a Return held on "Start" cancel the backup it started. A click or a
// fresh Return still starts a backup, and no try leaves an empty file.
TEST(BackupPage, AReturnHeldOnTheBoxStartsNoFurtherBackup)
{
    SimKernel env({"--model", "467E", "--hdd-bitmap", "0x01", "--backup-script", "3:1000,1"});
    ASSERT_TRUE(env.sim.ok()) << env.sim.error();
    ScratchFolder dir;
    auto& k = env.kernel();
    k.m_Settings.m_strNetworkFileDirectory.set(dir.path());
    k.m_Settings.m_dwDynamicDownloadOption = 0;
    PlayerCoupling coupling;
    QDialog sheet; // the page sits in the configuration sheet, a dialog
    auto* page = new DownloadFilePage({}, k, coupling, &sheet);
    (new QVBoxLayout(&sheet))->addWidget(page);
    sheet.show();
    QPushButton* start = button(page, QStringLiteral("Start"));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->autoDefault());

    const std::string told = "The backup file \"" + dir.file("CH01_0001.dvr") + "\" could not be written ("
        + std::strerror(EFBIG) + "); it received no data and was removed.";
    ReturnAtTheBox operatorAtTheBox;
    const testfakes::FileSizeLimit full(0);
    struct Step {
        const char* name;
        std::function<void()> press;
        size_t backups; // backups started so far
    };
    const Step steps[] = {
        {"a click", [&] { QTest::mouseClick(start, Qt::LeftButton); }, 1},
        {"the held Return's repeats",
         [&] {
             for (int i = 0; i < 3; ++i)
                 repeatReturn(start);
         },
         1},
        {"a fresh Return", [&] { QTest::keyClick(start, Qt::Key_Return); }, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.press();
        EXPECT_EQ(operatorAtTheBox.statuses, std::vector<std::string>(s.backups, told));
        EXPECT_EQ(env.sim.requests("/NetworkBk.cgi").size(), s.backups);
        EXPECT_EQ(page->fileName().toStdString(), dir.file("CH01_0001.dvr"));
        EXPECT_FALSE(std::filesystem::exists(dir.file("CH01_0001.dvr")));
    }
}

} // namespace
