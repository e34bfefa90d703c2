#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fakes/FileTraps.h"
#include "fakes/ForkedRuns.h"
#include "fakes/ScratchFolder.h"
#include "platform/IniFile.h"

using namespace platform;

namespace {
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

struct IntCase {
    const char* text;
    int32_t expected;
};
class ProfileInt : public ::testing::TestWithParam<IntCase> {};
TEST_P(ProfileInt, ParsesLikeTheProfileReader) { EXPECT_EQ(parseProfileInt(GetParam().text, 77), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Cases, ProfileInt,
                         ::testing::Values(IntCase{"42", 42}, IntCase{"  42  ", 42}, IntCase{"-5", -5},
                                           IntCase{"+9", 9}, IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{"", 77},
                                           IntCase{"0x1F", 31}, IntCase{"4294967295", -1}));

TEST(IniFile, ReadsWithoutCaseAndKeepsForeignLinesOnWrite)
{
    const testfakes::ScratchFolder folder("ini-test");
    const auto path = folder.file("ini_keep.ini");
    writeFile(path,
              "; comment\r\n[Other]\r\nA=1\r\n\r\n[MySection]\r\nServerPort = 81\r\nstray line\r\nName=\"x "
              "y\"\r\n\r\n[Tail]\r\nB=2\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.getInt("mysection", "SERVERPORT", 0), 81);
    EXPECT_EQ(ini.getString("MySection", "name", ""), "x y");
    EXPECT_EQ(ini.getString("MySection", "missing", "def"), "def");

    ini.setString("MYSECTION", "serverport", "90");
    ini.setString("MySection", "New Key", "v");
    ini.setString("Fresh", "K", "1");
    ASSERT_TRUE(ini.save());

    EXPECT_EQ(readFile(path),
              "; comment\r\n[Other]\r\nA=1\r\n\r\n[MySection]\r\nServerPort=90\r\nstray line\r\n"
              "Name=\"x y\"\r\nNew Key=v\r\n\r\n[Tail]\r\nB=2\r\n\r\n[Fresh]\r\nK=1\r\n");

    // A file the operator kept to themselves stays so, whichever way it is written.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ini.setString("Fresh", "K", "2");
    ASSERT_TRUE(ini.save());
    EXPECT_TRUE(WritePrivateProfileString("Fresh", "K", "3", path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(IniFile, MissingFileIsEmptyAndFirstWriteCreatesIt)
{
    const testfakes::ScratchFolder folder("ini-test");
    const auto path = folder.file("ini_new.ini");
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 5, path), 5);
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "6", path));
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 5, path), 6);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", path, 0), "");
}

// A file that is there but cannot be read is not an empty file: the load says why,
// and a one-call write leaves it as it is.
TEST(IniFile, AFileThatCannotBeReadIsReportedAndNeverWritten)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"a folder of that name", [](const std::string& p) { fs::create_directory(p); }, "Is a directory"},
        {"a link to itself", [](const std::string& p) { fs::create_symlink(fs::path(p).filename(), p); },
         "Too many levels of symbolic links"},
    };
    if (::geteuid() != 0) // the owner's rights do not hold back the superuser
        cases.push_back({"no read permission",
                         [](const std::string& p) {
                             writeFile(p, "[S]\r\nk=1\r\n");
                             fs::permissions(p, fs::perms::none);
                         },
                         "Permission denied"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testfakes::ScratchFolder folder("ini-test");
        const auto path = folder.file("Setting.ini");
        c.make(path);
        const auto before = fs::symlink_status(path);

        IniFile ini(path);
        EXPECT_FALSE(ini.load());
        EXPECT_EQ(ini.error(), c.reason);
        EXPECT_TRUE(ini.lines().empty());
        EXPECT_EQ(GetPrivateProfileInt("S", "k", 5, path), 5);

        EXPECT_FALSE(WritePrivateProfileString("S", "k", "6", path));
        const auto after = fs::symlink_status(path);
        EXPECT_EQ(after.type(), before.type());
        EXPECT_EQ(after.permissions(), before.permissions());
        EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp")));
    }
}

