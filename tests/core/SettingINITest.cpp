#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "core/SettingINI.h"
#include "core/TraceLog.h"
#include "fakes/AnotherRun.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/FakeViewerHooks.h"
#include "fakes/FileTraps.h"
#include "fakes/ForkedRuns.h"
#include "platform/FileLock.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

using core::CSettingINI;

namespace {
std::map<std::string, std::string> sectionValues(const std::string& file)
{
    std::map<std::string, std::string> values;
    platform::IniFile ini(file);
    ini.load();
    bool inSection = false;
    for (const auto& line : ini.lines()) {
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[Corvexa]";
            continue;
        }
        const auto eq = line.find('=');
        if (inSection && eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}
} // namespace

TEST(SettingINI, FreshFolderGetsEverySavedKeyAtItsDefault)
{
    CoreTestEnvironment env;
    CSettingINI s;
    EXPECT_EQ(s.SettingsLoad(), 1);
    EXPECT_EQ(s.m_strServerName.get(), "192.168.1.10");
    EXPECT_EQ(s.m_wWebPort.load(), 80);
    EXPECT_EQ(s.m_strUserName.get(), "tovik");
    EXPECT_EQ(s.m_strRecordPath.get(), env.desktopFolder());
    EXPECT_EQ(s.m_strSnapshotPath.get(), env.desktopFolder());
    EXPECT_TRUE(platform::fileExists(env.desktopFolder())); // record folder created
    EXPECT_EQ(s.SettingsSave(), 1);

    const std::string desktop = env.desktopFolder();
    const std::string dvr = desktop.substr(0, desktop.size() - 1);
    const std::map<std::string, std::string> expected = {
        {"brightness", "0"},
        {"contrast", "96"},
        {"saturation", "0"},
        {"Image Resolution", "1"},
        {"Username", "tovik"},
        {"Server Name", "192.168.1.10"},
        {"ServerPort", "80"},
        {"Sub Port Number", "8888"},
        {"Zoom Ratio", "100"},
        {"Frame Rate", "30"},
        {"Target Bit Rate", "400"},
        {"Peak Bit Rate", "450"},
        {"Control Bit Rate Type", "1"},
        {"Resolution Type", "3"},
        {"Image Quility", "0"},
        {"Selected Channel", "1"},
        {"Dynamic Download Option", "0"},
        {"Last Connection MAC1", "255"},
        {"Last Connection MAC2", "255"},
        {"Alarm Trigger Record", "1"},
        {"RETR Alarm Record", "1"},
        {"Alarm Enable Button", "3"},
        {"Turbo repeat step", "5"},
        {"Alarm Trigger Quality", "0"},
        {"Alarm Trigger Resolution", "1"},
        {"Trigger Wav Path LOWORD", "0"},
        {"Trigger Close Time Hour", "0"},
        {"Trigger Close Time Min", "0"},
        {"Trigger Close Time date", "0"},
        {"Alarm auto switch video", "0"},
        {"Search List HDD", "0"},
        {"Search List Type", "0"},
        {"Search List Max Number", "128"},
        {"Record Path", desktop},
        {"Snapshot Path", desktop},
        {"Upgrade FW Path", desktop},
        {"Upgrade DVR FW Path", dvr},
        {"Trigger Wav Path", env.programFolder() + "alarm.wav"},
        {"Network File Directory", desktop},
    };
    // Exactly these keys: the password and the unused key names are never written.
    EXPECT_EQ(sectionValues(env.path("Setting.ini")), expected);
}

TEST(SettingINI, ChangedValuesSurviveSaveAndLoadAndForeignLinesStay)
{
    CoreTestEnvironment env;
    CoreTestEnvironment::writeFile(env.path("Setting.ini"),
                                   "; operator's note\r\n[Other]\r\nkeep=me\r\n[Corvexa]\r\nMy Own Key=42\r\n"
                                   "RETR Alarm Record=0\r\nResolution Type=300\r\n"
                                   "Upgrade FW Path=/fw\r\nUpgrade DVR FW Path=/dvr/\r\n");
    {
        CSettingINI s;
        s.SettingsLoad();
        EXPECT_EQ(s.m_bRetrAlarmRecord.load(), 1);  // every load sets the switch
        EXPECT_EQ(s.m_bResolutionType.load(), 255); // clamped to its byte
        EXPECT_EQ(s.m_strUpgradeFWPath.get(), "/fw/");
        EXPECT_EQ(s.m_strUpgradeDVRFWPath.get(), "/dvr");
        s.m_wWebPort = 8080;
        s.m_dwContrast = 0xFFFFFFFFu;             // 32-bit values are written signed
        s.m_dwTriggerWavPathLoword = 0xFFFFFFFFu; // except this one
        s.m_strServerName.set("10.0.0.7");
        s.m_strTypedHostName.set("dvr.example"); // saved as typed
        s.m_strPassword.set("secret");
        s.turboStep() = 9;
        s.SettingsSave();
    }
    const auto values = sectionValues(env.path("Setting.ini"));
    EXPECT_EQ(values.at("ServerPort"), "8080");
    EXPECT_EQ(values.at("contrast"), "-1");
    EXPECT_EQ(values.at("Trigger Wav Path LOWORD"), "4294967295");
    EXPECT_EQ(values.at("Server Name"), "dvr.example");
    EXPECT_EQ(values.at("My Own Key"), "42");
    EXPECT_EQ(values.at("RETR Alarm Record"), "1");
    EXPECT_EQ(values.count("Password"), 0u);
    const std::string text = CoreTestEnvironment::readFile(env.path("Setting.ini"));
    EXPECT_NE(text.find("; operator's note"), std::string::npos);
    EXPECT_NE(text.find("[Other]\r\nkeep=me"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);

    CSettingINI again;
    again.SettingsLoad();
    EXPECT_EQ(again.m_wWebPort.load(), 8080);
    EXPECT_EQ(again.m_dwContrast.load(), 0xFFFFFFFFu);
    EXPECT_EQ(again.m_strServerName.get(), "dvr.example");
    EXPECT_EQ(again.turboStep().load(), 9);
    EXPECT_EQ(again.m_strPassword.get(), "tovik"); // never loaded
}

// Two runs of the program share its folder: each one's save keeps the settings the
// other changed and saved meanwhile, unless it changed the same setting itself (the
// later save wins); a setting that another hand removed is written again.
TEST(SettingINI, TwoRunsSharingTheFolderKeepEachOthersChanges)
{
    CoreTestEnvironment env;
    CSettingINI first;
    CSettingINI second;
    first.SettingsLoad();
    ASSERT_EQ(first.SettingsSave(), 1); // the file holds every key
    second.SettingsLoad();

    first.m_strSnapshotPath.set("/first/snapshots");
    first.m_wWebPort = 8001;
    ASSERT_EQ(first.SettingsSave(), 1);
    second.m_strRecordPath.set("/second/records");
    second.m_wWebPort = 8002;
    ASSERT_EQ(second.SettingsSave(), 1);
    auto values = sectionValues(env.path("Setting.ini"));
    EXPECT_EQ(values.at("Snapshot Path"), "/first/snapshots");
    EXPECT_EQ(values.at("Record Path"), "/second/records");
    EXPECT_EQ(values.at("ServerPort"), "8002");

    // A later save of the first run, with nothing new in it, keeps all of that; a
    // new change of its own is written.
    ASSERT_EQ(first.SettingsSave(), 1);
    first.m_bSelectedChannel = 7;
    ASSERT_EQ(first.SettingsSave(), 1);
    values = sectionValues(env.path("Setting.ini"));
    EXPECT_EQ(values.at("Record Path"), "/second/records");
    EXPECT_EQ(values.at("ServerPort"), "8002");
    EXPECT_EQ(values.at("Selected Channel"), "7");

    platform::IniFile ini(env.path("Setting.ini"));
    ASSERT_TRUE(ini.load());
    ASSERT_TRUE(ini.writeKeys("Corvexa", {{"Frame Rate", "12"}}));
    std::string text = CoreTestEnvironment::readFile(env.path("Setting.ini"));
    const auto at = text.find("Zoom Ratio=");
    ASSERT_NE(at, std::string::npos);
    text.erase(at, text.find('\n', at) + 1 - at);
    CoreTestEnvironment::writeFile(env.path("Setting.ini"), text);
    ASSERT_EQ(second.SettingsSave(), 1);
    values = sectionValues(env.path("Setting.ini"));
    EXPECT_EQ(values.at("Frame Rate"), "12");
    EXPECT_EQ(values.at("Zoom Ratio"), std::to_string(second.m_wZoomRatio.load()));

    CSettingINI next;
    next.SettingsLoad();
    EXPECT_EQ(next.m_strSnapshotPath.get(), "/first/snapshots");
    EXPECT_EQ(next.m_strRecordPath.get(), "/second/records");
    EXPECT_EQ(next.m_wWebPort.load(), 8002);
    EXPECT_EQ(next.m_bSelectedChannel.load(), 7);
}

namespace {
// Two runs that end at the same moment, each with one setting of its own changed,
// save at once, run n with what runIn(n) sets up: both changes are in the file at
// path, round after round.
void expectTwoRunsSavingAtOnceKeepBothChanges(const std::function<void(int run)>& runIn, const std::string& path)
{
    runIn(0);
    CSettingINI start;
    start.SettingsLoad();
    ASSERT_EQ(start.SettingsSave(), 1);
    for (int round = 1; round <= 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(testfakes::runTogether(2, [&, round](int run) {
            runIn(run);
            CSettingINI s;
            s.SettingsLoad();
            if (run == 0)
                s.m_strSnapshotPath.set("/first/" + std::to_string(round));
            else
                s.m_strRecordPath.set("/second/" + std::to_string(round));
            return s.SettingsSave() == 1;
        }));
        const auto values = sectionValues(path);
        EXPECT_EQ(values.at("Snapshot Path"), "/first/" + std::to_string(round));
        EXPECT_EQ(values.at("Record Path"), "/second/" + std::to_string(round));
    }
}
} // namespace

// Two runs sharing the program folder.
TEST(SettingINI, TwoRunsSavingAtOnceKeepBothChanges)
{
    CoreTestEnvironment env;
    expectTwoRunsSavingAtOnceKeepBothChanges([](int) {}, env.path("Setting.ini"));
}

// Two runs in two program folders that reach one settings file through links (one
// absolute, one relative); the links stay links.
TEST(SettingINI, TwoRunsSavingOneFileThroughLinksFromTwoFoldersKeepBothChanges)
{
    namespace fs = std::filesystem;
    CoreTestEnvironment env;
    const std::string shared = env.path("shared/Setting.ini");
    for (const char* sub : {"a", "b", "shared"})
        fs::create_directory(env.path(sub));
    fs::create_symlink(shared, env.path("a/Setting.ini"));
    fs::create_symlink("../shared/Setting.ini", env.path("b/Setting.ini"));
    expectTwoRunsSavingAtOnceKeepBothChanges(
        [&](int run) { ::setenv("CORVEXA_PROGRAM_DIR", env.path(run == 0 ? "a" : "b").c_str(), 1); }, shared);
    EXPECT_TRUE(fs::is_symlink(env.path("a/Setting.ini")) && fs::is_symlink(env.path("b/Setting.ini")));
}

// A save whose lock another run keeps past the wait writes nothing and says so, as
// any save that fails; once the lock is free the next save writes.
TEST(SettingINI, ASaveThatCannotHaveTheLockIsAFailedSave)
{
    CoreTestEnvironment env;
    const std::string path = env.path("Setting.ini");
    CSettingINI s;
    s.SettingsLoad();
    ASSERT_EQ(s.SettingsSave(), 1);
    const std::string before = CoreTestEnvironment::readFile(path);
    s.m_wWebPort = 8123;
    platform::setFileLockWaitForTests(std::chrono::milliseconds(100));
    const auto other = testfakes::anotherRunHoldingTheLockOf(path);
    ASSERT_TRUE(other);
    EXPECT_EQ(s.SettingsSave(), 0);
    platform::setFileLockWaitForTests(std::chrono::milliseconds(0));
    EXPECT_EQ(CoreTestEnvironment::readFile(path), before);
    EXPECT_EQ(s.takeSaveFailure(),
              "The settings file \"" + path + "\" could not be saved (another writer held its lock \"" + path
                  + ".lock\" for more than 100 ms). The settings of this session are not "
                    "kept; the file is left as it was.");
    other->release();
    EXPECT_EQ(s.SettingsSave(), 1);
    EXPECT_EQ(sectionValues(path)["ServerPort"], "8123");
}

// A server text that carries a line break (from an address-book entry) is saved up
// to the break: the next start reads no other key out of it.
TEST(SettingINI, AServerTextWithALineBreakChangesNoOtherKey)
{
    CoreTestEnvironment env;
    const std::string records = env.path("records");
    CoreTestEnvironment::writeFile(env.path("Setting.ini"),
                                   "[Corvexa]\r\nServer Name=old\r\nRecord Path=" + records + "\r\n");
    {
        CSettingINI s;
        s.SettingsLoad();
        s.m_strServerName.set("10.0.0.9\nRecord Path=/elsewhere");
        ASSERT_EQ(s.SettingsSave(), 1);
    }
    CSettingINI next;
    next.SettingsLoad();
    EXPECT_EQ(next.m_strServerName.get(), "10.0.0.9");
    EXPECT_EQ(next.m_strRecordPath.get(), records);
}

TEST(SettingINI, ReadersNeverSeeATornServerText)
{
    CSettingINI s;
    const std::string a(200, 'a'), b = "192.168.100.200";
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            s.m_strServerName.set(i % 2 ? a : b);
        done = true;
    });
    while (!done) {
        const std::string v = s.m_strServerName.get();
        ASSERT_TRUE(v == a || v == b || v == "192.168.1.10") << v;
    }
    writer.join();
}

