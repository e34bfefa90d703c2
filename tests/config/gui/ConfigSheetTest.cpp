// The configuration sheet against the device simulator: opening by model, the
// pages showing the simulator's values, APPLY changing its sections, the sheet's
// messages and the progress bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "config/gui/AlarmDataPage.h"
#include "config/gui/CEventPage.h"
#include "config/gui/CameraPage.h"
#include "config/gui/ConfigSheet.h"
#include "config/gui/ConfigSheetController.h"
#include "config/gui/DetectionPage.h"
#include "config/gui/DevicePage.h"
#include "config/gui/DownloadFilePage.h"
#include "config/gui/DvrDatePage.h"
#include "config/gui/PeripheralPage.h"
#include "config/gui/RecordSettingPage.h"
#include "config/gui/ServerLogDialogs.h"
#include "config/gui/SheetProgress.h"
#include "config/gui/TimerRecordPage.h"
#include "config/model/DdnsModel.h"
#include "config/model/FtpModel.h"
#include "config/model/NetworkBackup.h"
#include "config/model/NetworkModel.h"
#include "config/model/ProgressMath.h"
#include "config/model/SntpModel.h"
#include "core/AppKernel.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/PtzTargetList.h"
#include "core/SysConfig.h"
#include "core/Timing.h"
#include "core/WindowMessages.h"
#include "fakes/ChildWatchdog.h"
#include "fakes/DevSim.h"
#include "fakes/QtTestApp.h"
#include "fakes/ScratchFolder.h"
#include "fakes/XKeys.h"
#include "guisupport/OffUiCall.h"
#include "platform/Messages.h"
#include "platform/Sync.h"
#include "tests/fakes/KernelRecord.h"

namespace {

const auto* const kQtEnvironment = testfakes::useQtApp();

using config::ConfigSheet;
using config::PageId;
using testfakes::DevSim;

// Runs act on the modal dialog of type T once it is up (from the dialog's own loop).
template <class T>
void onModal(std::function<void(T&)> act)
{
    // Owned by the application, so that a dialog that never came leaks nothing.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        T* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start(5);
}

// Runs the event loop until done() holds or about 10 s passed.
// Waits about tries x 10 ms (more when the machine is loaded).
bool waitUntil(const std::function<bool()>& done, int tries = 1000)
{
    for (int i = 0; i < tries; ++i) {
        if (done())
            return true;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return done();
}

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The control beside a page's label; the page is shown first.
template <class W = QLineEdit>
W* labelled(ConfigSheet* sheet, PageId id, const QString& label)
{
    sheet->setCurrentPage(sheet->indexOf(id));
    QWidget* page = sheet->page(id);
    if (page == nullptr)
        return nullptr;
    for (auto* l : page->findChildren<QLabel*>())
        if (l->text() == label) {
            auto* grid = qobject_cast<QGridLayout*>(l->parentWidget()->layout()->itemAt(0)->layout());
            int r = 0, c = 0, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(l), &r, &c, &rs, &cs);
            QWidget* w = grid->itemAtPosition(r, 1)->widget();
            if (auto* found = qobject_cast<W*>(w))
                return found;
            return w->findChild<W*>();
        }
    return nullptr;
}

class ConfigSheetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel_ = std::make_unique<core::AppKernel>();
        testfakes::useKernel(kernel_.get());
        kernel_->m_Settings.m_strServerName.set("127.0.0.1");
        kernel_->dw_VideoRunning.store(1);
        core::SetHostHeaderText("127.0.0.1");
        core::g_szCookie.set("cookie42");
        core::timing::setPauseScale(0.01);
        scratch_ = std::make_unique<testfakes::ScratchFolder>("corvexa-config");
        folder_ = scratch_->path();
        main_ = std::make_unique<QWidget>();
        main_->resize(400, 300);
        config::setMessageSink(*main_,
                               [this](QWidget*, const QString& text) { messages_.push_back(text.toStdString()); });
        controller_ = new config::ConfigSheetController(*kernel_, main_.get());
    }
    void TearDown() override
    {
        main_.reset(); // deletes the controller and its sheet
        core::g_szCookie.clear();
        core::g_PendingNetworkSettings.clear();
        core::SetHostHeaderText("");
        core::timing::setPauseScale(1.0);
        core::timing::setTimeOutScale(1.0);
        testfakes::useKernel(nullptr);
        kernel_.reset();
        scratch_.reset();
    }

    // Starts the simulator as model (firmware optional) and points the client at it.
    void device(const std::string& model, const std::string& firmware = "1070", std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--model", model, "--fps", "0", "--firmware", firmware};
        args.insert(args.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<DevSim>(args);
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        kernel_->m_Settings.m_wWebPort.store(sim_->port());
        kernel_->str_ProductID.set(model);
        kernel_->str_FWVersion.set(firmware);
    }
    ConfigSheet* open()
    {
        controller_->openOrClose();
        return controller_->sheet();
    }
    template <class W = QLineEdit>
    W* control(ConfigSheet* sheet, PageId id, const QString& label)
    {
        return labelled<W>(sheet, id, label);
    }
    // The SNTP page set to correct the time from the server, in time zone 18.
    void chooseSntpServerAndZone18(ConfigSheet* sheet)
    {
        auto* zone = control<QComboBox>(sheet, PageId::Sntp, "GMT:");
        ASSERT_NE(zone, nullptr);
        for (auto* r : sheet->page(PageId::Sntp)->findChildren<QRadioButton*>())
            if (r->text() == "Correct time from SNTP server")
                r->click();
        zone->setCurrentIndex(18);
    }
    std::vector<testfakes::DevSimRequest> sets() { return sim_->requests("/SetSysCfg.cgi"); }

    std::unique_ptr<core::AppKernel> kernel_;
    std::unique_ptr<DevSim> sim_;
    std::unique_ptr<QWidget> main_;
    config::ConfigSheetController* controller_ = nullptr;
    std::vector<std::string> messages_;
    std::unique_ptr<testfakes::ScratchFolder> scratch_;
    std::string folder_;
};

struct ModelCase {
    const char* model;
    const char* product; // the product code the login reported
    int pages;
    bool reboot;
};

class SheetByModel : public ConfigSheetFixture, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(SheetByModel, OpensWithThePagesOfTheModel)
{
    const auto& c = GetParam();
    device(c.model);
    kernel_->str_ProductID.set(c.product);
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(kernel_->dw_SheetOpen.load(), 1u);
    EXPECT_EQ(sheet->pageCount(), c.pages);
    EXPECT_EQ(sheet->rebootButton()->isVisibleTo(sheet), c.reboot);
    EXPECT_EQ(sheet->applyButton()->isVisibleTo(sheet), c.pages > 0);
    EXPECT_TRUE(sheet->exitButton()->isVisibleTo(sheet));
    EXPECT_EQ(sim_->requests("/GetSysCfg.cgi").size(), 1u);
    EXPECT_EQ(sim_->requests("/GetSysCfg.cgi")[0].param("Option"), "ALL");
}

INSTANTIATE_TEST_SUITE_P(Models, SheetByModel,
                         ::testing::Values(ModelCase{"467E", "467E", 17, false}, ModelCase{"412E", "412E", 12, true},
                                           ModelCase{"650C", "650C", 11, true}, ModelCase{"427W", "427W", 9, false},
                                           ModelCase{"467E", "999X", 0, false}));

TEST_F(ConfigSheetFixture, OpeningNeedsVideoAndAReadableConfiguration)
{
    device("412E");
    kernel_->dw_VideoRunning.store(0);
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(messages_, std::vector<std::string>{"You should connect the video server first"});

    kernel_->dw_VideoRunning.store(1);
    sim_->setFault("status", "/GetSysCfg.cgi", 1, {{"code", "500"}});
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(messages_.back(), "Get config Error!! Please Try again!!");
    EXPECT_EQ(kernel_->dw_SheetOpen.load(), 0u);
}

TEST_F(ConfigSheetFixture, ApplyWithNothingVisitedSendsNothingStoresLocalSettingsAndCloses)
{
    device("467E");
    kernel_->m_Settings.m_strRecordPath.set(folder_ + "/rec");
    kernel_->m_Settings.m_strSnapshotPath.set(folder_ + "/missing/snap");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->setCurrentPage(sheet->indexOf(PageId::Device)); // shown, not edited: nothing to send
    sheet->applyButton()->click();
    EXPECT_TRUE(sets().empty());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), ConfigSheet::kApplyCode);
    EXPECT_EQ(kernel_->dw_SheetOpen.load(), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/rec"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/missing")) << "one folder level only";
    EXPECT_EQ(kernel_->m_Settings.m_strSnapshotPath.get(), folder_ + "/missing/snap");
}

TEST_F(ConfigSheetFixture, OneFtpFieldSendsExactlyTheFtpSectionWithThatFieldChanged)
{
    device("412E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    const auto read = kernel_->m_DeviceConfig.read(core::kSysCfgFTP);
    auto* user = control(sheet, PageId::Ftp, "UserName : ");
    ASSERT_NE(user, nullptr);
    user->setText("uploader");
    sheet->applyButton()->click();

    const auto requests = sets();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target.substr(0, requests[0].target.find("&Size")),
              "/SetSysCfg.cgi?Option=FTP&Cookie=cookie42");
    const auto body = bytesOf(requests[0].body);
    ASSERT_EQ(body.size(), 104u);
    for (size_t i = 0; i < body.size(); ++i) {
        if (i < 36 || i >= 52) {
            EXPECT_EQ(body[i], read[i]) << i;
        }
    }
    EXPECT_EQ(std::string(requests[0].body, 36, 9), std::string("uploader\0", 9));
    EXPECT_EQ(kernel_->m_DeviceConfig.read(core::kSysCfgFTP), body) << "the shared copy holds what was sent";
}

