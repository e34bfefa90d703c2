// The upgrade dialog, the connecting box and the login dialog's firmware gate against
// the device simulator: malformed images refused before anything is sent, the
// folder upload without a version reply, Enter ignored while an upload runs, Cancel
// with the method's request, and the connecting box's text, result and Enter.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <utility>

#include "connect/ConnectingDialog.h"
#include "connect/FirmwareEntry.h"
#include "connect/LoginDialog.h"
#include "connect/UpgradeFWDlg.h"
#include "core/AppKernel.h"
#include "core/ConnectThread.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "fakes/AnotherRun.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/DevSim.h"
#include "fakes/QtTestApp.h"
#include "fakes/WindowTicks.h"
#include "platform/Bytes.h"
#include "platform/FileLock.h"
#include "platform/Messages.h"
#include "tests/fakes/KernelRecord.h"

using namespace connection;
using testfakes::DevSim;
using testfakes::pumpUntil;

namespace {

// This runs during static initialisation, ahead of the tests, because widgets cannot be built
// without a QApplication.
const auto* const kUpgradeDialogQtApp = testfakes::useQtApp();

constexpr const char* kCookie = "3F2A9C0D5B7E41A8";

// Expected messages are looked up by id in the program's own string table, so the tests check
// which message was chosen and do not repeat its wording.
std::string text(uint32_t id) { return std::string(core::LoadResourceString(id)); }

// Appends one part: a four-byte word with the type in its low 4 bits and the declared length above
// them, then the data. Type 1 with 3000 bytes gives 1 + 3000 * 16 = 48001. length is what is
// really written and declared is what the word claims; different values make a malformed part.
void addPart(std::string& image, uint8_t type, uint32_t length, uint32_t declared)
{
    uint8_t word[4];
    platform::bytes::putU32(word, type | (declared << 4));
    image.append(reinterpret_cast<const char*>(word), 4);
    for (uint32_t i = 0; i < length; ++i)
        image.push_back(char('a' + i % 26));
}

// Three well-formed parts of types 1, 0 and 4. With three words of 4 bytes the image has 3000 +
// 500 + 1000 + 12 = 4512 bytes, and an upload of it is expected to send three units.
std::string goodImage()
{
    std::string image;
    addPart(image, 1, 3000, 3000);
    addPart(image, 0, 500, 500);
    addPart(image, 4, 1000, 1000);
    return image;
}

class DialogTest : public ::testing::Test {
protected:
    DialogTest() : env(0.1)
    {
        core::InitKernelObject();
        testfakes::kernelObject().m_Settings.SettingsLoad();
    }
    ~DialogTest() override
    {
        // The login object and the cookie are global, so they are dropped here to keep one test's
        // session out of the next.
        core::DestroyLoginObject();
        core::g_szCookie.clear();
    }

    // Puts the program into the state after a login without running one: the settings point at the
    // simulator, and product, version and cookie are filled in. Call it before opening a dialog.
    // Tests that loop over cases call it again for each, which replaces the simulator and stores
    // the new port.
    void startSim(const std::string& model, const std::string& firmware, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--model", model, "--firmware", firmware, "--fps", "5"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<DevSim>(args);
        ASSERT_TRUE(sim->ok()) << sim->error();
        auto& app = testfakes::kernelObject();
        app.m_Settings.m_strServerName.set("127.0.0.1");
        app.m_Settings.m_wWebPort.store(sim->port());
        // What the connect exchange leaves behind.
        app.str_ProductID.set(model);
        app.str_FWVersion.set(firmware);
        core::g_szCookie.set(kCookie);
    }

    // The dialog is opened without blocking, so the test goes on at once and drives it by calling
    // its handlers. It must be destroyed before the fixture, whose message list its callback
    // writes to.
    std::unique_ptr<CUpgradeFWDlg> openUpgrade()
    {
        auto dialog = std::make_unique<CUpgradeFWDlg>(testfakes::kernelObject());
        dialog->showMessage = [this](const QString& t) { messages.push_back(t.toStdString()); };
        dialog->open();
        return dialog;
    }