// Numbers beyond what their key holds are clamped on load, and the save writes back
// the value in use, which loads again unchanged.
TEST(SettingINI, OutOfRangeNumbersAreClampedAndRoundTrip)
{
    struct Case {
        const char* key;
        const char* stored;
        const char* saved;
    };
    const Case cases[] = {
        {"contrast", "99999999999", "2147483647"}, // 32-bit, saved signed
        {"brightness", "-99999999999", "-2147483648"},
        {"saturation", "0x1FFFFFFFF", "2147483647"},
        {"Trigger Wav Path LOWORD", "99999999999", "4294967295"}, // saved unsigned
        {"ServerPort", "70000", "65535"},                         // 16-bit
        {"Search List Max Number", "-1", "0"},
        {"Selected Channel", "300", "255"},         // byte
        {"Turbo repeat step", "4294967301", "255"}, // would wrap to 5
        {"Frame Rate", "25", "25"},                 // in range: as it is
    };
    CoreTestEnvironment env;
    std::string file = "[Corvexa]\r\n";
    for (const Case& c : cases)
        file += std::string(c.key) + "=" + c.stored + "\r\n";
    CoreTestEnvironment::writeFile(env.path("Setting.ini"), file);
    CSettingINI s;
    s.SettingsLoad();
    s.SettingsSave();
    const auto saved = sectionValues(env.path("Setting.ini"));
    CSettingINI again;
    again.SettingsLoad();
    again.SettingsSave();
    const auto savedAgain = sectionValues(env.path("Setting.ini"));
    for (const Case& c : cases) {
        EXPECT_EQ(saved.at(c.key), c.saved) << c.key << "=" << c.stored;
        EXPECT_EQ(savedAgain.at(c.key), c.saved) << c.key << " does not round-trip";
    }
}