// A recipient the device holds as a plain address too long for the page's own
// "name <address>" form neither keeps the operator on the Mail page nor holds up
// APPLY; deleting another recipient sends it back exactly as it was read.
TEST_F(ConfigSheetFixture, ALongRecipientTheDeviceHoldsNeitherLocksTheMailPageNorChanges)
{
    device("412E", "1010");
    const std::string plain = "a.rather.long.mailbox.name@example.test";
    std::string smtp(440, '\0');
    smtp.replace(136, plain.size(), plain);
    smtp.replace(184, 14, "bo <bo@x.test>");
    ASSERT_TRUE(sim_->setSection("SMTP", smtp));
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    auto* server = control(sheet, PageId::Mail, "Server :");
    ASSERT_NE(server, nullptr);
    server->setText("smtp.example.test");
    EXPECT_TRUE(sheet->setCurrentPage(sheet->indexOf(PageId::Ftp)));
    EXPECT_EQ(sheet->currentPage(), sheet->indexOf(PageId::Ftp));
    ASSERT_TRUE(sheet->setCurrentPage(sheet->indexOf(PageId::Mail)));
    auto* list = sheet->page(PageId::Mail)->findChild<QListWidget*>("MailAccounts");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    list->setCurrentRow(1);
    for (auto* b : sheet->page(PageId::Mail)->findChildren<QPushButton*>())
        if (b->text() == "DELETE")
            b->click();
    ASSERT_EQ(list->count(), 1);
    sheet->applyButton()->click();

    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_FALSE(sheet->isVisible());
    const auto requests = sets();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("Option"), "SMTP");
    ASSERT_EQ(requests[0].body.size(), 440u);
    EXPECT_EQ(requests[0].body.substr(8, 18), std::string("smtp.example.test\0", 18));
    EXPECT_EQ(requests[0].body.substr(136, 48), smtp.substr(136, 48));
    EXPECT_EQ(requests[0].body.substr(184, 48), std::string(48, '\0'));
}

// A web port of 0 the device holds is not the operator's doing: the Network page
// lets the operator go and APPLY sends nothing for it. A port typed outside
// 1-65535 keeps the operator on the page.
TEST_F(ConfigSheetFixture, AWebPortTheDeviceHoldsOutOfRangeDoesNotLockTheNetworkPage)
{
    device("412E", "1010");
    std::string ip(24, '\0');
    ip[4] = 127;
    ip[7] = 1; // 127.0.0.1, static, web port 0
    ASSERT_TRUE(sim_->setSection("IP", ip));
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    auto* port = control(sheet, PageId::Network, "Web Port :");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->text(), "0");
    EXPECT_TRUE(sheet->setCurrentPage(sheet->indexOf(PageId::Ftp)));
    EXPECT_TRUE(messages_.empty());
    ASSERT_TRUE(sheet->setCurrentPage(sheet->indexOf(PageId::Network)));
    port->setText("70000");
    EXPECT_FALSE(sheet->setCurrentPage(sheet->indexOf(PageId::Ftp)));
    EXPECT_EQ(messages_, std::vector<std::string>{"Please enter a port number from 1 to 65535."});
    port->setText("0");
    sheet->applyButton()->click();
    EXPECT_TRUE(sets().empty());
    EXPECT_FALSE(sheet->isVisible());
}

// Enter and Escape in a page's field neither close the sheet nor press one of its
// buttons, also while the account form holds them disabled; the edit stays and
// APPLY sends it.
TEST_F(ConfigSheetFixture, EnterAndEscapeKeepTheSheetOpenWithItsEdits)
{
    device("412E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    auto press = [](QWidget* target, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
        QApplication::processEvents();
    };
    const int keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape};

    auto* user = control(sheet, PageId::Ftp, "UserName : ");
    ASSERT_NE(user, nullptr);
    user->setFocus();
    user->setText("uploader");
    for (int key : keys) {
        press(user, key);
        ASSERT_TRUE(sheet->isVisible()) << key;
        EXPECT_EQ(user->text(), "uploader");
    }

    // The account form: the sheet's buttons are disabled and no key reaches them.
    sheet->setCurrentPage(sheet->indexOf(PageId::Account));
    QPushButton* add = nullptr;
    for (auto* b : sheet->page(PageId::Account)->findChildren<QPushButton*>())
        if (b->text() == "ADD")
            add = b;
    ASSERT_NE(add, nullptr);
    add->click();
    ASSERT_FALSE(sheet->applyButton()->isEnabled());
    for (QWidget* target : {static_cast<QWidget*>(sheet), static_cast<QWidget*>(sheet->applyButton()),
                            static_cast<QWidget*>(sheet->exitButton())})
        for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
            press(target, key);
            ASSERT_TRUE(sheet->isVisible()) << key;
        }
    EXPECT_TRUE(sets().empty());
    for (auto* b : sheet->page(PageId::Account)->findChildren<QPushButton*>())
        if (b->text() == "EXIT" && b->isVisible())
            b->click(); // closes the form
    ASSERT_TRUE(sheet->applyButton()->isEnabled());

    sheet->applyButton()->click();
    const auto requests = sets();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::string(requests[0].body, 36, 9), std::string("uploader\0", 9));
}

TEST_F(ConfigSheetFixture, PagesShowTheSimulatorsValues)
{
    device("412E", "1010");
    std::string ftp(4, '\0');
    ftp.append("ftp.example.test").append(84, '\0');
    ASSERT_TRUE(sim_->setSection("FTP", ftp));
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(control(sheet, PageId::Ftp, "Server  : ")->text(), "ftp.example.test");
    EXPECT_EQ(control(sheet, PageId::Network, "User Name :")->text(), "pppoe-user");
    const auto system = kernel_->m_DeviceConfig.read(core::kSysCfgSYSTEM);
    const std::string title(reinterpret_cast<const char*>(system.data() + 20), 8);
    EXPECT_EQ(control(sheet, PageId::General, "Title :")->text().toStdString(), title.substr(0, title.find('\0')));
    EXPECT_FALSE(control(sheet, PageId::General, "Title :")->text().isEmpty());
}

TEST_F(ConfigSheetFixture, AWebPortChangeSendsIpPausesAndTheNextRequestReachesTheNewPort)
{
    device("467E");
    DevSim moved({"--model", "467E", "--fps", "0"});
    ASSERT_TRUE(moved.ok()) << moved.error();
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    auto* port = control(sheet, PageId::Network, "Web Port :");
    ASSERT_NE(port, nullptr);
    port->setText(QString::number(moved.port()));
    sheet->applyButton()->click();

    ASSERT_EQ(sets().size(), 1u);
    EXPECT_EQ(sets()[0].param("Option"), "IP");
    EXPECT_EQ(uint8_t(sets()[0].body[16]) | (uint8_t(sets()[0].body[17]) << 8), moved.port());
    EXPECT_EQ(kernel_->m_Settings.m_wWebPort.load(), moved.port());
    std::vector<uint8_t> inf(44);
    ASSERT_EQ(core::GetSystemConfig(core::kSysCfgINF, inf.data(), uint32_t(inf.size())), 1);
    EXPECT_EQ(moved.requests("/GetSysCfg.cgi").size(), 1u);
}

TEST_F(ConfigSheetFixture, PppoeWithDdnsOffRefusesApplyAndTheSheetStaysOpen)
{
    device("412E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    control<QRadioButton>(sheet, PageId::Ddns, "DDNS:"); // shows the page
    sheet->findChild<QRadioButton*>();                   // (any)
    for (auto* r : sheet->page(PageId::Ddns)->findChildren<QRadioButton*>())
        if (r->text() == "Disable")
            r->click();
    sheet->setCurrentPage(sheet->indexOf(PageId::Network));
    for (auto* r : sheet->page(PageId::Network)->findChildren<QRadioButton*>())
        if (r->text() == "PPPOE")
            r->click();
    sheet->applyButton()->click();
    EXPECT_TRUE(sets().empty());
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(),
              "PPPOE and DDNS should be enable at the same time.\nPlease confirm your setting again.");
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(ConfigSheetFixture, TheSetupButtonClosesAnOpenSheetWithoutSending)
{
    device("650C");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    control(sheet, PageId::Ftp, "UserName : ")->setText("changed");
    const std::shared_ptr<config::SheetProgressLink> progress = sheet->progressLink();
    controller_->openOrClose();
    EXPECT_EQ(controller_->sheet(), nullptr);
    EXPECT_EQ(kernel_->dw_SheetOpen.load(), 0u);
    EXPECT_TRUE(sets().empty());
    EXPECT_FALSE(progress->send(config::kProgressShow)) << "no progress record after the sheet went";
}

TEST_F(ConfigSheetFixture, SyncTimeSendsTheRequestThenSntpOnceAcrossApply)
{
    device("412E", "1010");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NO_FATAL_FAILURE(chooseSntpServerAndZone18(sheet));
    for (auto* b : sheet->page(PageId::Sntp)->findChildren<QPushButton*>())
        if (b->text() == "Sync Time")
            b->click();
    ASSERT_TRUE(testfakes::pumpUntil([&] { return sets().size() == 1; }, 5000));
    const auto sync = sim_->requests("/SyncTime.cgi");
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].target, "/SyncTime.cgi?Cookie=cookie42&Mode=1&ServerMode=1&NationID=18&Hour=-3&Minute=-30");
    EXPECT_EQ(sets()[0].param("Option"), "SNTP");
    EXPECT_EQ(uint8_t(sets()[0].body[2]), 0xFD);
    sheet->applyButton()->click();
    EXPECT_EQ(sets().size(), 1u);
}