    // Adds up the requests to three targets, so a zero does not depend on which upload method the
    // dialog picked.
    size_t uploadRequests() const
    {
        return sim->requests("/UpgradeFW.cgi").size() + sim->requests("/UpgradeFW2.cgi").size()
            + sim->requests("/Getvideo.cgi").size();
    }

    // Members are destroyed in reverse order, so the simulator is stopped while the temporary tree
    // still exists.
    CoreTestEnvironment env;
    std::unique_ptr<DevSim> sim;
    std::vector<std::string> messages;
};

TEST_F(DialogTest, ImageModelShowsItsVersionAndDefaultPath)
{
    startSim("412E", "1013");
    auto dialog = openUpgrade();
    // The version 1013 is shown with a dot between its digits.
    EXPECT_EQ(dialog->findChild<QLabel*>("version")->text(), QStringLiteral("1.0.1.3"));
    EXPECT_EQ(dialog->pathEdit()->text().toStdString(), env.desktopFolder() + "KERNEL.BIN");
    EXPECT_TRUE(dialog->progressBar()->isHidden());
    EXPECT_EQ(dialog->method(), UploadMethod::StreamImage);
}

// One malformed image and the id of the message that has to refuse it. The name becomes part of
// the test's name, where GoogleTest accepts just letters, digits and underscores.
struct BadImage {
    const char* name;
    std::string bytes;
    uint32_t message;
    bool fifo = false; // a FIFO in the image's place: refused without waiting for a writer
};

class MalformedImage : public DialogTest, public ::testing::WithParamInterface<BadImage> {};

TEST_P(MalformedImage, IsRefusedAndNothingIsSent)
{
    startSim("412E", "1012");
    const std::string path = env.path("KERNEL.BIN");
    // The FIFO is tested for first because it shares message 4047 with the missing file. For the
    // missing file nothing is created at the path; every other case writes its bytes, even when
    // there are none.
    if (GetParam().fifo)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else if (GetParam().message != 4047)
        CoreTestEnvironment::writeFile(path, GetParam().bytes);
    auto dialog = openUpgrade();
    dialog->pathEdit()->setText(QString::fromStdString(path));
    // The image is checked inside the button's handler, before an upload starts, so the results
    // can be read without pumping events. A plain blocking open of the FIFO would hang here, as
    // nothing writes to it.
    dialog->OnUpgradeButton();
    EXPECT_EQ(messages, std::vector<std::string>{text(GetParam().message)});
    EXPECT_FALSE(dialog->isUploading());
    EXPECT_TRUE(dialog->progressBar()->isHidden());
    // The dialog stays open after a refusal, so the operator can choose another file.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(uploadRequests(), 0u);
}

std::vector<BadImage> badImages()
{
    std::vector<BadImage> cases;
    std::string lastTooLong = goodImage();
    // The good parts come first and the last one claims 101 bytes where 100 follow, so the check
    // has to go through the whole image.
    addPart(lastTooLong, 4, 100, 101);
    cases.push_back({"LastPartLongerThanFile", lastTooLong, 4057});
    std::string many;
    // Each of these 256 parts is well formed, with 2 bytes as declared, so their number is the one
    // thing left to refuse.
    for (int i = 0; i < 256; ++i)
        addPart(many, 4, 2, 2);
    cases.push_back({"Parts256", many, 4057});
    std::string type7 = goodImage();
    // The length is right here, so the refusal comes from the type.
    addPart(type7, 7, 10, 10);
    cases.push_back({"Type7", type7, 4057});
    cases.push_back({"ZeroBytes", std::string(), 4057});
    // Like ZeroBytes this has no content, but message 4047 makes the test leave the file out
    // altogether.
    cases.push_back({"Missing", std::string(), 4047});
    cases.push_back({"Fifo", std::string(), 4047, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedImage, ::testing::ValuesIn(badImages()),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(DialogTest, ImageUploadEndsTheDialogAfterTheOverwriteMessage)
{
    startSim("412E", "1012");
    const std::string path = env.path("fw.BIN");
    CoreTestEnvironment::writeFile(path, goodImage());
    auto dialog = openUpgrade();
    dialog->pathEdit()->setText(QString::fromStdString(path));
    dialog->OnUpgradeButton();
    // The upload runs on its own thread and ends the dialog itself; events must be pumped for its
    // messages to arrive.
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(messages, std::vector<std::string>{text(4048)});
    EXPECT_EQ(dialog->result(), 0);
    // One unit was sent for each of the image's three parts.
    EXPECT_EQ(sim->requests("#unit").size(), 3u);
    EXPECT_TRUE(dialog->upgradeButton()->isEnabled());
    dialog.reset(); // joins the thread in its closing pause
}

// The upgrade's start saves the settings: with another run holding the settings
// file's lock, the window goes on painting while the save waits for it.
TEST_F(DialogTest, TheSaveAtTheStartKeepsTheWindowPaintingWhileAnotherRunHoldsTheLock)
{
    startSim("412E", "1012");
    const std::string path = env.path("fw.BIN");
    CoreTestEnvironment::writeFile(path, goodImage());
    auto dialog = openUpgrade();
    dialog->pathEdit()->setText(QString::fromStdString(path));
    // The lock is taken after the dialog has opened and before the button is pressed, so it is the
    // save at the upload's start that meets it.
    const auto otherRun = testfakes::anotherRunHoldingTheLockOf(env.path("Setting.ini"));
    ASSERT_TRUE(otherRun);
    // The wait is set to 1.5 s, long enough for the window to handle events while it lasts.
    platform::setFileLockWaitForTests(std::chrono::milliseconds(1500));
    testfakes::WindowTicks ticks;
    dialog->OnUpgradeButton();
    // The count is stopped as soon as the handler returns, so it covers the time spent inside the
    // handler and none of the pumping below.
    const int ticked = ticks.stop();
    platform::setFileLockWaitForTests(std::chrono::milliseconds(0));
    // The lock is released after the handler has returned, so it was held for the whole of the
    // save.
    otherRun->release();
    EXPECT_GT(ticked, 0) << "the window handled no event while the wait lasted";
    // The upload still runs to its end although the save had to wait.
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isVisible(); }));
    dialog.reset();
}

// While a unit stalls, Enter leaves the dialog and its upload alone; Cancel stops the
// thread, sends the method's cancel request and ends the dialog. The stall must
// outlast the steps up to the Cancel: with the production time-outs the upload
// gives up on a stalled write after 5 s and on a held reply after 15 s.
TEST_F(DialogTest, EnterDoesNotEndARunningUploadCancelDoes)
{
    // The two rows take the two request paths: one stalls while the upload is being written, the
    // other holds back the reply. Each has its own cancel target.
    struct Case {
        const char* model;
        const char* firmware;
        const char* stallKind;
        const char* stallPath;
        const char* cancelTarget;
    };
    const std::string cookie = kCookie;
    for (const Case& c : {Case{"412E", "1013", "upload-stall", "/UpgradeFW2.cgi", "/CancelUPFW.cgi?Cookie="},
                          Case{"650C", "1010", "stall-reply", "/UpgradeFW.cgi", "/UpgradeFW.cgi?Cookie="}}) {
        SCOPED_TRACE(c.model);
        messages.clear();
        startSim(c.model, c.firmware);
        ASSERT_GT(sim->setFault(c.stallKind, c.stallPath, 1, {{"after", "100"}, {"ms", "0"}}), 0);
        const std::string path = env.path("fw.BIN");
        std::string image;
        // One part of 4 * 1048576 = 4194304 bytes, which still fits the 28 bits that addPart
        // leaves for the length.
        addPart(image, 1, 4u << 20, 4u << 20);
        CoreTestEnvironment::writeFile(path, image);
        auto dialog = openUpgrade();
        dialog->pathEdit()->setText(QString::fromStdString(path));
        dialog->OnUpgradeButton();
        // The request must have reached the simulator, and then the button must be disabled,
        // before Enter is sent. Otherwise Enter could meet a dialog whose upload had not begun.
        ASSERT_TRUE(sim->waitForRequests(1, c.stallPath, 10000));
        ASSERT_TRUE(pumpUntil([&] { return !dialog->upgradeButton()->isEnabled(); }));

        // sendEvent hands the key to the dialog directly, so no window focus is needed. The events
        // pumped afterwards would carry out a close that the key had merely queued.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &enter);
        QApplication::processEvents();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isUploading());
        EXPECT_FALSE(dialog->progressBar()->isHidden());

        // OnCancel returns after the thread has stopped and the request has been sent, so the
        // checks below need no pumping.
        dialog->OnCancel();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->isUploading());
        // The text after the check is evaluated if it fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(messages.empty()) << messages.front();
        bool found = false;
        // The target is compared from its start up to the end of the cookie; further parameters
        // may follow.
        for (const auto& r : sim->requests())
            found = found || r.target.rfind(c.cancelTarget + cookie, 0) == 0;
        EXPECT_TRUE(found) << c.cancelTarget;
    }
}

