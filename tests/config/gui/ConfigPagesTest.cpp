// The Qt pages over their models: the motion-area editor fed by a fake painter
// hand-over and clicked with the mouse, the account form and the sheet's buttons,
// the row editors, and the controls each page derives from its values.
// With CORVEXA_SCREENSHOT_DIR set, the pages are also saved there as PNG files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>

#include "PageHarness.h"
#include "config/gui/AccountPage.h"
#include "config/gui/AlarmPage.h"
#include "config/gui/CameraPage.h"
#include "config/gui/ConfigPage.h"
#include "config/gui/DetectionPage.h"
#include "config/gui/DevicePage.h"
#include "config/gui/DvrDatePage.h"
#include "config/gui/OnlineUsersPage.h"
#include "config/gui/PageWidgets.h"
#include "config/gui/Pages.h"
#include "config/gui/PeripheralPage.h"
#include "config/gui/RecordSettingPage.h"
#include "config/gui/TimerRecordPage.h"
#include "config/gui/UnshownPages.h"
#include "config/model/MailModel.h"
#include "core/SysConfig.h"
#include "fakes/QtTestApp.h"
#include "fakes/XKeys.h"

using namespace config;
using namespace config::gui;

namespace {

// The one QApplication of this program is set up in ConfigSheetTest.cpp.

void screenshot(QWidget& w, const char* name)
{
    // Without the variable nothing is resized or shown, so an ordinary run tests the pages as each
    // test left them.
    const char* dir = std::getenv("CORVEXA_SCREENSHOT_DIR");
    if (dir == nullptr)
        return;
    // expandedTo takes the larger value for width and height separately. The 0 therefore leaves
    // the hinted height alone, while a hint of 400 by 300 becomes 520 by 300.
    w.resize(w.sizeHint().expandedTo(QSize(520, 0))); // about the width of a sheet page
    w.show();
    // The show and layout events have to be handled before the grab, or the picture could miss the
    // final layout.
    QApplication::processEvents();
    w.grab().save(QString(dir) + "/" + name + ".png");
}

// The painter's side of the hand-over: a picture is handed over only while one
// is requested.
class FakeFrameSource : public MotionFrameSource {
public:
    // Counts a request and delivers nothing. The picture follows from takeFrame(), so a test can
    // see how often the editor asked.
    void requestFrame() override { ++requests; }
    std::optional<MotionFrame> takeFrame() override
    {
        // Equal counts mean that each request has been served. A queued picture then stays in the
        // queue, and a poll without a new request gets nothing.
        if (requests == taken || pending.empty())
            return std::nullopt;
        // Counted only when a picture really goes out, so a request made while the queue is empty
        // stays open and is served by a later call.
        ++taken;
        auto f = pending.front();
        pending.pop_front();
        return f;
    }
    // requests minus taken is the number of open requests. After a first request, a picture taken
    // and a second request they stand at 2 and 1, which leaves one open.
    int requests = 0;
    int taken = 0;
    std::deque<MotionFrame> pending;
};

// A test picture of three bytes per pixel in the order blue, green, red, with no padding between
// rows. Blue grows from left to right and green from top to bottom, while red is 128 everywhere,
// so a change in red can only come from what is drawn over the picture.
MotionFrame gradient(uint16_t w, uint16_t h)
{
    MotionFrame f{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Row y starts after y * w pixels. In a 640-wide picture the pixel at x 5, y 2 is
            // number 1285 and starts at byte 3855.
            uint8_t* p = f.bgr.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
            // x stays below w, so the result stays below 255: for w 640, column 320 gives 127 and
            // the last column 254.
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t(128);
        }
    return f;
}

// Presses and releases the left button at a point in the widget's own coordinates. The events go
// straight to the widget, without the window system, so it need not be shown or lie under the real
// pointer.
void click(QWidget* w, QPoint at)
{
    // The list of held buttons describes the state after the event, as Qt reports it: the left
    // button is down after the press and no button after the release.
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent returns after the widget has handled the event. That is why the events can live on
    // the stack and the caller can check the result at once.
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Records the messages shown over the windows handed to over().
class Messages {
public:
    // Puts this recorder in place of the message display for one window. It may be called for
    // several windows, whose texts then land in one list in the order they came. The sink keeps a
    // pointer to this object, so the object must be alive whenever such a window reports
    // something.
    void over(QWidget& window)
    {
        config::setMessageSink(window, [this](QWidget*, const QString& m) { shown << m; });
    }
    // Nothing clears the list between steps, so the tests look at the last entry or at the whole
    // sequence so far.
    QStringList shown;
};

// Follows the editor from the first request to a changed mask: setup() asks for a picture,
// pollFrame() takes it and asks for the next, and clicks on the picture then flip cells in the row
// that the dialog hands back.
TEST(DetectionEditor, LiveFramesThenClicksFlipTheMaskCells)
{
    FakeFrameSource frames;
    frames.pending.push_back(gradient(640, 456)); // a 640-wide stream is shown halved
    DetectionContext context;
    context.frames = &frames;
    DetectionModel::Row row;
    row.mask.clearAll();
    DetectionEditDialog dialog(0, row, context);
    MotionAreaEditor* editor = dialog.editor();
    EXPECT_FALSE(editor->pictureShown());
    // setup() has to come before the poll, because the fake source hands out nothing until a
    // picture was requested.
    dialog.setup();
    EXPECT_FALSE(dialog.setupButton()->isEnabled());
    EXPECT_EQ(frames.requests, 1);
    // Polled by hand, so the test does not depend on when a timer would fire.
    ASSERT_TRUE(editor->pollFrame());
    EXPECT_EQ(frames.requests, 2); // asked again for the next picture
    EXPECT_TRUE(editor->pictureShown());
    // Both sides are halved: 640 by 456 becomes 320 by 228, and the widget takes the same size, so
    // click positions are picture positions.
    EXPECT_EQ(editor->composed().size(), QSize(320, 228));
    EXPECT_EQ(editor->size(), QSize(320, 228));

    // SELECT ALL, then cell (0, 0) and cell (0, 8).
    for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text().contains("SELECT"))
            b->click();
    // Whatever the SELECT clicks did on the way, the mask has no cell set at this point. Each of
    // the two clicks below therefore turns its cell on.
    EXPECT_FALSE(dialog.row().mask.any());
    // Cells are 20 pixels wide, so x 5 lies in column 0. Column 0 is the lowest bit of the second
    // byte of the row.
    click(editor, QPoint(5, 5));
    EXPECT_EQ(dialog.row().mask.bytes[1], 0x01);
    // x is 165, and 165 / 20 gives column 8. It is the lowest bit of the first byte, so the two
    // bytes of a row hold the columns with the right-hand half first.
    click(editor, QPoint(8 * 20 + 5, 5));
    EXPECT_EQ(dialog.row().mask.bytes[0], 0x01);
    // The tinted cell is redder than the picture under it.
    const QImage picture = editor->composed();
    // The gradient's red is 128 in each pixel and halving does not change that, so a higher value
    // must be the tint.
    EXPECT_GT(qRed(picture.pixel(5, 5)), 128);
    screenshot(dialog, "detection-editor");
}

// An edit goes from the row editor into the page's values and from there into the list. The editor
// is replaced by a function, so no modal dialog opens: it changes the row it is given and returns
// true for OK.
TEST(DetectionPage, ConfirmedEditReachesTheValues)
{
    Messages messages;
    DetectionModel::Values values;
    configtest::PageHarness<DetectionModel> harness({"463E", "1060"}, values);
    DetectionPage page(harness.context);
    messages.over(page);
    EXPECT_EQ(page.list()->topLevelItemCount(), 4);
    // No row is selected yet, so the page reports that and opens no editor.
    page.editSelected();
    EXPECT_EQ(messages.shown, QStringList{"No item could be edited"});
    page.rowEditor = [](int, DetectionModel::Row& r) {
        r.detect = 1;
        r.mask.set(0, 0, true);
        return true;
    };
    // editRow() takes the row number directly and needs no selection, unlike editSelected() above.
    page.editRow(2);
    EXPECT_EQ(page.values().rows[2].detect, 1);
    EXPECT_EQ(page.list()->topLevelItem(2)->text(1), "ON");
    EXPECT_EQ(page.values().rows[2].mask.bytes[1], 0x01);
}

// The editor's channel request: one the device refused is told as refused, one that
// got no answer as a time-out, one that went through not at all.
TEST(DetectionPage, AChannelRequestThatFailedIsToldAsWhatHappened)
{
    Messages messages;
    DetectionModel::Values values;
    configtest::PageHarness<DetectionModel> harness({"467E", "1060"}, values);
    int answer = 1;
    // The answer is captured by reference, so each round of the loop below sees the value it has
    // just set.
    harness.setup.showChannel = [&answer](int) { return answer; };
    DetectionPage page(harness.context);
    messages.over(page);
    // The editor is left as if cancelled, so the messages can only come from the channel request.
    page.rowEditor = [](int, DetectionModel::Row&) { return false; };
    for (const int a : {1, 0, -1}) {
        answer = a;
        page.editRow(0);
    }
    // Two messages for three rounds: 1 went through and adds none, 0 is the time-out and -1 the
    // refusal, in the order of the loop.
    EXPECT_EQ(messages.shown, (QStringList{"Send command timeout", "Send command to device is failed !!"}));
}

// The dialog hands the id over as text, and the page checks it after OK. A refused edit leaves the
// row as it was, and an id of 200 with a new rate is taken.
TEST(DevicePage, AnIdAbove255IsRefused)
{
    DeviceModel::Values values;
    values.rows[0] = {1, 5, 1, 9600};
    configtest::PageHarness<DeviceModel> harness({"465E", "1060"}, values);
    DevicePage page(harness.context);
    EXPECT_EQ(page.list()->topLevelItemCount(), 8);
    EXPECT_EQ(page.list()->topLevelItem(0)->text(1), "PTZ");
    EXPECT_EQ(page.list()->topLevelItem(0)->text(3), "P-D");
    // Returns true, as for OK, so it is the page and not a cancelled dialog that keeps 300 out of
    // the values.
    page.rowEditor = [](int, DeviceModel::RowEdit& e) {
        e.id = "300";
        return true;
    };
    page.list()->topLevelItem(0)->setSelected(true);
    page.editSelected();
    EXPECT_EQ(page.values().rows[0].id, 5);
    page.rowEditor = [](int, DeviceModel::RowEdit& e) {
        e.id = "200";
        e.rateIndex = 6;
        return true;
    };
    // The refusal left the row selected, so the second edit works on the same row without
    // selecting it again.
    page.editSelected();
    EXPECT_EQ(page.values().rows[0].id, 200);
    // The rate is picked by its index in the rate list. Index 6 stands for 115200, and the list
    // shows the rate itself.
    EXPECT_EQ(page.list()->topLevelItem(0)->text(4), "115200");
    screenshot(page, "device");
}

// The title is filtered while it is typed, and the dialog's row always follows the filtered text,
// not the raw keys.
TEST(CameraPage, TitleEditFiltersAsTyped)
{
    CameraModel::Row row;
    CameraEditDialog dialog(0, row);
    QLineEdit* title = dialog.titleEdit();
    title->setFocus();
    title->clear();
    // The filter hangs on textEdited, so the signal is raised after each key. The keys a, b, - and
    // 1 end as "AB1": letters become capitals and the dash is dropped.
    for (const char* key : {"a", "b", "-", "1"})
        title->insert(key), emit title->textEdited(title->text());
    EXPECT_EQ(title->text(), "AB1");
    EXPECT_EQ(dialog.row().title, "AB1");
    CameraModel::Values values;
    values.rows[0].title = "GATE";
    configtest::PageHarness<CameraModel> harness({"467E", "1060"}, values);
    CameraPage page(harness.context);
    EXPECT_EQ(page.list()->topLevelItem(0)->text(1), "GATE");
    screenshot(page, "camera");
}

// Walks through adding, a full table, the refused deletion of the own account, editing that
// account and leaving the page. The steps build on each other: the added account fills the table,
// and the row selected for the deletion is the one edited afterwards.
TEST(AccountPage, FormDisablesTheSheetButtonsWhileOpen)
{
    Messages messages;
    AccountModel::Values values;
    // Two accounts with room for three, so the first add succeeds and the second finds the table
    // full.
    values.maxUsers = 3;
    values.accounts = {{"admin", "admin", 30, AccountModel::kInfinite}, {"view", "pw", 0, 60}};
    configtest::PageHarness<AccountModel> harness({}, values);
    // Written with a capital on purpose for the checks below: the deletion of "admin" is still
    // refused, so the own account is found without regard to case.
    harness.setup.loginName = "Admin";
    AccountPage page(harness.context);
    messages.over(page);
    int disabled = 0, enabled = 0;
    // The page calls these when its form opens and closes. The counters show one call for each, so
    // the sheet's buttons cannot stay disabled after OK.
    page.disableSheetButtons = [&] { ++disabled; };
    page.enableSheetButtons = [&] { ++enabled; };
    EXPECT_EQ(page.list()->topLevelItem(0)->text(1), "SUPERVISOR");
    EXPECT_EQ(page.list()->topLevelItem(1)->text(2), "1 HOUR");
    EXPECT_EQ(page.nameEdit()->maxLength(), 15);

    page.add();
    EXPECT_TRUE(page.formOpen());
    EXPECT_EQ(disabled, 1);
    page.nameEdit()->setText("guest");
    screenshot(page, "account-form");
    page.passwordEdit()->setText("pw");
    page.levelBox()->setCurrentIndex(3);
    page.lifeTimeBox()->setCurrentIndex(5);
    // The fields count for nothing until ok() reads them. It adds the account, closes the form and
    // enables the sheet's buttons again.
    page.ok();
    EXPECT_FALSE(page.formOpen());
    EXPECT_EQ(enabled, 1);
    ASSERT_EQ(page.values().accounts.size(), 3u);
    screenshot(page, "account");

    page.add(); // the table is at its maximum
    // The limit is checked before the form opens, so the operator does not fill in a form that
    // could not be saved.
    EXPECT_FALSE(page.formOpen());
    EXPECT_EQ(messages.shown.last(), "Add the account is failed");
    page.list()->topLevelItem(0)->setSelected(true);
    page.deleteSelected();
    EXPECT_EQ(messages.shown.last(), "This account is that you login right now.It couldn't be delete");

    // Editing the own account keeps its level and hands over the new login.
    std::string login;
    page.loginChanged = [&](const std::string& name, const std::string&) { login = name; };
    page.editSelected();
    EXPECT_TRUE(page.formOpen());
    // The list is locked while the form is open, so the selection cannot move away from the
    // account being edited.
    EXPECT_FALSE(page.list()->isEnabled());
    page.nameEdit()->setText("root");
    page.levelBox()->setCurrentIndex(3);
    page.ok();
    EXPECT_EQ(login, "root");
    // Another level was picked in the box before OK, yet the own account still has 30: the
    // operator cannot lower the level of the login in use.
    EXPECT_EQ(page.values().accounts[0].level, 30);
    page.maxUsersEdit()->clear();
    // An empty maximum keeps the operator on the page, and the message says which field is to
    // blame.
    EXPECT_FALSE(page.leavePage());
    EXPECT_EQ(messages.shown.last(), "Max user setting should not be empty");
}

// A Return held down on DELETE (or on the box a press brings up) removes the
// selected entry and nothing more: the key's repeats, which the X server sends as
// presses of their own, neither remove the entries that become selected after it
// nor bring up a box for each.
TEST(PageButtons, AReturnHeldOnDeleteRemovesOneEntry)
{
    // One page to run the same key press on. make builds the page inside the sheet and selects an
    // entry; entries counts what is left and may be called only after make.
    struct Case {
        const char* name;
        std::function<ConfigPage*(QWidget*)> make;
        std::function<int()> entries; // what the page holds now
    };
    AccountModel::Values accounts;
    accounts.maxUsers = 4;
    accounts.accounts = {{"admin", "admin", 30, AccountModel::kInfinite}, {"view", "pw", 0, 60}, {"ops", "pw", 20, 60}};
    configtest::PageHarness<AccountModel> accountHarness({}, accounts);
    // The selected entry is "view", not the login in use, so the first press is allowed to delete
    // it without a message.
    accountHarness.setup.loginName = "admin";
    MailModel::Values mail;
    mail.recipients = {"a@x.test", "b@x.test", "c@x.test"};
    configtest::PageHarness<MailModel> mailHarness({"412E", "1010"}, mail);
    // Filled by make and read by entries. The sheet owns the pages, so the pointers are valid
    // until the end of the loop round that made them.
    AccountPage* accountPage = nullptr;
    ConfigPage* mailPage = nullptr;
    const Case cases[] = {
        {"Account",
         [&](QWidget* sheet) {
             accountPage = new AccountPage(accountHarness.context, sheet);
             accountPage->list()->setCurrentItem(accountPage->list()->topLevelItem(1));
             accountPage->list()->topLevelItem(1)->setSelected(true);
             return accountPage;
         },
         [&] { return int(accountPage->values().accounts.size()); }},
        {"Mail",
         [&](QWidget* sheet) {
             mailPage = makeMailPage(mailHarness.context, sheet);
             mailPage->findChild<QListWidget*>("MailAccounts")->setCurrentRow(0);
             return mailPage;
         },
         [&] { return mailPage->findChild<QListWidget*>("MailAccounts")->count(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog sheet; // the pages sit in the configuration sheet, a dialog
        Messages messages;
        messages.over(sheet);
        ConfigPage* page = c.make(&sheet);
        (new QVBoxLayout(&sheet))->addWidget(page);
        sheet.show();
        QPushButton* del = nullptr;
        for (auto* b : page->findChildren<QPushButton*>())
            if (b->text() == "DELETE")
                del = b;
        ASSERT_NE(del, nullptr);
        // A button inside a QDialog is auto-default, which lets Return press it. Without the
        // dialog around the page the key would not reach DELETE this way and the test would prove
        // nothing.
        ASSERT_TRUE(del->autoDefault());
        // One press followed by three repeats, more than enough to empty either list if the
        // repeats counted as presses.
        testfakes::XKeyboard::hold(del, Qt::Key_Return, 3);
        testfakes::XKeyboard::deliver();
        // Both pages start with three entries, so two left means that exactly one was removed.
        EXPECT_EQ(c.entries(), 2);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("; ").toStdString();
    }
}

// The method is a set of bits, 1 for e-mail and 2 for FTP. Adding FTP to e-mail gives 3, and the
// disable button clears both and locks the choice, while the video source keeps its value.
TEST(AlarmPage, MethodAndSourceButtons)
{
    AlarmModel::Values values;
    values.method = 1;
    values.videoSource = 12;
    configtest::PageHarness<AlarmModel> harness({"412E", "1010"}, values);
    AlarmPage page(harness.context);
    page.emailBox()->click(); // the only method stays
    EXPECT_EQ(page.values().method, 1);
    page.ftpBox()->click();
    EXPECT_EQ(page.values().method, 3);
    page.disableButton()->click();
    EXPECT_EQ(page.values().method, 0);
    EXPECT_FALSE(page.emailBox()->isEnabled());
    EXPECT_EQ(page.values().videoSource, 12);
    screenshot(page, "alarm");
}

// The picture size decides what else can be chosen. The third size forces the fixed mode and sets
// the rate index back from 2 to 0, and its rate list starts at 240 in place of 60. The second size
// locks the group mode, and the first frees it again.
TEST(RecordSettingPage, CifForcesFixAndFrameFreesIt)
{
    RecordSettingModel::Values values;
    values.supportMode = 7;
    values.supportIpsShare = 3;
    values.shareEnabled = true;
    values.manualRate = values.eventRate = values.timerRate = 2;
    values.quality = 8;
    configtest::PageHarness<RecordSettingPageModel> harness({"465E", "1070"}, {values, true});
    RecordSettingPage page(harness.context);
    EXPECT_EQ(page.rateBox(0)->itemText(0), "60");
    page.sizeButton(2)->click();
    EXPECT_TRUE(page.fixButton()->isChecked());
    EXPECT_FALSE(page.fixButton()->isEnabled());
    EXPECT_EQ(page.values().manualRate, 0);
    EXPECT_EQ(page.rateBox(0)->itemText(0), "240");
    page.sizeButton(1)->click();
    EXPECT_FALSE(page.groupButton()->isEnabled());
    page.sizeButton(0)->click();
    EXPECT_TRUE(page.groupButton()->isEnabled());
    screenshot(page, "record-setting");

    // Each bit of the support mode offers one size: 7 offered three, 1 leaves just the first, and
    // the other button is hidden.
    values.supportMode = 1;
    configtest::PageHarness<RecordSettingPageModel> frameOnlyHarness({"467E", "1070"}, {values, true});
    RecordSettingPage frameOnly(frameOnlyHarness.context);
    // isVisibleTo asks whether the button would show if the page did. isVisible would be false for
    // both buttons here, as this page is never shown.
    EXPECT_FALSE(frameOnly.sizeButton(1)->isVisibleTo(&frameOnly));
    EXPECT_TRUE(frameOnly.sizeButton(0)->isVisibleTo(&frameOnly));
}

// Values go into several pages and must come back unchanged unless a control was edited. It also
// covers the cases where a page disables a control, refuses an entry or fails to refresh.
TEST(OtherPages, ValuesInAndOut)
{
    TimerRecordModel::Values timer;
    // Day choice 8, start 8:30, end 23:00.
    timer.rows[0] = {8, 8, 30, 23, 0};
    configtest::PageHarness<TimerRecordModel> oldHarness({"467E", "1057"}, timer);
    TimerRecordPage oldFirmware(oldHarness.context);
    EXPECT_FALSE(oldFirmware.dayBox(0)->isEnabled());
    // The day box is disabled for this firmware, but its value must still come back as it went in,
    // or saving the page would change the setting.
    EXPECT_EQ(oldFirmware.values(), timer);
    configtest::PageHarness<TimerRecordModel> timerHarness({"467E", "1060"}, timer);
    TimerRecordPage timerPage(timerHarness.context);
    EXPECT_EQ(timerPage.startEdit(0)->time(), QTime(8, 30));
    timerPage.endEdit(0)->setTime(QTime(22, 15));
    EXPECT_EQ(timerPage.values().rows[0].endHour, 22);
    screenshot(timerPage, "timer-record");

    DvrDateModel::Values date;
    date.year = 2006;
    date.month = 7;
    date.day = 27;
    date.format = 1;
    configtest::PageHarness<DvrDatePageModel> dateHarness({"467E", "1070"}, {date, true});
    DvrDatePage datePage(dateHarness.context);
    EXPECT_EQ(datePage.dateEdit()->text(), "Jul - 27 - 2006");
    EXPECT_EQ(datePage.values(), date);
    screenshot(datePage, "date");
    // The second member tells whether the date was read from the device. With false the controls
    // are disabled, so a made-up date cannot be edited.
    configtest::PageHarness<DvrDatePageModel> unreadHarness({"467E", "1070"}, {date, false});
    DvrDatePage disabledDate(unreadHarness.context);
    EXPECT_FALSE(disabledDate.formatBox()->isEnabled());

    PeripheralModel::Values peri;
    peri.devices[0] = {2, 1, 10};
    configtest::PageHarness<PeripheralModel> periHarness({"412E", "1010"}, peri);
    PeripheralPage periPage(periHarness.context);
    EXPECT_EQ(periPage.modelBox(0)->currentText(), "PTZ(P-D)");
    EXPECT_EQ(periPage.values(), peri);
    // One above the highest id, 255. takeValues() must then fail with a single message.
    periPage.idEdit(1)->setText("256");
    Messages messages;
    messages.over(periPage);
    PeripheralModel::Values taken;
    EXPECT_FALSE(periPage.takeValues(taken));
    EXPECT_EQ(messages.shown.size(), 1);

    OnlineUsersModel::Values online;
    online.rows = {{"admin", "127.0.0.1", "SUPERVISOR", "640*456", "HIGH", "DVR"}};
    configtest::PageHarness<OnlineUsersModel> onlineHarness({"467E", "1070"}, online);
    onlineHarness.setup.multiChannel = true;
    OnlineUsersPage onlinePage(onlineHarness.context);
    messages.over(onlinePage);
    EXPECT_EQ(onlinePage.list()->columnCount(), 6);
    // An empty result stands for a refresh that failed. The page reports it and keeps the row it
    // already had, so the count below is still 1.
    onlinePage.refresh = [] { return std::optional<OnlineUsersModel::Values>(); };
    onlinePage.refreshNow();
    EXPECT_EQ(messages.shown.last(), "Get config Error!! Please Try again!!");
    EXPECT_EQ(onlinePage.list()->topLevelItemCount(), 1);
    screenshot(onlinePage, "online-users");
}

// The level column shows "SUPERVISOR" whole at this font, and the columns keep
// their widths' ratios where their contents fit.
TEST(OnlineUsersPage, LevelColumnFitsSupervisor)
{
    for (bool showChannel : {false, true}) {
        SCOPED_TRACE(showChannel ? "with channel" : "without channel");
        OnlineUsersModel::Values online;
        online.rows = {{"admin", "127.0.0.1", "SUPERVISOR", "640*456", "HIGH", "DVR"}};
        configtest::PageHarness<OnlineUsersModel> harness({"467E", "1070"}, online);
        harness.setup.multiChannel = showChannel;
        OnlineUsersPage page(harness.context);
        QTreeWidget* list = page.list();
        const auto columns = OnlineUsersModel::columns(showChannel);
        ASSERT_EQ(list->columnCount(), int(columns.size()));
        // The style leaves the focus frame margin plus one pixel on each side of an item's text,
        // so a column needs this much more than the text to show it whole.
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        const int level = list->columnWidth(int(OnlineUsersModel::kLevelColumn));
        EXPECT_GE(level, QFontMetrics(list->font()).horizontalAdvance("SUPERVISOR") + margins);
        // Pixels per unit of the model's column width, measured on the level column. If its 100
        // units came out as 130 pixels, the scale is 1.3 and a column of 60 units is expected at
        // 78.
        const double scale = double(level) / columns[OnlineUsersModel::kLevelColumn].width;
        // i + 1 is compared, not size() - 1, because the size is unsigned and would wrap round if
        // there were no columns.
        for (size_t i = 0; i + 1 < columns.size(); ++i) { // the last one stretches
            const double ratio = columns[i].width * scale;
            const int contents = QFontMetrics(list->font()).horizontalAdvance(list->topLevelItem(0)->text(int(i)));
            // Two cases: contents that fit the scaled width must leave the column at that width,
            // within a pixel for rounding, and wider contents must have widened it.
            if (contents + margins <= int(ratio))
                EXPECT_NEAR(list->columnWidth(int(i)), ratio, 1.0) << i;
            else
                EXPECT_GE(list->columnWidth(int(i)), contents + margins) << i;
        }
        EXPECT_EQ(list->topLevelItem(0)->text(2), "SUPERVISOR");
    }
}

// The list is filled from ONLINE bytes laid out record by record; on every model
// the name and address columns show their texts whole, a short "admin" and a
// name that fills its 16-byte field alike.
TEST(OnlineUsersPage, ShowsTheWholeNameAndAddressOnEveryModel)
{
    for (const char* model : {"412E", "650C", "427W", "467E"})
        for (const std::string name : {"admin", "operator.second"}) {
            SCOPED_TRACE(std::string(model) + " " + name);
            configtest::PageHarness<OnlineUsersModel> harness({model, "1070"}, {});
            // The raw section is filled in place of ready-made values, so the test also covers the
            // path from the device's bytes to the rows.
            auto& online = harness.setup.sections.bytes[core::kSysCfgONLINE];
            // Room for ten records of 24 bytes, all empty at first. Empty records give no row, so
            // the list below has one entry although the name sits in the second record.
            online.assign(240, 0);
            const size_t record = 24; // the second record; the first is empty
            // The name takes bytes 24 to 39. "operator.second" has 15 characters, which leaves one
            // zero byte to end it in the 16-byte field.
            std::copy(name.begin(), name.end(), online.begin() + record);
            const uint8_t rest[] = {192, 168, 100, 200, 30, 0, 1, 0}; // address, level, channel, resolution, quality
            // The eight bytes after the name field, 40 to 47, complete the record.
            std::copy(std::begin(rest), std::end(rest), online.begin() + record + 16);
            // Made without a parent, so the pointer has to own the page.
            std::unique_ptr<ConfigPage> page(makeOnlineUsersPage(harness.context, nullptr));
            QTreeWidget* list = static_cast<OnlineUsersPage*>(page.get())->list();
            ASSERT_EQ(list->topLevelItemCount(), 1);
            const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
            const QFontMetrics metrics(list->font());
            EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), name);
            EXPECT_GE(list->columnWidth(0), metrics.horizontalAdvance(QString::fromStdString(name)) + margins);
            EXPECT_EQ(list->topLevelItem(0)->text(1), "192.168.100.200");
            EXPECT_GE(list->columnWidth(1), metrics.horizontalAdvance("192.168.100.200") + margins);
        }
}

// A recipient the device holds whose stored form would pass its slot (a plain
// address) is not the operator's doing: the page lets the operator go.
TEST(MailPage, ALongRecipientTheDeviceHoldsLetsTheOperatorLeave)
{
    MailModel::Values mail;
    // The first address has 39 characters, 26 of them before "@". Stored as "name <address>" it
    // takes 26 + 3 + 39 = 68, past the 48 that fit.
    mail.recipients = {"a.rather.long.mailbox.name@example.test", "bo@x.test"};
    configtest::PageHarness<MailModel> harness({"412E", "1010"}, mail);
    std::unique_ptr<ConfigPage> page(makeMailPage(harness.context, nullptr));
    Messages messages;
    messages.over(*page);
    EXPECT_TRUE(page->mayLeave());
    for (auto* edit : page->findChildren<QLineEdit*>())
        if (edit->maxLength() == 63)
            edit->setText("smtp.example.test"); // the server
    // Asked again after an edit elsewhere on the page: the long recipient must not block that
    // change, and leaving must pass the new server on to the harness's slot.
    EXPECT_TRUE(page->mayLeave());
    EXPECT_EQ(harness.slot.values.server, "smtp.example.test");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("; ").toStdString();
}

// ADD with an address the device cannot keep: whether it fits depends on the part
// before "@", which the stored form "name <address>" holds twice, so the operator
// is told by how many characters this address is too long, and the dialog stays
// open with the text to shorten it there.
TEST(MailPage, AnAddressTooLongToKeepSaysByHowMuchAndStaysToBeShortened)
{
    configtest::PageHarness<MailModel> harness({"412E", "1010"}, {});
    std::unique_ptr<ConfigPage> page(makeMailPage(harness.context, nullptr));
    Messages messages;
    messages.over(*page);
    QPushButton* add = nullptr;
    for (auto* b : page->findChildren<QPushButton*>())
        if (b->text() == "ADD")
            add = b;
    ASSERT_NE(add, nullptr);

    // Each ADD: the texts typed one after the other, each followed by OK while the
    // dialog stays open.
    const std::vector<QString> adds[] = {
        {"maria.gonzalez@northwind-traders.io", "maria.g@northwind-traders.io"}, // 35 characters, then 28
        {"ops@regional-office.northwind-traders.io"},                            // 40 fit
    };
    // The text still in the field after each refused OK. A text that was cleared or cut by the
    // refusal would show up here.
    std::vector<std::string> keptAfterRefusal;
    for (const auto& typed : adds) {
        // add->click() does not return while the modal dialog is open, so the typing has to come
        // from a timer that runs in the dialog's event loop. Each ADD gets a timer of its own.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The dialog is not up yet, so the timer tries again 5 ms later.
            if (dialog == nullptr)
                return;
            // Stopped before OK is clicked, so that a further tick cannot start typing a second
            // time. It is deleted later because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            auto* edit = dialog->findChild<QLineEdit*>();
            QPushButton* ok = nullptr;
            // The button's text may hold an "&" that marks its shortcut key, so it is removed
            // before the comparison.
            for (auto* b : dialog->findChildren<QPushButton*>())
                if (b->text().remove('&') == "OK")
                    ok = b;
            // Leaves the dialog, since otherwise its event loop would go on and the test would
            // hang.
            if (edit == nullptr || ok == nullptr)
                return dialog->reject();
            for (const QString& text : typed) {
                edit->setText(text);
                ok->click();
                // A dialog that is gone has accepted the text, and the rest of the list is not
                // typed.
                if (!dialog->isVisible())
                    break;
                keptAfterRefusal.push_back(edit->text().toStdString());
            }
        });
        timer->start(5);
        add->click();
    }
    // One refusal in all: the shortened address and the 40-character one were taken at the first
    // OK.
    EXPECT_EQ(keptAfterRefusal, std::vector<std::string>{"maria.gonzalez@northwind-traders.io"});
    // The refused address has 14 characters before "@" and 35 in all, so it is stored in 14 + 3 +
    // 35 = 52, which is 4 over 48. The shorter one needs 7 + 3 + 28 = 38, and the long domain with
    // a short name 3 + 3 + 40 = 46.
    EXPECT_EQ(messages.shown.join("\n").toStdString(),
              "The e-mail address is 4 characters too long. The device keeps it as \"name <address>\" in 48 "
              "characters, so each character before \"@\" counts twice.");
    page->takeValues();
    EXPECT_EQ(harness.slot.values.recipients,
              (std::vector<std::string>{"maria.g@northwind-traders.io", "ops@regional-office.northwind-traders.io"}));
}

