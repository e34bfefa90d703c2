// The recorder, detection, camera, alarm, account, online-user, peripheral,
// timer, date and record-setting pages inside the configuration sheet, against
// the device simulator: every page of the tree shows the simulator's values, an
// edit and APPLY change exactly that page's bytes, unvisited pages send nothing,
// and the Device and Peripheral pages rebuild the camera target list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "StreamPicture.h"
#include "config/gui/AccountPage.h"
#include "config/gui/AlarmPage.h"
#include "config/gui/CameraPage.h"
#include "config/gui/ConfigSheet.h"
#include "config/gui/ConfigSheetController.h"
#include "config/gui/DetectionPage.h"
#include "config/gui/DevicePage.h"
#include "config/gui/DvrDatePage.h"
#include "config/gui/OnlineUsersPage.h"
#include "config/gui/Pages.h"
#include "config/gui/PeripheralPage.h"
#include "config/gui/RecordSettingPage.h"
#include "config/gui/TimerRecordPage.h"
#include "config/model/RecorderPageModels.h"
#include "core/AppKernel.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/Timing.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/DevSim.h"
#include "fakes/QtTestApp.h"
#include "media/JpegCodec.h"
#include "tests/fakes/KernelRecord.h"

namespace {

using config::ConfigSheet;
using config::PageId;
using testfakes::DevSim;
namespace gui = config::gui;

// The cases drive the sheet the way a user would: device() starts a simulator and points the
// kernel at it, open() brings up the sheet, the case edits pages and clicks APPLY, and the result
// is read from the simulator, the kernel's settings, messages_ and rebuilds_. device() must come
// before open() and changes(), since both depend on the simulator it creates. The kernel, the host
// header text, the cookie and the timing scales are shared beyond the fixture, so SetUp sets them
// and TearDown puts them back.
class RecorderPagesSheet : public ::testing::Test {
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
        main_ = std::make_unique<QWidget>();
        // Messages meant for the user are collected as text instead of being shown, so no case
        // waits on a message box and a case can compare the exact wording.
        config::setMessageSink(*main_,
                               [this](QWidget*, const QString& text) { messages_.push_back(text.toStdString()); });
        // The controller works on *kernel_ and is handed main_, so both have to exist before it
        // and the hooks it carries are set afterwards.
        controller_ = new config::ConfigSheetController(*kernel_, main_.get());
        controller_->onDeviceModified = [this] { ++rebuilds_; };
    }
    void TearDown() override
    {
        // The window goes first because the controller made for it refers to the kernel. The
        // kernel is unregistered before it is destroyed, so the registered pointer never dangles.
        main_.reset();
        core::g_szCookie.clear();
        core::SetHostHeaderText("");
        core::timing::setPauseScale(1.0);
        core::timing::setTimeOutScale(1.0);
        testfakes::useKernel(nullptr);
        kernel_.reset();
    }
    // Starts a simulator of the given model and gives the kernel the same model and firmware, so
    // that both sides agree on the device. It may be called again within a case: the new simulator
    // replaces the old one and has its own port, which is why the port is stored on each call. It
    // returns void because ASSERT_TRUE needs that.
    void device(const std::string& model)
    {
        sim_ = std::make_unique<DevSim>(std::vector<std::string>{"--model", model, "--fps", "0", "--firmware", "1070"});
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        kernel_->m_Settings.m_wWebPort.store(sim_->port());
        kernel_->str_ProductID.set(model);
        kernel_->str_FWVersion.set("1070");
    }
    ConfigSheet* open()
    {
        // openOrClose() is a toggle, so this must be called while no sheet is open. Cases that
        // open a second sheet rely on APPLY having closed the first, or close it themselves with
        // another openOrClose().
        controller_->openOrClose();
        return controller_->sheet();
    }
    // The ways a page's read fails: the connection closed, a refusal with and
    // without a body of values (refusedBody), no answer, and status 200 with a body
    // that holds none of the page's items.
    static std::vector<testfakes::FaultCase> failedReads(const char* refusedBody)
    {
        // The refused body carries believable items, such as "QUALITY=8;", so a page that parsed
        // the body without minding status 500 would show a value and fail the case. The last entry
        // is the reverse: a good status, but nothing in the body that the page can use.
        return {
            {"connection closed", "refuse", {}},
            {"status 500", "status", {{"code", "500"}}},
            {"status 500 with a body", "status", {{"code", "500"}, {"body", refusedBody}}},
            {"no answer", "stall-reply", {{"ms", "0"}}},
            {"status 200 without the items", "status", {{"code", "200"}, {"body", "X=1;"}}},
        };
    }
    // A fresh 467E's sheet, turned to the page whose read (path) fails as fault says.
    ConfigSheet* openWithFailedRead(const testfakes::FaultCase& fault, const char* path, PageId id)
    {
        // The callers loop over several faults within one fixture, so messages from the round
        // before have to go, or the "said once" checks would count them too.
        messages_.clear();
        device("467E");
        ConfigSheet* sheet = open();
        // The fault is set after open() and before the page is shown, so the sheet comes up
        // normally and the page's own read is the one that fails. ASSERT_ macros cannot be used in
        // a function that returns a value, so a failure here becomes nullptr and the caller
        // asserts on that.
        if (sheet == nullptr || sim_->setFault(fault.kind, path, 1, fault.args) < 0)
            return nullptr;
        core::timing::setTimeOutScale(0.01); // the unanswered read gives up soon
        // Showing the page performs its read before this call returns; the callers check the error
        // message right afterwards. The shortened time-out therefore surrounds just this call, and
        // later requests such as those of APPLY get their normal time again.
        sheet->setCurrentPage(sheet->indexOf(id));
        core::timing::setTimeOutScale(1.0);
        return sheet;
    }
    // The simulator's notes of the bytes each "/SetSysCfg.cgi" changed, since the last call.
    std::string changes()
    {
        // The request also clears the notes, so a second call after the same APPLY would not
        // repeat them. Keep the string if more than one check needs it. An empty string is what
        // the cases expect when no section byte changed.
        std::string body;
        sim_->control("/sectionchanges?clear=1", &body);
        return body;
    }

