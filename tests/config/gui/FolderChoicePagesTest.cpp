// The File Path and Network Backup pages choose their folders with the program's
// own folder chooser: the test answers the chooser (opened at a scratch folder
// and accepted, or cancelled) and checks what the page took.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

#include "../model/MaintenanceTestSupport.h"
#include "config/gui/ConfigPage.h"
#include "config/gui/DownloadFilePage.h"
#include "config/gui/Pages.h"
#include "controls/DlgGetPath.h"
#include "core/AppKernel.h"

using namespace config;
using controls::CDlgGetPath;

namespace {

// Answers the next modal folder chooser with act; any other modal dialog (a
// chooser that is not the program's) is closed unanswered, so the test fails
// instead of waiting.
void answerChooser(std::function<void(CDlgGetPath&)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return;
        timer->stop();
        timer->deleteLater();
        if (auto* chooser = dynamic_cast<CDlgGetPath*>(modal))
            act(*chooser);
        else if (auto* dialog = dynamic_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    timer->start(5);
}

QPushButton* buttonWithText(QWidget& page, const QString& text, int nth = 0)
{
    int seen = 0;
    for (QPushButton* b : page.findChildren<QPushButton*>())
        if (b->text() == text && seen++ == nth)
            return b;
    return nullptr;
}

TEST(FolderChoicePages, FilePathModifyGoesThroughTheFolderChooser)
{
    maintenancetest::ScratchFolder dir;
    const std::string records = dir.path() + "/records";
    std::filesystem::create_directories(records);
    LocalSettings local;
    local.recordPath = "/old/records/";
    local.snapshotPath = "/old/snaps/";
    PageContext context;
    context.device = {"412E", "1010"};
    context.family = Family::B;
    context.local = &local;
    std::unique_ptr<ConfigPage> page(makeFilePathPage(context, nullptr));
    ASSERT_NE(page, nullptr);
    QPushButton* recordModify = buttonWithText(*page, "Modify", 0);
    QPushButton* snapshotModify = buttonWithText(*page, "Modify", 1);
    ASSERT_NE(recordModify, nullptr);
    ASSERT_NE(snapshotModify, nullptr);

    QString presetSeen;
    answerChooser([&](CDlgGetPath& chooser) {
        presetSeen = chooser.GetFolderPath();
        chooser.openAt(QString::fromStdString(records + "/"));
        chooser.accept();
    });
    recordModify->click();
    EXPECT_EQ(presetSeen, "/old/records/"); // preset to the page's text
    EXPECT_EQ(local.recordPath, records + "/");

    answerChooser([](CDlgGetPath& chooser) { chooser.reject(); });
    snapshotModify->click();
    EXPECT_EQ(local.snapshotPath, "/old/snaps/"); // CANCEL changes nothing
}

TEST(FolderChoicePages, NetworkBackupFilePathGoesThroughTheFolderChooser)
{
    maintenancetest::ScratchFolder dir;
    core::AppKernel kernel;
    kernel.m_Settings.m_strNetworkFileDirectory.set("/old/backups");
    PlayerCoupling coupling;
    gui::DownloadFilePage page({}, kernel, coupling);
    QPushButton* filePath = buttonWithText(page, "File Path :");
    ASSERT_NE(filePath, nullptr);

    answerChooser([](CDlgGetPath& chooser) { chooser.reject(); });
    filePath->click();
    page.applySettings();
    EXPECT_EQ(kernel.m_Settings.m_strNetworkFileDirectory.get(), "/old/backups");

    answerChooser([&](CDlgGetPath& chooser) {
        chooser.openAt(QString::fromStdString(dir.path() + "/"));
        chooser.accept();
    });
    filePath->click();
    EXPECT_EQ(page.fileName().toStdString(), dir.file("CH01_0001.dvr"));
    page.applySettings();
    EXPECT_EQ(kernel.m_Settings.m_strNetworkFileDirectory.get(), dir.path()); // without the trailing '/'
}

} // namespace
