// "AlarmData.dat": appends, the 1024-record cap, foreign files, loads and rewrites.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "RecordFormatReader.h"
#include "RecordTestSupport.h"
#include "fakes/FileTraps.h"
#include "fakes/ForkedRuns.h"
#include "media/AlarmDatabase.h"
#include "platform/RegularFile.h"

using namespace media;
using namespace recordtest;

namespace {

std::string pathAt(const std::vector<uint8_t>& b, size_t record)
{
    return std::string(reinterpret_cast<const char*>(&b.at(4 + 316 * record + 20)));
}

void appendOne(SystemConfig& db, const std::string& path, uint32_t frames = 10,
               const std::string& source = "192.168.1.10")
{
    db.AlarmDB_BeginRecord(path);
    SystemTime t;
    t.year = 2006;
    t.month = 7;
    t.day = 27;
    t.hour = 9;
    t.dayOfWeek = 4;     // not kept
    t.milliseconds = 99; // not kept
    db.AlarmDB_SetAlarmTime(t);
    ASSERT_EQ(db.AlarmDB_Append(frames, source), 1);
}

TEST(AlarmDatabase, FirstAppendCreatesTheFile)
{
    TempDir dir;
    SystemConfig db(dir.path());
    appendOne(db, "/rec/ALARM_MJPEG_060727T090503_AB12.kdx", 42, std::string(40, '7'));
    const auto b = readFile(dir.path() + "AlarmData.dat");
    ASSERT_EQ(b.size(), 320u);
    EXPECT_EQ(u16(b, 0), 0x9987);
    EXPECT_EQ(u16(b, 2), 1);
    EXPECT_EQ(u16(b, 4), 0);
    EXPECT_EQ(b[4 + 3], 0);
    EXPECT_EQ(u16(b, 4 + 4), 2006);
    EXPECT_EQ(u16(b, 4 + 4 + 4), 0);  // day of week
    EXPECT_EQ(u16(b, 4 + 4 + 14), 0); // milliseconds
    EXPECT_EQ(pathAt(b, 0), "/rec/ALARM_MJPEG_060727T090503_AB12.kdx");
    EXPECT_EQ(u32(b, 4 + 280), 42u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4 + 284])), std::string(31, '7'));
}

TEST(AlarmDatabase, FullDatabaseDropsTheOldest)
{
    TempDir dir;
    SystemConfig db(dir.path());
    for (int i = 0; i < 1025; ++i)
        appendOne(db, "file" + std::to_string(i), static_cast<uint32_t>(i));
    auto b = readFile(dir.path() + "AlarmData.dat");
    ASSERT_EQ(b.size(), 4u + 316 * 1024);
    EXPECT_EQ(u16(b, 2), 1024);
    EXPECT_EQ(pathAt(b, 0), "file1");
    EXPECT_EQ(pathAt(b, 1023), "file1024");
    EXPECT_EQ(u32(b, 4 + 316 * 1023 + 280), 1024u);
    EXPECT_EQ(u16(b, 4 + 316 * 1023), 1024); // the running number
}

// A file that is no alarm database (another magic, or too short for a header) in
// the database's place, also one put there after the page loaded the database it
// replaced: the append, the load and the rewrite leave it as it is and say why.
TEST(AlarmDatabase, ForeignFileIsLeftUntouched)
{
    constexpr char kForeign[] = "\x12\x34\x01\x00 not a database";
    for (const std::string& foreign : {std::string(kForeign, sizeof kForeign - 1), std::string("\x87\x99", 2)}) {
        SCOPED_TRACE(foreign.size());
        TempDir dir;
        const std::string path = dir.path() + "AlarmData.dat";
        SystemConfig db(dir.path());
        appendOne(db, "x.kdx");
        ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << foreign;
        const auto before = readFile(path);
        db.markForDeletion(0);
        db.setRewritePending(true);
        std::string why;
        EXPECT_EQ(db.AlarmDB_SaveSelection(&why), 0);
        EXPECT_EQ(why, "it is not an alarm database");
        db.AlarmDB_BeginRecord("y.kdx");
        why.clear();
        EXPECT_EQ(db.AlarmDB_Append(5, "host", &why), 0);
        EXPECT_EQ(why, "it is not an alarm database");
        why.clear();
        EXPECT_EQ(db.AlarmDB_Load(&why), SystemConfig::LoadResult::WrongMagic);
        EXPECT_EQ(why, "it is not an alarm database");
        EXPECT_EQ(readFile(path), before);
    }
}