    // The sheet's Alarm List page reads (and makes, when missing) the alarm database
    // of the program folder: a scratch one, not the test program's own folder, which
    // the cases running at once would share.
    CoreTestEnvironment env_;
    std::unique_ptr<core::AppKernel> kernel_;
    // TearDown leaves the simulator alone. It is destroyed with the fixture's members, after the
    // window and the kernel are gone, and before env_, which is declared first.
    std::unique_ptr<DevSim> sim_;
    std::unique_ptr<QWidget> main_;
    // Must not be used once TearDown has dropped main_ and the kernel it works on.
    config::ConfigSheetController* controller_ = nullptr;
    // Kept in the order shown. Cases compare the whole vector, so an extra or repeated message
    // fails them as much as a missing one.
    std::vector<std::string> messages_;
    // Counts the calls of onDeviceModified, the controller's signal that the camera target list
    // has to be rebuilt.
    int rebuilds_ = 0;
};

// Edits a page through its view: shows the page, changes the view's values.
template <class View, class Edit>
std::function<void(ConfigSheet*)> viaView(PageId id, Edit edit)
{
    using Values = decltype(std::declval<const View&>().values());
    // The id and the edit are captured by value, since the returned function is stored in an
    // EditCase and runs long after viaView() has returned. A failed ASSERT inside leaves just this
    // lambda; the calling test goes on and then fails on its own checks as well.
    return [id, edit](ConfigSheet* sheet) {
        sheet->setCurrentPage(sheet->indexOf(id));
        ASSERT_NE(sheet->page(id), nullptr);
        auto* view = dynamic_cast<View*>(sheet->page(id));
        ASSERT_NE(view, nullptr);
        // The edit works on a full copy of what the view holds, and the whole copy is put back.
        // Fields the edit does not touch keep their loaded values, so any other byte that changes
        // on the device points to the page and not to the test.
        Values values = view->values();
        edit(values);
        view->setValues(values);
    };
}