// Holds back the first message box request that reaches the dialog, as an
// interface thread busy elsewhere would leave it in the queue, and puts it back
// into the queue when asked.
class HeldBoxRequest : public QObject {
public:
    // The filter sees the dialog's events before the dialog does. Qt drops it when either object
    // is destroyed.
    explicit HeldBoxRequest(QObject& dialog) : dialog_(dialog) { dialog_.installEventFilter(this); }
    bool held() const { return held_.has_value(); }
    // Call this after held() has become true, since it reads the stored values. A new event is
    // built because the first one belonged to Qt and is gone once it has been filtered; postEvent
    // takes ownership of the new one.
    void postAgain()
    {
        dialog_.removeEventFilter(this);
        QCoreApplication::postEvent(&dialog_,
                                    new platform::AppMessageEvent(WM_UPGRADE_MESSAGE, held_->first, held_->second));
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Once a request is held, later events pass through, so a second box request would reach
        // the dialog.
        if (held_ || e->type() != platform::AppMessageEvent::eventType())
            return false;
        const auto* m = static_cast<platform::AppMessageEvent*>(e);
        if (m->message() != WM_UPGRADE_MESSAGE)
            return false;
        // The two parameters are all that is needed to build the request again. Returning true
        // keeps the event from the dialog, so the upload thread goes on waiting for its box.
        held_.emplace(m->wParam(), m->lParam());
        return true;
    }

private:
    QObject& dialog_;
    std::optional<std::pair<uintptr_t, intptr_t>> held_;
};

