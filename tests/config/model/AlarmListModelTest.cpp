// The alarm list: load, missing and damaged databases, delete and clear all, the
// path shown and played, and a delete while the recorder appends.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "MaintenanceTestSupport.h"
#include "config/model/AlarmListModel.h"
#include "fakes/FileTraps.h"

using namespace config;
using namespace maintenancetest;

namespace {

class AlarmList : public ::testing::Test {
protected:
    AlarmList() : db(dir.path() + "/") {}

    // Appends a record the way the alarm recorder does; the recording exists when asked.
    void append(int n, bool recordingExists = true)
    {
        const std::string rec = dir.file("alarm" + std::to_string(n) + ".avi");
        if (recordingExists)
            writeFile(rec, "x");
        db.AlarmDB_BeginRecord(rec);
        media::SystemTime t;
        t.year = 2024;
        t.month = 5;
        t.day = 6;
        t.hour = 7;
        t.minute = 8;
        t.second = uint16_t(n % 60);
        db.AlarmDB_SetAlarmTime(t);
        ASSERT_EQ(db.AlarmDB_Append(uint32_t(100 + n), "10.0.0." + std::to_string(n)), 1);
    }
    std::vector<std::string> addresses(const AlarmListModel& m)
    {
        std::vector<std::string> out;
        for (const auto& r : m.rows())
            out.push_back(r.address);
        return out;
    }

    ScratchFolder dir;
    media::SystemConfig db;
};

TEST_F(AlarmList, MissingDatabaseIsCreatedEmpty)
{
    AlarmListModel m(db);
    EXPECT_EQ(m.load(), std::nullopt);
    EXPECT_TRUE(m.rows().empty());
    EXPECT_EQ(readFile(dir.file("AlarmData.dat")), std::string("\x87\x99\x00\x00", 4));
    EXPECT_EQ(m.deleteRow(0), "No item could be deleted");
}

// What stands at a name, as far as a test can tell without reading gigabytes: an
// unlink, a rename, a write, a truncation or a change of mode changes one of these.
struct Identity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    int64_t modified = 0, changed = 0; // nanoseconds
    std::string head;                  // the first 4 MiB of a regular file
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const std::string& path)
{
    Identity id;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return id;
    const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    id = {true, st.st_dev, st.st_ino, st.st_mode, st.st_size, ns(st.st_mtim), ns(st.st_ctim), {}};
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IRUSR)) {
        std::ifstream in(path, std::ios::binary);
        id.head.resize(4 << 20);
        in.read(id.head.data(), std::streamsize(id.head.size()));
        id.head.resize(size_t(in.gcount()));
    }
    return id;
}