// A path longer than the 255 characters kept is refused for its default, with one
// trace line, and no cut-short folder is created.
TEST(SettingINI, OverlongPathsFallBackToTheirDefault)
{
    CoreTestEnvironment env;
    const std::string longFolder = env.path(std::string(300, 'r'));
    CoreTestEnvironment::writeFile(env.path("Setting.ini"),
                                   "[Corvexa]\r\nRecord Path=" + longFolder + "\r\nNetwork File Directory=" + longFolder
                                       + "\r\nSnapshot Path=/snaps/\r\n");
    CSettingINI s;
    s.SettingsLoad();
    EXPECT_EQ(s.m_strRecordPath.get(), env.desktopFolder());
    EXPECT_EQ(s.m_strNetworkFileDirectory.get(), env.desktopFolder());
    EXPECT_EQ(s.m_strSnapshotPath.get(), "/snaps/");
    EXPECT_FALSE(std::filesystem::exists(longFolder.substr(0, 255)));
    EXPECT_EQ(
        s.takeLoadNotes(),
        (std::vector<std::string>{"Setting.ini: Record Path longer than 255 characters, default used",
                                  "Setting.ini: Network File Directory longer than 255 characters, default used"}));
}

namespace {
// The message the start-up shows for a settings file it cannot read.
std::string unreadableMessage(const std::string& path, const std::string& reason)
{
    return "messageText:The settings file \"" + path + "\" cannot be read (" + reason
        + "). The program runs on its default settings and leaves the file as it is.";
}
} // namespace

