// The login window's tools against a temporary tree and the simulator: the folder
// chooser, the playback program's start, the Copy button, and Search and Address
// book filling the login edits.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

#include "DiscoveryTestSupport.h"
#include "connect/AddressBookDialog.h"
#include "connect/CopyProgramDialog.h"
#include "connect/LoginDialog.h"
#include "connect/SearchDialog.h"
#include "connect/model/AddressBook.h"
#include "connect/model/PlayerLaunch.h"
#include "controls/DlgGetPath.h"
#include "controls/FolderTree.h"
#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/SessionHooks.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/QtTestApp.h"
#include "tests/fakes/KernelRecord.h"

using namespace connection;
using controls::CDlgGetPath;
using controls::FolderRoots;
using controls::MountedVolumes;
using testfakes::pumpUntil;
namespace fs = std::filesystem;

namespace {

// The program's one QApplication comes from DiscoveryTest.cpp's environment.

void touch(const fs::path& p, const std::string& content = "x")
{
    // Parent folders are made first, so a caller can name a file in a folder that does not exist
    // yet; a folder already there is no error.
    fs::create_directories(p.parent_path());
    CoreTestEnvironment::writeFile(p.string(), content);
}

// Runs f on the next modal dialog of type T once ready(T) holds.
template <class T>
void whenModal(std::function<bool(T*)> ready, std::function<void(T*)> f)
{
    // Call this before the button handler that opens the dialog: the handler blocks in the
    // dialog's own event loop, and this timer runs inside that loop. The timer has no parent and
    // goes away once f has been started. If no matching dialog appears, it keeps polling.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, ready, f] {
        // A modal dialog of another type casts to null and the poll goes on. Two waits for
        // different types can therefore be armed together, and each picks its own dialog.
        auto* d = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (d == nullptr || !ready(d))
            return;
        // The timer is stopped before f runs because f may enter an event loop, where another tick
        // would call f a second time. It is deleted later, not here, because this lambda is still
        // being run by its signal.
        timer->stop();
        timer->deleteLater();
        f(d);
    });
    timer->start(10);
}

// ---- Folder chooser

TEST(FolderTree, MountedVolumesSkipPseudoFileSystemsAndDecodeNames)
{
    CoreTestEnvironment env(1.0);
    const std::string volume = env.path("my disk");
    fs::create_directories(volume);
    const std::string mounts = env.path("mounts");
    // The table has the layout of /proc/mounts, where a blank in a name is written as a backslash
    // and 040. The doubled backslash in the literal puts those four characters into the file, and
    // the reader has to turn them back into "my disk".
    CoreTestEnvironment::writeFile(mounts,
                                   "proc /proc proc rw 0 0\n"
                                   "tmpfs /dev/shm tmpfs rw 0 0\n"
                                   "/dev/sda1 / ext4 rw 0 0\n"
                                   "//server/share "
                                       + env.path("my\\040disk")
                                       + " cifs rw 0 0\n"
                                         "sysfs /sys sysfs rw 0 0\n");
    // Of the five rows one is left. proc, tmpfs and sysfs are dropped by kind, and "/" is left out
    // as well although it is an ordinary disk, since FolderRoots lists it by itself.
    EXPECT_EQ(MountedVolumes(mounts), std::vector<std::string>{volume});
    const auto roots = FolderRoots(mounts);
    // Just the two ends are checked, so other roots may stand between "/" and the mounted volume.
    // Roots carry a trailing slash that MountedVolumes leaves off.
    ASSERT_GE(roots.size(), 2u);
    EXPECT_EQ(roots.front().path, "/");
    EXPECT_EQ(roots.back().path, volume + "/");
}