// Sync Time whose SNTP section the device refuses (the connection closed, status
// 500) or never answers: the refusal is told as APPLY tells it, the sheet's section
// and the page's baseline stay as the device holds them, and APPLY sends the page's
// values again; once the device took them the program's copy holds them.
TEST_F(ConfigSheetFixture, ARefusedSyncTimeSectionIsToldAndApplySendsItAgain)
{
    const testfakes::FaultCase faults[] = {
        {"connection closed", "refuse", {}},
        {"status 500", "status", {{"code", "500"}}},
        {"no answer", "stall-reply", {{"ms", "0"}}},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        messages_.clear();
        device("412E", "1010");
        ConfigSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseSntpServerAndZone18(sheet));
        const auto held = sheet->sections().span(core::kSysCfgSNTP);
        const std::vector<uint8_t> before(held.begin(), held.end());
        ASSERT_NE(before[5], 18);
        ASSERT_GE(sim_->setFault(fault.kind, "/SetSysCfg.cgi", 1, fault.args), 0);
        core::timing::setTimeOutScale(0.01); // the unanswered send gives up soon
        for (auto* b : sheet->page(PageId::Sntp)->findChildren<QPushButton*>())
            if (b->text() == "Sync Time")
                b->click();
        ASSERT_TRUE(testfakes::pumpUntil([&] { return !messages_.empty(); }, 10000));
        core::timing::setTimeOutScale(1.0);
        EXPECT_EQ(messages_, std::vector<std::string>{"Change System Config is failed"});
        EXPECT_EQ(sim_->requests("/SyncTime.cgi").size(), 1u);
        ASSERT_EQ(sets().size(), 1u);
        const auto after = sheet->sections().span(core::kSysCfgSNTP);
        EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.end()), before) << "the sheet's copy is the device's";

        sheet->applyButton()->click();
        ASSERT_EQ(sets().size(), 2u) << "APPLY sends what the device refused";
        EXPECT_EQ(sets()[1].param("Option"), "SNTP");
        EXPECT_EQ(uint8_t(sets()[1].body[5]), 18);
        EXPECT_EQ(messages_.size(), 1u);
        EXPECT_EQ(kernel_->m_DeviceConfig.read(core::kSysCfgSNTP), bytesOf(sets()[1].body));
    }
}

// "/SyncTime.cgi" refused with a status other than 200 says that the device refused
// it; only a request never answered says "Send command timeout". A reply with
// status 200 is the device's yes, whatever its body.
TEST_F(ConfigSheetFixture, SyncTimeTellsARefusalApartFromNoAnswer)
{
    device("412E", "1010");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NO_FATAL_FAILURE(chooseSntpServerAndZone18(sheet));
    QPushButton* sync = nullptr;
    for (auto* b : sheet->page(PageId::Sntp)->findChildren<QPushButton*>())
        if (b->text() == "Sync Time")
            sync = b;
    ASSERT_NE(sync, nullptr);
    const struct {
        const char* name;
        std::function<void()> arm;
        std::vector<std::string> told;
    } answers[] = {
        {"status 500",
         [this] {
             ASSERT_GE(sim_->setFault("status", "/SyncTime.cgi", 1, {{"code", "500"}}), 0);
         },
         {"Send command to device is failed !!"}},
        {"status 403 with a body",
         [this] {
             ASSERT_GE(sim_->setFault("status", "/SyncTime.cgi", 1, {{"code", "403"}, {"body", "NO"}}), 0);
         },
         {"Send command to device is failed !!"}},
        {"connection closed",
         [this] { ASSERT_GE(sim_->setFault("refuse", "/SyncTime.cgi"), 0); },
         {"Send command timeout"}},
        {"no answer",
         [this] {
             ASSERT_GE(sim_->setFault("stall-reply", "/SyncTime.cgi", 1, {{"ms", "0"}}), 0);
             core::timing::setTimeOutScale(0.01);
         },
         {"Send command timeout"}},
        {"status 200 with a long body",
         [this] { ASSERT_TRUE(sim_->setReply("/SyncTime.cgi", 200, std::string(6000, 'x'))); },
         {}},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        messages_.clear();
        ASSERT_NO_FATAL_FAILURE(answer.arm());
        sync->click();
        core::timing::setTimeOutScale(1.0);
        // The section follows once the sheet handled its message (sent the first time only).
        ASSERT_TRUE(testfakes::pumpUntil([&] { return !sets().empty(); }, 10000));
        QApplication::processEvents();
        EXPECT_EQ(messages_, answer.told);
    }
    EXPECT_EQ(sim_->requests("/SyncTime.cgi").size(), 5u);
    EXPECT_EQ(sets().size(), 1u);
}

// REBOOT on a 412E: a device that takes it, or closes without a word as a device
// that restarts may, is left to restart; one that refuses it, or that cannot be
// reached at all, is told, so nobody waits for a restart that never comes. The
// sheet stays open.
TEST_F(ConfigSheetFixture, RebootTellsARefusalAndAnUnreachableDeviceButNotAClose)
{
    device("412E", "1010");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    const struct {
        const char* name;
        std::function<void()> arm;
        std::vector<std::string> told;
    } answers[] = {
        {"status 200", [] {}, {}},
        {"closed without an answer", [this] { ASSERT_GE(sim_->setFault("refuse", "/Reboot.cgi"), 0); }, {}},
        {"status 500",
         [this] {
             ASSERT_GE(sim_->setFault("status", "/Reboot.cgi", 1, {{"code", "500"}}), 0);
         },
         {"Send command to device is failed !!"}},
        {"unreachable", [this] { sim_->stop(); }, {"Send command timeout"}}, // the last: the device is gone
    };
    size_t sent = 0;
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        messages_.clear();
        ASSERT_NO_FATAL_FAILURE(answer.arm());
        sheet->rebootButton()->click();
        if (sim_->pid() > 0) {
            ASSERT_TRUE(sim_->waitForRequests(++sent, "/Reboot.cgi"));
            EXPECT_EQ(sim_->requests("/Reboot.cgi").back().param("Cookie"), "cookie42");
        }
        EXPECT_EQ(messages_, answer.told);
        EXPECT_TRUE(sheet->isVisible());
    }
}

// A 467E whose firmware (before 1024) reads its configuration section by section:
// a section answered short is a failed read, told as one; the sheet does not open,
// so no section of zeros can go back to the device, and the program's copy of the
// section keeps what it held.
TEST_F(ConfigSheetFixture, ASectionAnsweredShortIsAFailedRead)
{
    const struct {
        const char* name;
        std::function<void(DevSim&)> arm;
    } answers[] = {
        {"every read one byte", [](DevSim& sim) { ASSERT_TRUE(sim.setReply("/GetSysCfg.cgi", 200, "\x01")); }},
        {"the FTP section one byte", [](DevSim& sim) { ASSERT_TRUE(sim.setSection("FTP", "\x01")); }},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        device("467E", "1020");
        messages_.clear();
        ASSERT_NE(open(), nullptr) << "whole sections open the sheet";
        controller_->openOrClose();
        const auto requestsBefore = sim_->requests("/GetSysCfg.cgi");
        ASSERT_FALSE(requestsBefore.empty());
        for (const auto& r : requestsBefore)
            EXPECT_NE(r.param("Option"), "ALL") << "read section by section";
        const std::vector<uint8_t> held(core::DeviceConfigSections::size(core::kSysCfgFTP), 0x5A);
        {
            std::lock_guard lock(kernel_->m_DeviceConfig.lock());
            std::copy(held.begin(), held.end(), kernel_->m_DeviceConfig.area(core::kSysCfgFTP));
        }

        ASSERT_NO_FATAL_FAILURE(answer.arm(*sim_));
        EXPECT_EQ(open(), nullptr);
        EXPECT_EQ(messages_, std::vector<std::string>{"Get config Error!! Please Try again!!"});
        EXPECT_EQ(kernel_->dw_SheetOpen.load(), 0u);
        EXPECT_TRUE(sets().empty());
        EXPECT_EQ(kernel_->m_DeviceConfig.read(core::kSysCfgFTP), held);
    }
}

TEST_F(ConfigSheetFixture, CtrlTabWrapsAndFrameCaptionsFollowTheTree)
{
    device("467E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->setCurrentPage(sheet->indexOf(PageId::Camera));
    EXPECT_EQ(sheet->frame()->caption(), "DVR-CAMERA");
    sheet->setCurrentPage(sheet->pageCount() - 1);
    EXPECT_EQ(sheet->tree()->currentItem()->text(0), "File Path");
    sheet->selectNextItem(false);
    EXPECT_EQ(sheet->tree()->currentItem()->text(0), "Network");
    sheet->selectNextItem(true);
    EXPECT_EQ(sheet->tree()->currentItem()->text(0), "File Path");
    EXPECT_EQ(sheet->tree()->currentItem()->parent()->text(0), "General");
}

TEST_F(ConfigSheetFixture, ProgressBarPaintsFromAnyThreadAndNeverDividesByZero)
{
    device("412E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    std::thread producer([progress = sheet->progressLink()] {
        progress->send(config::kProgressShow);
        progress->send(config::kProgressSetCurrent, 5); // no total yet
    });
    producer.join();
    EXPECT_FALSE(sheet->grab().isNull());
    EXPECT_TRUE(sheet->progress().state().visible);
    EXPECT_FALSE(config::progressDraw(100, 5, 0));
    const auto half = config::progressDraw(104, 30, 60);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->fill, 50);
    EXPECT_EQ(half->percent, 50);
    EXPECT_FALSE(half->textInsideBar);
    EXPECT_TRUE(config::progressDraw(104, 31, 60)->textInsideBar);
    sheet->progressLink()->send(config::kProgressHide);
    EXPECT_FALSE(sheet->progress().state().visible);
}