// A settings file that is there but cannot be read: the session runs on the
// defaults, the operator is told once which file and why, and no save of that
// session writes into it, also after the file has been put right meanwhile.
TEST(SettingINI, AFileThatCannotBeReadIsToldOnceAndNeverWritten)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder of that name", [](const std::string& p) { fs::create_directory(p); }, "Is a directory"},
        {"a link to itself", [](const std::string& p) { fs::create_symlink("Setting.ini", p); },
         "Too many levels of symbolic links"},
    };
    const std::string own = "[Corvexa]\r\nServer Name=10.1.2.3\r\n; the operator's own line\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreTestEnvironment env;
        const std::string path = env.path("Setting.ini");
        c.make(path);
        const fs::file_type made = fs::symlink_status(path).type();
        FakeViewerHooks viewer;
        CSettingINI s;
        EXPECT_EQ(s.SettingsLoad(), 1);
        EXPECT_EQ(s.m_strServerName.get(), CSettingINI::kDefaultServer);
        EXPECT_EQ(viewer.calls(), std::vector<std::string>{unreadableMessage(path, c.reason)});

        s.m_strServerName.set("10.9.9.9");
        EXPECT_EQ(s.SettingsSave(), 1);
        EXPECT_EQ(fs::symlink_status(path).type(), made);
        // The operator puts the file right while the program runs.
        fs::remove(path);
        CoreTestEnvironment::writeFile(path, own);
        EXPECT_EQ(s.SettingsSave(), 1);
        EXPECT_EQ(CoreTestEnvironment::readFile(path), own);
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        EXPECT_EQ(viewer.calls().size(), 1u); // told once
    }
}

