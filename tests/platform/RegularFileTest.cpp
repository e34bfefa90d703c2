#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/FileTraps.h"
#include "fakes/ScratchFolder.h"
#include "platform/RegularFile.h"

namespace fs = std::filesystem;

namespace {

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void putContent(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Where the new content lands, by what stands at the file's name: a link is written
// through (the file it names is replaced, in its own folder, and the link stays), and
// what cannot be replaced is refused with its reason and left as it was.
TEST(ReplaceFile, WritesWhereTheNameLeadsAndKeepsTheLinks)
{
    struct Case {
        const char* name;
        std::function<void(const testfakes::ScratchFolder&)> make; // makes "a/file"
        const char* written;                                       // the file that ends with the content, or ""
        const char* error;                                         // the reason when refused
    };
    const std::vector<Case> cases = {
        {"missing file", [](auto&) {}, "a/file", ""},
        {"regular file", [](auto& d) { putContent(d.file("a/file"), "old"); }, "a/file", ""},
        {"link to a file elsewhere",
         [](auto& d) {
             putContent(d.file("b/real"), "old");
             fs::create_symlink(d.file("b/real"), d.file("a/file"));
         },
         "b/real", ""},
        {"relative link through a second one",
         [](auto& d) {
             putContent(d.file("b/real"), "old");
             fs::create_symlink("../b/middle", d.file("a/file"));
             fs::create_symlink("real", d.file("b/middle"));
         },
         "b/real", ""},
        {"link to a missing file", [](auto& d) { fs::create_symlink(d.file("b/new"), d.file("a/file")); }, "b/new", ""},
        {"link into a missing folder", [](auto& d) { fs::create_symlink(d.file("gone/new"), d.file("a/file")); }, "",
         "No such file or directory"},
        {"link loop",
         [](auto& d) {
             fs::create_symlink("loop", d.file("a/file"));
             fs::create_symlink("file", d.file("a/loop"));
         },
         "", "Too many levels of symbolic links"},
        {"folder of that name", [](auto& d) { fs::create_directory(d.file("a/file")); }, "", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testfakes::ScratchFolder d("replace-test");
        fs::create_directory(d.file("a"));
        fs::create_directory(d.file("b"));
        c.make(d);
        const auto before = fs::symlink_status(d.file("a/file")).type();
        const std::vector<std::string> namesA = namesIn(d.file("a")), namesB = namesIn(d.file("b"));

        std::string error;
        const bool ok = platform::replaceFile(d.file("a/file"), "new content", &error);

        EXPECT_EQ(ok, *c.written != '\0');
        EXPECT_EQ(error, c.error);
        // What stood at the name is still there as it was: a link stays a link.
        if (before != fs::file_type::not_found) {
            EXPECT_EQ(fs::symlink_status(d.file("a/file")).type(), before);
        }
        if (ok) {
            EXPECT_EQ(contentOf(d.file(c.written)), "new content");
            if (std::string(c.name) == "missing file") { // a new file: the umask decides its mode
                const mode_t mask = ::umask(0);
                ::umask(mask);
                EXPECT_EQ(static_cast<mode_t>(fs::status(d.file(c.written)).permissions()), 0666 & ~mask);
            }
        } else {
            EXPECT_EQ(namesIn(d.file("a")), namesA) << "nothing left behind";
            EXPECT_EQ(namesIn(d.file("b")), namesB);
        }
    }
}

// A file or link planted at the temporary names beside the file is never written
// through, the replaced file keeps its permissions, and the folder holds nothing
// else afterwards.
TEST(ReplaceFile, NeverWritesThroughWhatStandsBesideTheFile)
{
    const testfakes::ScratchFolder d("replace-test");
    const std::string file = d.file("Setting.ini");
    putContent(file, "old");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const testfakes::PlantedLinks links(file, d.file("victim"));
    const auto names = namesIn(d.path());

    std::string error;
    ASSERT_TRUE(platform::replaceFile(file, "new", &error)) << error;

    EXPECT_TRUE(links.untouched());
    EXPECT_EQ(contentOf(file), "new");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(namesIn(d.path()), names);
}

// A write that fails part-way (the disk fills) leaves the old file whole, removes the
// temporary one and names the reason; the same content fits once there is room.
TEST(ReplaceFile, AFailedWriteLeavesTheOldFileWhole)
{
    const testfakes::ScratchFolder d("replace-test");
    const std::string file = d.file("AlarmData.dat");
    const std::string old(3000, 'o');
    putContent(file, old);
    const std::string content(8192, 'n');

    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "written in pieces" : "written at once");
        std::string error;
        bool ok;
        {
            const testfakes::FileSizeLimit full(4096);
            if (chunked) {
                platform::ReplacementFile out(file);
                ok = out.write(content.substr(0, 4000)) && out.write(content.substr(4000)) && out.commit();
                error = out.error();
            } else {
                ok = platform::replaceFile(file, content, &error);
            }
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "File too large");
        EXPECT_EQ(contentOf(file), old);
        EXPECT_EQ(namesIn(d.path()), std::vector<std::string>{"AlarmData.dat"});
    }
    EXPECT_TRUE(platform::replaceFile(file, content));
    EXPECT_EQ(contentOf(file), content);
}