TEST_F(ConfigSheetFixture, PostedMessagesReachTheSheet)
{
    device("467E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(platform::PostMessage(sheet->handle(), core::WM_SHOW_BACKUP_PAGE));
    ASSERT_TRUE(
        testfakes::pumpUntil([&] { return sheet->currentPage() == sheet->indexOf(PageId::NetworkBackup); }, 5000));
    EXPECT_EQ(sheet->frame()->caption(), "DVR-Network Backup");
    // Without a server time page the sync-time message sends nothing.
    ASSERT_TRUE(platform::PostMessage(sheet->handle(), core::WM_SYNC_TIME));
    QApplication::processEvents();
    EXPECT_TRUE(sets().empty());
}

// Screenshots of the sheet on three pages, when CORVEXA_SCREENSHOT_DIR names a folder.
TEST_F(ConfigSheetFixture, Screenshots)
{
    const char* dir = std::getenv("CORVEXA_SCREENSHOT_DIR");
    if (dir == nullptr)
        GTEST_SKIP() << "CORVEXA_SCREENSHOT_DIR not set";
    device("412E", "1010");
    kernel_->sz_MacAddress.set("00AABB112233");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->progressLink()->send(config::kProgressShow);
    sheet->progressLink()->send(config::kProgressSetTotal, 60);
    sheet->progressLink()->send(config::kProgressSetCurrent, 40);
    const std::pair<PageId, const char*> shots[] = {{PageId::Network, "network"},
                                                    {PageId::Mail, "mail"},
                                                    {PageId::Sntp, "server-time"},
                                                    {PageId::General, "general"}};
    for (const auto& [id, name] : shots) {
        sheet->setCurrentPage(sheet->indexOf(id));
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        sheet->grab().save(QString("%1/sheet-%2.png").arg(dir, name));
    }
    controller_->openOrClose();
    device("467E", "1052", {"--log-count", "45", "--search-count", "45", "--search-page", "20"});
    kernel_->m_Settings.m_strProgramFolder.set(folder_ + "/");
    kernel_->m_Settings.m_strNetworkFileDirectory.set(folder_);
    kernel_->C_ControlD.Add(0, 1, core::kClassKrv316Dvr, core::kTargetMaster); // shows the alarm list
    sheet = open();
    ASSERT_NE(sheet, nullptr);
    const std::pair<PageId, const char*> ownShots[] = {{PageId::Ddns, "467e-ddns"},
                                                       {PageId::NetworkBackup, "467e-network-backup"},
                                                       {PageId::SearchList, "467e-search-list"},
                                                       {PageId::AlarmList, "467e-alarm-list"}};
    for (const auto& [id, name] : ownShots) {
        sheet->setCurrentPage(sheet->indexOf(id));
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        sheet->grab().save(QString("%1/sheet-%2.png").arg(dir, name));
    }
    // The server log viewer over the sheet's General page.
    sheet->setCurrentPage(sheet->indexOf(PageId::General));
    const QString viewerShot = QString("%1/sheet-467e-server-log.png").arg(dir);
    onModal<config::gui::ServerLogViewerDialog>([viewerShot](config::gui::ServerLogViewerDialog& d) {
        QTimer::singleShot(200, &d, [&d, viewerShot] {
            d.grab().save(viewerShot);
            d.accept();
        });
    });
    for (auto* b : sheet->page(PageId::General)->findChildren<QPushButton*>())
        if (b->text() == "Server Log")
            b->click();
}

} // namespace

namespace {

TEST_F(ConfigSheetFixture, DdnsAutoFollowsTheNetworkPagesAddressTypeOnA467E)
{
    device("467E", "1052");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->setCurrentPage(sheet->indexOf(PageId::Ddns));
    QCheckBox* box = sheet->page(PageId::Ddns)->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisibleTo(sheet->page(PageId::Ddns))) << "static address";
    sheet->setCurrentPage(sheet->indexOf(PageId::Network));
    for (auto* r : sheet->page(PageId::Network)->findChildren<QRadioButton*>())
        if (r->text() == "DHCP")
            r->click();
    sheet->setCurrentPage(sheet->indexOf(PageId::Ddns));
    EXPECT_TRUE(box->isVisibleTo(sheet->page(PageId::Ddns)));
}

TEST_F(ConfigSheetFixture, AnUnknownAddressTypeIsShownAsPppoeAndSentBackUnchanged)
{
    device("412E", "1010");
    std::string ip(24, '\0');
    ip[16] = char(80);
    ip[22] = char(5);
    ASSERT_TRUE(sim_->setSection("IP", ip));
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    bool pppoeChecked = false;
    for (auto* r : sheet->page(PageId::Network)->findChildren<QRadioButton*>())
        if (r->text() == "PPPOE")
            pppoeChecked = r->isChecked();
    EXPECT_TRUE(pppoeChecked);
    sheet->applyButton()->click();
    EXPECT_TRUE(sets().empty()) << "type 5 goes back unchanged: nothing to send";
}

} // namespace

namespace {

TEST_F(ConfigSheetFixture, TurboStepAndTitleFromTheGeneralPageReachTheProgram)
{
    device("412E", "1010");
    kernel_->b_TurboStep.store(7);
    kernel_->m_Settings.m_bAlarmAutoSwitchVideo.store(1);
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    auto* turbo = control<QComboBox>(sheet, PageId::General, "Turbo step :");
    ASSERT_NE(turbo, nullptr);
    EXPECT_EQ(turbo->currentText(), "7");
    turbo->setCurrentIndex(2);
    // The device's title fits the page's 8 characters: shown whole, as the viewer shows it.
    const auto system = kernel_->m_DeviceConfig.read(core::kSysCfgSYSTEM);
    const std::string deviceTitle(reinterpret_cast<const char*>(system.data()) + 20);
    EXPECT_EQ(deviceTitle, "SIM-412E");
    EXPECT_EQ(control(sheet, PageId::General, "Title :")->text().toStdString(), deviceTitle);
    control(sheet, PageId::General, "Title :")->setText("GATE");
    sheet->applyButton()->click();
    EXPECT_EQ(kernel_->b_TurboStep.load(), 3);
    EXPECT_EQ(kernel_->str_DeviceName.get(), "GATE");
    EXPECT_EQ(kernel_->m_Settings.m_bAlarmAutoSwitchVideo.load(), 1) << "its page was never shown";
    ASSERT_EQ(sets().size(), 1u);
    EXPECT_EQ(sets()[0].param("Option"), "SYSTEM");
    EXPECT_EQ(std::string(sets()[0].body, 20, 5), std::string("GATE\0", 5));
}

} // namespace

