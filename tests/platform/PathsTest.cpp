#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fakes/ScratchFolder.h"
#include "platform/Paths.h"

namespace {
// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};
} // namespace

TEST(Paths, ProgramFolderIsTheExecutablesOrTheOverride)
{
    {
        ScopedEnv dir("CORVEXA_PROGRAM_DIR", std::nullopt);
        const std::string folder = platform::programFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.back(), '/');
        EXPECT_TRUE(platform::fileExists(folder + "test_platform"));
    }
    ScopedEnv dir("CORVEXA_PROGRAM_DIR", "/some/folder");
    EXPECT_EQ(platform::programFolder(), "/some/folder/");
}

// The desktop folder: XDG_DESKTOP_DIR, else the user-dirs.dirs entry, else ~/Desktop.
TEST(Paths, DesktopFolderFollowsTheXdgUserDirectories)
{
    const testfakes::ScratchFolder scratch("paths-test");
    const std::string home = scratch.file("home");
    std::filesystem::create_directories(home + "/.config");
    ScopedEnv homeVar("HOME", home);
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    {
        ScopedEnv desk("XDG_DESKTOP_DIR", "/desk");
        EXPECT_EQ(platform::desktopFolder(), "/desk/");
    }
    ScopedEnv desk("XDG_DESKTOP_DIR", std::nullopt);
    std::filesystem::remove(home + "/.config/user-dirs.dirs");
    EXPECT_EQ(platform::desktopFolder(), home + "/Desktop/");
    std::ofstream(home + "/.config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Arbeits "
           "Fläche\"\n";
    EXPECT_EQ(platform::desktopFolder(), home + "/Arbeits Fläche/");
}