// A FIFO or a folder in the database's place: every operation refuses it at once
// (a FIFO would block the opener until a writer came), says why and leaves it
// where it is.
TEST(AlarmDatabase, AFifoOrAFolderInItsPlaceIsRefusedWithoutBlocking)
{
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        TempDir dir;
        const std::string path = dir.path() + "AlarmData.dat";
        if (fifo)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(path);
        const std::string reason = fifo ? "not a regular file" : "Is a directory";
        SystemConfig db(dir.path());
        std::string why;
        EXPECT_EQ(db.AlarmDB_Load(&why), SystemConfig::LoadResult::OpenFailed);
        EXPECT_EQ(why, reason);
        db.AlarmDB_BeginRecord("x.kdx");
        why.clear();
        EXPECT_EQ(db.AlarmDB_Append(5, "host", &why), 0);
        EXPECT_EQ(why, reason);
        EXPECT_FALSE(db.AlarmDB_CreateEmpty());
        db.setRewritePending(true);
        why.clear();
        EXPECT_EQ(db.AlarmDB_SaveSelection(&why), 0);
        EXPECT_EQ(why, reason);
        EXPECT_EQ(std::filesystem::is_fifo(path), fifo);
        EXPECT_EQ(std::filesystem::is_directory(path), !fifo);
    }
}