// A file at the database's name that the page cannot read as an alarm database:
// opening the page leaves it as it is (no delete, no rename, no write), says which
// file and why, and shows an empty list; Delete and Clear All then have nothing to
// rewrite it with, and the next alarm recording leaves it alone too, saying why. An
// empty file is an empty database, as the recorder takes it: no message, and the
// next recording goes into it.
TEST_F(AlarmList, ADatabaseThePageCannotReadIsLeftAsItIsAndToldWithTheReason)
{
    const std::string path = dir.file("AlarmData.dat");
    const std::string kReadFailed = "Read alarm database file is failed\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason; // nullptr: no message
    };
    const Case cases[] = {
        {"another program's file",
         [&] {
             std::string bytes(2 << 20, '\x33');
             bytes.replace(0, 4, std::string("\x00\x00\x00\x10", 4)); // 0x10000000
             writeFile(path, bytes);
         },
         "it is not an alarm database"},
        {"too short for its header", [&] { writeFile(path, std::string("\x87\x99\x01", 3)); },
         "it is not an alarm database"},
        {"2 GiB, sparse, damaged first bytes",
         [&] {
             writeFile(path, std::string("\x01\x00\x00\x00", 4));
             ASSERT_EQ(::truncate(path.c_str(), off_t(2) << 30), 0);
         },
         "it is not an alarm database"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
        {"folder", [&] { std::filesystem::create_directory(path); }, "Is a directory"},
        {"not readable by the operator",
         [&] {
             append(1);
             append(2);
             ASSERT_EQ(::chmod(path.c_str(), 0), 0);
         },
         "Permission denied"},
        {"a count no database holds, over 2 MB of zeros",
         [&] { writeFile(path, std::string("\x87\x99\xff\xff", 4) + std::string(2 << 20, '\0')); },
         "its header counts 65535 records, more than the 1024 a database holds"},
        {"empty", [&] { writeFile(path, ""); }, nullptr},
    };
    // What the page and the next recording do with it; "" when they leave it alone
    // as they should, else what went wrong.
    const auto leftAlone = [&](const Case& c, const Identity& before) -> std::string {
        AlarmListModel m(db);
        const std::optional<std::string> told = m.load();
        if (told != (c.reason ? std::optional(kReadFailed + path + ": " + c.reason) : std::nullopt))
            return "load said: " + told.value_or("nothing");
        if (!m.rows().empty() || !m.pathText().empty())
            return "rows shown";
        if (m.deleteRow(0) != "No item could be deleted" || m.clearAll())
            return "Delete or Clear All found something to act on";
        if (!(identityOf(path) == before))
            return "changed by the page";
        db.AlarmDB_BeginRecord(dir.file("next.kdx"));
        std::string why;
        if (db.AlarmDB_Append(7, "10.0.0.7", &why) != (c.reason ? 0 : 1) || why != (c.reason ? c.reason : ""))
            return "the recording's append: " + why;
        if (c.reason && !(identityOf(path) == before))
            return "changed by the recording";
        return "";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const Identity before = identityOf(path);
        ASSERT_TRUE(before.present);
        if (std::string(c.reason ? c.reason : "") == "Permission denied" && ::geteuid() == 0) {
            // The superuser reads any file: the page runs as another user, in a
            // child process, with the way to the file open to it.
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
            EXPECT_EQ(testfakes::runAsUser(65534, 65534, {}, [&] { return leftAlone(c, before).empty() ? 0 : 1; }), 0);
        } else {
            EXPECT_EQ(leftAlone(c, before), "");
        }
        ::chmod(path.c_str(), 0600);
        std::filesystem::remove_all(path);
    }
}

// The database was replaced since the page loaded it, by another program's file or
// by a file cut short of its header: Delete and Clear All rewrite nothing, the page
// keeps its rows, and the operator reads which file and why.
TEST_F(AlarmList, DeleteOfADatabaseReplacedSinceTheLoadRewritesNothing)
{
    const std::string path = dir.file("AlarmData.dat");
    constexpr char kForeign[] = "\x00\x00\x00\x10 another program's data";
    for (const std::string& foreign : {std::string(kForeign, sizeof kForeign - 1), std::string("\x87")}) {
        for (const bool clearAll : {false, true}) {
            SCOPED_TRACE(std::to_string(foreign.size()) + (clearAll ? ", Clear All" : ", Delete"));
            std::filesystem::remove(path);
            for (int n = 1; n <= 3; ++n)
                append(n);
            AlarmListModel m(db);
            ASSERT_EQ(m.load(), std::nullopt);
            writeFile(path, foreign);
            EXPECT_EQ(clearAll ? m.clearAll() : m.deleteRow(1),
                      "The alarm database \"" + path
                          + "\" could not be rewritten (it is not an alarm database); nothing was deleted from it.");
            EXPECT_EQ(readFile(path), foreign);
            EXPECT_EQ(m.rows().size(), 3u);
        }
    }
}

// A header that counts more records than the file holds is no reason to delete it.
TEST_F(AlarmList, ShortDatabaseKeepsItsRecordsAndTheFile)
{
    const std::string path = dir.file("AlarmData.dat");
    std::filesystem::copy_file(std::string(CORVEXA_TEST_DATA) + "/media/alarmdata_count6_holds5.dat", path);
    const std::string before = readFile(path);
    AlarmListModel m(db);
    EXPECT_EQ(m.load(), std::nullopt);
    EXPECT_EQ(addresses(m), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}));
    EXPECT_EQ(readFile(path), before);
}

