// The copy tool against a temporary tree: the copy of the program's files into
// another folder, what it refuses, skips and leaves behind, and the copy window.

#include <gtest/gtest.h>

#include <QPushButton>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "connect/CopyProgramDialog.h"
#include "connect/model/CopyProgram.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/OrdinaryUser.h"
#include "fakes/QtTestApp.h"
#include "guisupport/OffUiCall.h"
#include "platform/IniFile.h"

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

} // namespace