// A disk that is full when the first alarm ends: the database the append made and
// could not write is not left behind empty, where every later append would read a
// header it cannot read and the alarms would never be listed. Once there is room the
// next alarm is listed; an empty file found in its place takes the record too.
TEST(AlarmDatabase, AFirstAppendThatFindsTheDiskFullLeavesNoFileBehind)
{
    TempDir dir;
    SystemConfig db(dir.path());
    const std::string file = dir.path() + "AlarmData.dat";
    for (const rlim_t room : {rlim_t{0}, rlim_t{100}}) {
        SCOPED_TRACE(room);
        db.AlarmDB_BeginRecord("lost");
        const testfakes::FileSizeLimit full(room);
        EXPECT_EQ(db.AlarmDB_Append(10, "src"), 0);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    std::ofstream(file, std::ios::binary).flush(); // empty, as an earlier run left it
    {
        db.AlarmDB_BeginRecord("lost");
        const testfakes::FileSizeLimit full(100);
        EXPECT_EQ(db.AlarmDB_Append(10, "src"), 0);
    }
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    appendOne(db, "listed");
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    ASSERT_EQ(db.loadedCount(), 1u);
    EXPECT_EQ(db.loadedRecords()[0].path, "listed");
}

// The rewrite replaces the file through a fresh temporary one: links planted beside
// it are never written through, the database reached through its own link is
// replaced where the link points, and a rewrite that fails keeps the old file. An
// empty database is made only where no file is: through the link when what it
// points at is missing, never over a database that is there.
TEST(AlarmDatabase, RewritesGoThroughTheFilesOwnLinkOnlyAndKeepTheOldFileOnFailure)
{
    TempDir dir;
    SystemConfig db(dir.path());
    const std::string file = dir.path() + "AlarmData.dat";
    const std::string shared = dir.path() + "shared.dat";
    for (int i = 0; i < 3; ++i)
        appendOne(db, "f" + std::to_string(i));
    std::filesystem::rename(file, shared);
    std::filesystem::create_symlink(shared, file);
    const testfakes::PlantedLinks planted(file, dir.path() + "victim");

    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    db.markForDeletion(0);
    db.setRewritePending(true);
    const auto before = readFile(shared);
    {
        const testfakes::FileSizeLimit full(100);
        EXPECT_EQ(db.AlarmDB_SaveSelection(), 0);
    }
    EXPECT_EQ(readFile(shared), before);

    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    db.markForDeletion(0);
    db.setRewritePending(true);
    EXPECT_EQ(db.AlarmDB_SaveSelection(), 1);
    EXPECT_EQ(readFile(shared).size(), 4u + 2 * 316);
    EXPECT_FALSE(db.AlarmDB_CreateEmpty());
    EXPECT_EQ(readFile(shared).size(), 4u + 2 * 316);
    std::filesystem::remove(shared);
    EXPECT_TRUE(db.AlarmDB_CreateEmpty());
    EXPECT_EQ(readFile(shared), (std::vector<uint8_t>{0x87, 0x99, 0, 0}));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_TRUE(planted.untouched());
}

TEST(AlarmDatabase, LongPathIsCutAndTerminated)
{
    TempDir dir;
    SystemConfig db(dir.path());
    appendOne(db, std::string(300, 'p'));
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    EXPECT_EQ(db.loadedRecords().at(0).path, std::string(259, 'p'));
}

TEST(AlarmDatabase, AppendWhileLoadedThenClearAllKeepsTheNewRecord)
{
    TempDir dir;
    SystemConfig db(dir.path());
    for (int i = 0; i < 10; ++i)
        appendOne(db, "old" + std::to_string(i));
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    ASSERT_EQ(db.loadedCount(), 10u);
    appendOne(db, "new"); // the recorder appends while the page holds its list
    EXPECT_EQ(db.loadedCount(), 10u);
    EXPECT_EQ(db.headerCount(), 11);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(db.markForDeletion(i), i < 10); // only the loaded records exist
    db.setRewritePending(true);
    EXPECT_EQ(db.AlarmDB_SaveSelection(), 1);
    const auto b = readFile(dir.path() + "AlarmData.dat");
    ASSERT_EQ(b.size(), 320u);
    EXPECT_EQ(u16(b, 0), 0x9987);
    EXPECT_EQ(u16(b, 2), 1);
    EXPECT_EQ(pathAt(b, 0), "new");
    EXPECT_EQ(db.loadedCount(), 0u);
}

TEST(AlarmDatabase, DeleteOneOfSeveral)
{
    TempDir dir;
    SystemConfig db(dir.path());
    for (int i = 0; i < 3; ++i)
        appendOne(db, "f" + std::to_string(i));
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    db.markForDeletion(1);
    EXPECT_EQ(db.AlarmDB_SaveSelection(), 1); // nothing pending: no rewrite
    EXPECT_EQ(readFile(dir.path() + "AlarmData.dat").size(), 4u + 3 * 316);
    db.setRewritePending(true);
    EXPECT_EQ(db.AlarmDB_SaveSelection(), 1);
    const auto b = readFile(dir.path() + "AlarmData.dat");
    ASSERT_EQ(b.size(), 4u + 2 * 316);
    EXPECT_EQ(pathAt(b, 0), "f0");
    EXPECT_EQ(pathAt(b, 1), "f2");
}

// A file cut short (its header counts more records than it holds): a deletion
// keeps every whole record that is not marked.
TEST(AlarmDatabase, RewriteOfAShortFileKeepsTheRecordsItHolds)
{
    TempDir dir;
    SystemConfig db(dir.path());
    for (int i = 0; i < 3; ++i)
        appendOne(db, "f" + std::to_string(i));
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    const std::string path = dir.path() + "AlarmData.dat";
    std::filesystem::resize_file(path, 4 + 2 * 316 + 100); // the third record is cut
    db.markForDeletion(0);
    db.setRewritePending(true);
    EXPECT_EQ(db.AlarmDB_SaveSelection(), 1);
    const auto b = readFile(path);
    ASSERT_EQ(b.size(), 4u + 316);
    EXPECT_EQ(u16(b, 2), 1);
    EXPECT_EQ(pathAt(b, 0), "f1");
}

// A flags byte as the file holds it marks nothing: deleting one record keeps the
// others, whatever their stored flags say.
TEST(AlarmDatabase, StoredFlagsMarkNothingForDeletion)
{
    TempDir dir;
    const std::string path = dir.path() + "AlarmData.dat";
    std::filesystem::copy_file(std::string(CORVEXA_TEST_DATA) + "/media/alarmdata_count6_holds5.dat", path);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        for (int record : {1, 3}) {
            f.seekp(4 + 316 * record + 3);
            f.put(char(0x07));
        }
    }
    SystemConfig db(dir.path());
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    ASSERT_TRUE(db.markForDeletion(0));
    db.setRewritePending(true);
    ASSERT_EQ(db.AlarmDB_SaveSelection(), 1);
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    std::vector<std::string> paths;
    for (const auto& r : db.loadedRecords())
        paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"rec2.kdx", "rec3.kdx", "rec4.kdx", "rec5.kdx"}));
}