// Every plugged page of a model's tree, shown and left without an edit: its model
// reads back exactly the values loaded from the simulator, and APPLY sends no section.
class EveryPageByModel : public RecorderPagesSheet, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryPageByModel, ShowsTheSimulatorsValuesAndAnUneditedApplySendsNoSection)
{
    device(GetParam());
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    int plugged = 0;
    for (int i = 0; i < sheet->pageCount(); ++i) {
        // Showing the page comes before fetching it with page(), the same order viaView() keeps.
        sheet->setCurrentPage(i);
        const PageId id = sheet->pageIds()[size_t(i)];
        ASSERT_NE(config::findPagePlugin(id), nullptr) << "page " << i << " is not plugged";
        ++plugged;
        config::ConfigPage* page = sheet->page(id);
        ASSERT_NE(page, nullptr) << i;
        // Pulls the values out of the widgets into the model, as if the page were being left.
        // Without it edited() would not notice a value that the widgets cannot hold and give back
        // unchanged.
        page->takeValues();
        // A page may have no model; there is then nothing to compare.
        if (page->model() != nullptr) {
            EXPECT_FALSE(page->model()->edited()) << "page " << i << " changed values nobody edited";
        }
    }
    EXPECT_EQ(plugged, sheet->pageCount());
    sheet->applyButton()->click();
    EXPECT_EQ(changes(), "");
    // changes() tells about bytes and requests() about traffic. Checking both means that even a
    // section sent back with identical bytes would fail here.
    EXPECT_TRUE(sim_->requests("/SetSysCfg.cgi").empty());
    EXPECT_TRUE(sim_->requests("/SetDvrDate.cgi").empty());
    EXPECT_EQ(rebuilds_, 0);
    // The text after << is evaluated only when the check fails, and then messages_ holds at least
    // one entry, so front() has something to return.
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

INSTANTIATE_TEST_SUITE_P(Models, EveryPageByModel, ::testing::Values("467E", "412E", "427W"));

TEST_F(RecorderPagesSheet, PagesShowTheSimulatorsRecords)
{
    device("467E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // The kernel was new in SetUp and device() sets no section, so it is open() that fills this
    // record. The copy is taken before the page is shown and serves as the reference for what the
    // list displays.
    const auto rs485 = kernel_->m_DeviceConfig.read(core::kSysCfgRS485);
    sheet->setCurrentPage(sheet->indexOf(PageId::Device));
    auto* devices = dynamic_cast<gui::DevicePage*>(sheet->page(PageId::Device));
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->list()->topLevelItemCount(), 16);
    // Rows count from 0, so row 2 is channel 3. Byte 14 is the same one that the Device467E case
    // reports as changed when it edits the ID of rows[2].
    EXPECT_EQ(devices->list()->topLevelItem(2)->text(2).toInt(), rs485[14]) << "the ID of channel 3";

    sheet->setCurrentPage(sheet->indexOf(PageId::Account));
    auto* accounts = dynamic_cast<gui::AccountPage*>(sheet->page(PageId::Account));
    ASSERT_NE(accounts, nullptr);
    // Stops the case on an empty list, for which topLevelItem(0) would return null.
    ASSERT_GE(accounts->list()->topLevelItemCount(), 1);
    EXPECT_EQ(accounts->list()->topLevelItem(0)->text(0), "admin");

    sheet->setCurrentPage(sheet->indexOf(PageId::OnlineUser));
    auto* online = dynamic_cast<gui::OnlineUsersPage*>(sheet->page(PageId::OnlineUser));
    ASSERT_NE(online, nullptr);
    ASSERT_EQ(online->values().rows.size(), 1u);
    EXPECT_EQ(online->values().rows[0].address, "127.0.0.1");

    sheet->setCurrentPage(sheet->indexOf(PageId::DvrDate));
    auto* date = dynamic_cast<gui::DvrDatePage*>(sheet->page(PageId::DvrDate));
    ASSERT_NE(date, nullptr);
    // An unread date leaves the combo boxes disabled, as
    // AnUnreadDateSaysSoShowsNoDateAndSendsNothing checks, so an enabled format box shows that the
    // read succeeded.
    EXPECT_TRUE(date->formatBox()->isEnabled()) << "the date was read";
    EXPECT_EQ(date->values().startMonth, 3);
    sheet->setCurrentPage(sheet->indexOf(PageId::DvrRecord));
    auto* record = dynamic_cast<gui::RecordSettingPage*>(sheet->page(PageId::DvrRecord));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->values().quality, 8);
}

// One row of the table below: the model to simulate, the edit to make, and what the simulator and
// the controller must report after APPLY.
struct EditCase {
    // Becomes the last part of the test's name, so it must be unique in the table and use only
    // characters that GoogleTest accepts there.
    const char* name;
    const char* model;
    std::function<void(ConfigSheet*)> edit;
    // Compared as a whole, so it holds one line per changed section, each ending in a newline. The
    // count must agree with the list: "3 bytes changed: 14, 68-69" stands for 14, 68 and 69.
    const char* changes; // the simulator's notes after APPLY
    int rebuilds;        // camera target list rebuilt
};

class EditByPage : public RecorderPagesSheet, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditByPage, ApplyChangesExactlyThePagesBytes)
{
    const EditCase& c = GetParam();
    device(c.model);
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // Every page visited: only the edited one may send.
    for (int i = 0; i < sheet->pageCount(); ++i)
        sheet->setCurrentPage(i);
    // The edit comes after the tour of the tree, so the other pages have loaded their values and
    // had the chance to send something by mistake.
    c.edit(sheet);
    sheet->applyButton()->click();
    EXPECT_EQ(changes(), c.changes);
    EXPECT_EQ(rebuilds_, c.rebuilds);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    // The sheet object can still be asked for its result after APPLY has closed it.
    EXPECT_EQ(sheet->result(), ConfigSheet::kApplyCode);
}

