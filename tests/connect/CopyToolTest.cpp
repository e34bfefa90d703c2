// The copy tool against a temporary tree: the copy of the program's files into
// another folder, what it refuses, skips and leaves behind, and the copy window.

#include <gtest/gtest.h>

#include <QPushButton>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "connect/CopyProgramDialog.h"
#include "connect/model/CopyProgram.h"
#include "core/TraceLog.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/OrdinaryUser.h"
#include "fakes/QtTestApp.h"
#include "guisupport/OffUiCall.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

using namespace connection;
using testfakes::pumpUntil;
namespace fs = std::filesystem;

namespace connection {
void PrintTo(const SkippedFile& file, std::ostream* out) { *out << file.name << ": " << file.reason; }
} // namespace connection

namespace {

// The program's one QApplication comes from AddressBookTest.cpp's environment.

void touch(const fs::path& p, const std::string& content = "x")
{
    fs::create_directories(p.parent_path());
    CoreTestEnvironment::writeFile(p.string(), content);
}

class CopyTest : public ::testing::Test {
protected:
    CopyTest() : env(1.0), source(env.path("prog/")), destination(env.path("copy/"))
    {
        makeProgram();
        fs::create_directories(destination);
        touch(destination + "AlarmData.dat", "older copy");
        files = {"AlarmData.dat", "alarm.wav", "corvexa", "Setting.ini", "BMP/LOGIN/enter.bmp"};
    }
    void makeProgram()
    {
        touch(source + "AlarmData.dat", "alarms");
        touch(source + "corvexa", "program");
        touch(source + "Setting.ini", "[Corvexa]\nServerName=10.0.0.5\nRecord Path=/old/\n");
        touch(source + "BMP/LOGIN/enter.bmp", "bitmap");
    }
    // The program file made large (many blocks of the copy), beginning with "BIG!",
    // and an older copy of it in the destination.
    std::string makeProgramLarge()
    {
        std::string big(8 << 20, '\0');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = char('a' + i % 23);
        big.replace(0, 4, "BIG!");
        touch(source + "corvexa", big);
        touch(destination + "corvexa", "older program");
        return big;
    }
    // Every regular file under folder (its path relative to folder) with its content;
    // a long content as its size and a hash, so that a failure prints short.
    static std::map<std::string, std::string> filesUnder(const std::string& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (!e.is_regular_file())
                continue;
            std::string content = CoreTestEnvironment::readFile(e.path().string());
            if (content.size() > 200)
                content = std::to_string(content.size()) + " bytes, hash "
                    + std::to_string(std::hash<std::string>{}(content));
            files[fs::relative(e.path(), folder).string()] = content;
        }
        return files;
    }
    // A file under the destination that holds the beginning of the large program file.
    bool partOfTheLargeFileWritten() const
    {
        for (const auto& e : fs::recursive_directory_iterator(destination)) {
            std::ifstream in(e.path(), std::ios::binary);
            char head[4] = {};
            if (e.is_regular_file() && in.read(head, 4) && std::string(head, 4) == "BIG!")
                return true;
        }
        return false;
    }

    CoreTestEnvironment env;
    std::string source, destination;
    std::vector<std::string> files;
};
using CopyDeathTest = CopyTest;

TEST_F(CopyTest, CopiesTheFilesAndPointsTheCopysSettingsAtItsFolder)
{
    std::vector<int> progress;
    const CopyOutcome outcome = CopyProgramFiles(source, destination, files, [&](int p) { progress.push_back(p); });
    ASSERT_EQ(outcome.result, CopyResult::Done);
    EXPECT_TRUE(outcome.skipped.empty()); // a file the program does not have is not missed
    EXPECT_EQ(CoreTestEnvironment::readFile(destination + "AlarmData.dat"), "alarms"); // replaced
    EXPECT_EQ(CoreTestEnvironment::readFile(destination + "corvexa"), "program");
    EXPECT_EQ(CoreTestEnvironment::readFile(destination + "BMP/LOGIN/enter.bmp"), "bitmap");
    EXPECT_FALSE(fs::exists(destination + "alarm.wav")); // missing source: skipped
    EXPECT_EQ(progress, (std::vector<int>{20, 40, 60, 80, 100}));
    platform::IniFile ini(destination + "Setting.ini");
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.value("Corvexa", "Record Path"), destination);
    EXPECT_EQ(ini.value("Corvexa", "Snapshot Path"), destination);
    EXPECT_EQ(ini.value("Corvexa", "Trigger Wav Path"), destination + "alarm.wav");
    EXPECT_EQ(ini.value("Corvexa", "ServerName"), "10.0.0.5"); // the rest of the copied file stays
}