// The paths of the database's records, in file order.
std::vector<std::string> pathsIn(const std::string& folder)
{
    SystemConfig reader(folder);
    EXPECT_EQ(reader.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    std::vector<std::string> paths;
    for (const auto& r : reader.loadedRecords())
        paths.push_back(r.path);
    return paths;
}

namespace {
// Two runs of the program, run n in folderOf(n), record alarms at the same moments:
// every record of both is in the database that shared holds, each run's in its own
// order.
void expectTwoRunsAppendingAtOnceKeepEveryRecord(const std::function<std::string(int run)>& folderOf,
                                                 const std::string& shared)
{
    constexpr int kEach = 400;
    ASSERT_TRUE(testfakes::runTogether(2, [&](int run) {
        SystemConfig db(folderOf(run));
        for (int i = 0; i < kEach; ++i) {
            db.AlarmDB_BeginRecord("run" + std::to_string(run) + "-" + std::to_string(i));
            if (db.AlarmDB_Append(1, "x") != 1)
                return false;
        }
        return true;
    }));
    const auto paths = pathsIn(shared);
    EXPECT_EQ(paths.size(), size_t(2 * kEach));
    for (int run = 0; run < 2; ++run) {
        std::vector<std::string> own;
        for (const auto& p : paths)
            if (p.rfind("run" + std::to_string(run) + "-", 0) == 0)
                own.push_back(p);
        ASSERT_EQ(own.size(), size_t(kEach)) << "run " << run;
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(own[size_t(i)], "run" + std::to_string(run) + "-" + std::to_string(i));
    }
}
} // namespace

// Two runs of the program sharing the folder.
TEST(AlarmDatabase, TwoRunsAppendingAtOnceKeepEveryRecord)
{
    TempDir dir;
    expectTwoRunsAppendingAtOnceKeepEveryRecord([&](int) { return dir.path(); }, dir.path());
}

// Two runs in two program folders that reach one database through links (one
// absolute, one relative); the links stay links.
TEST(AlarmDatabase, TwoRunsAppendingToOneFileThroughLinksFromTwoFoldersKeepEveryRecord)
{
    namespace fs = std::filesystem;
    TempDir dir;
    for (const char* sub : {"a", "b", "shared"})
        fs::create_directory(dir.path() + sub);
    fs::create_symlink(dir.path() + "shared/AlarmData.dat", dir.path() + "a/AlarmData.dat");
    fs::create_symlink("../shared/AlarmData.dat", dir.path() + "b/AlarmData.dat");
    expectTwoRunsAppendingAtOnceKeepEveryRecord([&](int run) { return dir.path() + (run == 0 ? "a/" : "b/"); },
                                                dir.path() + "shared/");
    EXPECT_TRUE(fs::is_symlink(dir.path() + "a/AlarmData.dat") && fs::is_symlink(dir.path() + "b/AlarmData.dat"));
}

// Two runs in two program folders that hold one database under names of their own
// (hard links, the file made before them): every record of both is kept, and the
// file keeps its three names.
TEST(AlarmDatabase, TwoRunsAppendingToOneFileByHardLinksFromTwoFoldersKeepEveryRecord)
{
    namespace fs = std::filesystem;
    TempDir dir;
    for (const char* sub : {"a", "b", "shared"})
        fs::create_directory(dir.path() + sub);
    const std::string shared = dir.path() + "shared/AlarmData.dat";
    std::ofstream(shared, std::ios::binary) << std::string("\x87\x99\0\0", 4); // a database of no record yet
    fs::create_hard_link(shared, dir.path() + "a/AlarmData.dat");
    fs::create_hard_link(shared, dir.path() + "b/AlarmData.dat");
    expectTwoRunsAppendingAtOnceKeepEveryRecord([&](int run) { return dir.path() + (run == 0 ? "a/" : "b/"); },
                                                dir.path() + "shared/");
    EXPECT_EQ(fs::hard_link_count(shared), 3u);
}

// One run deletes records from its list, one at a time, while the other run records
// alarms: each delete takes exactly its record, and every appended record stays.
TEST(AlarmDatabase, DeletesOfOneRunWhileAnotherAppendsLoseNoRecord)
{
    TempDir dir;
    SystemConfig start(dir.path());
    for (int i = 0; i < 40; ++i)
        appendOne(start, "old" + std::to_string(i));
    constexpr int kDeletes = 20;
    constexpr int kAppends = 200;
    ASSERT_TRUE(testfakes::runTogether(2, [&](int run) {
        SystemConfig db(dir.path());
        for (int i = 0; i < (run == 0 ? kDeletes : kAppends); ++i) {
            if (run == 1) {
                db.AlarmDB_BeginRecord("new" + std::to_string(i));
                if (db.AlarmDB_Append(1, "x") != 1)
                    return false;
                continue;
            }
            // The page's Delete of its second row: "old" + (i + 1).
            if (db.AlarmDB_Load() != SystemConfig::LoadResult::Loaded || !db.markForDeletion(1))
                return false;
            db.setRewritePending(true);
            std::string why;
            if (db.AlarmDB_SaveSelection(&why) != 1)
                return false;
        }
        return true;
    }));
    const auto paths = pathsIn(dir.path());
    ASSERT_EQ(paths.size(), size_t(40 - kDeletes + kAppends));
    std::vector<std::string> expected{"old0"};
    for (int i = kDeletes + 1; i < 40; ++i)
        expected.push_back("old" + std::to_string(i));
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 40 - kDeletes), expected);
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.rfind("new", 0) == 0; }),
              kAppends);
}