// Writes and reads mixed across sections: a value goes to the first section of its
// name and the first line of its key, a new key after the section's last line that
// is not blank, a new section to the end; reads see every write before them.
TEST(IniFile, WritesLandWhereTheProfileServiceWouldPutThem)
{
    const testfakes::ScratchFolder folder("ini-test");
    const auto path = folder.file("ini_order.ini");
    writeFile(path,
              "; head\n[A]\r\nk=1\r\nK=dup\r\n\r\n; note in A\r\n\r\n\r\n[B]\r\nx = 1\r\n[a]\r\nk=2\r\n"
              "tail without newline");
    IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.value("Missing", "k"), std::nullopt);
    ini.setString("a", "K", "9");
    ini.setString("A", "new", "v");
    EXPECT_EQ(ini.value("A", "NEW"), "v");
    ini.setString("B", "x", "2");
    ini.setString("B", "y", "3");
    ini.setString("A", "new", "w");
    ini.setString("a", "k2", "z");
    EXPECT_EQ(ini.value("Missing", "k"), std::nullopt);
    ini.setString("C", "c1", "1");
    ini.setString("c", "c2", "2");
    EXPECT_EQ(ini.value("A", "k"), "9");
    EXPECT_EQ(ini.value("B", "Y"), "3");
    EXPECT_EQ(ini.value("C", "c1"), "1");
    ASSERT_TRUE(ini.save());

    EXPECT_EQ(readFile(path),
              "; head\r\n[A]\r\nk=9\r\nK=dup\r\n\r\n; note in A\r\nnew=w\r\nk2=z\r\n\r\n\r\n"
              "[B]\r\nx=2\r\ny=3\r\n[a]\r\nk=2\r\ntail without newline\r\n\r\n[C]\r\nc1=1\r\nc2=2\r\n");
}

// The one-pass write ends where setString key by key and save() end, byte for byte,
// and reading only some keys answers for them as reading the whole file does: on
// odd files, on blocks of more than a megabyte and on lines longer than that.
TEST(IniFile, OnePassWriteAndReadMatchTheKeyByKeyWay)
{
    std::string big = "[Other]\r\n";
    for (int i = 0; i < 60000; ++i)
        big += "Preset " + std::to_string(i) + "=value\r\n";
    const std::optional<std::string> files[] = {
        std::nullopt, // no file yet
        "",
        "\n",
        "[Other]\r\nA=1",          // no such section; the last line not blank and without its end
        "[Other]\r\nA=1\r\n \r\n", // no such section; the last line blank
        "; c\n[corvexa]\nserver name = 1\nServer Name=dup\n\n  \n; note\n\t\n\n[Tail]\nB=2\n[Corvexa]\nnew one=old\n",
        "[Corvexa]\r\n\r\n\r\n",
        "[Corvexa]",
        "x\r\r\n[ Corvexa ]\r\nOther\r\nother=\"q\"\r\n;new one=c\r\n[Corvexa\r\nlast=1\r\n",
        big + "[Corvexa]\r\nServer Name=" + std::string(3 << 20, 'n') + "\r\n" + big,
        "[Corvexa]\r\n" + big.substr(9) + "\r\n\r\n",
    };
    using Values = std::vector<std::pair<std::string, std::string>>;
    const Values lists[] = {
        {{"Server Name", "10.0.0.1"},
         {"new one", "1"},
         {"SERVER NAME", "10.0.0.2"},
         {"Other", "x\ny"},
         {"second new", ""},
         {"Preset 59999", "changed"}},
        {{"Server Name", "a"}, {" spaced ", "b"}, {"[odd", "c"}}, // keys that do not read back as written
        {},
    };
    const std::vector<std::string_view> asked = {"server name", "OTHER", "new one", "Preset 59999", "missing"};
    for (const auto& file : files) {
        for (const Values& values : lists) {
            SCOPED_TRACE(file ? file->substr(0, 60) : "no file");
            const testfakes::ScratchFolder folder("ini-test");
            const auto keyByKey = folder.file("a.ini");
            const auto onePass = folder.file("b.ini");
            if (file) {
                writeFile(keyByKey, *file);
                writeFile(onePass, *file);
            }
            IniFile whole(keyByKey);
            ASSERT_TRUE(whole.load());
            IniFile some(onePass);
            ASSERT_TRUE(some.loadKeys("CORVEXA", asked));
            for (std::string_view key : asked)
                EXPECT_EQ(some.value("Corvexa", key), whole.value("corvexa", key)) << key;
            EXPECT_FALSE(some.save());

            for (const auto& [key, value] : values)
                whole.setString("Corvexa", key, value);
            ASSERT_TRUE(whole.save());
            ASSERT_TRUE(IniFile(onePass).writeKeys("Corvexa", values));
            EXPECT_TRUE(readFile(keyByKey) == readFile(onePass)) << readFile(onePass).substr(0, 400);
            // No temporary file is left beside them; the one-pass write's lock file stays.
            const auto entries = std::distance(std::filesystem::directory_iterator(folder.path()), {});
            EXPECT_EQ(entries, 3);
            EXPECT_TRUE(std::filesystem::exists(onePass + ".lock"));
        }
    }
}