namespace {

template <class T>
T* inner(ConfigSheet* sheet, PageId id)
{
    if (!sheet->setCurrentPage(sheet->indexOf(id)) || sheet->page(id) == nullptr)
        return nullptr;
    return dynamic_cast<T*>(sheet->page(id));
}

// The client's own pages of a 467E with a linked recorder (the alarm list needs
// one): each is in the tree and opens on its window without a message; the two
// disk lists are asked for.
TEST_F(ConfigSheetFixture, AlarmListNetworkBackupAndSearchListOpenOnA467E)
{
    device("467E");
    kernel_->m_Settings.m_strProgramFolder.set(folder_ + "/");
    kernel_->C_ControlD.Add(0, 1, core::kClassKrv316Dvr, core::kTargetMaster);
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    for (PageId id : {PageId::AlarmList, PageId::NetworkBackup, PageId::SearchList})
        ASSERT_GE(sheet->indexOf(id), 0) << int(id);
    EXPECT_NE(inner<config::gui::AlarmDataPage>(sheet, PageId::AlarmList), nullptr);
    EXPECT_NE(inner<config::gui::DownloadFilePage>(sheet, PageId::NetworkBackup), nullptr);
    EXPECT_EQ(sheet->frame()->caption(), "DVR-Network Backup");
    EXPECT_NE(inner<config::gui::CEventPage>(sheet, PageId::SearchList), nullptr);
    EXPECT_EQ(sim_->requests("/GetDvrHDD.cgi").size(), 2u);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    // Nothing edited: APPLY sends nothing and closes.
    sheet->applyButton()->click();
    EXPECT_TRUE(sets().empty());
    EXPECT_EQ(kernel_->dw_SheetOpen.load(), 0u);
}

// A recording chosen in the search list's full list brings the sheet onto the
// Network Backup page, which takes the recording's channel; APPLY keeps the search
// list's changed maximum.
TEST_F(ConfigSheetFixture, TheSearchListsHandOffShowsTheNetworkBackupPage)
{
    device("467E", "1070", {"--search-count", "45", "--search-page", "20"});
    kernel_->m_Settings.m_wSearchListMaxNumber = 100;
    config::PendingBackupRequest stale;
    stale.flag = 1;
    stale.channel = 9;
    config::setPendingBackupRequest(stale);
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(config::takePendingBackupRequest().flag, 0) << "an earlier sheet's hand-over is dropped";

    auto* search = inner<config::gui::CEventPage>(sheet, PageId::SearchList);
    ASSERT_NE(search, nullptr);
    int rows = 0;
    search->beforeFullList = [&rows](config::gui::FullListDialog& d) {
        rows = d.list()->topLevelItemCount();
        QTimer::singleShot(0, &d, [&d] { d.download(0); });
    };
    search->downloadList();
    EXPECT_EQ(rows, 45);
    ASSERT_TRUE(
        testfakes::pumpUntil([&] { return sheet->currentPage() == sheet->indexOf(PageId::NetworkBackup); }, 5000));
    EXPECT_EQ(sheet->frame()->caption(), "DVR-Network Backup");
    EXPECT_EQ(config::takePendingBackupRequest().flag, 0) << "the backup page took the recording";
    EXPECT_FALSE(sheet->progress().state().visible) << "the list download hid the sheet's bar";

    sheet->setCurrentPage(sheet->indexOf(PageId::SearchList));
    auto* max = search->findChild<QSpinBox*>();
    ASSERT_NE(max, nullptr);
    max->setValue(60);
    sheet->applyButton()->click();
    EXPECT_EQ(kernel_->m_Settings.m_wSearchListMaxNumber.load(), 60);
    EXPECT_TRUE(sets().empty());
}

// The General page's "Server Log" opens the model's viewer over the simulator's log.
TEST_F(ConfigSheetFixture, TheServerLogButtonOpensTheViewerOfTheModel)
{
    struct Case {
        const char* model;
        const char* firmware;
        bool dvrViewer;
        const char* maxLog; // typed into MAX LOG LIST (null: left as it is)
        int rows;           // of the simulator's 45; the plain viewer's first filter hides 6
    };
    for (const Case& c : {Case{"467E", "1070", true, nullptr, 45}, Case{"412E", "1010", false, nullptr, 39},
                          Case{"467E", "1070", true, "20", 20}}) {
        SCOPED_TRACE(std::string(c.model) + " max " + (c.maxLog ? c.maxLog : "-"));
        if (controller_->sheet() != nullptr)
            controller_->openOrClose();
        device(c.model, c.firmware, {"--log-count", "45"});
        ConfigSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        sheet->setCurrentPage(sheet->indexOf(PageId::General));
        QPushButton* button = nullptr;
        for (auto* b : sheet->page(PageId::General)->findChildren<QPushButton*>())
            if (b->text() == "Server Log")
                button = b;
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        if (c.maxLog != nullptr)
            control(sheet, PageId::General, "MAX LOG LIST :")->setText(c.maxLog);
        int rows = -1;
        bool dvr = false;
        onModal<config::gui::ServerLogViewerDialog>([&](config::gui::ServerLogViewerDialog& d) {
            rows = d.list()->topLevelItemCount();
            dvr = dynamic_cast<config::gui::DvrServerLogDialog*>(&d) != nullptr;
            d.accept();
        });
        button->click();
        // The whole log is fetched page by page: allow a sanitizer build on a loaded machine.
        EXPECT_TRUE(waitUntil([&] { return rows >= 0 && button->text() == "Server Log"; }, 6000));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(dvr, c.dvrViewer);
        EXPECT_FALSE(sim_->requests("/Getlog.cgi").empty());
        EXPECT_FALSE(sheet->progress().state().visible);
        EXPECT_TRUE(messages_.empty());
    }
}

// The download runs beside the sheet: the button reads "Cancel", the sheet's other
// controls keep answering while the device stalls, and Cancel ends the request in
// flight at once (not after its time-out) and gives the button its text back.
TEST_F(ConfigSheetFixture, CancelStopsAStalledServerLogDownloadAtOnce)
{
    device("467E", "1070", {"--log-count", "45"});
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->setCurrentPage(sheet->indexOf(PageId::General));
    QPushButton* button = nullptr;
    for (auto* b : sheet->page(PageId::General)->findChildren<QPushButton*>())
        if (b->text() == "Server Log")
            button = b;
    ASSERT_NE(button, nullptr);
    ASSERT_GE(sim_->setFault("stall-reply", "/Getlog.cgi", 1, {{"ms", "0"}}), 0);
    bool viewerOpened = false;
    onModal<config::gui::ServerLogViewerDialog>([&](config::gui::ServerLogViewerDialog& d) {
        viewerOpened = true;
        d.accept();
    });

    // A request time-out the test never reaches: the Cancel below returns only
    // because it ended the request. Should it not, a watchdog ends the stall after a
    // generous while by stopping the simulator, and says so.
    core::timing::setTimeOutScale(1000.0);
    button->click();
    EXPECT_EQ(button->text(), "Cancel");
    ASSERT_TRUE(sim_->waitForRequests(1, "/Getlog.cgi"));
    // Meanwhile the sheet answers: another page and back, a typed title.
    EXPECT_TRUE(sheet->setCurrentPage(sheet->indexOf(PageId::Network)));
    EXPECT_TRUE(sheet->setCurrentPage(sheet->indexOf(PageId::General)));
    QLineEdit* title = control(sheet, PageId::General, "Title :");
    ASSERT_NE(title, nullptr);
    title->clear();
    title->setFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "X");
    QApplication::sendEvent(title, &key);
    EXPECT_EQ(title->text(), "X");
    QApplication::processEvents();
    EXPECT_EQ(button->text(), "Cancel") << "still downloading";

    platform::Event cancelled(platform::EventReset::Manual, false);
    std::atomic<bool> watchdogEndedTheStall{false};
    std::thread watchdog([&] {
        if (!cancelled.wait(60000)) {
            watchdogEndedTheStall = true;
            sim_->stop();
        }
    });
    button->click();
    cancelled.set();
    watchdog.join();
    core::timing::setTimeOutScale(1.0);
    EXPECT_FALSE(watchdogEndedTheStall) << "the stalled request was not shut down";
    EXPECT_EQ(button->text(), "Server Log");
    EXPECT_FALSE(sheet->progress().state().visible);
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_FALSE(viewerOpened);
    EXPECT_TRUE(messages_.empty());

    // The next press downloads again and shows the viewer.
    button->click();
    EXPECT_TRUE(waitUntil([&] { return viewerOpened && button->text() == "Server Log"; }));
}

// The page's button of that text (the page is shown first).
QPushButton* pageButton(ConfigSheet* sheet, PageId id, const QString& text)
{
    if (!sheet->setCurrentPage(sheet->indexOf(id)) || sheet->page(id) == nullptr)
        return nullptr;
    for (auto* b : sheet->page(id)->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A repeat of a Return held down at widget, as the X server sends it while the key stays down.
void heldReturn(QWidget* widget)
{
    testfakes::XKeyboard::repeat(widget, Qt::Key_Return);
    testfakes::XKeyboard::deliver();
}

// How many requests of path carry name=value.
size_t requestsWith(const DevSim& sim, const std::string& path, const char* name, const char* value)
{
    const auto all = sim.requests(path);
    return size_t(std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.param(name) == value; }));
}

// A server log the device refused, never answered, or answered without a count is
// said once, with the download's failure text; the button is "Server Log" again
// and no viewer opens.
TEST_F(ConfigSheetFixture, AServerLogDownloadThatFailedIsToldOnce)
{
    device("467E", "1070", {"--log-count", "45"});
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    QPushButton* button = pageButton(sheet, PageId::General, "Server Log");
    ASSERT_NE(button, nullptr);
    bool viewerOpened = false;
    auto* watch = new QTimer(sheet);
    QObject::connect(watch, &QTimer::timeout, [&viewerOpened] {
        if (auto* d = dynamic_cast<config::gui::ServerLogViewerDialog*>(QApplication::activeModalWidget())) {
            viewerOpened = true;
            d->reject();
        }
    });
    watch->start(5);
    const struct {
        const char* name;
        std::function<void()> arm;
    } answers[] = {
        {"status 500",
         [this] {
             ASSERT_GE(sim_->setFault("status", "/Getlog.cgi", 1, {{"code", "500"}}), 0);
         }},
        {"connection closed", [this] { ASSERT_GE(sim_->setFault("refuse", "/Getlog.cgi"), 0); }},
        {"no answer",
         [this] {
             ASSERT_GE(sim_->setFault("stall-reply", "/Getlog.cgi", 1, {{"ms", "0"}}), 0);
             core::timing::setTimeOutScale(0.01);
         }},
        {"a count reply without a count", [this] { ASSERT_TRUE(sim_->setReply("/Getlog.cgi", 200, "NUMBER=5;")); }},
        {"a count of five and no entry", [this] { ASSERT_TRUE(sim_->setReply("/Getlog.cgi", 200, "COUNT=5;")); }},
    };
    size_t asked = 0;
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        messages_.clear();
        ASSERT_NO_FATAL_FAILURE(answer.arm());
        button->click();
        EXPECT_TRUE(waitUntil([&] { return button->text() == "Server Log"; }));
        // The request took its fault before the next one comes (the simulator logs
        // a request it never answers in its own time).
        EXPECT_TRUE(sim_->waitForRequests(++asked, "/Getlog.cgi"));
        core::timing::setTimeOutScale(1.0);
        sim_->clearReply("/Getlog.cgi");
        QApplication::processEvents();
        EXPECT_EQ(messages_, std::vector<std::string>{"Send command to device is failed !!"});
        EXPECT_FALSE(viewerOpened);
        EXPECT_FALSE(sheet->progress().state().visible);
    }
    // The log read in full opens the viewer without a word.
    messages_.clear();
    button->click();
    EXPECT_TRUE(waitUntil([&] { return viewerOpened && button->text() == "Server Log"; }));
    EXPECT_TRUE(messages_.empty());
}

// A log that ends before the count the device announced (its second page answered
// without an entry): the operator is told how many entries were announced and how
// many came, before the viewer shows the ones that came.
TEST_F(ConfigSheetFixture, AServerLogShorterThanAnnouncedIsToldAndShown)
{
    device("467E", "1070", {"--log-count", "60"});
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    QPushButton* button = pageButton(sheet, PageId::General, "Server Log");
    ASSERT_NE(button, nullptr);
    ASSERT_GT(sim_->setFault("status", "/Getlog.cgi", 1, {{"code", "200"}, {"skip", "2"}}), 0);
    int rows = -1;
    std::vector<std::string> toldBeforeTheViewer;
    onModal<config::gui::ServerLogViewerDialog>([&](config::gui::ServerLogViewerDialog& d) {
        rows = d.list()->topLevelItemCount();
        toldBeforeTheViewer = messages_;
        d.accept();
    });
    button->click();
    EXPECT_TRUE(waitUntil([&] { return rows >= 0 && button->text() == "Server Log"; }, 6000));
    EXPECT_EQ(rows, 30);
    const std::vector<std::string> told{
        "The device announced 60 log entries but sent only 30. The list shows the entries that came."};
    EXPECT_EQ(toldBeforeTheViewer, told);
    EXPECT_EQ(messages_, told);
    EXPECT_EQ(sim_->requests("/Getlog.cgi").size(), 3u);
}