// The upload fails just before the operator presses Cancel: its thread has asked
// for the error box and waits for it, and the interface thread takes the Cancel
// before the box request. The Cancel stops that thread; its box is not shown.
TEST_F(DialogTest, CancelDropsTheBoxOfTheUploadItStopped)
{
    startSim("650C", "1010");
    // The fault is set for one request. It is used up by the upload, so the cancel, which goes to
    // the same path, is answered normally.
    ASSERT_GT(sim->setFault("status", "/UpgradeFW.cgi", 1, {{"code", "500"}}), 0);
    const std::string path = env.path("fw.BIN");
    CoreTestEnvironment::writeFile(path, goodImage());
    auto dialog = openUpgrade();
    dialog->pathEdit()->setText(QString::fromStdString(path));
    HeldBoxRequest box(*dialog);
    dialog->OnUpgradeButton();
    ASSERT_TRUE(pumpUntil([&] { return box.held(); }));
    EXPECT_TRUE(dialog->isUploading()); // waiting for its box
    // The request is in the queue again but not yet delivered when OnCancel starts, which is the
    // order the test is about.
    box.postAgain();
    dialog->OnCancel();
    // Now the queued request would be delivered, if OnCancel has not already taken it; in both
    // cases no box may appear.
    QApplication::processEvents();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->isUploading());
    // The first request is the failed upload and the second is the cancel. Both use one path, so
    // the Upgrade parameter tells them apart.
    ASSERT_EQ(sim->requests("/UpgradeFW.cgi").size(), 2u);
    EXPECT_EQ(sim->requests("/UpgradeFW.cgi")[1].param("Upgrade").value_or(""), "Cancel");

    // The next upload's box is shown, and its thread goes on once it is closed.
    dialog->open();
    // The earlier fault has been used up, so the same failure is arranged again for the second
    // upload.
    ASSERT_GT(sim->setFault("status", "/UpgradeFW.cgi", 1, {{"code", "500"}}), 0);
    dialog->OnUpgradeButton();
    // Both conditions are needed: the message shows that the box was not dropped this time, and
    // the closed dialog shows that the thread went on after it.
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty() && !dialog->isVisible(); }));
    EXPECT_EQ(messages, std::vector<std::string>{text(core::IDS_UPGRADE_ERROR)});
}