// Setting.ini without read permission, as the operator (the superuser reads it
// anyway: a child process gives up those rights): the bytes and the mode stay.
TEST(SettingINI, AFileWithoutReadPermissionKeepsItsBytesAndMode)
{
    namespace fs = std::filesystem;
    CoreTestEnvironment env;
    const std::string path = env.path("Setting.ini");
    const std::string own = "[Corvexa]\r\nServer Name=10.1.2.3\r\n; the operator's own line\r\n";
    CoreTestEnvironment::writeFile(path, own);
    fs::permissions(path, fs::perms::none);
    // The program folder is the operator's to write in.
    fs::permissions(env.programFolder(), fs::perms::all);

    auto session = [&] {
        FakeViewerHooks viewer;
        CSettingINI s;
        s.SettingsLoad();
        s.SettingsSave();
        return s.m_strServerName.get() == CSettingINI::kDefaultServer
            && viewer.calls() == std::vector<std::string>{unreadableMessage(path, "Permission denied")};
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(session());
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr uid_t kNobody = 65534;
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(2);
            ::_exit(session() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2)
            GTEST_SKIP() << "the superuser's rights cannot be given up here, so no file is unreadable";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "defaults or the one message missing";
    }
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::none);
    // Read back with the owner's read right, which an ordinary user needs for it.
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(CoreTestEnvironment::readFile(path), own);
}

// A save that fails (here the disk fills) keeps the file as it was and returns 0;
// the file's name and the reason go to trace.log at every failure and to the
// operator once. With room again the next save goes through.
TEST(SettingINI, ASaveThatFailsKeepsTheFileAndIsToldOnce)
{
    CoreTestEnvironment env;
    const std::string path = env.path("Setting.ini");
    const std::string own = "[Corvexa]\r\nServer Name=10.1.2.3\r\n";
    CoreTestEnvironment::writeFile(path, own);
    core::TraceLogOpen(core::kTraceLogLines, env.programFolder());
    FakeViewerHooks viewer;
    CSettingINI s;
    s.SettingsLoad();
    s.m_strServerName.set("10.9.9.9");
    {
        // Room for the old file and two trace lines, not for the whole new file.
        const testfakes::FileSizeLimit full(600);
        EXPECT_EQ(s.SettingsSave(), 0);
        EXPECT_EQ(s.SettingsSave(), 0);
    }
    const std::string told = "The settings file \"" + path
        + "\" could not be saved (File too large). The settings of this session are not kept; the file is left as it "
          "was.";
    EXPECT_EQ(CoreTestEnvironment::readFile(path), own);
    EXPECT_EQ(CoreTestEnvironment::readFile(env.path("trace.log")), told + "\r\n" + told + "\r\n");
    EXPECT_EQ(s.takeSaveFailure(), told);
    EXPECT_EQ(s.takeSaveFailure(), "");
    EXPECT_TRUE(viewer.calls().empty()) << "the window's close tells the operator, not the save";

    EXPECT_EQ(s.SettingsSave(), 1);
    EXPECT_EQ(sectionValues(path)["Server Name"], "10.9.9.9");
    EXPECT_EQ(s.takeSaveFailure(), "");
}