// The disk list that the search list and network backup pages read when first shown:
// when the device refused it, never answered or sent a bitmap cut short, each page
// says so once, the first time it is current, and lists no disk.
TEST_F(ConfigSheetFixture, ADiskListTheDeviceDidNotGiveIsToldOnce)
{
    const struct {
        const char* name;
        std::function<void(DevSim&)> arm;
    } answers[] = {
        {"status 500",
         [](DevSim& sim) {
             ASSERT_GE(sim.setFault("status", "/GetDvrHDD.cgi", 2, {{"code", "500"}}), 0);
         }},
        {"connection closed", [](DevSim& sim) { ASSERT_GE(sim.setFault("refuse", "/GetDvrHDD.cgi", 2), 0); }},
        {"no answer",
         [](DevSim& sim) {
             ASSERT_GE(sim.setFault("stall-reply", "/GetDvrHDD.cgi", 2, {{"ms", "0"}}), 0);
             core::timing::setTimeOutScale(0.01);
         }},
        {"a bitmap a byte short",
         [](DevSim& sim) {
             ASSERT_TRUE(sim.setReply("/GetDvrHDD.cgi", 200, std::string(config::kDiskReplyBytes - 1, '\x13')));
         }},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        if (controller_->sheet() != nullptr)
            controller_->openOrClose();
        device("467E", "1070", {"--hdd-bitmap", "0x13"});
        ConfigSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        ASSERT_NO_FATAL_FAILURE(answer.arm(*sim_));
        for (PageId id : {PageId::SearchList, PageId::NetworkBackup}) {
            SCOPED_TRACE(int(id));
            messages_.clear();
            ASSERT_TRUE(sheet->setCurrentPage(sheet->indexOf(id)));
            EXPECT_EQ(messages_, std::vector<std::string>{"Get config Error!! Please Try again!!"});
            auto* disks = sheet->page(id)->findChild<QComboBox*>();
            ASSERT_NE(disks, nullptr);
            EXPECT_EQ(disks->count(), 0);
            ASSERT_TRUE(sheet->setCurrentPage(sheet->indexOf(PageId::Network)));
            ASSERT_TRUE(sheet->setCurrentPage(sheet->indexOf(id)));
            EXPECT_EQ(messages_.size(), 1u) << "told once";
            // The page's button says the list was not read, not that there is no disk
            // or no record.
            const QString text =
                id == PageId::SearchList ? QStringLiteral("Download HDD List") : QStringLiteral("Start");
            QPushButton* button = nullptr;
            for (auto* b : sheet->page(id)->findChildren<QPushButton*>())
                if (b->text() == text)
                    button = b;
            ASSERT_NE(button, nullptr);
            messages_.clear();
            button->click();
            EXPECT_EQ(messages_, std::vector<std::string>{"Get config Error!! Please Try again!!"});
        }
        core::timing::setTimeOutScale(1.0);
        EXPECT_TRUE(sim_->waitForRequests(2, "/GetDvrHDD.cgi"));
        EXPECT_EQ(sim_->requests("/GetDvrHDD.cgi").size(), 2u);
    }
}

// A Return held down on a page's button, or on the box that ends what the button
// started, reaches the button again with every repeat of the key: the buttons that
// send a request take only a fresh press. The first Return is then often still
// held when the window the press opens comes up, and its repeats reach that
// window's default button: the log viewer stays open and the full list hands no
// recording over.
TEST_F(ConfigSheetFixture, AHeldReturnPressesNoRequestButtonAgain)
{
    struct Case {
        const char* model;
        const char* firmware;
        PageId page;
        const char* button;
        const char* path; // the request the button sends
        const char* name; // and the parameter that marks its first request
        const char* value;
    };
    const Case cases[] = {
        {"467E", "1070", PageId::General, "Server Log", "/Getlog.cgi", "STATE", "COUNT"},
        {"467E", "1070", PageId::SearchList, "Download HDD List", "/GetSearchList.cgi", "STATE", "LAST"},
        {"467E", "1070", PageId::OnlineUser, "Info \nRefresh", "/GetSysCfg.cgi", "Option", "ONLINE"},
        {"412E", "1010", PageId::Sntp, "Sync Time", "/SyncTime.cgi", "Cookie", "cookie42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (controller_->sheet() != nullptr)
            controller_->openOrClose();
        device(c.model, c.firmware, {"--log-count", "45", "--search-count", "45"});
        ConfigSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        QPushButton* button = pageButton(sheet, c.page, c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->autoDefault()) << "a button of the sheet takes Return";
        messages_.clear();

        // Each window a press opens: the key's repeats reach it first, then it is closed.
        int windows = 0;
        bool windowsStayed = true;
        auto* atTheWindow = new QTimer(sheet);
        QObject::connect(atTheWindow, &QTimer::timeout, [&] {
            auto* d = dynamic_cast<QDialog*>(QApplication::activeModalWidget());
            if (d == nullptr || dynamic_cast<QMessageBox*>(d) != nullptr || d->property("held").toBool())
                return;
            d->setProperty("held", true);
            ++windows;
            for (int i = 0; i < 3; ++i)
                heldReturn(d);
            for (auto* b : d->findChildren<QPushButton*>())
                heldReturn(b);
            windowsStayed = windowsStayed && d->isVisible();
            d->reject();
        });
        atTheWindow->start(5);

        for (int i = 0; i < 3; ++i)
            heldReturn(button);
        QApplication::processEvents();
        EXPECT_EQ(button->text().toStdString(), c.button);
        EXPECT_EQ(requestsWith(*sim_, c.path, c.name, c.value), 0u) << "a repeat pressed the button";

        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] {
            return requestsWith(*sim_, c.path, c.name, c.value) >= 1 && button->text() == c.button
                && (windows > 0 || (c.page != PageId::General && c.page != PageId::SearchList));
        }));
        QApplication::processEvents();
        EXPECT_EQ(requestsWith(*sim_, c.path, c.name, c.value), 1u);
        EXPECT_TRUE(windowsStayed) << "a repeat closed or pressed the opened window's default button";
        EXPECT_EQ(config::takePendingBackupRequest().flag, 0) << "a repeat handed a recording over";
        EXPECT_TRUE(messages_.empty()) << messages_.front();
        delete atTheWindow;
    }
}

// "CLEAR SERVER LOG" asks first. A clear the device refused or never answered is
// told (a refusal apart from no answer) and the viewer stays open; one it took
// closes the viewer without a word.
TEST_F(ConfigSheetFixture, AClearOfTheServerLogTheDeviceDidNotTakeIsTold)
{
    const struct {
        const char* name;
        std::function<void()> arm;
        std::vector<std::string> told;
        bool viewerStays;
    } answers[] = {
        {"status 500",
         [this] {
             ASSERT_GE(sim_->setFault("status", "/ClearLog.cgi", 1, {{"code", "500"}}), 0);
         },
         {"Send command to device is failed !!"},
         true},
        {"connection closed",
         [this] { ASSERT_GE(sim_->setFault("refuse", "/ClearLog.cgi"), 0); },
         {"Send command timeout"},
         true},
        {"no answer",
         [this] {
             ASSERT_GE(sim_->setFault("stall-reply", "/ClearLog.cgi", 1, {{"ms", "0"}}), 0);
             core::timing::setTimeOutScale(0.01);
         },
         {"Send command timeout"},
         true},
        {"taken", [] {}, {}, false},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        // A log of its own each time: the simulator clears its log before it answers.
        if (controller_->sheet() != nullptr)
            controller_->openOrClose();
        device("412E", "1010", {"--log-count", "45"});
        ConfigSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        QPushButton* button = pageButton(sheet, PageId::General, "Server Log");
        ASSERT_NE(button, nullptr);
        messages_.clear();
        ASSERT_NO_FATAL_FAILURE(answer.arm());
        bool asked = false, stayed = false, viewerCame = false;
        onModal<config::gui::ServerLogDialog>([&](config::gui::ServerLogDialog& viewer) {
            viewerCame = true;
            onModal<QMessageBox>([&](QMessageBox& question) {
                asked = question.text() == "Clear server log ?";
                question.button(QMessageBox::Yes)->click();
            });
            for (auto* b : viewer.findChildren<QPushButton*>())
                if (b->text() == "CLEAR SERVER LOG")
                    b->click();
            stayed = viewer.isVisible();
            viewer.reject();
        });
        button->click();
        EXPECT_TRUE(waitUntil([&] { return viewerCame && button->text() == "Server Log"; }));
        core::timing::setTimeOutScale(1.0);
        EXPECT_TRUE(asked);
        // The simulator logs a request it never answers in its own time.
        EXPECT_TRUE(sim_->waitForRequests(1, "/ClearLog.cgi"));
        EXPECT_EQ(sim_->requests("/ClearLog.cgi").size(), 1u);
        EXPECT_EQ(messages_, answer.told);
        EXPECT_EQ(stayed, answer.viewerStays);
    }
}