// Cancel, also before any upload, sends the method's cancel request and ends the
// dialog. The device may still take the upgrade it was sent: a cancel it refused or
// never answered is told, one it took says nothing.
TEST_F(DialogTest, CancelSendsTheRequestAndTellsOneNotTaken)
{
    struct Case {
        const char* model;
        const char* firmware;
        const char* path;
        const char* kind; // the simulator's fault on the cancel; empty: none
        testfakes::NameValueList args;
        uint32_t message; // 0: none
    };
    // Each of the two cancel paths is tried with the request taken, answered with status 500, and
    // refused. The last two must give different messages.
    const Case cases[] = {
        {"427W", "1010", "/UpgradeFW.cgi", "", {}, 0},
        {"427W", "1010", "/UpgradeFW.cgi", "status", {{"code", "500"}}, core::IDS_SEND_COMMAND_FAILED},
        {"427W", "1010", "/UpgradeFW.cgi", "refuse", {}, core::IDS_SEND_COMMAND_TIMEOUT},
        {"412E", "1013", "/CancelUPFW.cgi", "", {}, 0},
        {"412E", "1013", "/CancelUPFW.cgi", "status", {{"code", "500"}}, core::IDS_SEND_COMMAND_FAILED},
        {"412E", "1013", "/CancelUPFW.cgi", "refuse", {}, core::IDS_SEND_COMMAND_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.kind);
        messages.clear();
        startSim(c.model, c.firmware);
        if (*c.kind != '\0') {
            ASSERT_GT(sim->setFault(c.kind, c.path, 1, c.args), 0);
        }
        auto dialog = openUpgrade();
        // No upload has been started here, yet the cancel request has to go out.
        dialog->OnCancel();
        EXPECT_FALSE(dialog->isVisible());
        const auto requests = sim->requests(c.path);
        // Exactly one request is expected, also in the refused cases, so a failed cancel is not
        // repeated.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].param("Cookie").value_or(""), kCookie);
        // /UpgradeFW.cgi also takes uploads, so a cancel has to name itself in a parameter.
        // /CancelUPFW.cgi says it by its path.
        if (std::string(c.path) == "/UpgradeFW.cgi") {
            EXPECT_EQ(requests[0].param("Upgrade").value_or(""), "Cancel");
        }
        const std::vector<std::string> told =
            c.message != 0 ? std::vector<std::string>{text(c.message)} : std::vector<std::string>{};
        EXPECT_EQ(messages, told);
    }
}

class FolderDialog : public DialogTest {
protected:
    // Writes 1200 bytes for each name, filled with the name's length as the byte value: 8 for
    // HTML.BIN, 12 for KERNEL16.BIN. The folder name is fixed, so a second call in one test adds
    // to the same folder.
    std::string makeFolder(const std::vector<std::string>& names)
    {
        const std::string folder = env.path("fw467");
        std::filesystem::create_directories(folder);
        for (const auto& name : names)
            CoreTestEnvironment::writeFile(folder + "/" + name, std::string(1200, char(name.size())));
        return folder;
    }
};