TEST(FolderChooser, ListsOnlyFoldersLazilyAndReturnsTheChosenPath)
{
    CoreTestEnvironment env(1.0);
    const std::string volume = env.path("vol");
    fs::create_directories(volume + "/beta/inner");
    fs::create_directories(volume + "/alpha");
    // A plain file beside the two folders: the child count of 2 further down shows that it is not
    // listed.
    touch(volume + "/file.txt");
    const std::string mounts = env.path("mounts");
    CoreTestEnvironment::writeFile(mounts, "/dev/sdb1 " + volume + " vfat rw 0 0\n");

    // The chooser takes the mount table's path, so its tree shows the test's volume and not the
    // disks of the machine running the test.
    CDlgGetPath chooser(nullptr, mounts);
    chooser.SetFolderPath("/preset");
    QTreeWidget* tree = chooser.tree();
    // Mounted volumes come after the other roots, so the last top-level item is the one from the
    // test's table.
    QTreeWidgetItem* root = tree->topLevelItem(tree->topLevelItemCount() - 1);
    ASSERT_EQ(CDlgGetPath::GetItemPath(root).toStdString(), volume + "/");
    EXPECT_EQ(root->childCount(), 0); // not read before it is opened
    // Expanding reads the folder within this call; no events are pumped before the children are
    // checked. beta was created before alpha, yet alpha is expected first, so the names are
    // sorted.
    root->setExpanded(true);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "alpha");
    EXPECT_EQ(root->child(1)->text(0), "beta");
    EXPECT_EQ(tree->currentItem(), root); // opening selects the node
    QTreeWidgetItem* alpha = root->child(0);
    alpha->setExpanded(true);
    EXPECT_EQ(alpha->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator); // empty: no expand button
    tree->setCurrentItem(root->child(1));
    // Accepting takes the path from the current node, which replaces the preset one and ends in a
    // slash.
    chooser.done(QDialog::Accepted);
    EXPECT_EQ(chooser.GetFolderPath().toStdString(), volume + "/beta/");

    CDlgGetPath untouched(nullptr, mounts);
    untouched.SetFolderPath("/preset");
    // No node was opened or selected here, so accepting has nothing to take and the preset path
    // stays.
    untouched.done(QDialog::Accepted);
    EXPECT_EQ(untouched.GetFolderPath(), "/preset");

    CDlgGetPath opened(nullptr, mounts);
    // openAt has to read each level on its way down, vol, then beta, then inner, because the nodes
    // below a root do not exist until their parent is opened.
    opened.openAt(QString::fromStdString(volume + "/beta/inner/"));
    EXPECT_EQ(CDlgGetPath::GetItemPath(opened.tree()->currentItem()).toStdString(), volume + "/beta/inner/");
}

// ---- Player

TEST(PlayerLaunch, NewestRecordingMatchedWithoutCaseKeepsItsName)
{
    CoreTestEnvironment env(1.0);
    const std::string folder = env.path("rec");
    touch(folder + "/old.kdx");
    touch(folder + "/New.KDX");
    touch(folder + "/newest.txt");
    fs::create_directories(folder + "/dir.kdx");
    const auto now = fs::file_time_type::clock::now();
    // The two recordings get explicit times an hour apart, since files written one after the other
    // could carry the same time. newest.txt and dir.kdx keep their later times, so either would
    // win if the extension or the file type were not checked.
    fs::last_write_time(folder + "/old.kdx", now - std::chrono::hours(2));
    fs::last_write_time(folder + "/New.KDX", now - std::chrono::hours(1));
    EXPECT_EQ(FindNewestRecording(folder), folder + "/New.KDX");
    // A trailing slash on the folder gives the same path, without a doubled slash.
    EXPECT_EQ(FindNewestRecording(folder + "/"), folder + "/New.KDX");
    // A folder that does not exist gives an empty name, and BuildPlayerCommand turns an empty name
    // into a command without arguments.
    EXPECT_EQ(FindNewestRecording(env.path("none")), "");

    const auto command = BuildPlayerCommand("/opt/corvexa/", folder + "/New.KDX");
    EXPECT_EQ(command.program, "/opt/corvexa/Ventrix");
    EXPECT_EQ(command.arguments, std::vector<std::string>{folder + "/New.KDX"});
    EXPECT_TRUE(BuildPlayerCommand("/opt/corvexa/", "").arguments.empty());
}