TEST_F(AlarmList, RowsAndTheMissingRecording)
{
    append(1);
    append(2, false);
    append(3);
    AlarmListModel m(db);
    ASSERT_EQ(m.load(), std::nullopt);
    ASSERT_EQ(m.rows().size(), 3u);
    EXPECT_EQ(m.rows()[0], (AlarmListModel::Row{"1", "10.0.0.1", "2024.05.06 07:08:01", "101"}));
    EXPECT_EQ(m.pathText(), dir.file("alarm1.avi"));
    m.click(1);
    EXPECT_EQ(m.pathText(), dir.file("alarm2.avi") + " (File not found)");
    EXPECT_EQ(m.playPath(), std::nullopt);
    EXPECT_EQ(m.doubleClick(1), std::nullopt);
    EXPECT_EQ(m.doubleClick(2), dir.file("alarm3.avi"));
    EXPECT_EQ(m.playPath(), dir.file("alarm3.avi"));
    EXPECT_EQ(AlarmListModel::playArguments("/a b/c.avi"), std::vector<std::string>{"/a b/c.avi"});
}

TEST_F(AlarmList, DeleteSelectsTheNextRowAndRewritesTheFile)
{
    struct Case {
        int deleted;
        int selected;
    };
    for (const Case c : {Case{2, 2}, Case{3, 0}, Case{4, 0}, Case{0, 0}}) {
        std::filesystem::remove(dir.file("AlarmData.dat"));
        for (int n = 1; n <= 5; ++n)
            append(n);
        AlarmListModel m(db);
        ASSERT_EQ(m.load(), std::nullopt);
        EXPECT_EQ(m.deleteRow(c.deleted), std::nullopt);
        EXPECT_EQ(m.rows().size(), 4u);
        EXPECT_EQ(m.selectedRow(), c.selected) << c.deleted;
        EXPECT_TRUE(m.recordsHeld());
        AlarmListModel again(db);
        again.load();
        EXPECT_EQ(again.rows().size(), 4u);
        EXPECT_EQ(again.rows(), m.rows()); // Refresh lists exactly what was written back
    }
}

// A program folder the operator cannot write while the object lives.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) { ::chmod(folder_.c_str(), 0555); }
    ~ReadOnlyFolder() { ::chmod(folder_.c_str(), 0755); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::string folder_;
};

// A Delete or Clear All whose rewrite cannot be made (a full disk, a program folder
// the operator cannot write) deletes nothing: the page shows what it showed, the
// file keeps its bytes, and the operator reads which file and why. With room again
// the next Delete takes only its own record.
TEST_F(AlarmList, DeleteThatCannotRewriteKeepsTheRowsAndSaysWhy)
{
    const std::string path = dir.file("AlarmData.dat");
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> block; // the obstacle while it lives
        const char* reason;
    };
    const Case cases[] = {
        {"full disk", [] { return std::make_shared<testfakes::FileSizeLimit>(2); }, "File too large"},
        {"folder not writable", [&] { return std::make_shared<ReadOnlyFolder>(dir.path()); }, "Permission denied"},
    };
    for (const Case& c : cases) {
        if (std::string(c.reason) == "Permission denied" && ::geteuid() == 0)
            continue; // the superuser writes any folder; the full disk stands for it
        for (const bool clearAll : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (clearAll ? ", Clear All" : ", Delete"));
            std::filesystem::remove(path);
            for (int n = 1; n <= 3; ++n)
                append(n);
            const std::string bytes = readFile(path);
            AlarmListModel m(db);
            ASSERT_EQ(m.load(), std::nullopt);
            m.click(1);
            const auto rows = m.rows();
            const std::string shown = m.pathText();
            std::optional<std::string> message;
            {
                const auto obstacle = c.block();
                message = clearAll ? m.clearAll() : m.deleteRow(1);
            }
            EXPECT_EQ(message,
                      "The alarm database \"" + path + "\" could not be rewritten (" + c.reason
                          + "); nothing was deleted from it.");
            EXPECT_EQ(m.rows(), rows);
            EXPECT_EQ(m.selectedRow(), 1);
            EXPECT_EQ(m.pathText(), shown);
            EXPECT_TRUE(m.recordsHeld());
            EXPECT_EQ(readFile(path), bytes);

            EXPECT_EQ(m.deleteRow(0), std::nullopt);
            AlarmListModel after(db);
            ASSERT_EQ(after.load(), std::nullopt);
            EXPECT_EQ(addresses(after), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
        }
    }
}

