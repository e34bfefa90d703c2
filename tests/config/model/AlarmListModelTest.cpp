// The alarm list: load, missing and damaged databases, delete and clear all, the
// path shown and played, and a delete while the recorder appends.

#include <gtest/gtest.h>

#include <atomic>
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

TEST_F(AlarmList, DamagedDatabasesAreDeleted)
{
    writeFile(dir.file("AlarmData.dat"), "\x01");
    AlarmListModel m(db);
    EXPECT_EQ(m.load(), "Read alarm database file is failed");
    EXPECT_FALSE(std::filesystem::exists(dir.file("AlarmData.dat")));
    writeFile(dir.file("AlarmData.dat"), std::string("\x11\x22\x00\x00", 4));
    EXPECT_EQ(m.load(), std::nullopt); // wrong magic: deleted without a message
    EXPECT_FALSE(std::filesystem::exists(dir.file("AlarmData.dat")));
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
        EXPECT_FALSE(m.recordsHeld());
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

TEST_F(AlarmList, SecondDeleteWithoutRefreshOnlyEmptiesTheListAndClearAll)
{
    for (int n = 1; n <= 3; ++n)
        append(n);
    AlarmListModel m(db);
    m.load();
    EXPECT_EQ(m.deleteRow(5), "Please select an item"); // no row selected
    m.deleteRow(0);
    m.deleteRow(0);
    EXPECT_TRUE(m.rows().empty());
    m.load();
    EXPECT_EQ(m.rows().size(), 2u);
    m.clearAll();
    EXPECT_TRUE(m.rows().empty());
    EXPECT_EQ(readFile(dir.file("AlarmData.dat")), std::string("\x87\x99\x00\x00", 4));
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
