// The "Network Backup" page when the disk is full: what the operator reads in the
// progress dialog, and the file names of the tries that follow.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "../model/MaintenanceTestSupport.h"
#include "config/gui/DownloadFilePage.h"
#include "fakes/FileTraps.h"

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

} // namespace
