// The maintenance pages against the simulator: network backup with the stand-in
// player following, the search list with its full list, the server log viewers
// and the alarm list. With CORVEXA_SCREENSHOT_DIR set, each page is saved as PNG.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "../model/MaintenanceTestSupport.h"
#include "config/gui/AlarmDataPage.h"
#include "config/gui/CEventPage.h"
#include "config/gui/ConfigPage.h"
#include "config/gui/DownloadFilePage.h"
#include "config/gui/MaintenanceUi.h"
#include "config/gui/ServerLogDialogs.h"
#include "config/model/ServerLog.h"
#include "core/Timing.h"
#include "fakes/AnotherRun.h"
#include "fakes/QtTestApp.h"
#include "fakes/WindowTicks.h"
#include "fakes/XKeys.h"
#include "guisupport/OffUiCall.h"
#include "platform/FileLock.h"

using namespace config;
using namespace config::gui;
using namespace maintenancetest;

namespace {

// The program's one QApplication comes from the shared environment ConfigSheetTest
// registers (testfakes::QtAppEnvironment).

void maintenanceScreenshot(QWidget& w, const char* name)
{
    const char* dir = std::getenv("CORVEXA_SCREENSHOT_DIR");
    if (!dir || !*dir)
        return;
    w.grab().save(QString::fromUtf8(dir) + "/" + QString::fromLatin1(name) + ".png");
}

// Polls (without a nested event loop) for a modal dialog of type T for which ready
// holds, then runs act on it once.
template <class T>
void onModal(std::function<bool(T&)> ready, std::function<void(T&)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, ready, act] {
        T* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !ready(*dialog))
            return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start(5);
}

class MaintenancePages : public ::testing::Test {
protected:
    void start(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--model", "467E"});
        env = std::make_unique<SimKernel>(args);
        ASSERT_TRUE(env->sim.ok()) << env->sim.error();
        env->kernel().str_ProductID.set("467E");
        env->kernel().str_FWVersion.set("1070");
    }
    ScratchFolder dir;
    std::unique_ptr<SimKernel> env;
};

TEST_F(MaintenancePages, NetworkBackupWithTheStandInPlayerFollowing)
{
    start({"--backup-size", "600000", "--backup-block", "4096", "--backup-rate", "4000000", "--hdd-bitmap", "0x13"});
    auto& k = env->kernel();
    k.m_Settings.m_strNetworkFileDirectory.set(dir.path());
    k.m_Settings.m_dwDynamicDownloadOption = 1;
    k.m_Settings.m_strProgramFolder.set(std::string(CORVEXA_BIN_DIR) + "/");
    ::setenv("VENTRIX_LOG", dir.file("player.log").c_str(), 1);
    ::setenv("VENTRIX_COPY", dir.file("player.copy").c_str(), 1);

    PendingBackupRequest pending;
    pending.flag = 1;
    pending.channel = 3;
    pending.diskIndex = 2;
    pending.year = 24;
    pending.month = 5;
    pending.day = 6;
    pending.hour = 7;
    setPendingBackupRequest(pending);

    PlayerCoupling coupling;
    DownloadFilePage page({}, k, coupling);
    page.resize(520, 300);
    page.show();
    EXPECT_EQ(page.fileName().toStdString(), dir.file("CH03_0001.dvr"));
    maintenanceScreenshot(page, "network-backup-page");

    QString status;
    onModal<BackupProgressDialog>([](BackupProgressDialog& d) { return !d.statusText().isEmpty(); },
                                  [&](BackupProgressDialog& d) {
                                      status = d.statusText();
                                      maintenanceScreenshot(d, "network-backup-progress");
                                      d.reject();
                                  });
    page.start();
    EXPECT_EQ(status, "Success");
    EXPECT_EQ(readFile(dir.file("CH03_0001.dvr")).size(), 600000u);
    EXPECT_EQ(page.fileName().toStdString(), dir.file("CH03_0002.dvr")); // the next free name

    const auto req = env->sim.requests("/NetworkBk.cgi");
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].param("Num"), "4"); // the third disk: bits 0, 1, 4
    EXPECT_EQ(req[0].param("CH"), "2");
    EXPECT_EQ(req[0].param("Year"), "2024");
    EXPECT_EQ(req[0].param("Hour"), "7");
    EXPECT_EQ(env->sim.requests("/CancelNB.cgi").size(), 1u); // "Exit" after 1043

    // The player read the whole file as it grew.
    ASSERT_TRUE(
        testfakes::pumpUntil([&] { return readFile(dir.file("player.log")).find("EXIT") != std::string::npos; }));
    EXPECT_EQ(readFile(dir.file("player.copy")), readFile(dir.file("CH03_0001.dvr")));
    ::unsetenv("VENTRIX_LOG");
    ::unsetenv("VENTRIX_COPY");
}