// The sheet's box shows a text as it is written: "<address>" is no markup, and a
// file name with angle brackets stays whole.
TEST(ConfigMessage, ShowsItsTextAsWritten)
{
    QWidget parent;
    const QString text = "The device keeps it as \"name <address>\" in 48 characters.";
    QString shown;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        timer->stop();
        timer->deleteLater();
        // The label must hold the very text and be set to plain text. If either fails, shown stays
        // empty and the comparison at the end reports it.
        for (auto* label : box->findChildren<QLabel*>())
            if (label->text() == text && label->textFormat() == Qt::PlainText)
                shown = label->text();
        // Closes the box, which lets showConfigMessage() return.
        box->accept();
    });
    timer->start(5);
    // Waits until the box is closed, so the timer that answers it has to be running already.
    showConfigMessage(&parent, text);
    EXPECT_EQ(shown, text);
}

// Tries each of these dialogs and pages by itself, without a sheet: ranges checked on OK, controls
// that depend on a choice, and hidden controls that still have to keep the values right.
TEST(UnshownPages, WorkOnTheirOwn)
{
    Messages messages;
    Mpeg4StreamDialog mpeg4;
    messages.over(mpeg4);
    mpeg4.accept(); // the initial zeros are out of every range
    EXPECT_EQ(mpeg4.result(), QDialog::Rejected);
    EXPECT_EQ(messages.shown.size(), 1);
    // 577 is one above the largest height. The same values with 576 are accepted below, so the
    // height alone caused this refusal.
    mpeg4.setValues({100, 30, 720, 577});
    mpeg4.accept();
    EXPECT_EQ(messages.shown.size(), 2);
    mpeg4.setValues({100, 30, 720, 576});
    mpeg4.accept();
    EXPECT_EQ(mpeg4.result(), QDialog::Accepted);

    VideoSettingPage video({352, 288, 1, 0, 0, 0});
    EXPECT_TRUE(video.qualityShown());
    EXPECT_FALSE(video.bitRateShown());
    video.typeBox()->setCurrentIndex(1);
    EXPECT_TRUE(video.bitRateShown());
    // Shown so that the check for the hidden controls means something: in a page that is not shown
    // no child is visible.
    video.show();
    // The label and the edit are of different classes, so both are cast to QWidget to fit in one
    // list.
    for (QWidget* gop : {static_cast<QWidget*>(video.gopLabel()), static_cast<QWidget*>(video.gopEdit())}) {
        ASSERT_NE(gop, nullptr);
        EXPECT_FALSE(gop->isVisible());
        EXPECT_FALSE(gop->isEnabled());
    }
    EXPECT_EQ(video.gopLabel()->text(), "Gop :");
    video.hide();

    WPeripheralPage w(3, 119);
    EXPECT_EQ(w.modelText(), "16CH NETWORK DMR");
    EXPECT_EQ(w.idText(), "3");

    RetrModel::Values retr;
    retr.address = 0xC0A80101;
    RetrPage retrPage(retr);
    retrPage.hourEdit()->setText("30");
    // setText() does not raise textEdited, so the signal is raised by hand, as typing would. The
    // page then brings the hour 30 down to 23.
    emit retrPage.hourEdit()->textEdited("30");
    EXPECT_EQ(retrPage.hourEdit()->text(), "23");
    EXPECT_EQ(retrPage.values().address, 0xC0A80101u);
    // The hidden buttons work through the page: QVGA, then ON re-checks QVGA.
    EXPECT_TRUE(retrPage.button(RetrModel::Button::Disable)->isChecked());
    // isHidden looks at the button's own state, so it holds although the page is not shown.
    EXPECT_TRUE(retrPage.button(RetrModel::Button::Qvga)->isHidden());
    // click() works on a hidden button as long as it is enabled, which lets the test go through
    // the page's own handling of the group.
    retrPage.button(RetrModel::Button::Qvga)->click();
    retrPage.button(RetrModel::Button::On)->click();
    EXPECT_TRUE(retrPage.button(RetrModel::Button::Qvga)->isChecked());
    EXPECT_FALSE(retrPage.button(RetrModel::Button::Vga)->isChecked());
    EXPECT_FALSE(retrPage.button(RetrModel::Button::Off)->isChecked());
    EXPECT_EQ(retrPage.values().onOff, 1);
    EXPECT_TRUE(retrPage.durationBox()->isHidden());
    EXPECT_EQ(retrPage.durationBox()->count(), 6);

    media::ScheduleTable table;
    ScheduleRecordPage schedule(table);
    messages.over(schedule);
    // Captured by reference in the editor below, which returns the same range for both calls of
    // add().
    std::optional<ScheduleRecordModel::Range> next = ScheduleRecordModel::Range{1000, 2000};
    schedule.timeEditor = [&](auto) { return next; };
    schedule.add();
    schedule.add(); // the same range again: covered
    EXPECT_EQ(messages.shown.last(), "Time setting is covered with other setting");
    EXPECT_EQ(schedule.list()->topLevelItemCount(), 1);
    // No row is selected, so the page gives the message and removes nothing.
    schedule.deleteSelected();
    EXPECT_EQ(messages.shown.last(), "You should select a account before press delete button");
}

} // namespace

