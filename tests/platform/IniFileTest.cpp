#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