// Cancel while a backup runs: a "/CancelNB.cgi" the device refused or never
// answered is told in the progress dialog, which stays open (the device may go on
// with the backup) until the next press closes it without asking again; a cancel
// the device took closes the dialog at once.
TEST_F(MaintenancePages, ACancelTheDeviceDidNotTakeIsToldAndTheDialogStays)
{
    start({"--backup-size", "50000000", "--backup-block", "4096", "--backup-rate", "100000", "--hdd-bitmap", "0x01"});
    auto& k = env->kernel();
    k.m_Settings.m_strNetworkFileDirectory.set(dir.path());
    k.m_Settings.m_dwDynamicDownloadOption = 0;
    PlayerCoupling coupling;
    DownloadFilePage page({}, k, coupling);
    page.show();
    const struct {
        const char* name;
        std::function<void()> arm;
        std::string told; // empty: the dialog closed
    } answers[] = {
        {"status 500",
         [this] {
             ASSERT_GE(env->sim.setFault("status", "/CancelNB.cgi", 1, {{"code", "500"}}), 0);
         },
         "Send command to device is failed !!"},
        {"no answer",
         [this] {
             ASSERT_GE(env->sim.setFault("stall-reply", "/CancelNB.cgi", 1, {{"ms", "0"}}), 0);
             core::timing::setTimeOutScale(0.01);
         },
         "Send command timeout"},
        {"taken", [] {}, ""},
    };
    size_t backups = 0, cancels = 0;
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        ASSERT_NO_FATAL_FAILURE(answer.arm());
        ++backups;
        bool stayed = false;
        QString told, button;
        onModal<BackupProgressDialog>(
            [&](BackupProgressDialog&) { return env->sim.requests("/NetworkBk.cgi").size() == backups; },
            [&](BackupProgressDialog& d) {
                d.reject(); // Cancel while the backup runs
                stayed = d.isVisible();
                told = d.statusText();
                for (auto* b : d.findChildren<QPushButton*>())
                    if (b->isVisible())
                        button = b->text();
                if (stayed)
                    d.reject(); // "Exit"
            });
        page.start();
        core::timing::setTimeOutScale(1.0);
        EXPECT_EQ(stayed, !answer.told.empty());
        EXPECT_EQ(told.toStdString(), answer.told);
        if (stayed) {
            EXPECT_EQ(button, "Exit");
        }
        EXPECT_TRUE(env->sim.waitForRequests(++cancels, "/CancelNB.cgi"));
        EXPECT_EQ(env->sim.requests("/CancelNB.cgi").size(), cancels) << "asked once";
    }
}

TEST_F(MaintenancePages, SearchListHandsARecordingToTheBackupPage)
{
    start({"--search-count", "45", "--search-page", "20"});
    env->kernel().m_Settings.m_wSearchListMaxNumber = 100;
    int shown = 0;
    CEventPage page({}, env->kernel(), [&] { ++shown; });
    page.resize(420, 200);
    page.show();
    maintenanceScreenshot(page, "search-list-page");
    int rows = 0;
    page.beforeFullList = [&](FullListDialog& d) {
        rows = d.list()->topLevelItemCount();
        d.resize(620, 480);
        QTimer::singleShot(0, &d, [&d] {
            maintenanceScreenshot(d, "search-full-list");
            d.download(0);
        });
    };
    page.downloadList();
    EXPECT_EQ(rows, 45);
    EXPECT_EQ(shown, 1);
    const auto r = takePendingBackupRequest();
    EXPECT_EQ(r.flag, 1);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.channel, 1);
}

TEST_F(MaintenancePages, ServerLogViewersAndTheListDialog)
{
    start({"--log-count", "45"});
    platform::Event stop(platform::EventReset::Manual);
    const auto fetched = fetchServerLog("", 2048, stop, {});
    ASSERT_EQ(fetched.entries.size(), 45u);
    DvrServerLogDialog dvr(fetched.entries);
    EXPECT_EQ(dvr.list()->topLevelItemCount(), 45);
    dvr.show();
    maintenanceScreenshot(dvr, "server-log-viewer");
    dvr.toggleFilter(0); // POWER ON
    EXPECT_LT(dvr.list()->topLevelItemCount(), 45);
    EXPECT_EQ(dvr.list()->topLevelItem(0)->text(0), " 1");

    bool cleared = false;
    ServerLogDialog plain(fetched.entries, [&] {
        cleared = true;
        return uint32_t{0};
    });
    EXPECT_EQ(plain.list()->columnCount(), 3);

    ServerLogListDialog list;
    list.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&list, &escape);
    list.close();
    EXPECT_TRUE(list.isVisible()); // only "OK" closes it
    list.accept();
    EXPECT_FALSE(list.isVisible());
}

TEST_F(MaintenancePages, AlarmListShowsAndDeletes)
{
    media::SystemConfig db(dir.path() + "/");
    for (int n = 1; n <= 3; ++n) {
        writeFile(dir.file("rec" + std::to_string(n) + ".avi"), "x");
        db.AlarmDB_BeginRecord(dir.file("rec" + std::to_string(n) + ".avi"));
        db.AlarmDB_Append(static_cast<uint32_t>(10 * n), "192.168.1." + std::to_string(n));
    }
    AlarmDataPage page({}, db, dir.path() + "/");
    page.resize(460, 340);
    page.show();
    EXPECT_EQ(page.list()->topLevelItemCount(), 3);
    maintenanceScreenshot(page, "alarm-list-page");
    page.list()->setCurrentItem(page.list()->topLevelItem(1));
    page.deleteSelected();
    EXPECT_EQ(page.list()->topLevelItemCount(), 2);
    page.refresh();
    EXPECT_EQ(page.list()->topLevelItem(1)->text(1), "192.168.1.3");
}