// An append to a full database moves every record. A run killed while it writes
// the new table leaves the old table whole; the next append leaves the new one whole.
TEST(AlarmDatabase, AFullTableKilledWhileItShiftsIsLeftWhole)
{
    TempDir dir;
    const std::string path = dir.path() + "AlarmData.dat";
    {
        SystemConfig db(dir.path());
        for (int i = 0; i < 1024; ++i)
            appendOne(db, "file" + std::to_string(i));
    }
    const auto before = readFile(path);
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed once the new table is written and on the disk, before it is put in place.
        platform::FileWriteSeams seams;
        seams.synced = [](const std::string&) { ::kill(::getpid(), SIGKILL); };
        platform::setFileWriteSeamsForTests(seams);
        SystemConfig db(dir.path());
        db.AlarmDB_BeginRecord("killed");
        db.AlarmDB_Append(1, "x");
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed in the write";
    EXPECT_EQ(readFile(path), before);

    SystemConfig db(dir.path());
    appendOne(db, "next");
    const auto paths = pathsIn(dir.path());
    ASSERT_EQ(paths.size(), 1024u);
    EXPECT_EQ(paths.front(), "file1");
    EXPECT_EQ(paths[1022], "file1023");
    EXPECT_EQ(paths.back(), "next");
}

