#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/FileTraps.h"
#include "fakes/ScratchFolder.h"
#include "platform/CommitGate.h"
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

// Fixes or observes what the replacement does while the object lives.
class Seams {
public:
    explicit Seams(platform::FileWriteSeams seams) : old_(platform::fileWriteSeamsForTests())
    {
        platform::setFileWriteSeamsForTests(std::move(seams));
    }
    ~Seams() { platform::setFileWriteSeamsForTests(old_); }
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;

private:
    platform::FileWriteSeams old_;
};

// What stands at the temporary names is never opened: links planted at the usual
// names and at the first name the replacement really tries (beside the file a link
// leads to) are not written through, and a file of the operator's at that first name
// keeps its content. The replaced file keeps its permissions, and the folders hold
// nothing else afterwards.
TEST(ReplaceFile, NeverWritesThroughWhatStandsBesideTheFile)
{
    struct Case {
        const char* what;
        bool throughLink; // "a/Setting.ini" is a link to "b/Setting.ini"
        bool plantedFile; // a regular file at the first temporary name, not links
    };
    for (const Case& c :
         {Case{"links beside the file", false, false}, Case{"links beside the linked file", true, false},
          Case{"the operator's file at the first temporary name", false, true}}) {
        SCOPED_TRACE(c.what);
        const testfakes::ScratchFolder d("replace-test");
        fs::create_directory(d.file("a"));
        fs::create_directory(d.file("b"));
        const std::string file = d.file("a/Setting.ini");
        const std::string real = c.throughLink ? d.file("b/Setting.ini") : file;
        putContent(real, "old");
        fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        if (c.throughLink)
            fs::create_symlink(real, file);
        std::optional<testfakes::PlantedLinks> links;
        std::optional<Seams> seams;
        if (c.plantedFile) {
            putContent(real + ".tmp-mine00", "the operator's own");
            seams.emplace(platform::FileWriteSeams{"mine00", false, {}, {}, {}});
        } else {
            links.emplace(file, d.file("victim"));
        }
        const auto namesA = namesIn(d.file("a")), namesB = namesIn(d.file("b"));

        std::string error;
        ASSERT_TRUE(platform::replaceFile(file, "new", &error)) << error;

        if (links) {
            EXPECT_TRUE(links->untouched());
        } else {
            EXPECT_EQ(contentOf(real + ".tmp-mine00"), "the operator's own");
        }
        EXPECT_EQ(contentOf(real), "new");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real)));
        EXPECT_EQ(fs::status(real).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(namesIn(d.file("a")), namesA);
        EXPECT_EQ(namesIn(d.file("b")), namesB);
    }
}