// A Return held down when the viewer opens (the one that pressed "Server Log") or
// when the question comes up neither presses "CLEAR SERVER LOG" nor answers Yes: the
// log is cleared only by a fresh answer.
TEST_F(ConfigSheetFixture, AHeldReturnNeverClearsTheServerLog)
{
    device("412E", "1010", {"--log-count", "45"});
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    QPushButton* button = pageButton(sheet, PageId::General, "Server Log");
    ASSERT_NE(button, nullptr);

    // Every question that comes up gets the key's repeats, then a fresh "No".
    int questions = 0, answeredByRepeats = 0;
    auto* atTheQuestion = new QTimer(sheet);
    QObject::connect(atTheQuestion, &QTimer::timeout, [&] {
        auto* question = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (question == nullptr || question->property("held").toBool())
            return;
        question->setProperty("held", true);
        ++questions;
        for (int i = 0; i < 3; ++i) {
            heldReturn(question);
            if (question->isVisible() && question->defaultButton() != nullptr)
                heldReturn(question->defaultButton());
        }
        if (!question->isVisible())
            ++answeredByRepeats;
        else
            question->button(QMessageBox::No)->click();
    });
    atTheQuestion->start(5);

    bool viewerCame = false, viewerStayed = false;
    onModal<config::gui::ServerLogDialog>([&](config::gui::ServerLogDialog& viewer) {
        viewerCame = true;
        for (int i = 0; i < 3; ++i)
            heldReturn(&viewer);
        for (auto* b : viewer.findChildren<QPushButton*>())
            heldReturn(b);
        viewerStayed = viewer.isVisible();
        // A click on "CLEAR SERVER LOG" asks; the held key does not answer.
        for (auto* b : viewer.findChildren<QPushButton*>())
            if (b->text() == "CLEAR SERVER LOG")
                b->click();
        viewer.reject();
    });
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return viewerCame && button->text() == "Server Log"; }));
    EXPECT_TRUE(viewerStayed);
    EXPECT_EQ(questions, 1) << "only the click asked";
    EXPECT_EQ(answeredByRepeats, 0);
    EXPECT_TRUE(sim_->requests("/ClearLog.cgi").empty());
    delete atTheQuestion;
}

} // namespace

namespace {

// The main window as far as its reconnect message goes: the disconnect it makes
// closes the configuration sheet when it is open.
class ReconnectWindow final : public QObject {
public:
    explicit ReconnectWindow(std::function<void()> onReconnect)
        : onReconnect_(std::move(onReconnect)), handle_(platform::registerWindow(this))
    {}
    ~ReconnectWindow() override { platform::unregisterWindow(handle_); }
    platform::WindowHandle handle() const { return handle_; }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != platform::AppMessageEvent::eventType())
            return QObject::event(e);
        if (static_cast<platform::AppMessageEvent*>(e)->message() == core::WM_RECONNECT)
            onReconnect_();
        return true;
    }

private:
    std::function<void()> onReconnect_;
    platform::WindowHandle handle_;
};

// A close of the sheet that arrives while APPLY waits for a slow device, as a
// window message whose handler closes the sheet or as a queued call doing the
// same, waits until APPLY has returned: APPLY ends on a live sheet and its result
// reaches the program; the sheet is closed, and deleted once APPLY has returned.
TEST_F(ConfigSheetFixture, ACloseArrivingDuringAStalledApplyWaitsUntilApplyReturns)
{
    for (const bool asMessage : {true, false}) {
        SCOPED_TRACE(asMessage ? "window message" : "queued call");
        device("412E");
        const QPointer<ConfigSheet> sheet = open();
        ASSERT_NE(sheet, nullptr);
        control(sheet, PageId::Ftp, "UserName : ")->setText("uploader");
        ASSERT_GE(sim_->setFault("stall-reply", "/SetSysCfg.cgi", 1, {{"ms", "500"}}), 0);
        bool closeHandled = false;
        const auto disconnect = [this, &closeHandled] {
            closeHandled = true;
            if (kernel_->dw_SheetOpen.load() != 0)
                controller_->openOrClose();
        };
        ReconnectWindow mainWindow(disconnect);
        // Posted before the click: the first events handled after it are those of
        // APPLY's wait.
        if (asMessage)
            ASSERT_TRUE(platform::PostMessage(mainWindow.handle(), core::WM_RECONNECT));
        else
            QMetaObject::invokeMethod(controller_, disconnect, Qt::QueuedConnection);

        sheet->applyButton()->click();
        ASSERT_FALSE(sheet.isNull()) << "APPLY returned into a deleted sheet";
        EXPECT_EQ(sheet->result(), ConfigSheet::kApplyCode);
        EXPECT_FALSE(sheet->isVisible());
        ASSERT_EQ(sets().size(), 1u);
        EXPECT_EQ(kernel_->m_DeviceConfig.read(core::kSysCfgFTP), bytesOf(sets()[0].body))
            << "APPLY's result reached the program";

        ASSERT_TRUE(testfakes::pumpUntil([&] { return closeHandled && (asMessage || sheet.isNull()); }, 10000));
        EXPECT_EQ(kernel_->dw_SheetOpen.load(), 0u);
        EXPECT_EQ(controller_->sheet() == nullptr, !asMessage)
            << "the message came after APPLY had closed the sheet: nothing left to close";
    }
}

// The program's quit while APPLY of a web-port change runs, once the device answered
// the IP section or while it holds it: APPLY returns at once instead of after its
// pause for the device's move (close to an hour here), so the sheet does not hold
// up the program's end. The quit cannot be taken back: each case runs in a child.
using ConfigSheetDeathTest = ConfigSheetFixture;

TEST_F(ConfigSheetDeathTest, TheQuitEndsThePauseAfterAnAddressChange)
{
    const auto quitDuringApply = [this](bool held) -> int {
        device("467E");
        struct SimulatorGoes {
            std::unique_ptr<DevSim>& sim;
            ~SimulatorGoes() { sim.reset(); }
        } simulatorGoes{sim_};
        core::timing::setPauseScale(1000.0);
        ConfigSheet* sheet = open();
        auto* port = sheet != nullptr ? control(sheet, PageId::Network, "Web Port :") : nullptr;
        if (port == nullptr)
            return 2;
        constexpr uint16_t kNewPort = 8081;
        port->setText(QString::number(kNewPort));
        if (held && sim_->setFault("stall-reply", "/SetSysCfg.cgi", 1, {{"ms", "0"}}) < 0)
            return 3;
        // The quit comes once the device holds the IP section, or once its answer
        // moved the program to the new port (the pause comes next).
        QTimer quit;
        QObject::connect(&quit, &QTimer::timeout, [&] {
            const bool ready = held ? !sets().empty() : kernel_->m_Settings.m_wWebPort.load() == kNewPort;
            if (!ready)
                return;
            quit.stop();
            controls::quitOffUiCalls();
        });
        quit.start(5);
        {
            testfakes::ChildWatchdog watchdog("APPLY after the quit");
            sheet->applyButton()->click();
        }
        if (sets().size() != 1 || sets()[0].param("Option") != "IP")
            return 4;
        return 0;
    };
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the device holds the IP section" : "the device answered the IP section");
        EXPECT_EXIT(std::_Exit(quitDuringApply(held)), ::testing::ExitedWithCode(0), "");
    }
}

// Sync Time's SNTP send works on a copy of the sheet's sections: while it waits
// for the device the sheet's own copy is the window's alone (a page may keep
// another section meanwhile), and the aligned SNTP comes back once it returned.
TEST_F(ConfigSheetFixture, SyncTimeSendsFromACopyWhileTheWindowKeepsTheSheetsSections)
{
    device("412E", "1010");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NO_FATAL_FAILURE(chooseSntpServerAndZone18(sheet));
    sheet->page(PageId::Sntp)->takeValues();
    ASSERT_GE(sim_->setFault("stall-reply", "/SetSysCfg.cgi", 1, {{"ms", "300"}}), 0);
    const std::vector<uint8_t> before(sheet->sections().span(core::kSysCfgSNTP).begin(),
                                      sheet->sections().span(core::kSysCfgSNTP).end());
    std::vector<uint8_t> during;
    // Queued before the wait: the first events handled after it are those of the wait.
    QMetaObject::invokeMethod(
        sheet,
        [sheet, &during] {
            const auto sntp = sheet->sections().span(core::kSysCfgSNTP);
            during.assign(sntp.begin(), sntp.end());
            sheet->writeSectionsAtOnce([](config::SectionSet& sections) {
                sections.span(core::kSysCfgFTP)[36] = 'k';
                return config::StoreResult{};
            });
        },
        Qt::QueuedConnection);
    sheet->syncTime();

    EXPECT_EQ(during, before) << "the send wrote into the window's sections while it waited";
    ASSERT_EQ(sets().size(), 1u);
    EXPECT_EQ(sets()[0].param("Option"), "SNTP");
    EXPECT_EQ(sheet->sections().span(core::kSysCfgSNTP)[5], 18) << "the aligned SNTP came back";
    EXPECT_EQ(sheet->sections().span(core::kSysCfgFTP)[36], 'k') << "what the window kept meanwhile stays";
}

} // namespace

