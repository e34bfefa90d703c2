/*
 * Checks how the program and desktop folders are found from environment variables, a
 * user-dirs.dirs file and what exists on disk. The tests set their variables through scoped
 * objects that restore the old values on leaving the block, and the desktop cases run in a scratch
 * home, so the user's own does not affect them. Folder results are expected to end with a slash.
 */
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
    // The old value is copied before the change, as getenv's pointer may not survive it. The name
    // is kept as a pointer only, so it must outlive the object; string literals do.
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
    // Holds no value when the variable was not set, which is restored by unsetting it; a variable
    // set to an empty string is kept apart.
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

// The desktop folder: XDG_DESKTOP_DIR, else the user-dirs.dirs entry, else ~/Desktop;
// the home folder when the folder named does not exist, and nothing is made.
TEST(Paths, DesktopFolderFollowsTheXdgUserDirectoriesOrIsTheHome)
{
    namespace fs = std::filesystem;
    const testfakes::ScratchFolder scratch("paths-test");
    const std::string home = scratch.file("home");
    fs::create_directories(home + "/.config");
    ScopedEnv homeVar("HOME", home);
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    const std::string dirs = home + "/.config/user-dirs.dirs";
    // $HOME stands literally in the file and has to be expanded by the reader, which must also
    // pass over the comment and the documents entry.
    const std::string entry = "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                              "XDG_DESKTOP_DIR=\"$HOME/Arbeits Fläche\"\n";
    struct Case {
        const char* name;
        std::optional<std::string> variable; // XDG_DESKTOP_DIR
        bool withEntry;                      // user-dirs.dirs names "Arbeits Fläche"
        const char* made;                    // the folder that exists, under the home
        const char* file;                    // a file where a folder could be
        std::string expected;
    };
    // In the second row the entry's folder exists, yet the home is expected: a variable naming a
    // missing folder ends the search and does not fall back to the entry.
    const Case cases[] = {
        {"variable", scratch.file("desk"), true, "../desk", nullptr, scratch.file("desk/")},
        {"variable, no such folder", scratch.file("gone"), true, "Arbeits Fläche", nullptr, home + "/"},
        {"entry", std::nullopt, true, "Arbeits Fläche", nullptr, home + "/Arbeits Fläche/"},
        {"entry, no such folder", std::nullopt, true, "Desktop", nullptr, home + "/"},
        {"~/Desktop", std::nullopt, false, "Desktop", nullptr, home + "/Desktop/"},
        {"a fresh home", std::nullopt, false, nullptr, nullptr, home + "/"},
        {"a file named Desktop", std::nullopt, false, nullptr, "Desktop", home + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* folder : {"Desktop", "Arbeits Fläche", "../desk"})
            fs::remove_all(home + "/" + folder);
        if (c.made)
            fs::create_directory(home + "/" + c.made);
        if (c.file)
            std::ofstream(home + "/" + c.file) << "not a folder";
        if (c.withEntry)
            std::ofstream(dirs) << entry;
        else
            fs::remove(dirs);
        ScopedEnv desk("XDG_DESKTOP_DIR", c.variable);
        // Counting the home's entries before and after the call shows that no folder was created
        // in it.
        const auto before = std::distance(fs::directory_iterator(home), fs::directory_iterator());
        EXPECT_EQ(platform::desktopFolder(), c.expected);
        EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), before);
    }
}