// The two peripheral cases belong together: both change the PERI section, but a new model rebuilds
// the camera target list while a new speed does not. When a page gains a field, its expected bytes
// have to be worked out for the simulator's stored values, because the notes list differences and
// not everything that was written.
INSTANTIATE_TEST_SUITE_P(
    Pages, EditByPage,
    ::testing::Values(
        EditCase{"Device467E", "467E",
                 viaView<gui::DevicePage>(PageId::Device,
                                          [](auto& v) {
                                              // The ID accounts for one byte, 14, and the rate for
                                              // two, 68 and 69, which makes the 3 bytes expected.
                                              // The edit also has to trigger one rebuild of the
                                              // camera target list.
                                              v.rows[2].id = 77;
                                              v.rows[2].baudRate = 19200;
                                          }),
                 "SetSysCfg RS485: 3 bytes changed: 14, 68-69\n", 1},
        EditCase{"Detection467E", "467E",
                 viaView<gui::DetectionPage>(PageId::Detection,
                                             [](auto& v) {
                                                 // Everything is selected and then one cell is
                                                 // switched off, so the mask is neither full nor
                                                 // empty. The alarm input is part of the same page
                                                 // but takes the edit into a second section, which is
                                                 // why two lines are expected, DVRLIVE before ALARM.
                                                 v.rows[1].mask.selectAll();
                                                 v.rows[1].mask.flip(0, 0);
                                                 v.rows[1].alarmInput = 2;
                                             }),
                 "SetSysCfg DVRLIVE: 9 bytes changed: 413, 420-427\nSetSysCfg ALARM: 1 byte changed: 9\n", 0},
        EditCase{"Camera467E", "467E",
                 viaView<gui::CameraPage>(PageId::Camera,
                                          [](auto& v) {
                                              // Four letters give only three changed bytes, 116
                                              // and 118-119, because byte 117 already holds the
                                              // value it needs. The title goes to DVRLIVE and the
                                              // record choice to DVRREC, so this page too writes
                                              // two sections.
                                              v.rows[0].title = "GATE";
                                              v.rows[3].record = 0;
                                          }),
                 "SetSysCfg DVRLIVE: 3 bytes changed: 116, 118-119\nSetSysCfg DVRREC: 1 byte changed: 23\n", 0},
        EditCase{"Timer467E", "467E",
                 viaView<gui::TimerRecordPage>(PageId::TimerRecord, [](auto& v) { v.rows[2].day = 10; }),
                 "SetSysCfg DVRREC: 1 byte changed: 89\n", 0},
        EditCase{"Alarm412E", "412E",
                 viaView<gui::AlarmPage>(PageId::Alarm,
                                         [](auto& v) {
                                             v.duration = 5;
                                             v.videoSource = 3;
                                         }),
                 "SetSysCfg ALARM: 3 bytes changed: 6-7, 9\n", 0},
        EditCase{"Account427W", "427W",
                 viaView<gui::AccountPage>(PageId::Account,
                                           [](auto& v) {
                                               // The 11 bytes add up from the entry: five for
                                               // "guest" (24-28), two for "pw" (104-105) and four
                                               // more (180-183) for the rest of it.
                                               config::AccountModel::add(v, {"guest", "pw", 3, 5});
                                           }),
                 "SetSysCfg SECURE: 11 bytes changed: 24-28, 104-105, 180-183\n", 0},
        EditCase{"PeripheralModel412E", "412E",
                 viaView<gui::PeripheralPage>(PageId::Peripheral, [](auto& v) { v.devices[1].model = 0; }),
                 "SetSysCfg PERI: 1 byte changed: 3\n", 1},
        EditCase{"PeripheralSpeed412E", "412E",
                 viaView<gui::PeripheralPage>(PageId::Peripheral, [](auto& v) { v.devices[0].baudRate = 3; }),
                 "SetSysCfg PERI: 2 bytes changed: 4-5\n", 0}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(RecorderPagesSheet, DateAndRecordSettingGoOutWithTheirOwnRequests)
{
    device("467E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // Changes the daylight saving rule but leaves the clock alone. The request must keep the two
    // apart: CHDAYLIGHT is "1" and CHDATE is "0".
    viaView<gui::DvrDatePage>(PageId::DvrDate, [](auto& v) {
        v.endHour = 4;
        v.daylightSaving = 1;
    })(sheet);
    viaView<gui::RecordSettingPage>(PageId::DvrRecord,
                                    [](auto& v) { config::RecordSettingModel::chooseMode(v, 2); })(sheet);
    sheet->applyButton()->click();
    // Neither page lives in a system section, so the section notes stay empty although both pages
    // were edited. Their effect can be seen only in their own requests.
    EXPECT_EQ(changes(), "");
    const auto date = sim_->requests("/SetDvrDate.cgi");
    // Exactly one request is expected, and the assertion also protects the access to date[0].
    ASSERT_EQ(date.size(), 1u);
    EXPECT_EQ(date[0].param("CHDAYLIGHT"), "1");
    EXPECT_EQ(date[0].param("CHDATE"), "0");
    const auto record = sim_->requests("/SetRecordSetting.cgi");
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].param("CHIPSSHARE"), "1");
}

// "/GetRecordSetting.cgi" refused, never answered or answered without the page's
// items: the Record Setting page says that the settings could not be read, shows
// none (no choice, no rate: nothing the device gave) with every control greyed,
// says so once, and APPLY sends nothing of it.
TEST_F(RecorderPagesSheet, AnUnreadRecordSettingSaysSoShowsNoSettingAndSendsNothing)
{
    // Each round starts a new simulator and opens a new sheet in the same fixture. That works
    // because the APPLY at the end of the round closes the sheet, as the last check confirms;
    // otherwise the toggle in open() would close it instead.
    for (const auto& fault : failedReads("QUALITY=8;")) {
        SCOPED_TRACE(fault.name);
        ConfigSheet* sheet = openWithFailedRead(fault, "/GetRecordSetting.cgi", PageId::DvrRecord);
        ASSERT_NE(sheet, nullptr);
        auto* page = dynamic_cast<gui::RecordSettingPage*>(sheet->page(PageId::DvrRecord));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(messages_, std::vector<std::string>{"Get config Error!! Please Try again!!"});
        for (auto* button : page->findChildren<QRadioButton*>()) {
            EXPECT_FALSE(button->isChecked()) << button->text().toStdString();
            EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
        }
        for (auto* box : page->findChildren<QComboBox*>()) {
            // An index of -1 is how a QComboBox says that nothing is selected.
            EXPECT_EQ(box->currentIndex(), -1);
            EXPECT_FALSE(box->isEnabled());
        }
        for (int which = 0; which < 3; ++which)
            EXPECT_EQ(page->rateBox(which)->count(), 0) << "no rates for a video type and size never read";

        // Leaves the unread page and comes back before applying: the return must not repeat the
        // message, and the blank controls must not be taken for an edit.
        sheet->setCurrentPage(sheet->indexOf(PageId::DvrDate));
        sheet->setCurrentPage(sheet->indexOf(PageId::DvrRecord));
        sheet->applyButton()->click();
        EXPECT_EQ(messages_.size(), 1u) << "said once";
        EXPECT_TRUE(sim_->requests("/SetRecordSetting.cgi").empty());
        // A page that could not be read does not hold the sheet open, unlike a wrong entry such as
        // the peripheral ID outside its range.
        EXPECT_FALSE(sheet->isVisible());
    }
}

// "/GetDvrDate.cgi" refused, never answered or answered without the page's items:
// the Date page says that the settings could not be read, shows none (no date,
// time, format, daylight saving or rule: no clock the device never gave) with every
// control greyed, says so once, and APPLY sends nothing of it.
TEST_F(RecorderPagesSheet, AnUnreadDateSaysSoShowsNoDateAndSendsNothing)
{
    for (const auto& fault : failedReads("YEAR=2025;MONTH=1;DAY=2;")) {
        SCOPED_TRACE(fault.name);
        ConfigSheet* sheet = openWithFailedRead(fault, "/GetDvrDate.cgi", PageId::DvrDate);
        ASSERT_NE(sheet, nullptr);
        auto* page = dynamic_cast<gui::DvrDatePage*>(sheet->page(PageId::DvrDate));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(messages_, std::vector<std::string>{"Get config Error!! Please Try again!!"});
        const auto edits = page->findChildren<QDateTimeEdit*>();
        // QDateEdit and QTimeEdit derive from QDateTimeEdit, so findChildren() finds them as well.
        // The count also makes sure that the loop below really checks something.
        EXPECT_EQ(edits.size(), 5); // date, time, start, end, adjust
        for (auto* edit : edits) {
            // Trimmed so that a field showing just blanks counts as empty.
            EXPECT_EQ(edit->text().trimmed().toStdString(), "");
            EXPECT_FALSE(edit->isEnabled());
        }
        for (auto* box : page->findChildren<QComboBox*>()) {
            EXPECT_EQ(box->currentIndex(), -1);
            EXPECT_FALSE(box->isEnabled());
        }
        for (auto* button : page->findChildren<QRadioButton*>()) {
            EXPECT_FALSE(button->isChecked()) << button->text().toStdString();
            EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
        }

        sheet->setCurrentPage(sheet->indexOf(PageId::DvrRecord));
        sheet->setCurrentPage(sheet->indexOf(PageId::DvrDate));
        sheet->applyButton()->click();
        EXPECT_EQ(messages_.size(), 1u) << "said once";
        EXPECT_TRUE(sim_->requests("/SetDvrDate.cgi").empty());
        EXPECT_FALSE(sheet->isVisible());
    }
}

TEST_F(RecorderPagesSheet, AlarmClientSettingsAndTheOwnLoginReachTheProgram)
{
    device("412E");
    kernel_->m_Settings.m_bAlarmTriggerRecord.store(1);
    kernel_->m_Settings.m_bAlarmAutoSwitchVideo.store(0);
    // Makes the account in the first row the program's own login. Renaming that row must therefore
    // change the stored user name and password too, not just the device's accounts.
    kernel_->m_Settings.m_strUserName.set("admin");
    int resets = 0;
    controller_->resetAlarmState = [&resets] { ++resets; };
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // The expectation inside the edit checks the way in, from the kernel's setting to the view;
    // the checks after APPLY cover the way out. The settings are stored before open() for that
    // reason.
    viaView<gui::AlarmPage>(PageId::Alarm, [](auto& v) {
        EXPECT_TRUE(v.alarmRecord);
        v.alarmRecord = false;
        v.autoSwitch = true;
    })(sheet);
    // The button is found by its caption, line break included. If the caption changes, nothing is
    // clicked and the count of resets stays 0.
    for (auto* button : sheet->page(PageId::Alarm)->findChildren<QPushButton*>())
        if (button->text() == "Alarm\nRefresh")
            button->click();
    EXPECT_EQ(resets, 1);

    sheet->setCurrentPage(sheet->indexOf(PageId::Account));
    auto* accounts = dynamic_cast<gui::AccountPage*>(sheet->page(PageId::Account));
    ASSERT_NE(accounts, nullptr);
    accounts->list()->setCurrentItem(accounts->list()->topLevelItem(0));
    accounts->editSelected();
    // While the entry form is open the sheet cannot be applied, so a half-typed account cannot be
    // sent. ok() takes the entry over and enables the button again.
    EXPECT_FALSE(sheet->applyButton()->isEnabled()) << "the sheet's buttons wait for the entry";
    accounts->nameEdit()->setText("boss");
    accounts->passwordEdit()->setText("secret");
    accounts->ok();
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    EXPECT_EQ(kernel_->m_Settings.m_strUserName.get(), "admin") << "stored at APPLY only";

    sheet->applyButton()->click();
    EXPECT_EQ(kernel_->m_Settings.m_bAlarmTriggerRecord.load(), 0);
    EXPECT_EQ(kernel_->m_Settings.m_bAlarmAutoSwitchVideo.load(), 1);
    EXPECT_EQ(kernel_->m_Settings.m_strUserName.get(), "boss");
    EXPECT_EQ(kernel_->m_Settings.m_strPassword.get(), "secret");
    EXPECT_NE(changes().find("SetSysCfg SECURE"), std::string::npos);
}

// The client's own account renamed, and the device refuses the accounts (the
// connection closed, status 500): the program keeps logging in as before.
TEST_F(RecorderPagesSheet, AnOwnLoginTheDeviceRefusedStaysAsItWas)
{
    for (const char* kind : {"refuse", "status"}) {
        SCOPED_TRACE(kind);
        messages_.clear();
        device("412E");
        kernel_->m_Settings.m_strUserName.set("admin");
        kernel_->m_Settings.m_strPassword.set("old");
        ConfigSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        sheet->setCurrentPage(sheet->indexOf(PageId::Account));
        auto* accounts = dynamic_cast<gui::AccountPage*>(sheet->page(PageId::Account));
        ASSERT_NE(accounts, nullptr);
        accounts->list()->setCurrentItem(accounts->list()->topLevelItem(0));
        accounts->editSelected();
        accounts->nameEdit()->setText("boss");
        accounts->passwordEdit()->setText("secret");
        accounts->ok();
        // Set only now, after the page has been read and edited, so it is the write made by APPLY
        // that fails.
        ASSERT_GE(sim_->setFault(kind, "/SetSysCfg.cgi", 1, {{"code", "500"}}), 0);
        sheet->applyButton()->click();
        EXPECT_EQ(messages_, std::vector<std::string>{"Set the system config is failed\n"});
        // The new login may reach the settings only once the device has accepted the accounts.
        // Storing it earlier would leave the program with a name and password that the device does
        // not know.
        EXPECT_EQ(kernel_->m_Settings.m_strUserName.get(), "admin");
        EXPECT_EQ(kernel_->m_Settings.m_strPassword.get(), "old");
    }
}

TEST_F(RecorderPagesSheet, AlarmClientSettingsInAndOut)
{
    device("412E");
    kernel_->m_Settings.m_bAlarmTriggerRecord.store(0);
    kernel_->m_Settings.m_bAlarmAutoSwitchVideo.store(1);
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // Starts from the opposite values to the test before last, so that between them both settings
    // are seen going from on to off and from off to on.
    viaView<gui::AlarmPage>(PageId::Alarm, [](auto& v) {
        EXPECT_FALSE(v.alarmRecord);
        EXPECT_TRUE(v.autoSwitch);
        v.alarmRecord = true;
        v.autoSwitch = false;
    })(sheet);
    sheet->applyButton()->click();
    EXPECT_EQ(kernel_->m_Settings.m_bAlarmTriggerRecord.load(), 1);
    EXPECT_EQ(kernel_->m_Settings.m_bAlarmAutoSwitchVideo.load(), 0);
    EXPECT_EQ(changes(), "") << "client settings only";

    // The Alarm page not shown: the auto switch is kept, the alarm record stored as it was.
    kernel_->m_Settings.m_bAlarmAutoSwitchVideo.store(1);
    // The auto switch was set back to 1 after the first sheet had stored 0. Finding 1 after this
    // APPLY shows that a sheet whose Alarm page was never shown does not write an old value over
    // it.
    sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->applyButton()->click();
    EXPECT_EQ(kernel_->m_Settings.m_bAlarmTriggerRecord.load(), 1);
    EXPECT_EQ(kernel_->m_Settings.m_bAlarmAutoSwitchVideo.load(), 1);
}

TEST_F(RecorderPagesSheet, AnIdOutsideTheRangeKeepsThePeripheralPageAndSendsNothing)
{
    device("412E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->setCurrentPage(sheet->indexOf(PageId::Peripheral));
    auto* view = dynamic_cast<gui::PeripheralPage*>(sheet->page(PageId::Peripheral));
    ASSERT_NE(view, nullptr);
    // Typed straight into the field, because the check under test is the one made on the entry.
    // 300 lies above the upper limit of 255.
    view->idEdit(0)->setText("300");
    sheet->applyButton()->click();
    EXPECT_EQ(messages_, std::vector<std::string>{"Please enter an integer between 0 and 255."});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(changes(), "");
}

TEST_F(RecorderPagesSheet, InfoRefreshReadsOnlineAgainIntoTheSharedRecord)
{
    device("427W");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    {
        // area() gives direct access to the shared record, so the lock is held while it is
        // overwritten, and the block ends the hold before the page is shown. With ONLINE emptied
        // first, the row found after refreshNow() can only come from a new read.
        std::lock_guard lock(kernel_->m_DeviceConfig.lock());
        std::fill_n(kernel_->m_DeviceConfig.area(core::kSysCfgONLINE),
                    core::DeviceConfigSections::size(core::kSysCfgONLINE), uint8_t(0));
    }
    sheet->setCurrentPage(sheet->indexOf(PageId::OnlineUser));
    auto* view = dynamic_cast<gui::OnlineUsersPage*>(sheet->page(PageId::OnlineUser));
    ASSERT_NE(view, nullptr);
    view->refreshNow();
    ASSERT_EQ(view->values().rows.size(), 1u);
    EXPECT_EQ(view->values().rows[0].address, "127.0.0.1");
    const auto shared = kernel_->m_DeviceConfig.read(core::kSysCfgONLINE);
    // The count of zero bytes equals the size only if the record is still blank, so a difference
    // means that something was copied back. The cast matches the signed type that std::count
    // returns.
    EXPECT_NE(std::count(shared.begin(), shared.end(), 0), std::ptrdiff_t(shared.size())) << "ONLINE copied back";
}

// The motion-area editor of the sheet's Detection page takes its picture from the
// controller's hand-over, as the painter offers it; SELECT ALL and a click on cell
// (0, 0) reach the device's DVRLIVE mask of that channel.
TEST_F(RecorderPagesSheet, MotionAreaEditedOverTheHandedOverPicture)
{
    device("467E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    int channelShown = 0;
    // Stands in for the program's channel switch and records the request. Channels count from 1,
    // so editing row 0 must ask for channel 1.
    controller_->showChannel = [&channelShown](int channel) {
        channelShown = channel;
        return 1;
    };
    sheet->setCurrentPage(sheet->indexOf(PageId::Detection));
    auto* detection = dynamic_cast<gui::DetectionPage*>(sheet->page(PageId::Detection));
    ASSERT_NE(detection, nullptr);

    const uint16_t w = 320, h = 240;
    // A plain grey picture of 320 x 240 pixels with 3 bytes each, 230400 bytes in total.
    std::vector<uint8_t> picture(size_t(w) * h * 3, 0x80);
    bool wanted = false, pictured = false;
    // Polls until the editor is up (the channel request before it runs the event loop).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        gui::DetectionEditDialog* dialog = nullptr;
        for (auto* top : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<gui::DetectionEditDialog*>(top); d != nullptr && d->isVisible())
                dialog = d;
        if (dialog == nullptr)
            return;
        // Stopped before anything else, so the timer cannot fire again and handle the same dialog
        // twice if a later step runs the event loop.
        poll.stop();
        dialog->setupButton()->click();
        // The order matters: the setup button makes the editor ask for a picture, the offer
        // answers that request, and pollFrame() collects it at once instead of waiting for the
        // editor's own timing.
        wanted = controller_->motionFrames().wanted();
        controller_->motionFrames().offer(picture.data(), w, h); // the painter's side
        pictured = dialog->editor()->pollFrame();
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text().contains("SELECT"))
                b->click();
        // The point (5, 5) lies inside cell (0, 0). The release names the left button as its cause
        // but reports no button as held, as Qt does for a real click.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(dialog->editor(), &press);
        QApplication::sendEvent(dialog->editor(), &release);
        // Accepting keeps the edited mask and ends the dialog, which lets editRow() return.
        dialog->accept();
    });
    // The timer has to run before editRow() is called, because that call does not return until the
    // dialog is closed. The handler above is what closes it.
    poll.start(5);
    detection->editRow(0);
    EXPECT_TRUE(wanted);
    EXPECT_TRUE(pictured);
    EXPECT_EQ(channelShown, 1);
    sheet->applyButton()->click();
    EXPECT_NE(changes().find("SetSysCfg DVRLIVE"), std::string::npos);
    const config::DeviceIdentity identity{"467E", "1070"};
    // Loads the mask from the kernel's shared record, so the check covers the copy the program
    // keeps, while changes() covered the device. The identity repeats the model and firmware that
    // device() used.
    const auto shared =
        config::DetectionModel::load(config::SectionSet::fromDevice(kernel_->m_DeviceConfig, identity), identity);
    config::MotionMask expected;
    // After SELECT ALL the click takes cell (0, 0) out again, and its bit ends up set, so in the
    // stored mask a set bit marks a cell that is left out.
    expected.bytes[1] = 0x01; // cell (0, 0): bit 0 of byte 1
    EXPECT_EQ(shared.rows[0].mask, expected);
}