#include "StreamPicture.h"
#include "fakes/DevSim.h"
#include "media/JpegCodec.h"

namespace {

// The editor over the simulator's live picture, as the painter hands it over (its
// line doubling included), with the simulator's motion area.
TEST(DetectionEditorScreenshot, OverTheSimulatorsLiveVideo)
{
    const char* dir = std::getenv("CORVEXA_SCREENSHOT_DIR");
    // Left before the simulator is started, so a run without screenshots does not pay for it.
    if (dir == nullptr)
        GTEST_SKIP() << "screenshots only with CORVEXA_SCREENSHOT_DIR";
    testfakes::DevSim sim({"--model", "467E", "--fps", "5"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string jpeg = configtest::firstStreamJpeg(sim.port());
    ASSERT_FALSE(jpeg.empty());
    std::vector<uint8_t> bgr(1572864);
    uint16_t w = 0, h = 0;
    ASSERT_EQ(media::DecodeJpegToBgr(reinterpret_cast<const uint8_t*>(jpeg.data()), uint32_t(jpeg.size()), bgr.data(),
                                     bgr.size(), &w, &h),
              1);
    // Twice the height, with 6 bytes per source pixel: three colour bytes in each of two copies.
    MotionFrame doubled{w, uint16_t(2 * h), std::vector<uint8_t>(size_t(w) * h * 6)};
    // Source row y is copied to rows 2y and 2y + 1, so row 3 lands in rows 6 and 7. Each copy is
    // one whole row of w * 3 bytes.
    for (int y = 0; y < h; ++y)
        for (int copy = 0; copy < 2; ++copy)
            std::copy_n(bgr.begin() + static_cast<std::ptrdiff_t>(size_t(y) * w * 3), size_t(w) * 3,
                        doubled.bgr.begin() + static_cast<std::ptrdiff_t>(size_t(2 * y + copy) * w * 3));
    FakeFrameSource frames;
    frames.pending.push_back(doubled);
    DetectionContext context;
    context.frames = &frames;
    DetectionModel::Row row;
    row.detect = 1;
    row.ls = 10;
    row.ss = 20;
    row.ts = 30;
    row.re = 40;
    // Rows 4 to 7 and columns 4 to 11, a block of 32 cells that reaches into both bytes of each
    // row.
    for (int r = 4; r < 8; ++r)
        for (int c = 4; c < 12; ++c)
            row.mask.set(r, c, true);
    DetectionEditDialog dialog(0, row, context);
    // Requests the picture that the next line takes. Without it the fake source would hand over
    // nothing.
    dialog.setup();
    ASSERT_TRUE(dialog.editor()->pollFrame());
    dialog.editor()->grid().move(30, 30); // the hover mark
    // The doubled picture goes through the same halving as the 640 by 456 gradient above, and has
    // to come out at the same size.
    EXPECT_EQ(dialog.editor()->composed().size(), QSize(320, 228));
    screenshot(dialog, "detection-editor-live");
}

} // namespace