// A settings file with a second name (a hard link from another program folder): a
// save writes into the file itself, so both names hold the new settings. A save that
// cannot (the disk has no room for the new content) leaves the file as it was under
// both names, and the operator is told once which file and why.
TEST(SettingINI, ASettingsFileWithTwoNamesIsSavedUnderBoth)
{
    namespace fs = std::filesystem;
    CoreTestEnvironment env;
    const std::string path = env.path("Setting.ini");
    const std::string other = env.path("other/Setting.ini");
    const std::string own = "[Corvexa]\r\nServer Name=10.1.2.3\r\n";
    CoreTestEnvironment::writeFile(path, own);
    fs::create_directory(env.path("other"));
    fs::create_hard_link(path, other);
    core::TraceLogOpen(core::kTraceLogLines, env.programFolder());
    FakeViewerHooks viewer;
    CSettingINI s;
    s.SettingsLoad();
    s.m_strServerName.set("10.9.9.9");
    {
        // Room for the old file and the trace line, not for the new file.
        const testfakes::FileSizeLimit full(600);
        EXPECT_EQ(s.SettingsSave(), 0);
    }
    const std::string told = "The settings file \"" + path
        + "\" could not be saved (it has 2 names (hard links) and could not be written in place (File too large)). "
          "The settings of this session are not kept; the file is left as it was.";
    EXPECT_EQ(s.takeSaveFailure(), told);
    EXPECT_EQ(s.takeSaveFailure(), "");
    EXPECT_EQ(CoreTestEnvironment::readFile(path), own);
    EXPECT_TRUE(fs::equivalent(path, other));
    EXPECT_EQ(CoreTestEnvironment::readFile(other), own);

    EXPECT_EQ(s.SettingsSave(), 1);
    EXPECT_TRUE(fs::equivalent(path, other));
    EXPECT_EQ(fs::hard_link_count(path), 2u);
    EXPECT_EQ(sectionValues(other)["Server Name"], "10.9.9.9");
    EXPECT_EQ(CoreTestEnvironment::readFile(other), CoreTestEnvironment::readFile(path));
}

// A fresh home without a desktop folder: the record, snapshot, firmware and backup
// folders default to the home folder, which exists, and nothing is made in it.
TEST(SettingINI, AFreshHomeWithoutDesktopGivesTheHomeFolder)
{
    namespace fs = std::filesystem;
    CoreTestEnvironment env;
    const std::string home = env.path("home");
    fs::create_directory(home);
    struct Restore {
        std::map<std::string, std::optional<std::string>> old;
        void set(const char* name, const char* value)
        {
            const char* was = std::getenv(name);
            old.emplace(name, was ? std::optional<std::string>(was) : std::nullopt);
            value ? ::setenv(name, value, 1) : ::unsetenv(name);
        }
        ~Restore()
        {
            for (const auto& [name, value] : old)
                value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    } environment;
    environment.set("HOME", home.c_str());
    environment.set("XDG_DESKTOP_DIR", nullptr);
    environment.set("XDG_CONFIG_HOME", nullptr);

    CSettingINI s;
    s.SettingsLoad();
    EXPECT_EQ(s.m_strDesktopPath.get(), home + "/");
    EXPECT_EQ(s.m_strRecordPath.get(), home + "/");
    EXPECT_EQ(s.m_strSnapshotPath.get(), home + "/");
    EXPECT_EQ(s.m_strUpgradeFWPath.get(), home + "/");
    EXPECT_EQ(s.m_strUpgradeDVRFWPath.get(), home);
    EXPECT_EQ(s.m_strNetworkFileDirectory.get(), home + "/");
    EXPECT_TRUE(fs::is_empty(home));
}