// ---- The login window's buttons

class LoginToolsTest : public ::testing::Test {
protected:
    LoginToolsTest() : env(1.0)
    {
        // The dialogs load their pictures from BMP in the program's folder. A link to the built
        // tree's folder provides them in the temporary tree without copying.
        fs::create_directory_symlink(CORVEXA_BIN_DIR "/BMP", env.path("BMP"));
        core::resetSessionHooks();
        // The kernel object has to exist before the settings are loaded into it on the next line.
        core::InitKernelObject();
        testfakes::kernelObject().m_Settings.SettingsLoad();
    }
    ~LoginToolsTest() override
    {
        // The cookie and the discovery endpoints are global and outlive the fixture. Left alone, a
        // login or a loopback address from one test would carry over into the next.
        core::g_szCookie.clear();
        discovery::endpoints() = discovery::Endpoints{};
    }
    std::unique_ptr<LoginDialog> openLogin()
    {
        auto d = std::make_unique<LoginDialog>(testfakes::kernelObject());
        // Messages are collected here so that no message box waits for an operator. The callback
        // holds the fixture's pointer, so the dialog must be gone before the fixture is.
        d->showMessage = [this](const QString& t) { messages.push_back(t.toStdString()); };
        d->m_strServer = QStringLiteral("10.9.9.9");
        d->m_strPort = QStringLiteral("1");
        d->m_strUserName = QStringLiteral("admin");
        d->open();
        return d;
    }
    CoreTestEnvironment env;
    std::vector<std::string> messages;
};

TEST_F(LoginToolsTest, PlayerStartsTheProgramWithTheNewestRecording)
{
    const std::string args = env.path("args.txt");
    const std::string player = env.path("Ventrix");
    CoreTestEnvironment::writeFile(
        player, "#!/bin/sh\necho \"$#:$1\" > \"" + args + ".tmp\"\nmv \"" + args + ".tmp\" \"" + args + "\"\n");
    // Without the execute permission the script could not be started.
    fs::permissions(player, fs::perms::owner_all);
    const std::string folder = env.path("records with blanks");
    touch(folder + "/CH01 0001.Kdx");
    testfakes::kernelObject().m_Settings.m_strRecordPath.set(folder + "/");
    auto login = openLogin();
    login->OnPlayerButton();
    // The player is a process of its own, so the button returns before the script has written its
    // file.
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(args); }));
    // The count of 1 shows that the blanks in the folder and file names did not split the path
    // into several arguments.
    EXPECT_EQ(CoreTestEnvironment::readFile(args), "1:" + folder + "/CH01 0001.Kdx\n");
    EXPECT_TRUE(messages.empty());

    fs::remove(player);
    // With the program file removed the start itself fails, and the message is there as soon as
    // the button's handler returns.
    login->OnPlayerButton();
    EXPECT_EQ(messages, std::vector<std::string>{"Execuate player program is failed"});
}