// After a Delete the page shows what the file holds, so a second Delete and a
// Clear All act on the file, without a Refresh in between; and Delete takes the
// chosen row only, also where another record has the same path.
TEST_F(AlarmList, EveryDeleteAndClearAllActsOnTheFile)
{
    for (int n = 1; n <= 4; ++n)
        append(n);
    const std::string path = dir.file("AlarmData.dat");
    AlarmListModel m(db);
    m.load();
    EXPECT_EQ(m.deleteRow(5), "Please select an item"); // no row selected
    EXPECT_EQ(m.deleteRow(0), std::nullopt);
    EXPECT_EQ(m.deleteRow(0), std::nullopt);
    EXPECT_EQ(addresses(m), (std::vector<std::string>{"10.0.0.3", "10.0.0.4"}));
    AlarmListModel refreshed(db);
    refreshed.load();
    EXPECT_EQ(refreshed.rows(), m.rows());
    EXPECT_EQ(m.clearAll(), std::nullopt);
    EXPECT_TRUE(m.rows().empty());
    EXPECT_EQ(readFile(path), std::string("\x87\x99\x00\x00", 4));

    // Two alarms recorded into one path (the same file name twice).
    for (int n = 5; n <= 6; ++n) {
        db.AlarmDB_BeginRecord(dir.file("same.avi"));
        ASSERT_EQ(db.AlarmDB_Append(1, "10.0.0." + std::to_string(n)), 1);
    }
    m.load();
    EXPECT_EQ(m.deleteRow(0), std::nullopt);
    EXPECT_EQ(addresses(m), std::vector<std::string>{"10.0.0.6"});
    refreshed.load();
    EXPECT_EQ(refreshed.rows(), m.rows());
}

TEST_F(AlarmList, DeletesWhileTheRecorderAppendsLoseNoRecord)
{
    for (int n = 1; n <= 5; ++n)
        append(n);
    // The recorder appends through the same database object, whose lock keeps its
    // appends apart from the page's loads and rewrites.
    media::SystemConfig& recorder = db;
    std::atomic<bool> go{false};
    constexpr int kAppends = 200;
    std::thread appender([&] {
        while (!go)
            std::this_thread::yield();
        for (int n = 0; n < kAppends; ++n) {
            recorder.AlarmDB_BeginRecord(dir.file("late" + std::to_string(n) + ".avi"));
            recorder.AlarmDB_Append(1, "late");
        }
    });
    AlarmListModel m(db);
    ASSERT_EQ(m.load(), std::nullopt);
    go = true;
    EXPECT_EQ(m.deleteRow(1), std::nullopt); // 10.0.0.2
    m.load();
    ASSERT_GE(m.rows().size(), 4u);
    EXPECT_EQ(m.rows()[2].address, "10.0.0.4");
    EXPECT_EQ(m.deleteRow(2), std::nullopt); // 10.0.0.4
    appender.join();

    AlarmListModel after(db);
    after.load();
    const auto a = addresses(after);
    ASSERT_EQ(a.size(), size_t(3 + kAppends));
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 3),
              (std::vector<std::string>{"10.0.0.1", "10.0.0.3", "10.0.0.5"}));
    EXPECT_EQ(std::count(a.begin(), a.end(), "late"), kAppends);
}

} // namespace