// The version reply fails: the operator is told so, a refusal (or an answer without
// a version text) apart from no answer; the fields stay empty, yet Upgrade finds the
// model's files by its product code and sends them in row order.
TEST_F(FolderDialog, UploadsWithoutAVersionReply)
{
    startSim("465E", "1070");
    ASSERT_GT(sim->setFault("refuse", "/GetVersion.cgi"), 0);
    {
        auto unanswered = openUpgrade();
        // The failed version read is reported after open has returned, so events are pumped until
        // the message arrives.
        ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
        // 4064 stands for no answer at all; the cases below, which do get an answer, must give
        // 4065.
        EXPECT_EQ(messages, std::vector<std::string>{text(4064)});
        unanswered->OnCancel();
    }
    messages.clear();

    // Answered without a version text, or with blanks and line breaks only: a failed
    // read as well, and traced as the reply it was.
    const struct {
        const char* b64;
        const char* traced;
    } blanks[] = {
        {"", "firmware version read: answered with an empty reply\r\n"},
        {"DQo=" /* "\r\n" */, "firmware version read: answered with a blank reply\r\n"},
        {"IA0KCQ==" /* " \r\n\t" */, "firmware version read: answered with a blank reply\r\n"},
    };
    core::TraceLogOpen(core::kTraceLogLines, env.path(""));
    for (const auto& [blank, traced] : blanks) {
        SCOPED_TRACE(blank);
        const std::string tracePath = env.path(core::kTraceLogFileName);
        // The trace file grows from case to case. Its size is noted before the dialog opens, so
        // the text after that point is what this case added, and it must be one line and nothing
        // else.
        const size_t tracedBefore = CoreTestEnvironment::readFile(tracePath).size();
        ASSERT_GT(sim->setFault("status", "/GetVersion.cgi", 1, {{"code", "200"}, {"b64", blank}}), 0);
        auto empty = openUpgrade();
        ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
        EXPECT_EQ(messages, std::vector<std::string>{text(4065)});
        EXPECT_EQ(CoreTestEnvironment::readFile(tracePath).substr(tracedBefore), traced);
        EXPECT_TRUE(empty->findChild<QLabel*>("version")->text().isEmpty());
        EXPECT_TRUE(empty->pathEdit()->text().isEmpty());
        empty->OnCancel();
        messages.clear();
    }
    core::TraceLogClose();

    ASSERT_GT(sim->setFault("status", "/GetVersion.cgi", 1, {{"code", "500"}}), 0);
    auto dialog = openUpgrade();
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::string>{text(4065)});
    EXPECT_TRUE(dialog->findChild<QLabel*>("version")->text().isEmpty());
    EXPECT_TRUE(dialog->pathEdit()->text().isEmpty());
    // The files are created in an order different from the one expected on the wire, and
    // KERNEL16.BIN is put in as one too many.
    const std::string folder = makeFolder({"PLAYER.BIN", "KERNEL8.BIN", "HTML.BIN", "KERNEL16.BIN"});
    dialog->pathEdit()->setText(QString::fromStdString(folder));
    dialog->OnUpgradeButton();
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isVisible(); }));
    // The list was not cleared after the failed version read, so it holds that message followed by
    // the one from the upload.
    EXPECT_EQ(messages, (std::vector<std::string>{text(4065), text(4048)}));
    const auto units = sim->requests("#unit");
    ASSERT_EQ(units.size(), 3u); // KERNEL16.BIN belongs to the 467E
    // The types have to arrive as 0, 5, 18 whatever order the files were created in.
    EXPECT_EQ(units[0].param("type").value_or(""), "0");
    EXPECT_EQ(units[1].param("type").value_or(""), "5");
    EXPECT_EQ(units[2].param("type").value_or(""), "18");
}

TEST_F(FolderDialog, ShowsTheVersionReplyAndRefusesAFolderWithoutFiles)
{
    startSim("467E", "1069", {"--version-text", "KRV-316 V1.0.6.9"});
    // The folder is stored in the settings before the dialog opens, because the dialog fills its
    // path edit from there.
    testfakes::kernelObject().m_Settings.m_strUpgradeDVRFWPath.set(makeFolder({"README.TXT"}));
    auto dialog = openUpgrade();
    // The reply is expected in the label as soon as open has returned, with its text unchanged,
    // unlike the dotted version of the image models.
    EXPECT_EQ(dialog->findChild<QLabel*>("version")->text(), QStringLiteral("KRV-316 V1.0.6.9"));
    EXPECT_EQ(dialog->pathEdit()->text().toStdString(), env.path("fw467"));
    // The folder exists but README.TXT is none of the model's files, so the upload is refused in
    // the handler and nothing is sent.
    dialog->OnUpgradeButton();
    EXPECT_EQ(messages, std::vector<std::string>{text(4111)});
    EXPECT_EQ(uploadRequests(), 0u);
}

// ---- Connecting box