// A Return held down on "Delete" deletes the selected record and nothing more: its
// repeats neither delete again nor empty the list of the records the file keeps.
TEST_F(MaintenancePages, AReturnHeldOnDeleteDeletesOneRecord)
{
    media::SystemConfig db(dir.path() + "/");
    for (int n = 1; n <= 3; ++n) {
        writeFile(dir.file("rec" + std::to_string(n) + ".avi"), "x");
        db.AlarmDB_BeginRecord(dir.file("rec" + std::to_string(n) + ".avi"));
        db.AlarmDB_Append(static_cast<uint32_t>(10 * n), "192.168.1." + std::to_string(n));
    }
    QDialog sheet; // the page sits in the configuration sheet, a dialog
    std::vector<std::string> told;
    config::setMessageSink(sheet, [&told](QWidget*, const QString& text) { told.push_back(text.toStdString()); });
    auto* page = new AlarmDataPage({}, db, dir.path() + "/", &sheet);
    (new QVBoxLayout(&sheet))->addWidget(page);
    sheet.show();
    QPushButton* del = nullptr;
    for (auto* b : page->findChildren<QPushButton*>())
        if (b->text() == "Delete")
            del = b;
    ASSERT_NE(del, nullptr);
    ASSERT_TRUE(del->autoDefault());
    page->list()->setCurrentItem(page->list()->topLevelItem(0));

    testfakes::XKeyboard::hold(del, Qt::Key_Return, 3);
    testfakes::XKeyboard::deliver();
    EXPECT_EQ(page->list()->topLevelItemCount(), 2);
    EXPECT_TRUE(told.empty()) << told.front();
    page->refresh();
    ASSERT_EQ(page->list()->topLevelItemCount(), 2);
    EXPECT_EQ(page->list()->topLevelItem(0)->text(1), "192.168.1.2");
    EXPECT_EQ(page->list()->topLevelItem(1)->text(1), "192.168.1.3");
}

// Another run of the program holds the alarm database's lock: Delete and Clear All
// wait for it as long as the lock's wait, while the window goes on painting, and then
// say which lock held it; nothing is deleted.
TEST_F(MaintenancePages, ARewriteWaitingForAnotherRunsLockKeepsTheWindowPainting)
{
    for (const char* press : {"Delete", "Clear All"}) {
        SCOPED_TRACE(press);
        ScratchFolder folder; // each press its own database
        const std::string database = folder.file("AlarmData.dat");
        media::SystemConfig db(folder.slashed());
        for (int n = 1; n <= 3; ++n) {
            db.AlarmDB_BeginRecord(folder.file("rec" + std::to_string(n) + ".avi"));
            db.AlarmDB_Append(static_cast<uint32_t>(10 * n), "192.168.1." + std::to_string(n));
        }
        QDialog sheet;
        std::vector<std::string> told;
        config::setMessageSink(sheet, [&told](QWidget*, const QString& text) { told.push_back(text.toStdString()); });
        auto* page = new AlarmDataPage({}, db, folder.slashed(), &sheet);
        (new QVBoxLayout(&sheet))->addWidget(page);
        sheet.show();
        ASSERT_EQ(page->list()->topLevelItemCount(), 3);
        page->list()->setCurrentItem(page->list()->topLevelItem(0));
        QPushButton* button = nullptr;
        for (auto* b : page->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(press))
                button = b;
        ASSERT_NE(button, nullptr);

        const auto otherRun = testfakes::anotherRunHoldingTheLockOf(database);
        ASSERT_TRUE(otherRun);
        platform::setFileLockWaitForTests(std::chrono::milliseconds(1500));
        testfakes::WindowTicks ticks;
        button->click();
        const int ticked = ticks.stop();
        platform::setFileLockWaitForTests(std::chrono::milliseconds(0));
        otherRun->release();

        EXPECT_GT(ticked, 0) << "the window handled no event while the wait lasted";
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(database + ".lock"), std::string::npos) << told[0];
        EXPECT_EQ(page->list()->topLevelItemCount(), 3);
        page->refresh();
        EXPECT_EQ(page->list()->topLevelItemCount(), 3) << "a record went from the file";
    }
}

} // namespace

// Once the program is ending, a maintenance page's message (a request the quit cut
// short) shows no box that would hold the quit up, as the other pages' messages.
TEST(MaintenanceMessages, NoBoxHoldsUpTheQuit)
{
    const auto messageAfterTheQuit = [] {
        controls::quitOffUiCalls();
        QWidget parent;
        bool boxShown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxShown = true;
                box->accept();
            }
        });
        watch.start(5);
        showMessage(&parent, QStringLiteral("Download file is failed!"));
        return boxShown ? 1 : 0;
    };
    EXPECT_EXIT(std::_Exit(messageAfterTheQuit()), ::testing::ExitedWithCode(0), "");
}