// A value is one line of the file: a line break in it would start lines of their own,
// which the next load reads as keys of the section. Every way of writing keeps the
// value up to its first line break.
TEST(IniFile, AValueEndsAtItsFirstLineBreak)
{
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"10.0.0.9\nRecord Path=/elsewhere", "10.0.0.9"},
        {"10.0.0.9\r\n[Other]\r\nkey=x", "10.0.0.9"},
        {"a\rRecord Path=/elsewhere", "a"},
        {"\nRecord Path=/elsewhere", ""},
    };
    const std::string before = "[Corvexa]\r\nServer Name=old\r\nRecord Path=/records\r\n";
    const std::string other = "[Other]\r\nkey=kept\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const testfakes::ScratchFolder folder("ini-test");
        const std::string expected =
            "[Corvexa]\r\nServer Name=" + std::string(c.written) + "\r\nRecord Path=/records\r\n" + other;
        const std::function<bool(const std::string&)> writers[] = {
            [&](const std::string& path) {
                return IniFile(path).writeKeys("Corvexa", {{"Server Name", c.value}});
            },
            [&](const std::string& path) {
                IniFile ini(path);
                if (!ini.load())
                    return false;
                ini.setString("Corvexa", "Server Name", c.value);
                return ini.save();
            },
            [&](const std::string& path) { return WritePrivateProfileString("Corvexa", "Server Name", c.value, path); },
        };
        for (const auto& write : writers) {
            const std::string path = folder.file("Setting.ini");
            writeFile(path, before + other);
            ASSERT_TRUE(write(path));
            EXPECT_EQ(readFile(path), expected);
            IniFile next(path);
            ASSERT_TRUE(next.load());
            EXPECT_EQ(next.value("Corvexa", "Record Path"), "/records");
            EXPECT_EQ(next.value("Other", "key"), "kept");
        }
    }
}

// Both ways of writing replace the file where its own link points (the link stays)
// and never write through what stands beside it; a write that fails (the disk
// fills) leaves the file as it was and says why.
TEST(IniFile, WritesGoThroughTheFilesOwnLinkOnlyAndFailWhole)
{
    for (const bool onePass : {false, true}) {
        SCOPED_TRACE(onePass ? "writeKeys" : "load, setString, save");
        const testfakes::ScratchFolder folder("ini-test");
        const auto shared = folder.file("shared.ini");
        const auto path = folder.file("Setting.ini");
        writeFile(shared, "[Corvexa]\r\nA=1\r\n");
        std::filesystem::create_symlink(shared, path);
        const testfakes::PlantedLinks planted(path, folder.file("victim"));
        auto write = [&](const std::string& value, std::string& error) {
            IniFile ini(path);
            bool ok;
            if (onePass) {
                ok = ini.writeKeys("Corvexa", {{"A", value}});
            } else {
                EXPECT_TRUE(ini.load());
                ini.setString("Corvexa", "A", value);
                ok = ini.save();
            }
            error = ini.error();
            return ok;
        };
        std::string error;
        {
            const testfakes::FileSizeLimit full(64);
            EXPECT_FALSE(write(std::string(100, 'x'), error));
        }
        EXPECT_EQ(error, "File too large");
        EXPECT_EQ(readFile(shared), "[Corvexa]\r\nA=1\r\n");
        EXPECT_TRUE(write("2", error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(readFile(shared), "[Corvexa]\r\nA=2\r\n");
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_TRUE(planted.untouched());
    }
}

// Two runs of the program write keys of one file at once, one key a write, each
// write replacing the file through a rename: every key of both is in the file at
// the end, as each write reads and renames under the file's lock.
TEST(IniFile, TwoRunsWritingAtOnceKeepEveryKey)
{
    testfakes::ScratchFolder folder;
    const std::string file = folder.file("Setting.ini");
    constexpr int kKeys = 150;
    ASSERT_TRUE(testfakes::runTogether(2, [&](int run) {
        for (int k = 0; k < kKeys; ++k) {
            IniFile ini(file);
            if (!ini.writeKeys("Corvexa", {{"Run" + std::to_string(run) + " key " + std::to_string(k), "v"}}))
                return false;
        }
        return true;
    }));
    IniFile ini(file);
    ASSERT_TRUE(ini.load());
    int kept = 0;
    for (int run = 0; run < 2; ++run)
        for (int k = 0; k < kKeys; ++k)
            kept += ini.value("Corvexa", "Run" + std::to_string(run) + " key " + std::to_string(k)) ? 1 : 0;
    EXPECT_EQ(kept, 2 * kKeys);
}