// Screenshots (only with CORVEXA_SCREENSHOT_DIR): the Detection page of a 467E's
// sheet with its motion-area editor over the simulator's live picture, handed
// over through the controller as the painter does, and the Account page with an
// entry open.
TEST_F(RecorderPagesSheet, Screenshots)
{
    const char* dir = std::getenv("CORVEXA_SCREENSHOT_DIR");
    if (dir == nullptr)
        GTEST_SKIP() << "CORVEXA_SCREENSHOT_DIR not set";
    // A second simulator that really streams, since device() starts the fixture's one with 0
    // frames per second. The sheet talks to the fixture's simulator; only the picture comes from
    // this one.
    DevSim live({"--model", "467E", "--fps", "5"});
    ASSERT_TRUE(live.ok()) << live.error();
    const std::string jpeg = configtest::firstStreamJpeg(live.port());
    ASSERT_FALSE(jpeg.empty());
    std::vector<uint8_t> bgr(config::MotionFrameHandOff::kBufferBytes);
    uint16_t w = 0, h = 0;
    ASSERT_EQ(media::DecodeJpegToBgr(reinterpret_cast<const uint8_t*>(jpeg.data()), uint32_t(jpeg.size()), bgr.data(),
                                     bgr.size(), &w, &h),
              1);
    // The painter shows the picture line-doubled; it offers what it shows.
    std::vector<uint8_t> shown(size_t(w) * h * 6);
    // Source row y is written to rows 2y and 2y + 1, so row 1 lands in rows 2 and 3. The result
    // has twice the height, hence 6 bytes per source pixel in the buffer and 2 * h in the offer.
    for (int y = 0; y < h; ++y)
        for (int copy = 0; copy < 2; ++copy)
            std::copy_n(bgr.begin() + ptrdiff_t(size_t(y) * w * 3), size_t(w) * 3,
                        shown.begin() + ptrdiff_t(size_t(2 * y + copy) * w * 3));
    std::atomic<bool> stop{false};
    // Plays the painter from its own thread while the test's thread is busy inside the dialog. It
    // looks every 20 ms and offers the picture only when one is wanted.
    std::thread painter([&] {
        while (!stop.load()) {
            if (controller_->motionFrames().wanted())
                controller_->motionFrames().offer(shown.data(), w, uint16_t(2 * h));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    device("467E");
    ConfigSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    int channelShown = 0;
    controller_->showChannel = [&channelShown](int channel) {
        channelShown = channel;
        return 1;
    };
    sheet->setCurrentPage(sheet->indexOf(PageId::Detection));
    auto* detection = dynamic_cast<gui::DetectionPage*>(sheet->page(PageId::Detection));
    ASSERT_NE(detection, nullptr);
    // Runs the event loop for at least 200 ms (20 rounds of 10 ms), so that pending layout and
    // painting are finished before a picture is taken.
    auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
    };
    settle();
    sheet->grab().save(QString("%1/sheet-467e-detection.png").arg(dir));
    bool pictured = false;
    // Polls until the editor is up (the channel request before it runs the event loop).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<gui::DetectionEditDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            for (auto* top : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<gui::DetectionEditDialog*>(top); d != nullptr && d->isVisible())
                    dialog = d;
        }
        if (dialog == nullptr)
            return;
        poll.stop();
        dialog->setupButton()->click();
        // This runs the event loop from inside the timer's handler, which is why the timer was
        // stopped first. It waits up to 5 seconds for the painter thread; if no picture comes,
        // pictured stays false and the case fails after the dialog has closed.
        testfakes::pumpUntil([&] { return dialog->editor()->pictureShown(); }, 5000);
        pictured = dialog->editor()->pictureShown();
        dialog->editor()->grid().move(30, 30);
        // Placed 8 pixels below the sheet, so the screen picture shows both side by side without
        // overlap.
        dialog->move(sheet->frameGeometry().bottomLeft() + QPoint(0, 8));
        settle();
        dialog->grab().save(QString("%1/sheet-467e-detection-editor.png").arg(dir));
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QString("%1/sheet-467e-detection-screen.png").arg(dir));
        dialog->reject();
    });
    poll.start(5);
    detection->editRow(1);
    // The thread uses the picture, its size and the flag by reference, so it must be stopped and
    // joined while these locals still exist.
    stop.store(true);
    painter.join();
    EXPECT_TRUE(pictured);
    EXPECT_EQ(channelShown, 2);

    sheet->setCurrentPage(sheet->indexOf(PageId::Account));
    auto* accounts = dynamic_cast<gui::AccountPage*>(sheet->page(PageId::Account));
    ASSERT_NE(accounts, nullptr);
    settle();
    sheet->grab().save(QString("%1/sheet-467e-account.png").arg(dir));
    accounts->add();
    accounts->nameEdit()->setText("guest");
    settle();
    sheet->grab().save(QString("%1/sheet-467e-account-entry.png").arg(dir));
    // Leaves the entry form without taking over the new account.
    accounts->exitForm();

    // The other pages of the three models, one picture each.
    for (const char* model : {"467E", "412E", "427W"}) {
        // Closes the sheet still open from the part above or from the previous model, so that the
        // toggle in open() opens a new one for the new simulator.
        controller_->openOrClose();
        device(model);
        sheet = open();
        ASSERT_NE(sheet, nullptr);
        for (int i = 0; i < sheet->pageCount(); ++i) {
            const PageId id = sheet->pageIds()[size_t(i)];
            if (config::findPagePlugin(id) == nullptr)
                continue;
            sheet->setCurrentPage(i);
            settle();
            // The file is named after the page's id and not its position in the tree, so the same
            // page has the same number for all three models.
            sheet->grab().save(QString("%1/sheet-%2-page%3.png").arg(dir, model).arg(int(id)));
        }
    }
}

} // namespace