TEST_F(LoginToolsTest, SearchFillsTheLoginEditsAndTheLoginSucceeds)
{
    // The device's web port in its discovery answer is the simulator's own port.
    discoverytest::LoopbackDiscovery loop({"type=87,mac=00:1a:2b:3c:4d:01,ip=127.0.0.1,port=self"}, env.programFolder(),
                                          0, {});
    ASSERT_TRUE(loop.sim->ok()) << loop.sim->error();
    const uint16_t webPort = loop.sim->port();
    // The search takes its addresses from this global, so it must point at the loopback before the
    // button is pressed. The fixture's destructor puts the default back.
    discovery::endpoints() = loop.ep;

    auto login = openLogin();
    login->edit(1043)->setText("admin");
    // The row can be selected once the search has ended with its one result; the wait is armed
    // first because OnSearchButton does not return until the dialog closes.
    whenModal<SearchDialog>([](SearchDialog* d) { return !d->isSearching() && d->resultCount() == 1; },
                            [](SearchDialog* d) {
                                d->selectRow(0);
                                d->OnOK();
                            });
    login->OnSearchButton();
    EXPECT_EQ(login->edit(1042)->text(), "127.0.0.1");
    EXPECT_EQ(login->edit(1044)->text().toStdString(), std::to_string(webPort));
    // The port found goes into the settings as well as the edit, and the test expects this before
    // any login is tried.
    EXPECT_EQ(testfakes::kernelObject().m_Settings.m_wWebPort.load(), webPort);

    login->edit(1043)->setText("admin"); // the refill dropped what was typed
    login->OnConnectButton();
    // Waiting for either outcome lets a refused login fail the next check at once, not after the
    // whole waiting time.
    ASSERT_TRUE(pumpUntil([&] { return login->result() == 1 || login->hasLoginFailed(); }));
    EXPECT_EQ(login->result(), 1);
}

TEST_F(LoginToolsTest, AddressBookEntryFillsTheLoginEdits)
{
    // The book has to be on disk before its dialog opens. It holds one entry, and the test selects
    // no row itself, so OnSelect must work on the dialog's own initial selection.
    ASSERT_TRUE(addressbook::saveFile(env.path("IPRecord.dat"), {{"viewer", "cam.local", "hall", 8080}}));
    auto login = openLogin();
    whenModal<CAddressBookDialog>([](CAddressBookDialog*) { return true; },
                                  [](CAddressBookDialog* d) { d->OnSelect(); });
    login->OnAddressButton();
    EXPECT_EQ(login->edit(1042)->text(), "cam.local");
    EXPECT_EQ(login->edit(1044)->text(), "8080");
    EXPECT_EQ(login->m_strUserName, "viewer");
}

TEST_F(LoginToolsTest, CopyButtonCopiesIntoTheChosenFolderAndRefusesTheProgramFolder)
{
    touch(env.path("AlarmData.dat"), "alarms");
    const std::string target = env.path("stick");
    fs::create_directories(target);
    auto login = openLogin();
    // The folder is captured by value because the callback runs later from the timer, when the
    // temporary string given to choose no longer exists.
    auto choose = [](const std::string& folder) {
        whenModal<CDlgGetPath>([](CDlgGetPath*) { return true; },
                               [folder](CDlgGetPath* d) {
                                   d->openAt(QString::fromStdString(folder));
                                   d->accept();
                               });
    };
    choose(target + "/");
    // Both waits are armed before the one button call that opens the chooser and then the copy
    // dialog. The copy dialog is closed after it reports that it is done, so the checks below see
    // a finished copy.
    whenModal<CopyProgramDialog>([](CopyProgramDialog* d) { return d->isDone(); },
                                 [](CopyProgramDialog* d) { d->accept(); });
    login->OnCopyProgramButton();
    EXPECT_EQ(CoreTestEnvironment::readFile(target + "/AlarmData.dat"), "alarms");
    EXPECT_TRUE(fs::is_directory(target + "/BMP"));
    EXPECT_TRUE(messages.empty());

    // No wait for the copy dialog is armed this time: the refusal has to come straight after the
    // chooser.
    choose(env.programFolder());
    // The settings file is compared before and after, since copying a folder onto itself could
    // damage the very files being read.
    const std::string before = CoreTestEnvironment::readFile(env.path("Setting.ini"));
    login->OnCopyProgramButton();
    EXPECT_EQ(messages, std::vector<std::string>{"The program cannot be copied into its own folder."});
    EXPECT_EQ(CoreTestEnvironment::readFile(env.path("Setting.ini")), before);
}

} // namespace