// A rewrite killed in the middle leaves "AlarmData.dat.tmp-XXXXXX" beside the file.
// The first load or append of a later run removes it once it is stale, also when the
// database never fills up again; a fresh one (another run's rewrite under way) stays,
// and so does a stale file that is not named as a rewrite's temporary.
TEST(AlarmDatabase, StaleRewriteTemporariesGoOnTheFirstLoadOrAppend)
{
    for (const bool load : {true, false}) {
        SCOPED_TRACE(load ? "load" : "append");
        TempDir dir;
        {
            SystemConfig db(dir.path());
            appendOne(db, "kept");
        }
        const std::string stale = dir.path() + "AlarmData.dat.tmp-Ab12Cd";
        const std::string fresh = dir.path() + "AlarmData.dat.tmp-Zz99Yy";
        const std::string notTemporary = dir.path() + "AlarmData.dat.tmp-Ab12C";
        const auto old =
            std::filesystem::file_time_type::clock::now() - platform::kStaleTemporaryAge - std::chrono::hours(1);
        for (const std::string& path : {stale, fresh, notTemporary})
            std::ofstream(path) << std::string(1000, 'x');
        std::filesystem::last_write_time(stale, old);
        std::filesystem::last_write_time(notTemporary, old);

        SystemConfig db(dir.path());
        if (load)
            ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
        else
            appendOne(db, "new");
        EXPECT_FALSE(std::filesystem::exists(stale));
        EXPECT_TRUE(std::filesystem::exists(fresh));
        EXPECT_TRUE(std::filesystem::exists(notTemporary));
        EXPECT_EQ(pathsIn(dir.path()).front(), "kept");
    }
}