TEST_F(CopyTest, WithoutASourceSettingsFileTheCopyGetsTheThreeKeys)
{
    fs::remove(source + "Setting.ini");
    CopyProgramFiles(source, destination, files, {});
    platform::IniFile ini(destination + "Setting.ini");
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.lines().size(), 4u); // the section line and the three keys

    // Keys that cannot be written are told as well.
    fs::remove(destination + "Setting.ini");
    fs::create_directory(destination + "Setting.ini");
    EXPECT_EQ(CopyProgramFiles(source, destination, files, {}).skipped,
              (std::vector<SkippedFile>{
                  {"Setting.ini", "its paths could not be set to the copy's folder (Is a directory)"}}));
}

TEST_F(CopyTest, CopyingOntoItselfIsRefusedAndTouchesNothing)
{
    const std::string before = CoreTestEnvironment::readFile(source + "Setting.ini");
    EXPECT_EQ(CopyProgramFiles(source, env.path("prog/../prog"), files, {}).result, CopyResult::SameFolder);
    EXPECT_EQ(CoreTestEnvironment::readFile(source + "corvexa"), "program");
    EXPECT_EQ(CoreTestEnvironment::readFile(source + "Setting.ini"), before);
}

// The copy never writes the program it copies: a destination name that leads to one
// of its files (of any name, through a link, a linked folder or as a hard link), or a
// link that would make a file in its folder, is skipped and named; the rest is copied.
TEST_F(CopyTest, ADestinationThatLeadsToTheProgramsOwnFilesIsNotWrittenAndIsTold)
{
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::vector<SkippedFile> skipped;
    };
    const std::string ownFile = "it leads to the program's own file \"" + source;
    const Case cases[] = {
        {"the settings linked to the program's own",
         [&] { fs::create_symlink(source + "Setting.ini", destination + "Setting.ini"); },
         {{"Setting.ini", ownFile + "Setting.ini\""}}},
        {"the program file linked to another of the program's files",
         [&] { fs::create_symlink(source + "AlarmData.dat", destination + "corvexa"); },
         {{"corvexa", ownFile + "AlarmData.dat\""}}},
        {"a hard link of a program file",
         [&] { fs::create_hard_link(source + "corvexa", destination + "corvexa"); },
         {{"corvexa", ownFile + "corvexa\""}}},
        {"the skin folder linked to the program's own",
         [&] { fs::create_directory_symlink(source + "BMP", destination + "BMP"); },
         {{"BMP/LOGIN/enter.bmp", ownFile + "BMP/LOGIN/enter.bmp\""}}},
        {"a link to settings the program does not have yet",
         [&] {
             fs::remove(source + "Setting.ini");
             fs::create_symlink(source + "Setting.ini", destination + "Setting.ini");
         },
         {{"Setting.ini", "it leads into the program's own folder \"" + source + "\""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeProgram();
        fs::remove_all(destination);
        fs::create_directories(destination);
        c.plant();
        const auto originals = filesUnder(source);
        const auto settingsFile =
            fs::exists(source + "Setting.ini") ? fs::status(source + "Setting.ini") : fs::file_status();
        struct stat before {};
        ::stat((source + "Setting.ini").c_str(), &before);

        const CopyOutcome outcome = CopyProgramFiles(source, destination, files, {});
        EXPECT_EQ(outcome.result, CopyResult::Done);
        EXPECT_EQ(outcome.skipped, c.skipped);
        EXPECT_EQ(filesUnder(source), originals);
        struct stat after {};
        EXPECT_EQ(::stat((source + "Setting.ini").c_str(), &after) == 0, fs::exists(settingsFile));
        EXPECT_EQ(after.st_ino, before.st_ino); // not replaced either
        EXPECT_EQ(CoreTestEnvironment::readFile(destination + "AlarmData.dat"), "alarms");
    }
}

// Every entry under folder, links not followed: a file with its content (a long one
// as its size and a hash), a folder, a link with its target.
std::map<std::string, std::string> entriesUnder(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        if (e.is_symlink())
            entries[name] = "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            entries[name] = "folder";
        else if (std::string content = CoreTestEnvironment::readFile(e.path().string()); content.size() > 200)
            entries[name] =
                std::to_string(content.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(content));
        else
            entries[name] = content;
    }
    return entries;
}

// Nor are the program's files that the copy does not take written (its address book,
// its trace log, a recording in a folder of its own): a destination name whose write
// would land in the program's folder, by an absolute or a relative link, a linked
// folder, a ".." after one, or a link whose end is missing, is skipped and named, and
// the program's folder keeps every entry as it was. A link that leads out of the
// program's folder is written through as before.
TEST_F(CopyTest, ADestinationThatLeadsIntoTheProgramsFolderIsNotWrittenAndIsTold)
{
    files.push_back("CtrlFile.ini");
    const std::string elsewhere = env.path("elsewhere/");
    const std::string intoProgram = "it leads into the program's own folder \"" + source + "\"";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::vector<SkippedFile> skipped;
    };
    const Case cases[] = {
        {"absolute links to the address book and the trace log",
         [&] {
             fs::create_symlink(source + "IPRecord.dat", destination + "CtrlFile.ini");
             fs::create_symlink(source + "trace.log", destination + "Setting.ini");
         },
         {{"Setting.ini", intoProgram}, {"CtrlFile.ini", intoProgram}}},
        {"a relative link",
         [&] { fs::create_symlink("../prog/IPRecord.dat", destination + "AlarmData.dat"); },
         {{"AlarmData.dat", intoProgram}}},
        {"a link to a file in a folder of the program's",
         [&] { fs::create_symlink(source + "Record/clip.avi", destination + "corvexa"); },
         {{"corvexa", intoProgram}}},
        {"the skin folder linked to a folder of the program's that is not copied",
         [&] { fs::create_directory_symlink(source + "Record", destination + "BMP"); },
         {{"BMP/LOGIN/enter.bmp", intoProgram}}},
        {"the skin folder linked to the program folder",
         [&] { fs::create_directory_symlink(source, destination + "BMP"); },
         {{"BMP/LOGIN/enter.bmp", intoProgram}}},
        {"'..' after a linked folder, which leaves the folder linked to",
         [&] {
             fs::create_directory_symlink(source + "BMP/LOGIN", destination + "skin");
             fs::create_symlink("skin/../../IPRecord.dat", destination + "AlarmData.dat");
         },
         {{"AlarmData.dat", intoProgram}}},
        {"a link to a name the program does not have",
         [&] { fs::create_symlink(source + "new.ini", destination + "CtrlFile.ini"); },
         {{"CtrlFile.ini", intoProgram}}},
        {"a link through a linked folder to a name its folder does not have",
         [&] {
             fs::create_directory_symlink(source + "Record", destination + "rec");
             fs::create_symlink("rec/new.avi", destination + "corvexa");
         },
         {{"corvexa", intoProgram}}},
        {"links that lead out of the program's folder",
         [&] {
             touch(elsewhere + "ctrl.ini", "the operator's");
             fs::create_symlink(elsewhere + "ctrl.ini", destination + "CtrlFile.ini");
             fs::create_directory_symlink(elsewhere, destination + "BMP");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeProgram();
        touch(source + "CtrlFile.ini", "[control]");
        touch(source + "IPRecord.dat", std::string(36422, 'A'));
        touch(source + "trace.log", "the program's trace");
        touch(source + "Record/clip.avi", "a recording");
        fs::remove_all(destination);
        fs::remove_all(elsewhere);
        fs::create_directories(destination);
        c.plant();
        const auto originals = entriesUnder(source);

        const CopyOutcome outcome = CopyProgramFiles(source, destination, files, {});
        EXPECT_EQ(outcome.result, CopyResult::Done);
        EXPECT_EQ(outcome.skipped, c.skipped);
        EXPECT_EQ(entriesUnder(source), originals);
    }
    // The last case: written where its links lead.
    EXPECT_EQ(CoreTestEnvironment::readFile(elsewhere + "ctrl.ini"), "[control]");
    EXPECT_EQ(CoreTestEnvironment::readFile(elsewhere + "LOGIN/enter.bmp"), "bitmap");
}

// A copy into a folder inside the program folder is the operator's choice and is
// whole; a link there that leads back into the program's folder is still skipped.
TEST_F(CopyTest, ACopyIntoAFolderInsideTheProgramFolderIsWholeButKeepsOutOfTheRest)
{
    touch(source + "IPRecord.dat", "the address book");
    const std::string inside = source + "copy/";
    fs::create_directories(inside);
    EXPECT_EQ(CopyProgramFiles(source, inside, files, {}).skipped, std::vector<SkippedFile>{});
    EXPECT_EQ(CoreTestEnvironment::readFile(inside + "corvexa"), "program");
    EXPECT_EQ(CoreTestEnvironment::readFile(inside + "BMP/LOGIN/enter.bmp"), "bitmap");

    fs::remove(inside + "AlarmData.dat");
    fs::create_symlink("../IPRecord.dat", inside + "AlarmData.dat");
    EXPECT_EQ(
        CopyProgramFiles(source, inside, files, {}).skipped,
        (std::vector<SkippedFile>{{"AlarmData.dat", "it leads into the program's own folder \"" + source + "\""}}));
    EXPECT_EQ(CoreTestEnvironment::readFile(source + "IPRecord.dat"), "the address book");
}

// A file at the destination that the operator may not write is left as it is and
// named, whether it stands there or a link leads to it (the link stays too).
TEST_F(CopyTest, AReadOnlyFileAtTheDestinationIsSkippedAlsoBehindALink)
{
    const std::string elsewhere = env.path("elsewhere/");
    touch(elsewhere + "kept", "the operator's own");
    fs::create_symlink(elsewhere + "kept", destination + "corvexa");
    fs::permissions(elsewhere + "kept", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(destination + "AlarmData.dat",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Folders open to the ordinary user, files readable: only the two modes hold it back.
    for (const std::string& folder : {env.programFolder(), source, destination, elsewhere})
        fs::permissions(folder, fs::perms::all);
    const auto run = testfakes::asOrdinaryUser([&] {
        const CopyOutcome outcome = CopyProgramFiles(source, destination, files, {});
        return outcome.result == CopyResult::Done
            && outcome.skipped
            == std::vector<SkippedFile>{{"AlarmData.dat", "Permission denied"}, {"corvexa", "Permission denied"}}
        && CoreTestEnvironment::readFile(destination + "Setting.ini").find("Record Path=" + destination)
            != std::string::npos;
    });
    if (run == testfakes::OrdinaryUserRun::NotPossible)
        GTEST_SKIP() << "the superuser's rights cannot be given up here";
    EXPECT_EQ(run, testfakes::OrdinaryUserRun::Passed);
    EXPECT_EQ(CoreTestEnvironment::readFile(elsewhere + "kept"), "the operator's own");
    EXPECT_EQ(fs::status(elsewhere + "kept").permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(fs::is_symlink(destination + "corvexa"));
    EXPECT_EQ(CoreTestEnvironment::readFile(destination + "AlarmData.dat"), "older copy");
}

// A stop asked for while the large program file is half copied: the copy ends there.
// Neither a part of that file nor any later file is left in the destination, whose
// older copy of the program stays as it was; the copy's settings are not written and
// the originals are untouched.
TEST_F(CopyTest, AStopHalfWayThroughAFileLeavesNoPartOfItAndCopiesNothingMore)
{
    makeProgramLarge();
    const auto originals = filesUnder(source);
    std::vector<int> progress;
    EXPECT_EQ(CopyProgramFiles(
                  source, destination, files, [&](int p) { progress.push_back(p); },
                  [&] { return partOfTheLargeFileWritten(); })
                  .result,
              CopyResult::Stopped);
    EXPECT_EQ(progress, (std::vector<int>{20, 40})); // AlarmData.dat, then the missing alarm.wav
    EXPECT_EQ(filesUnder(destination),
              (std::map<std::string, std::string>{{"AlarmData.dat", "alarms"}, {"corvexa", "older program"}}));
    EXPECT_EQ(filesUnder(source), originals);
}

// A copy whose writes fail half-way through a file, as on a full disk (here the
// files may grow to 1 MiB only): that file is skipped, named with the reason,
// without a part of it under its name or beside it, the destination's older copy
// stays, and the rest is copied. The limit holds for the whole process: the copy runs in a child.
TEST_F(CopyDeathTest, AFileWhoseWritesFailHalfWayLeavesNoPartOfItAndTheRestIsCopied)
{
    makeProgramLarge();
    const auto originals = filesUnder(source);
    const auto copyOntoAFullDisk = [&]() -> int {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        const rlimit limit{1 << 20, 1 << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        const CopyOutcome outcome = CopyProgramFiles(source, destination, files, {});
        if (outcome.result != CopyResult::Done
            || outcome.skipped != std::vector<SkippedFile>{{"corvexa", "File too large"}})
            return 3;
        auto copied = filesUnder(destination);
        const std::string settings = copied["Setting.ini"];
        copied.erase("Setting.ini");
        // The lock file the settings' write takes, empty, stays beside them.
        if (copied.count("Setting.ini.lock") != 0 && copied["Setting.ini.lock"].empty())
            copied.erase("Setting.ini.lock");
        const std::map<std::string, std::string> expected = {
            {"AlarmData.dat", "alarms"}, {"corvexa", "older program"}, {"BMP/LOGIN/enter.bmp", "bitmap"}};
        if (copied != expected) {
            for (const auto& [name, content] : copied)
                std::fprintf(stderr, "%s: %s\n", name.c_str(), content.c_str());
            return 4;
        }
        if (settings.find("ServerName=10.0.0.5") == std::string::npos
            || settings.find("Record Path=" + destination) == std::string::npos)
            return 5;
        return filesUnder(source) == originals ? 0 : 6;
    };
    EXPECT_EXIT(std::_Exit(copyOntoAFullDisk()), ::testing::ExitedWithCode(0), "");
}

// The copy window asks the program's quit before every block: once the program is
// asked to end, its copy stops and the window may close. The quit cannot be taken
// back: the window runs in a child.
TEST_F(CopyDeathTest, TheCopyWindowStopsItsCopyOnTheQuit)
{
    const auto before = filesUnder(destination);
    const auto copyAfterTheQuit = [&]() -> int {
        controls::quitOffUiCalls();
        CopyProgramDialog dialog(nullptr, QString::fromStdString(source), QString::fromStdString(destination), files);
        dialog.show();
        if (!pumpUntil([&] { return dialog.isDone(); }))
            return 2;
        return filesUnder(destination) == before && dialog.okButton()->isEnabled() ? 0 : 3;
    };
    EXPECT_EXIT(std::_Exit(copyAfterTheQuit()), ::testing::ExitedWithCode(0), "");
}

// The program's end while the disk holds a write of the copy (a stuck network
// folder, a USB stick: the write wakes on no event), by its quit and by the close of
// its main window: the copy window's wait ends within the quit's wait, trace.log names
// the copy not finished, and the copy, left running to the process's end and counted
// so, touches nothing of the window's once the disk answers (after the close it goes
// on copying and telling its steps). The program's end cannot be taken back: each
// case runs in a child.
TEST_F(CopyDeathTest, TheProgramsEndWaitsNoLongerThanTheQuitWaitForAHeldWrite)
{
    makeProgramLarge();
    for (const bool byQuit : {true, false}) {
        SCOPED_TRACE(byQuit ? "the quit" : "the main window's close");
        const auto endDuringAHeldWrite = [&]() -> int {
            core::TraceLogOpen(core::kTraceLogLines, env.programFolder());
            // The first write of the program file holds for half a minute, or until released.
            const auto holding = std::make_shared<platform::Event>(platform::EventReset::Manual);
            const auto release = std::make_shared<platform::Event>(platform::EventReset::Manual);
            platform::FileWriteSeams seams = platform::fileWriteSeamsForTests();
            seams.written = [holding, release](const std::string& name) {
                if (name.find("/corvexa.tmp-") != std::string::npos && !holding->isSet()) {
                    holding->set();
                    release->wait(30000);
                }
            };
            platform::setFileWriteSeamsForTests(seams);
            std::chrono::steady_clock::time_point endAt;
            std::thread ending([&] {
                if (!holding->wait(20000))
                    return;
                endAt = std::chrono::steady_clock::now();
                if (byQuit)
                    controls::quitOffUiCalls();
                else
                    platform::Thread::beginProgramEnd();
            });
            {
                CopyProgramDialog dialog(nullptr, QString::fromStdString(source), QString::fromStdString(destination),
                                         files);
                dialog.show();
                const bool done = pumpUntil([&] { return dialog.isDone(); }, 60000);
                ending.join();
                if (!done || !holding->isSet())
                    return 2;
                if (std::chrono::steady_clock::now() - endAt > std::chrono::milliseconds(controls::kQuitWaitMs + 5000))
                    return 3; // the window waited for the disk
                if (platform::Thread::abandonedRunning() != 1)
                    return 4;
            }
            const std::string trace = CoreTestEnvironment::readFile(env.path("trace.log"));
            if (trace.find("Copy of the program to " + destination + " not finished: the program was closing")
                == std::string::npos)
                return 5;
            // The disk answers: the copy ends by itself, stopped by the quit, or whole.
            pumpUntil([] { return false; }, 200); // steps of the copy, had the window kept them
            release->set();
            if (!platform::Thread::waitAbandoned(30000))
                return 6;
            pumpUntil([] { return false; }, 200);
            if (byQuit) {
                // The program file's older copy stays, and nothing of the new one.
                for (const auto& [name, content] : filesUnder(destination))
                    if (name.find(".tmp-") != std::string::npos)
                        return 7;
                return CoreTestEnvironment::readFile(destination + "corvexa") == "older program" ? 0 : 7;
            }
            return CoreTestEnvironment::readFile(destination + "corvexa").rfind("BIG!", 0) == 0 ? 0 : 8;
        };
        EXPECT_EXIT(std::_Exit(endDuringAHeldWrite()), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(CopyTest, ListHoldsTheProgramFilesAndTheSkinButNoJpegModule)
{
    const auto list = CopyFileList("corvexa");
    EXPECT_EQ(
        std::vector<std::string>(list.begin(), list.begin() + 6),
        (std::vector<std::string>{"AlarmData.dat", "alarm.wav", "CtrlFile.ini", "corvexa", "Ventrix", "Setting.ini"}));
    EXPECT_NE(std::find(list.begin(), list.end(), "BMP/LOGIN/enter.bmp"), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), "IJL15.DLL"), list.end());
}

TEST_F(CopyTest, DialogShowsTheProgressAndEnablesOkAtTheEnd)
{
    CopyProgramDialog dialog(nullptr, QString::fromStdString(source), QString::fromStdString(destination), files);
    EXPECT_EQ(dialog.percentText(), "  0%");
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.show();
    ASSERT_TRUE(pumpUntil([&] { return dialog.isDone(); }));
    EXPECT_EQ(dialog.percent(), 100);
    EXPECT_EQ(dialog.percentText(), "100%");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_TRUE(fs::exists(destination + "corvexa"));
}

// A copy that left a file out does not end at 100%: the bar shows the share of the
// files copied, and the window names each file left out with the reason.
TEST_F(CopyTest, DialogNamesTheFilesLeftOutAndStopsShortOfTheWhole)
{
    fs::create_directory(destination + "corvexa"); // a folder cannot be replaced by the file
    CopyProgramDialog dialog(nullptr, QString::fromStdString(source), QString::fromStdString(destination), files);
    EXPECT_TRUE(dialog.notCopied().isEmpty());
    dialog.show();
    ASSERT_TRUE(pumpUntil([&] { return dialog.isDone(); }));
    EXPECT_EQ(dialog.percent(), 80); // four of five files
    EXPECT_EQ(dialog.percentText().toStdString(), " 80%");
    EXPECT_EQ(dialog.notCopied().join('\n').toStdString(), "corvexa: Is a directory");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(CoreTestEnvironment::readFile(destination + "AlarmData.dat"), "alarms");
}

// A copy that left out a name leading into the program's folder says so as well.
TEST_F(CopyTest, DialogNamesADestinationThatLeadsIntoTheProgramsFolder)
{
    touch(source + "IPRecord.dat", "the address book");
    fs::create_symlink(source + "IPRecord.dat", destination + "corvexa");
    CopyProgramDialog dialog(nullptr, QString::fromStdString(source), QString::fromStdString(destination), files);
    dialog.show();
    ASSERT_TRUE(pumpUntil([&] { return dialog.isDone(); }));
    EXPECT_EQ(dialog.percent(), 80);
    EXPECT_EQ(dialog.notCopied().join('\n').toStdString(),
              "corvexa: it leads into the program's own folder \"" + source + "\"");
    EXPECT_EQ(CoreTestEnvironment::readFile(source + "IPRecord.dat"), "the address book");
}

} // namespace