// A file of root's in a group, group-writable: replaced by another member of the
// group, who cannot give the new file root as its owner, it keeps its group, so the
// group's other members can still write it.
TEST(ReplaceFile, KeepsTheGroupWhereTheOwnerCannotBeKept)
{
    constexpr gid_t kShared = 40123, kMembersOwn = 40124;
    constexpr uid_t kMember = 40125;
    const testfakes::ScratchFolder d("replace-group");
    fs::permissions(d.path(), fs::perms::all); // the member may write in it
    const std::string file = d.file("Setting.ini");
    putContent(file, "old");
    if (::geteuid() != 0 || ::chown(file.c_str(), 0, kShared) != 0)
        GTEST_SKIP() << "only root (with other users to map) can make a file of another group and write as a member";
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);

    const int result = testfakes::runAsUser(kMember, kMembersOwn, {kShared},
                                            [&] { return platform::replaceFile(file, "new") ? 0 : 1; });

    ASSERT_EQ(result, 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(contentOf(file), "new");
    EXPECT_EQ(st.st_uid, kMember) << "root cannot be given by a member";
    EXPECT_EQ(st.st_gid, kShared);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// While it is written the new content is readable by its owner only, whatever the
// permissions it ends with: those of the file it replaces, or those set for a copy.
TEST(ReplaceFile, TheNewContentIsReadableByItsOwnerOnlyUntilItIsInPlace)
{
    struct Case {
        const char* what;
        std::optional<mode_t> old; // the file replaced
        std::optional<mode_t> set; // setMode
        mode_t after;
    };
    const mode_t mask = ::umask(022);
    for (const Case& c : {Case{"replacing a file everyone may read", 0644, {}, 0644},
                          Case{"a copy given the original's permissions", {}, 0755, 0755}}) {
        SCOPED_TRACE(c.what);
        const testfakes::ScratchFolder d("replace-test");
        const std::string file = d.file("Setting.ini");
        if (c.old) {
            putContent(file, "old");
            ASSERT_EQ(::chmod(file.c_str(), *c.old), 0);
        }
        const Seams seams({"mode00", false, {}, {}, {}});
        platform::ReplacementFile out(file);
        if (c.set)
            out.setMode(*c.set);
        ASSERT_TRUE(out.write("new"));
        struct stat st {};
        ASSERT_EQ(::stat((file + ".tmp-mode00").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "while written";
        ASSERT_TRUE(out.commit()) << out.error();
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
    }
    ::umask(mask);
}

// What a killed write left: a write removes its own file's stale temporaries (and a
// new file those of its series) - regular files of this user named exactly as its
// temporaries are, that nothing has written for a day - and nothing else.
TEST(ReplaceFile, RemovesTheStaleTemporariesOfItsOwnFile)
{
    enum class Kind { File, Link, Folder };
    struct Left {
        const char* name;
        Kind kind;
        long age; // seconds since its last write
        bool othersFile;
        bool removed;
    };
    constexpr long kStale = 25 * 3600, kFresh = 23 * 3600;
    const std::vector<Left> left = {
        {"Setting.ini.tmp-Ab12cd", Kind::File, kStale, false, true},
        {"Setting.ini.tmp-Zz9900", Kind::File, 30 * 24 * 3600, false, true},
        {"Snapshot.tmp-Ab12cd", Kind::File, kStale, false, true}, // the series of 060705T090304.jpg
        {"Setting.ini.tmp-Ab12ce", Kind::File, kFresh, false, false},
        {"Setting.ini.tmp-Ab12cf", Kind::Link, kStale, false, false},
        {"Setting.ini.tmp-Ab12cg", Kind::Folder, kStale, false, false},
        {"Setting.ini.tmp-Ab12ch", Kind::File, kStale, true, false},
        {"Setting.ini.tmp-Ab12c", Kind::File, kStale, false, false},
        {"Setting.ini.tmp-Ab12cde", Kind::File, kStale, false, false},
        {"Setting.ini.tmp-Ab-2cd", Kind::File, kStale, false, false},
        {"Setting.ini.TMP-Ab12cd", Kind::File, kStale, false, false},
        {"Other.ini.tmp-Ab12cd", Kind::File, kStale, false, false},
        {"060705T090304.jpg.tmp-Ab12cd", Kind::File, kStale, false, false},
    };
    const testfakes::ScratchFolder d("replace-test");
    putContent(d.file("Setting.ini"), "old");
    putContent(d.file("victim"), "the operator's own");
    std::vector<std::string> expected = {"060705T090304.jpg", "Setting.ini", "victim"};
    for (const Left& l : left) {
        const std::string path = d.file(l.name);
        if (l.kind == Kind::File)
            putContent(path, "left behind");
        else if (l.kind == Kind::Link)
            fs::create_symlink(d.file("victim"), path);
        else
            fs::create_directory(path);
        // Only root (with other users to map) can make a file of another user: without
        // that the file is left out.
        if (l.othersFile && ::chown(path.c_str(), 40126, 40126) != 0) {
            fs::remove(path);
            continue;
        }
        ASSERT_TRUE(testfakes::setAge(path, l.age));
        if (!l.removed)
            expected.push_back(l.name);
    }
    std::sort(expected.begin(), expected.end());

    ASSERT_TRUE(platform::replaceFile(d.file("Setting.ini"), "new"));
    platform::NewFile picture(d.file("060705T090304.jpg"), "Snapshot");
    ASSERT_TRUE(picture.write("picture") && picture.publish()) << picture.error();

    EXPECT_EQ(namesIn(d.path()), expected);
    EXPECT_EQ(contentOf(d.file("victim")), "the operator's own");
}

// A write flushed to the disk flushes its folder too, once the file is in place
// under its name, so a power cut after it cannot bring the old file back; one that
// is not flushed (the trace log, a copy) flushes nothing.
TEST(ReplaceFile, FlushesTheFolderOnceTheFileIsInPlace)
{
    for (const bool newFile : {false, true})
        for (const bool sync : {true, false}) {
            SCOPED_TRACE(std::string(newFile ? "new file" : "replacement") + (sync ? ", flushed" : ", not flushed"));
            const testfakes::ScratchFolder d("replace-test");
            const std::string file = d.file("Setting.ini");
            putContent(file, "old");
            std::vector<std::pair<std::string, bool>> synced; // name, the new file in place
            const std::string placed = newFile ? d.file("Setting_2.ini") : file;
            const Seams seams({"sync00",
                               false,
                               [&](const std::string& name) { synced.emplace_back(name, contentOf(placed) == "new"); },
                               {},
                               {}});
            if (newFile) {
                platform::NewFile out(file, "Setting", sync);
                ASSERT_TRUE(out.write("new") && out.publish()) << out.error();
            } else {
                ASSERT_TRUE(platform::replaceFile(file, "new", nullptr, sync));
            }
            using Synced = std::vector<std::pair<std::string, bool>>;
            const std::string temporary = d.file(newFile ? "Setting.tmp-sync00" : "Setting.ini.tmp-sync00");
            const Synced expected = sync ? Synced{{temporary, false}, {d.slashed(), true}} : Synced{};
            EXPECT_EQ(synced, expected);
        }
}

// A new file takes the first name where nothing stands, by a rename that refuses to
// replace or by a hard link, and never opens, follows or replaces what stands at a
// name: a file, a link (to a file of the operator's, or to a name not there yet), a
// folder, or a file that appears while the new one is written.
TEST(NewFile, TakesTheFirstNameWhereNothingStands)
{
    struct Case {
        const char* what;
        const char* name; // asked for, in "a"
        std::function<void(const testfakes::ScratchFolder&)> make;
        bool appearsWhileWritten; // make runs between the write and the publish
        const char* published;
    };
    const auto file = [](const char* name, const char* content) {
        return [=](const testfakes::ScratchFolder& d) { putContent(d.file(name), content); };
    };
    const std::vector<Case> cases = {
        {"nothing there", "a/T.jpg", [](auto&) {}, false, "a/T.jpg"},
        {"a picture of the same second", "a/T.jpg", file("a/T.jpg", "older"), false, "a/T_2.jpg"},
        {"links under the next names", "a/T.jpg",
         [](auto& d) {
             fs::create_symlink(d.file("b/victim"), d.file("a/T.jpg"));
             fs::create_symlink(d.file("b/not-there-yet"), d.file("a/T_2.jpg"));
         },
         false, "a/T_3.jpg"},
        {"a folder of that name", "a/T.jpg", [](auto& d) { fs::create_directory(d.file("a/T.jpg")); }, false,
         "a/T_2.jpg"},
        {"a name without extension", "a/T", file("a/T", "older"), false, "a/T_2"},
        {"a file that appears while it is written", "a/T.jpg", file("a/T.jpg", "older"), true, "a/T_2.jpg"},
        {"a link that appears while it is written", "a/T.jpg",
         [](auto& d) { fs::create_symlink(d.file("b/victim"), d.file("a/T.jpg")); }, true, "a/T_2.jpg"},
    };
    for (const bool byLink : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (byLink ? ", by a hard link" : ", by a rename"));
            const Seams seams({"", byLink, {}, {}, {}});
            const testfakes::ScratchFolder d("newfile-test");
            fs::create_directory(d.file("a"));
            fs::create_directory(d.file("b"));
            putContent(d.file("b/victim"), "the operator's own");
            if (!c.appearsWhileWritten)
                c.make(d);
            const auto before = namesIn(d.file("a"));

            platform::NewFile out(d.file(c.name), "T");
            ASSERT_TRUE(out.write("new"));
            if (c.appearsWhileWritten)
                c.make(d);
            const auto standing = namesIn(d.file("a"));
            ASSERT_TRUE(out.publish()) << out.error();

            EXPECT_EQ(out.path(), d.file(c.published));
            EXPECT_EQ(contentOf(d.file(c.published)), "new");
            EXPECT_EQ(contentOf(d.file("b/victim")), "the operator's own");
            EXPECT_EQ(namesIn(d.file("b")), std::vector<std::string>{"victim"});
            // What stood there stays as it was; only the new name came.
            std::vector<std::string> expected = c.appearsWhileWritten ? namesIn(d.file("a")) : before;
            if (!c.appearsWhileWritten) {
                expected.push_back(fs::path(c.published).filename().string());
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(namesIn(d.file("a")), expected);
            for (const auto& name : standing)
                if (fs::is_regular_file(fs::symlink_status(d.file("a/" + name)))
                    && name.find(".tmp-") == std::string::npos) {
                    EXPECT_EQ(contentOf(d.file("a/" + name)), "older") << name;
                }
            if (fs::is_symlink(d.file("a/T.jpg"))) {
                EXPECT_EQ(fs::read_symlink(d.file("a/T.jpg")), d.file("b/victim"));
            }
        }

    // A missing folder: nothing is made, and the reason is told.
    const testfakes::ScratchFolder d("newfile-test");
    platform::NewFile out(d.file("missing/T.jpg"), "T");
    EXPECT_FALSE(out.write("new") && out.publish());
    EXPECT_EQ(out.error(), "No such file or directory");
    EXPECT_EQ(out.errorNumber(), ENOENT);
    EXPECT_TRUE(namesIn(d.path()).empty());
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

namespace {

// One file under two names in two folders, as two program folders share it.
struct SharedFile {
    testfakes::ScratchFolder d{"replace-test"};
    std::string first = d.file("a/Setting.ini");
    std::string second = d.file("b/Setting.ini");

    explicit SharedFile(const std::string& content)
    {
        fs::create_directory(d.file("a"));
        fs::create_directory(d.file("b"));
        putContent(first, content);
        fs::create_hard_link(first, second);
        ::chmod(first.c_str(), 0640);
    }
    ino_t inode(const std::string& name) const
    {
        struct stat st {};
        return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Both names still name one file, holding content, and nothing else is left in
    // either folder.
    void expectOneFileHolding(const std::string& content) const
    {
        EXPECT_EQ(inode(first), inode(second));
        EXPECT_EQ(fs::hard_link_count(first), 2u);
        EXPECT_TRUE(contentOf(first) == content) << contentOf(first).size() << " bytes";
        EXPECT_TRUE(contentOf(second) == content) << contentOf(second).size() << " bytes";
        EXPECT_EQ(namesIn(d.file("a")), std::vector<std::string>{"Setting.ini"});
        EXPECT_EQ(namesIn(d.file("b")), std::vector<std::string>{"Setting.ini"});
        EXPECT_EQ(fs::status(first).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
};

} // namespace

// A file with two names (hard links from two folders) is replaced by writing into
// the file itself: both names show the new content, longer or shorter than the old,
// whichever name it is written by, also through a symbolic link; written in pieces or
// at once, and flushed to the disk.
TEST(ReplaceFile, AFileWithSeveralNamesKeepsThemAll)
{
    const std::string old(5000, 'o');
    for (const size_t size : {size_t(12000), size_t(10), size_t(0)})
        for (const bool bySecond : {false, true})
            for (const bool throughLink : {false, true}) {
                SCOPED_TRACE(std::to_string(size) + " bytes by the " + (bySecond ? "second" : "first") + " name"
                             + (throughLink ? " through a link" : ""));
                const SharedFile shared(old);
                std::string target = bySecond ? shared.second : shared.first;
                if (throughLink) {
                    fs::create_symlink(target, shared.d.file("link"));
                    target = shared.d.file("link");
                }
                const std::string content(size, 'n');
                std::vector<std::string> synced;
                const Seams seams({{}, false, [&](const std::string& name) { synced.push_back(name); }, {}, {}});
                platform::ReplacementFile out(target);
                ASSERT_TRUE(out.write(content.substr(0, size / 2)) && out.write(content.substr(size / 2))
                            && out.commit())
                    << out.error();
                shared.expectOneFileHolding(content);
                EXPECT_EQ(synced, std::vector<std::string>{bySecond ? shared.second : shared.first});
            }
}

// Where the file with two names cannot be written in place, it is left as it was
// under both and the failure says which names and why: no room for the new content
// (a size limit fails its reservation before a byte changes), a write that fails
// (after it scribbled over the start: the old content is put back), or the quit that
// gave up on the save (its commit gate closed before the commit). A gate closed once
// the first byte has been written finds the file being written, and the write goes
// on to its end.
TEST(ReplaceFile, AFileWithSeveralNamesThatCannotBeWrittenInPlaceIsLeftAsItWas)
{
    const std::string old(3000, 'o');
    const std::string content(8192, 'n');
    enum class Fault { NoRoom, WriteFails, GateClosed };
    struct Case {
        const char* name;
        Fault fault;
        std::string error;
    };
    const Case cases[] = {
        {"no room", Fault::NoRoom, "it has 2 names (hard links) and could not be written in place (File too large)"},
        {"a write fails", Fault::WriteFails,
         "it has 2 names (hard links) and could not be written in place (Input/output error)"},
        {"the gate closed", Fault::GateClosed, "Operation canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedFile shared(old);
        platform::CommitGate gate;
        const platform::CommitGateScope scope(gate);
        std::optional<testfakes::FileSizeLimit> limit;
        platform::FileWriteSeams faults;
        bool failed = false; // the first write fails, the ones that put the old content back do not
        if (c.fault == Fault::NoRoom)
            limit.emplace(content.size() - 1);
        if (c.fault == Fault::WriteFails)
            faults.beforeWrite = [&failed](int fd, size_t) {
                return std::exchange(failed, true) ? 0 : ::pwrite(fd, "scribbled", 9, 0) == 9 ? EIO : EBADF;
            };
        if (c.fault == Fault::GateClosed) {
            EXPECT_EQ(gate.close(), platform::CommitGate::Stage::Open);
        }
        const Seams seams(std::move(faults));
        std::string error;
        EXPECT_FALSE(platform::replaceFile(shared.second, content, &error));
        limit.reset();
        EXPECT_EQ(error, c.error);
        shared.expectOneFileHolding(old);
        EXPECT_EQ(gate.close(), platform::CommitGate::Stage::Open) << "nothing of it was written";
    }

    const SharedFile shared(old);
    platform::CommitGate gate;
    const platform::CommitGateScope scope(gate);
    std::optional<platform::CommitGate::Stage> found;
    const Seams seams({{}, false, {}, {}, [&](int, size_t) {
                           if (!found)
                               found = gate.close();
                           return 0;
                       }});
    EXPECT_TRUE(platform::replaceFile(shared.first, content));
    EXPECT_EQ(found, platform::CommitGate::Stage::Renaming);
    shared.expectOneFileHolding(content);
}