namespace {

// APPLY of one page against a device that refuses what the page sends (the
// connection closed, status 500 with or without a body) or never answers it: the
// page's failure shows the sheet's box, as a failed section of any page does, and
// the sheet then closes as after any APPLY. The main window keeps the title the
// device still holds, the pause for the device's move follows only a change the
// device took, and the program's copy of the page's section keeps what the device
// holds: a page's edit written into it before the send goes back out of it. A
// reply with status 200 is the device's yes, whatever its body.
struct ApplyPage {
    const char* name;
    const char* model;
    const char* path; // the request that carries the page's change
    std::function<void(ConfigSheet*)> edit;
    const char* title = nullptr; // the main window's title once the device took the change
    int pauses = 0;              // pauses for the device's move once it took the change
    int section = -1;            // the section that carries the change, when one does
    const char* firmware = "1070";
    // The device's title is not read at opening on this firmware: the next opening
    // shows the program's copy ("OLD" before), and the same edit goes out again
    // after a refusal.
    bool reopen = false;
    bool rebuilds = false; // the camera target list is rebuilt once the device took the change
};

struct DeviceAnswer {
    const char* name;
    std::function<void(DevSim&, const std::string& path)> arm;
    bool taken;
};

void PrintTo(const ApplyPage& page, std::ostream* out) { *out << page.name; }
void PrintTo(const DeviceAnswer& answer, std::ostream* out) { *out << answer.name; }

template <class View>
std::function<void(ConfigSheet*)> editView(PageId id,
                                           std::function<void(decltype(std::declval<View&>().values())&)> edit)
{
    return [id, edit](ConfigSheet* sheet) {
        sheet->setCurrentPage(sheet->indexOf(id));
        auto* view = dynamic_cast<View*>(sheet->page(id));
        ASSERT_NE(view, nullptr);
        auto values = view->values();
        edit(values);
        view->setValues(values);
    };
}

// A Detection or DVR row edited through the page's row editor: the page writes it
// into the program's copy at once.
template <class View>
std::function<void(ConfigSheet*)> editRowOf(PageId id, std::function<void(config::ChannelRow&)> edit)
{
    return [id, edit](ConfigSheet* sheet) {
        sheet->setCurrentPage(sheet->indexOf(id));
        auto* view = dynamic_cast<View*>(sheet->page(id));
        ASSERT_NE(view, nullptr);
        view->rowEditor = [edit](int, config::ChannelRow& row) {
            edit(row);
            return true;
        };
        view->editRow(1);
    };
}

std::function<void(ConfigSheet*)> typeInto(PageId id, const char* label, const char* text)
{
    return [id, label, text](ConfigSheet* sheet) {
        QLineEdit* edit = labelled(sheet, id, label);
        ASSERT_NE(edit, nullptr) << label;
        edit->setText(text);
    };
}

const ApplyPage kApplyPages[] = {
    {.name = "RecordSetting",
     .model = "467E",
     .path = "/SetRecordSetting.cgi",
     .edit = editView<config::gui::RecordSettingPage>(PageId::DvrRecord,
                                                      [](auto& v) { config::RecordSettingModel::chooseMode(v, 2); })},
    {.name = "Date",
     .model = "467E",
     .path = "/SetDvrDate.cgi",
     .edit = editView<config::gui::DvrDatePage>(PageId::DvrDate, [](auto& v) { v.endHour = 4; })},
    {.name = "TimerRecord",
     .model = "467E",
     .path = "/SetSysCfg.cgi",
     .edit = editView<config::gui::TimerRecordPage>(PageId::TimerRecord, [](auto& v) { v.rows[2].day = 10; }),
     .section = core::kSysCfgDVRREC},
    {.name = "General467E",
     .model = "467E",
     .path = "/SetSysCfg.cgi",
     .edit = typeInto(PageId::General, "Title :", "GATE"),
     .title = "GATE",
     .section = core::kSysCfgSYSTEM},
    {.name = "General467EReadBySection",
     .model = "467E",
     .path = "/SetSysCfg.cgi",
     .edit = typeInto(PageId::General, "Title :", "GATE"),
     .title = "GATE",
     .section = core::kSysCfgSYSTEM,
     .firmware = "1020",
     .reopen = true},
    {.name = "General412E",
     .model = "412E",
     .path = "/SetSysCfg.cgi",
     .edit = typeInto(PageId::General, "Title :", "GATE"),
     .title = "GATE",
     .section = core::kSysCfgSYSTEM},
    {.name = "Network",
     .model = "412E",
     .path = "/SetSysCfg.cgi",
     .edit = typeInto(PageId::Network, "Web Port :", "8081"),
     .pauses = 1,
     .section = core::kSysCfgIP},
    {.name = "Ftp",
     .model = "412E",
     .path = "/SetSysCfg.cgi",
     .edit = typeInto(PageId::Ftp, "UserName : ", "uploader"),
     .section = core::kSysCfgFTP},
    {.name = "Detection",
     .model = "467E",
     .path = "/SetSysCfg.cgi",
     .edit = editRowOf<config::gui::DetectionPage>(PageId::Detection, [](auto& row) { row.ls = uint8_t(row.ls + 1); }),
     .section = core::kSysCfgDVRLIVE},
    {.name = "Camera",
     .model = "467E",
     .path = "/SetSysCfg.cgi",
     .edit =
         editRowOf<config::gui::CameraPage>(PageId::Camera, [](auto& row) { row.record = row.record == 0 ? 1 : 0; }),
     .section = core::kSysCfgDVRREC},
    {.name = "Peripheral",
     .model = "412E",
     .path = "/SetSysCfg.cgi",
     .edit = editView<config::gui::PeripheralPage>(PageId::Peripheral, [](auto& v) { v.devices[1].id = 77; }),
     .section = core::kSysCfgPERI,
     .rebuilds = true},
    {.name = "Device",
     .model = "467E",
     .path = "/SetSysCfg.cgi",
     .edit = editView<config::gui::DevicePage>(PageId::Device, [](auto& v) { v.rows[2].id = 77; }),
     .section = core::kSysCfgRS485,
     .rebuilds = true},
};

const DeviceAnswer kDeviceAnswers[] = {
    {"Closed", [](DevSim& sim, const std::string& path) { ASSERT_GE(sim.setFault("refuse", path), 0); }, false},
    {"Status500",
     [](DevSim& sim, const std::string& path) {
         ASSERT_GE(sim.setFault("status", path, 1, {{"code", "500"}}), 0);
     },
     false},
    {"Status500WithBody",
     [](DevSim& sim, const std::string& path) {
         ASSERT_GE(sim.setFault("status", path, 1, {{"code", "500"}, {"body", "ERROR=1;"}}), 0);
     },
     false},
    // The device holds the request unanswered; its time-out is shortened.
    {"NoAnswer",
     [](DevSim& sim, const std::string& path) {
         ASSERT_GE(sim.setFault("stall-reply", path, 1, {{"ms", "0"}}), 0);
         core::timing::setTimeOutScale(0.01);
     },
     false},
    {"Status200WithErrorBody",
     [](DevSim& sim, const std::string& path) { ASSERT_TRUE(sim.setReply(path, 200, "ERROR=1;")); }, true},
    // Longer than any reply buffer: the body of a change's answer is not read.
    {"Status200WithLongBody",
     [](DevSim& sim, const std::string& path) { ASSERT_TRUE(sim.setReply(path, 200, std::string(6000, 'x'))); }, true},
};

class ApplyAgainstDevice : public ConfigSheetFixture,
                           public ::testing::WithParamInterface<std::tuple<ApplyPage, DeviceAnswer>> {};

TEST_P(ApplyAgainstDevice, ARefusedPageShowsTheBoxAndOnlyWhatTheDeviceTookReachesTheProgram)
{
    const auto& [page, answer] = GetParam();
    device(page.model, page.firmware);
    kernel_->str_DeviceName.set("BEFORE");
    if (page.reopen)
        std::memcpy(kernel_->m_DeviceConfig.area(core::kSysCfgSYSTEM) + 20, "OLD", 4);
    int titleChanges = 0;
    controller_->onDeviceTitleChanged = [&titleChanges] { ++titleChanges; };
    int rebuilds = 0;
    controller_->onDeviceModified = [&rebuilds] { ++rebuilds; };
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    const auto held = page.section >= 0 ? kernel_->m_DeviceConfig.read(page.section) : std::vector<uint8_t>{};
    std::atomic<int> pauses{0};
    sheet->addressChangePause = [&pauses](uint32_t) { ++pauses; };
    ASSERT_NO_FATAL_FAILURE(page.edit(sheet));
    ASSERT_NO_FATAL_FAILURE(answer.arm(*sim_, page.path));
    sheet->applyButton()->click();

    const auto sent = sim_->requests(page.path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(messages_,
              answer.taken ? std::vector<std::string>{} : std::vector<std::string>{"Change System Config is failed"});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), ConfigSheet::kApplyCode);
    EXPECT_EQ(pauses.load(), answer.taken ? page.pauses : 0);
    const bool titled = answer.taken && page.title != nullptr;
    EXPECT_EQ(kernel_->str_DeviceName.get(), titled ? page.title : "BEFORE");
    EXPECT_EQ(titleChanges, titled ? 1 : 0);
    EXPECT_EQ(rebuilds, answer.taken && page.rebuilds ? 1 : 0);
    if (page.section >= 0) {
        ASSERT_EQ(sent[0].param("Option"), core::SysCfgOptionTable[page.section].name);
        EXPECT_EQ(kernel_->m_DeviceConfig.read(page.section), answer.taken ? bytesOf(sent[0].body) : held)
            << "the program's copy holds what the device holds";
    }
    if (page.reopen) {
        ConfigSheet* again = open();
        ASSERT_NE(again, nullptr);
        QLineEdit* title = labelled(again, PageId::General, "Title :");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdString(), answer.taken ? "GATE" : "OLD");
        ASSERT_NO_FATAL_FAILURE(page.edit(again));
        again->applyButton()->click();
        EXPECT_EQ(sim_->requests(page.path).size(), answer.taken ? 1u : 2u)
            << "the title the device refused goes out again";
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ApplyAgainstDevice,
                         ::testing::Combine(::testing::ValuesIn(kApplyPages), ::testing::ValuesIn(kDeviceAnswers)),
                         [](const auto& paramInfo) {
                             return std::string(std::get<0>(paramInfo.param).name) + std::get<1>(paramInfo.param).name;
                         });

} // namespace