TEST(ConnectingText, CyclesThroughOneToFourDots)
{
    const QString server = QStringLiteral("192.168.1.10");
    const char* expected[] = {"Connect 192.168.1.10 .", "Connect 192.168.1.10 ..", "Connect 192.168.1.10 ...",
                              "Connect 192.168.1.10 ....", "Connect 192.168.1.10 ."};
    // The text depends on the step alone: steps 0 to 3 give one to four dots, and step 4 starts
    // again with one.
    for (int step = 0; step < 5; ++step)
        EXPECT_EQ(CConnectingDialog::AnimationText(server, step).toStdString(), expected[step]);
}

class ConnectingTest : public DialogTest {
protected:
    std::unique_ptr<CConnectingDialog> openConnecting(const QString& password, uint16_t port)
    {
        auto dialog = std::make_unique<CConnectingDialog>(
            nullptr,
            CConnectingDialog::LoginTexts{QStringLiteral("127.0.0.1"), QStringLiteral("admin"), password,
                                          QString::number(port)},
            [this](const QString& t) { messages.push_back(t.toStdString()); });
        // open returns at once, so the test can pump events, send keys and read the result while
        // the exchange runs.
        dialog->open();
        return dialog;
    }
};

TEST_F(ConnectingTest, EndsWithTheExchangesResult)
{
    startSim("412E", "1013", {"--userlevel", "20"});
    // The level is cleared first, so the 20 found afterwards must have come from the simulator's
    // login reply.
    testfakes::kernelObject().w_UserLevel.store(0);
    auto good = openConnecting(QStringLiteral("admin"), sim->port());
    ASSERT_TRUE(pumpUntil([&] { return !good->isVisible(); }));
    EXPECT_EQ(good->result(), 1);
    EXPECT_EQ(testfakes::kernelObject().w_UserLevel.load(), 20);

    auto bad = openConnecting(QStringLiteral("wrong"), sim->port());
    ASSERT_TRUE(pumpUntil([&] { return !bad->isVisible(); }));
    EXPECT_EQ(bad->result(), -1);
    // The message may arrive after the box has closed, so it is waited for separately.
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::string>{text(core::IDS_LOGIN_ERROR)});
}

// Enter does not end the box while the login is stalled; Escape does, and stops the
// exchange, whose late result is dropped.
TEST_F(ConnectingTest, EnterIgnoredEscapeStopsTheExchange)
{
    startSim("412E", "1013");
    ASSERT_GT(sim->setFault("stall-reply", "/Login.cgi", 1, {{"ms", "0"}}), 0);
    auto dialog = openConnecting(QStringLiteral("admin"), sim->port());
    ASSERT_TRUE(sim->waitForRequests(1, "/Login.cgi"));
    // Waiting for the first animation text makes sure the box is drawn and its exchange is under
    // way before a key is sent.
    ASSERT_TRUE(pumpUntil([&] { return dialog->shownText().endsWith(QStringLiteral("127.0.0.1 .")); }));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &enter);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &escape);
    EXPECT_FALSE(dialog->isVisible());
    // Any result but 1 will do, since 1 is what a successful login returns.
    EXPECT_NE(dialog->result(), 1);
    // With a wait of 0 this merely asks, so the exchange must already be over when the Escape
    // handler returns.
    EXPECT_TRUE(core::g_pLogin->waitFinished(0)) << "the exchange was stopped";
    // A result the exchange had posted before it stopped would be delivered here, and it must not
    // produce a message.
    QApplication::processEvents();
    EXPECT_TRUE(messages.empty()) << "no failure text for an exchange the operator stopped";
}

// ---- The login dialog's gate

struct GateCase {
    uint16_t level;
    const char* product;
    const char* version;
    const char* refusal; // empty: allowed
};

class FirmwareGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(FirmwareGate, LevelModelAndVersion)
{
    const GateCase& c = GetParam();
    EXPECT_EQ(FirmwareUpgradeRefusal(c.level, c.product, c.version).toStdString(), c.refusal);
}

// These two texts are written out here and not looked up by id. The login button's test below
// compares with the second one too.
constexpr const char* kAdminOnly = "Only administrator could use upgrade firmware function";
constexpr const char* kNoSupport = "Device doesn't support network upgrade FW";