// Delete goes by the records' places as loaded: of two records that share a path,
// only the marked one goes. A file rewritten otherwise since the load (another run
// deleted a record) is not the one the marks were made on: nothing is deleted.
TEST(AlarmDatabase, DeleteTakesExactlyTheMarkedRecordsOfTheFileAsLoaded)
{
    TempDir dir;
    SystemConfig db(dir.path());
    for (const char* p : {"a", "same", "same", "b"})
        appendOne(db, p);
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    db.markForDeletion(2);
    db.setRewritePending(true);
    ASSERT_EQ(db.AlarmDB_SaveSelection(), 1);
    EXPECT_EQ(pathsIn(dir.path()), (std::vector<std::string>{"a", "same", "b"}));

    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    SystemConfig other(dir.path());
    ASSERT_EQ(other.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    other.markForDeletion(1);
    other.setRewritePending(true);
    ASSERT_EQ(other.AlarmDB_SaveSelection(), 1);
    const auto bytes = readFile(dir.path() + "AlarmData.dat");
    db.markForDeletion(2);
    db.setRewritePending(true);
    std::string why;
    EXPECT_EQ(db.AlarmDB_SaveSelection(&why), 0);
    EXPECT_EQ(why, "it has changed since the list was read");
    EXPECT_EQ(readFile(dir.path() + "AlarmData.dat"), bytes);
}

// Headers that count more records than the file holds whole: the load keeps every
// whole record, and an append goes right after the last of them (no blank rows).
struct ShortFileCase {
    const char* name;
    uint16_t count; // header count written over the fixture's
    uint64_t cutTo; // file size after cutting; 0 keeps the fixture's size
    size_t intact;  // records the file holds whole
};

class AlarmDatabaseShortFile : public ::testing::TestWithParam<ShortFileCase> {};

TEST_P(AlarmDatabaseShortFile, LoadKeepsIntactRecordsAndAppendLeavesNoGap)
{
    const ShortFileCase c = GetParam();
    TempDir dir;
    const std::string path = dir.path() + "AlarmData.dat";
    std::filesystem::copy_file(std::string(CORVEXA_TEST_DATA) + "/media/alarmdata_count6_holds5.dat", path);
    if (c.cutTo)
        std::filesystem::resize_file(path, c.cutTo);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const char count[2] = {char(c.count & 0xFF), char(c.count >> 8)};
        f.seekp(2);
        f.write(count, 2);
    }

    SystemConfig db(dir.path());
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    auto loaded = db.loadedRecords();
    ASSERT_EQ(loaded.size(), c.intact);
    for (size_t i = 0; i < c.intact; ++i)
        EXPECT_EQ(loaded[i].path, "rec" + std::to_string(i + 1) + ".kdx");
    EXPECT_EQ(db.headerCount(), c.intact);

    appendOne(db, "new.kdx");
    const auto b = readFile(path);
    EXPECT_EQ(u16(b, 2), c.intact + 1);
    ASSERT_GE(b.size(), 4 + 316 * (c.intact + 1));
    EXPECT_EQ(pathAt(b, c.intact), "new.kdx");
    ASSERT_EQ(db.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    loaded = db.loadedRecords();
    ASSERT_EQ(loaded.size(), c.intact + 1);
    EXPECT_EQ(loaded.back().path, "new.kdx");
    EXPECT_EQ(loaded[c.intact - 1].path, "rec" + std::to_string(c.intact) + ".kdx");
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmDatabaseShortFile,
                         ::testing::Values(ShortFileCase{"CountSixHoldsFive", 6, 0, 5},
                                           ShortFileCase{"CutInsideRecord", 6, 4 + 316 * 4 + 100, 4},
                                           ShortFileCase{"CountMax", 1024, 0, 5}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Fixes the write seam while it lives.
class WriteSeam {
public:
    explicit WriteSeam(std::function<int(int fd, size_t size)> beforeWrite) : old_(platform::fileWriteSeamsForTests())
    {
        platform::FileWriteSeams seams = old_;
        seams.beforeWrite = std::move(beforeWrite);
        platform::setFileWriteSeamsForTests(std::move(seams));
    }
    ~WriteSeam() { platform::setFileWriteSeamsForTests(old_); }
    WriteSeam(const WriteSeam&) = delete;
    WriteSeam& operator=(const WriteSeam&) = delete;

private:
    platform::FileWriteSeams old_;
};

// An append that fails leaves the file as it was, byte for byte, and the running
// count as it was: a full disk that cuts the record short (also where the record
// goes over bytes a damaged file holds behind its count), or a write of the count
// that fails. The next append, with room again, goes right behind the last record.
TEST(AlarmDatabase, AFailedAppendLeavesTheFileAsItWas)
{
    enum class Fault { FullInsideTheRecord, CountWriteFails };
    struct Case {
        const char* name;
        Fault fault;
        size_t behindTheCount; // bytes a damaged file holds behind its records
    };
    const Case cases[] = {
        {"the disk fills inside the record", Fault::FullInsideTheRecord, 0},
        {"the disk fills inside the record, over bytes behind the count", Fault::FullInsideTheRecord, 300},
        {"the count's write fails", Fault::CountWriteFails, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.path() + "AlarmData.dat";
        SystemConfig db(dir.path());
        for (int i = 0; i < 12; ++i)
            appendOne(db, "rec" + std::to_string(i) + ".kdx");
        if (c.behindTheCount)
            std::ofstream(file, std::ios::binary | std::ios::app) << std::string(c.behindTheCount, 'G');
        const auto before = readFile(file);
        db.AlarmDB_BeginRecord("lost.kdx");
        std::string why;
        int appended = 0;
        if (c.fault == Fault::FullInsideTheRecord) {
            // Half the record goes in.
            const testfakes::FileSizeLimit full(4 + 316 * 12 + 160);
            appended = db.AlarmDB_Append(5, "src", &why);
        } else {
            bool failed = false;
            const WriteSeam seam(
                [&failed](int, size_t size) { return size == 4 && !std::exchange(failed, true) ? ENOSPC : 0; });
            appended = db.AlarmDB_Append(5, "src", &why);
        }
        EXPECT_EQ(appended, 0);
        EXPECT_EQ(why, c.fault == Fault::CountWriteFails ? "No space left on device" : "File too large");
        EXPECT_TRUE(readFile(file) == before) << readFile(file).size() << " bytes for " << before.size();
        EXPECT_EQ(db.headerCount(), 12);

        appendOne(db, "listed.kdx");
        const auto after = readFile(file);
        EXPECT_EQ(u16(after, 2), 13);
        EXPECT_EQ(pathAt(after, 12), "listed.kdx");
        EXPECT_EQ(u16(after, 4 + 316 * 12), 12); // the running number goes on from the last record
    }
}

// A full table with two names (hard links from two program folders): the rotation of
// one run, and a delete of the other's alarm list, write it where both names see it.
// A rotation that cannot be written in place leaves both names as they were and says
// why.
TEST(AlarmDatabase, AFullTableWithTwoNamesStaysOneFile)
{
    namespace fs = std::filesystem;
    TempDir dir;
    for (const char* sub : {"a", "b"})
        fs::create_directory(dir.path() + sub);
    const std::string first = dir.path() + "a/AlarmData.dat";
    const std::string second = dir.path() + "b/AlarmData.dat";
    {
        std::vector<uint8_t> table(4 + 316 * 1024);
        table[0] = 0x87;
        table[1] = 0x99;
        table[3] = 1024 >> 8;
        for (uint16_t k = 0; k < 1024; ++k) {
            AlarmDataRecord r;
            r.number = k;
            r.path = "file" + std::to_string(k);
            r.store(table.data() + 4 + 316 * k);
        }
        std::ofstream(first, std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
    }
    fs::create_hard_link(first, second);
    const auto inode = [](const std::string& name) {
        struct stat st {};
        return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto expectOneFile = [&](const std::string& last) {
        EXPECT_EQ(inode(first), inode(second));
        EXPECT_EQ(fs::hard_link_count(first), 2u);
        const auto b = readFile(second);
        ASSERT_EQ(b.size(), 4u + 316 * 1024);
        EXPECT_EQ(pathAt(b, 1023), last);
    };

    SystemConfig a(dir.path() + "a/");
    a.AlarmDB_BeginRecord("cut.kdx");
    const auto before = readFile(first);
    std::string why;
    {
        bool failed = false;
        const WriteSeam seam([&failed](int, size_t) { return std::exchange(failed, true) ? 0 : EIO; });
        EXPECT_EQ(a.AlarmDB_Append(5, "src", &why), 0);
    }
    EXPECT_EQ(why, "it has 2 names (hard links) and could not be written in place (Input/output error)");
    expectOneFile("file1023");
    EXPECT_TRUE(readFile(second) == before);

    appendOne(a, "new.kdx");
    expectOneFile("new.kdx");
    EXPECT_EQ(pathAt(readFile(second), 0), "file1");

    SystemConfig b(dir.path() + "b/");
    ASSERT_EQ(b.AlarmDB_Load(), SystemConfig::LoadResult::Loaded);
    b.markForDeletion(0);
    b.setRewritePending(true);
    ASSERT_EQ(b.AlarmDB_SaveSelection(&why), 1) << why;
    EXPECT_EQ(inode(first), inode(second));
    const auto kept = readFile(first);
    ASSERT_EQ(kept.size(), 4u + 316 * 1023);
    EXPECT_EQ(pathAt(kept, 0), "file2");
    EXPECT_EQ(pathAt(kept, 1022), "new.kdx");
}

} // namespace