// Level 30 passes the first check; 20 and 0 fail it whatever the model. The 430W is refused at
// 1013, the 467E at 1030, while the 463E passes at 1031. The 465E passes with the three characters
// 103, although as a number that is less than the refused 1030. The 412E and 650C pass even with
// 1000 and 0001.
INSTANTIATE_TEST_SUITE_P(Cases, FirmwareGate,
                         ::testing::Values(GateCase{30, "412E", "1000", ""}, GateCase{20, "412E", "1013", kAdminOnly},
                                           GateCase{0, "467E", "1070", kAdminOnly},
                                           GateCase{30, "430W", "1013", kNoSupport},
                                           GateCase{30, "467E", "1030", kNoSupport}, GateCase{30, "463E", "1031", ""},
                                           GateCase{30, "465E", "103", ""}, GateCase{30, "650C", "0001", ""},
                                           GateCase{30, "425W", "1010", ""}));

// The whole road from the login window's button, with the two dialogs' runs replaced.
TEST_F(DialogTest, LoginButtonConnectsThenGatesTheUpgrade)
{
    std::filesystem::create_directory_symlink(CORVEXA_BIN_DIR "/BMP", env.path("BMP"));
    struct Case {
        const char* model;
        const char* firmware;
        bool upgrade;
        std::vector<std::string> messages;
    };
    for (const Case& c :
         {Case{"467E", "1030", false, {kNoSupport}}, Case{"467E", "1069", true, {}}, Case{"412E", "1013", true, {}}}) {
        SCOPED_TRACE(std::string(c.model) + " " + c.firmware);
        startSim(c.model, c.firmware);
        LoginDialog login(testfakes::kernelObject());
        login.showMessage = [this](const QString& t) { messages.push_back(t.toStdString()); };
        login.m_strServer = QStringLiteral("127.0.0.1");
        login.m_strPort = QString::number(sim->port());
        login.m_strUserName = QStringLiteral("admin");
        login.open();
        // The edit is filled after open, when the window's controls show its fields; without this
        // entry the button would stop and ask for the password.
        login.edit(1043)->setText(QStringLiteral("admin"));
        // Anything told while the window opened is dropped, so the list holds what the button
        // caused.
        messages.clear();
        int connectResult = 0;
        bool upgradeRan = false;
        QString upgradeVersion;
        // The connecting box really runs, blocking until the exchange ends; the replacement is
        // there to record the result on its way back.
        login.firmwareEntry.runConnecting = [&](CConnectingDialog& d) { return connectResult = d.exec(); };
        // The upgrade dialog is opened without blocking, read and cancelled, because nobody is
        // there to close it if it ran modally.
        login.firmwareEntry.runUpgrade = [&](CUpgradeFWDlg& d) {
            upgradeRan = true;
            d.open();
            upgradeVersion = d.findChild<QLabel*>("version")->text();
            d.OnCancel();
        };
        login.OnUpgradeFirmwareButton();
        // The callbacks refer to local variables that are destroyed before the login window, so
        // they are removed before the scope ends.
        login.firmwareEntry = {};
        // The login succeeds in the refused case as well: the gate needs the level, model and
        // version that the login brings.
        EXPECT_EQ(connectResult, 1);
        EXPECT_EQ(upgradeRan, c.upgrade);
        EXPECT_EQ(messages, c.messages);
        if (c.upgrade) {
            EXPECT_FALSE(upgradeVersion.isEmpty());
        }
        EXPECT_TRUE(login.isVisible()) << "the login window stays";
    }
}

TEST_F(DialogTest, LoginButtonWithoutPasswordAsksForIt)
{
    LoginDialog login(testfakes::kernelObject());
    login.showMessage = [this](const QString& t) { messages.push_back(t.toStdString()); };
    login.m_strUserName = QStringLiteral("admin");
    login.open();
    bool connected = false;
    // Sets the flag and returns 1, the result of a successful login. The flag has to stay false
    // because the missing password stops the button before any connection.
    login.firmwareEntry.runConnecting = [&](CConnectingDialog&) { return connected = true, 1; };
    login.OnUpgradeFirmwareButton();
    login.firmwareEntry = {};
    EXPECT_FALSE(connected);
    EXPECT_EQ(messages, std::vector<std::string>{text(core::IDS_WRONG_USER_OR_PASSWORD)});
}

} // namespace
