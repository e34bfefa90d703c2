// Network backup: the block stream, disk names, file names, the start checks, and
// downloads against the simulator, with and without the stand-in player.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <numeric>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "MaintenanceTestSupport.h"
#include "config/model/NetworkBackup.h"
#include "config/model/PlayerMessages.h"
#include "core/KernelThreads.h"
#include "core/SettingINI.h"
#include "core/StringTable.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "fakes/FileTraps.h"
#include "platform/Bytes.h"
#include "platform/RegularFile.h"
#include "platform/Thread.h"

using namespace config;
using namespace maintenancetest;

namespace {

// Room for a loaded machine (and a sanitizer's slowdown) beside a promised wait.
constexpr uint32_t kLoadMarginMs = 5000;

std::string block(uint32_t type, uint32_t length, std::string payload = {})
{
    std::string h(8, '\0');
    platform::bytes::putU32(reinterpret_cast<uint8_t*>(h.data()), length);
    platform::bytes::putU32(reinterpret_cast<uint8_t*>(h.data()) + 4, type);
    return h + payload;
}

struct ReadResult {
    std::string data;
    std::vector<uint32_t> blocks;
    std::vector<uint32_t> skipped;
    std::string end; // "end", "busy" or ""
};

ReadResult readAll(const std::string& stream, size_t piece)
{
    BackupBlockReader reader;
    ReadResult r;
    std::vector<BackupBlockReader::Event> events;
    for (size_t pos = 0; pos < stream.size(); pos += piece) {
        events.clear();
        const std::string_view part = std::string_view(stream).substr(pos, piece);
        reader.feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(part.data()), part.size()), events);
        for (const auto& e : events) {
            using K = BackupBlockReader::Event::Kind;
            if (e.kind == K::DataPiece)
                r.data.append(reinterpret_cast<const char*>(e.piece.data()), e.piece.size());
            else if (e.kind == K::DataBlockDone)
                r.blocks.push_back(e.length);
            else if (e.kind == K::Skipped)
                r.skipped.push_back(e.type);
            else
                r.end = e.kind == K::End ? "end" : "busy";
        }
    }
    return r;
}

TEST(BackupBlockReader, SameResultWhateverThePiecesAndNoBlockLimit)
{
    const std::string big(5000, 'b'); // past the device's 2,048-byte block size
    const std::string stream = block(3, 1000, std::string(1000, 'a')) + block(2, 77) + block(3, 5000, big) + block(3, 0)
        + block(1, 0) + block(3, 4, "late");
    for (size_t piece : {size_t(1), size_t(3), size_t(8), size_t(1000), stream.size()}) {
        SCOPED_TRACE(piece);
        const ReadResult r = readAll(stream, piece);
        EXPECT_EQ(r.data, std::string(1000, 'a') + big);
        EXPECT_EQ(r.blocks, (std::vector<uint32_t>{1000, 5000, 0}));
        EXPECT_EQ(r.skipped, std::vector<uint32_t>{2});
        EXPECT_EQ(r.end, "end");
    }
    EXPECT_EQ(readAll(block(6, 10) + block(3, 2, "xx"), 5).end, "busy");
    EXPECT_EQ(readAll(block(6, 10) + block(3, 2, "xx"), 5).data, "");
}

TEST(BackupDisks, NamesAndNumbersFromTheBitmap)
{
    struct Case {
        std::vector<uint8_t> bitmap;
        std::vector<std::string> names;
        int index;
        int number;
    };
    const Case cases[] = {
        {{0x01}, {"MASTER"}, 0, 0},
        {{0x0F}, {"MASTER", "SLAVE"}, 1, 1},  // bits 2 and 3 never listed
        {{0x2D}, {"MASTER", "EXT-02"}, 1, 5}, // disk bit 5 shows as EXT-02, sent as Num=5
        {{0x00, 0x00, 0x80}, {"EXT-20"}, 0, 23},
        {{}, {}, 0, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const auto& d : disksFromBitmap(c.bitmap))
            names.push_back(d.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(diskNumberForIndex(c.bitmap, c.index), c.number);
    }
}

TEST(BackupFileName, FillsGapsAndNeverTakesAnExistingName)
{
    ScratchFolder dir;
    EXPECT_EQ(MakeBackupFileName(dir.path() + "/", 3), dir.file("CH03_0001.dvr"));
    writeFile(dir.file("CH03_0001.dvr"), "x");
    writeFile(dir.file("CH03_0003.dvr"), "x");
    EXPECT_EQ(MakeBackupFileName(dir.path(), 3), dir.file("CH03_0002.dvr"));
    // A name that exists but cannot be opened as a file is not free.
    ASSERT_EQ(::mkdir(dir.file("CH03_0002.dvr").c_str(), 0700), 0);
    EXPECT_EQ(MakeBackupFileName(dir.path(), 3), dir.file("CH03_0004.dvr"));
    // Creating never truncates: the first number of an existing file is skipped.
    const auto created = createBackupFile(dir.path(), 3);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, dir.file("CH03_0004.dvr"));
    EXPECT_EQ(readFile(dir.file("CH03_0001.dvr")), "x");
    EXPECT_EQ(MakeBackupFileName(dir.path(), 12), dir.file("CH12_0001.dvr"));
}

// With every number of a channel taken, the temporary name is reused: an earlier
// backup's file there is cut and written again, but a link standing there is never
// written through and what is no regular file is refused, with the reason told (a
// FIFO that another program reads opens like a file would).
TEST(BackupFileName, TheReusedTemporaryNameIsWrittenOnlyAsARegularFileOfItsOwn)
{
    ScratchFolder dir;
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "CH03_%.4d.dvr", n);
        const int fd = ::open(dir.file(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    const std::string temp = dir.file("CH03_Temp.dvr");
    const std::string victim = dir.file("victim");
    writeFile(victim, "the operator's");

    enum class Stands { Nothing, EarlierBackup, Link, DanglingLink, Fifo, ReadFifo, Folder };
    struct Case {
        Stands stands;
        bool created;
        const char* reason;
    };
    const Case cases[] = {
        {Stands::Nothing, true, ""},
        {Stands::EarlierBackup, true, ""},
        {Stands::Link, false, "a link stands at that name"},
        {Stands::DanglingLink, false, "a link stands at that name"},
        {Stands::Fifo, false, "not a regular file"},
        {Stands::ReadFifo, false, "not a regular file"},
        {Stands::Folder, false, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stands));
        std::filesystem::remove_all(temp);
        int reader = -1;
        switch (c.stands) {
        case Stands::Nothing: break;
        case Stands::EarlierBackup: writeFile(temp, "earlier backup"); break;
        case Stands::Link: ASSERT_EQ(::symlink(victim.c_str(), temp.c_str()), 0); break;
        case Stands::DanglingLink: ASSERT_EQ(::symlink(dir.file("made-through-link").c_str(), temp.c_str()), 0); break;
        case Stands::Fifo: ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0); break;
        case Stands::ReadFifo:
            ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0);
            reader = ::open(temp.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            break;
        case Stands::Folder: ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0); break;
        }
        BackupFileFailure failure{};
        const auto file = createBackupFile(dir.path(), 3, &failure);
        if (reader >= 0)
            ::close(reader);
        EXPECT_EQ(file.has_value(), c.created);
        if (file) {
            EXPECT_EQ(file->name, temp);
            // A FIFO taken for the file would hold a read of it for ever.
            ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(temp)));
            EXPECT_EQ(readFile(temp), "");
        } else {
            EXPECT_EQ(failure.file, temp);
            EXPECT_NE(failure.text().find(std::string("(") + c.reason + ")"), std::string::npos) << failure.text();
        }
        EXPECT_EQ(readFile(victim), "the operator's");
        EXPECT_FALSE(std::filesystem::exists(dir.file("made-through-link")));
    }
}

TEST(BackupStart, ChecksAndRequestText)
{
    struct Case {
        int size;
        std::string file;
        int disk;
        uint32_t channel;
        std::optional<uint32_t> message;
    };
    const Case cases[] = {
        {5, "/tmp/CH01_0001.dvr", 0, 16, std::nullopt},
        {0, "/tmp/a.dvr", 0, 1, 4104},
        {-1, "/tmp/a.dvr", 0, 1, 4104},
        {5, "Please set file path at first time!", 0, 1, 4105},
        {5, "/tmp/a.dvr", -1, 1, 4107},
        {5, "/tmp/a.dvr", 0, 0, 4107},
        {5, "/tmp/a.dvr", 0, 17, 4107},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validateBackupStart(c.size, c.file, c.disk, c.channel), c.message) << c.size << c.file << c.channel;

    EXPECT_EQ(networkBackupQuery("", {2024, 5, 6, 7, 8, 9}, 5, 15, 20),
              "Cookie=&Year=2024&Month=5&Day=6&Hour=7&Minute=8&Second=9&Num=5&CH=15&Size=20");
    const std::string r = networkBackupRequest("Cookie=A", "10.0.0.2");
    EXPECT_EQ(r.rfind("GET /NetworkBk.cgi?Cookie=A HTTP/1.1\r\nAccept: */* \r\n", 0), 0u);
    EXPECT_NE(r.find("Host: 10.0.0.2\r\nConnection: Keep-Alive\r\n\r\n"), std::string::npos);
    EXPECT_EQ(networkBackupRequest(std::string(600, 'q'), "h"), ""); // over 512 bytes
}

TEST(BackupStart, PercentageIs64BitAndClamped)
{
    EXPECT_EQ(backupPercentage(0, 5), 0);
    EXPECT_EQ(backupPercentage(5ull << 20, 5), 100);
    EXPECT_EQ(backupPercentage((5ull << 20) / 2, 5), 50);
    EXPECT_EQ(backupPercentage(6ull << 20, 5), 100);
    EXPECT_EQ(backupPercentage(300ull << 20, 500), 60); // 32 bits would wrap here
    EXPECT_EQ(backupPercentage(40ull << 30, 500), 100); // and a byte here
}

TEST(PendingBackup, TakeClearsTheRecord)
{
    PendingBackupRequest r;
    r.flag = 1;
    r.channel = 4;
    setPendingBackupRequest(r);
    EXPECT_EQ(takePendingBackupRequest(), r);
    EXPECT_EQ(takePendingBackupRequest().flag, 0);
}

// The program's time-outs scaled for a stretch of a test, back to production at its end.
class TimeOutScale {
public:
    explicit TimeOutScale(double factor) { core::timing::setTimeOutScale(factor); }
    ~TimeOutScale() { core::timing::setTimeOutScale(1.0); }
    TimeOutScale(const TimeOutScale&) = delete;
    TimeOutScale& operator=(const TimeOutScale&) = delete;
};

// Records what the download reports.
class RecordingObserver : public BackupObserver {
public:
    void backupStatus(int code, int percent) override
    {
        std::lock_guard lock(mutex);
        statuses.push_back(code);
        if (code == kBackupProgress)
            percents.push_back(percent);
    }
    void sheetProgress(int command, int value) override
    {
        std::lock_guard lock(mutex);
        sheet.push_back(command);
    }
    void backupFailed(const std::string& text) override
    {
        std::lock_guard lock(mutex);
        failures.push_back(text);
    }
    int last()
    {
        std::lock_guard lock(mutex);
        for (auto it = statuses.rbegin(); it != statuses.rend(); ++it)
            if (*it != kBackupProgress)
                return *it;
        return 0;
    }
    std::mutex mutex;
    std::vector<int> statuses;
    std::vector<int> percents;
    std::vector<int> sheet;
    std::vector<std::string> failures;
};

class BackupDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = std::make_unique<SimKernel>(std::vector<std::string>{"--model", "467E"});
        ASSERT_TRUE(env->sim.ok()) << env->sim.error();
    }
    BackupJob job(const std::string& file, int sizeMb = 1)
    {
        BackupJob j;
        j.host = "127.0.0.1";
        j.port = env->sim.port();
        j.hostHeader = "127.0.0.1";
        j.channel = 3;
        j.sizeMb = sizeMb;
        j.fileName = file;
        return j;
    }
    // The job of a file made as "Start" makes it.
    BackupJob job(const BackupFile& file, int sizeMb = 1)
    {
        BackupJob j = job(file.name, sizeMb);
        j.file = file.handle;
        return j;
    }
    // Runs one download to its end.
    int run(PlayerCoupling& coupling, const BackupJob& j, RecordingObserver& observer)
    {
        BackupSession session(coupling, j, observer);
        session.open();
        EXPECT_TRUE(session.waitFinished(20000));
        session.close();
        return observer.last();
    }
    static std::string pattern(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = char(((i * 131 + (i >> 8) * 7 + 3) & 0xFF));
        return s;
    }

    ScratchFolder dir;
    std::unique_ptr<SimKernel> env;
};

TEST_F(BackupDownload, BlocksMakeTheFileAndASecondDownloadTakesTheNextName)
{
    ASSERT_TRUE(env->sim.set("backup-script", "3:1000,9:0,3:500,1"));
    PlayerCoupling coupling;
    for (const char* expected : {"CH03_0001.dvr", "CH03_0002.dvr"}) {
        const auto file = createBackupFile(dir.path(), 3);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->name, dir.file(expected));
        RecordingObserver observer;
        EXPECT_EQ(run(coupling, job(*file), observer), kBackupSuccess);
        EXPECT_EQ(readFile(file->name), pattern(1500));
        EXPECT_EQ(observer.sheet.front(), 1);
        EXPECT_EQ(observer.sheet.back(), 4);
    }
    const auto req = env->sim.requests("/NetworkBk.cgi");
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0].param("CH"), "2");
    EXPECT_EQ(req[0].param("Size"), "1");
}

// Every end of a download: a file that got no byte of it is removed, whatever ended
// it (the next try takes its name again); a file that got some keeps them.
TEST_F(BackupDownload, EndBusyAndDroppedStreams)
{
    // A loopback port that nothing listens on: bound here, never listening.
    const int unused = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(unused, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(unused, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(unused, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t refusedPort = ntohs(address.sin_port);

    enum class Way { Script, Refused, Dropped, FullDisk, Cancelled, CancelledAtGreeting };
    struct Case {
        const char* name;
        Way way;
        const char* script;
        int status;  // 0: none, the operator cancelled
        size_t kept; // bytes the file keeps; 0: the file is gone
    };
    const Case cases[] = {
        {"no connection", Way::Refused, "1", kBackupConnectFailed, 0},
        {"dropped before a byte", Way::Dropped, "3:1000,1", kBackupReceiveFailed, 0},
        {"no data", Way::Script, "1", kBackupNoData, 0},
        {"busy", Way::Script, "6", kBackupBusy, 0},
        {"full disk", Way::FullDisk, "3:1000,1", kBackupFileError, 0},
        {"cancelled before a byte", Way::Cancelled, "1", 0, 0},
        {"cancelled while the player is greeted", Way::CancelledAtGreeting, "1", 0, 0},
        {"busy after bytes", Way::Script, "3:700,6", kBackupBusy, 700},
        {"dropped after bytes", Way::Script, "3:300,drop", kBackupReceiveFailed, 300},
    };
    PlayerCoupling coupling;
    int kept = 0; // files that stand: only those with bytes
    const auto nextName = [&] {
        char name[32];
        std::snprintf(name, sizeof name, "CH03_%.4d.dvr", kept + 1);
        return dir.file(name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(env->sim.set("backup-script", c.script));
        const auto file = createBackupFile(dir.path(), 3);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->name, nextName()) << "the try before left its empty file";
        BackupJob j = job(*file);
        if (c.way == Way::Refused)
            j.port = refusedPort;
        if (c.way == Way::Dropped) {
            // The device closes the connection before its first byte.
            ASSERT_GT(env->sim.setFault("refuse", "/NetworkBk.cgi"), 0);
        } else if (c.way == Way::Cancelled) {
            // The device holds its reply back; the operator cancels.
            ASSERT_GT(env->sim.setFault("stall-reply", "/NetworkBk.cgi", 1, {{"ms", "60000"}}), 0);
        }
        RecordingObserver observer;
        if (c.way == Way::Cancelled) {
            const size_t before = env->sim.requests("/NetworkBk.cgi").size();
            BackupSession session(coupling, j, observer);
            session.open();
            ASSERT_TRUE(env->sim.waitForRequests(before + 1, "/NetworkBk.cgi", 20000));
            session.close();
            EXPECT_EQ(observer.last(), c.status);
            ASSERT_TRUE(env->sim.clearFaults());
        } else if (c.way == Way::CancelledAtGreeting) {
            // A player that is greeted and does not answer: the download waits for it,
            // long enough that only the cancel ends the wait.
            const TimeOutScale longWait(1000.0);
            const size_t before = env->sim.requests("/NetworkBk.cgi").size();
            platform::LocalEndPoint player("VentrixPlayer");
            PlayerCoupling greeted;
            greeted.window = player.handle();
            BackupSession session(greeted, j, observer);
            session.open();
            const auto hello = player.receive(20000);
            ASSERT_TRUE(hello);
            EXPECT_EQ(hello->message, WM_PLAYER_HELLO);
            session.close();
            EXPECT_EQ(observer.last(), c.status);
            EXPECT_EQ(env->sim.requests("/NetworkBk.cgi").size(), before) << "the download went past the greeting";
        } else if (c.way == Way::FullDisk) {
            const testfakes::FileSizeLimit full(0);
            EXPECT_EQ(run(coupling, j, observer), c.status);
        } else {
            EXPECT_EQ(run(coupling, j, observer), c.status);
        }
        EXPECT_EQ(std::filesystem::exists(file->name), c.kept > 0);
        if (c.kept > 0) {
            EXPECT_EQ(readFile(file->name), pattern(c.kept));
            ++kept;
        }
    }
    ::close(unused);
    EXPECT_EQ(backupStatusText(kBackupNoData), "DVR doesn't contain the record data.");
    EXPECT_EQ(backupStatusText(kBackupBusy), "Wait a monent and retry again.");
}

// A download that got no byte removes its file only when the file at the name is
// still the one it made and still holds no byte: a file another hand put in its place
// meanwhile, or one another hand wrote into, stays as that hand left it.
TEST_F(BackupDownload, AnEmptyEndRemovesOnlyItsOwnEmptyFile)
{
    ASSERT_TRUE(env->sim.set("backup-script", "1"));
    struct Case {
        const char* name;
        std::function<void(const std::string&)> otherHand;
        std::string left; // what the other hand left at the name
    };
    const Case cases[] = {
        {"replaced by another empty file",
         [this](const std::string& name) {
             writeFile(dir.file("other"), "");
             ASSERT_EQ(::rename(dir.file("other").c_str(), name.c_str()), 0);
         },
         ""},
        {"written into", [](const std::string& name) { writeFile(name, "theirs"); }, "theirs"},
    };
    PlayerCoupling coupling;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = createBackupFile(dir.path(), 3);
        ASSERT_TRUE(file);
        struct stat made {};
        ASSERT_EQ(::fstat(file->handle->get(), &made), 0);
        c.otherHand(file->name);
        RecordingObserver observer;
        EXPECT_EQ(run(coupling, job(*file), observer), kBackupNoData);
        struct stat left {};
        EXPECT_EQ(::lstat(file->name.c_str(), &left), 0) << "the other hand's file was removed";
        EXPECT_EQ(readFile(file->name), c.left);
    }
}

TEST_F(BackupDownload, ExactSizeEndsAtHundredPercent)
{
    ASSERT_TRUE(env->sim.set("backup-script", "none"));
    ASSERT_TRUE(env->sim.set("backup-size", std::to_string(2 << 20)));
    ASSERT_TRUE(env->sim.set("backup-block", "30000"));
    PlayerCoupling coupling;
    RecordingObserver observer;
    EXPECT_EQ(run(coupling, job(dir.file("x.dvr"), 2), observer), kBackupSuccess);
    ASSERT_FALSE(observer.percents.empty());
    EXPECT_EQ(observer.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(observer.percents.begin(), observer.percents.end()));
    EXPECT_EQ(readFile(dir.file("x.dvr")), pattern(2 << 20));
}

// A backup file the disk cannot take more of: the operator and trace.log are told
// which file could not be written and why. What reached the file stays; a file that
// got no byte is removed, so that the next try takes its name again.
TEST_F(BackupDownload, AFullDiskSaysWhichFileAndWhyAndKeepsWhatWasWritten)
{
    core::TraceLogOpen(core::kTraceLogLines, dir.slashed());
    ASSERT_TRUE(env->sim.set("backup-script", "3:1000,3:1000,1"));
    struct Case {
        rlim_t room; // bytes a file may grow to, trace.log included
        std::string name;
        std::string tail;
        bool kept;
    };
    const Case cases[] = {
        {1500, "CH03_0001.dvr", "; it keeps the 1500 bytes received.", true},
        {0, "CH03_0002.dvr", "; it received no data and was removed.", false},
    };
    PlayerCoupling coupling;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const auto file = createBackupFile(dir.path(), 3);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->name, dir.file(c.name));
        RecordingObserver observer;
        {
            const testfakes::FileSizeLimit full(c.room);
            EXPECT_EQ(run(coupling, job(*file), observer), kBackupFileError);
        }
        const std::string told =
            "The backup file \"" + file->name + "\" could not be written (" + std::strerror(EFBIG) + ")" + c.tail;
        EXPECT_EQ(observer.failures, std::vector<std::string>{told});
        EXPECT_EQ(std::filesystem::exists(file->name), c.kept);
        EXPECT_EQ(readFile(file->name), c.kept ? pattern(1500) : "");
        // Without room trace.log cannot take the line either.
        EXPECT_EQ(readFile(dir.file("trace.log")).find(told + "\r\n") != std::string::npos, c.room > 0);
    }
    EXPECT_EQ(MakeBackupFileName(dir.path(), 3), dir.file("CH03_0002.dvr"));
    core::TraceLogClose();
}

// A download the device cut short tells the operator and trace.log, as a write that
// failed does, which file, why (the device closed the connection, or sent nothing
// for the whole wait) and what became of the file.
TEST_F(BackupDownload, ADownloadCutShortSaysWhyAndWhatTheFileKeeps)
{
    core::TraceLogOpen(core::kTraceLogLines, dir.slashed());
    struct Case {
        const char* script;
        double timeOutScale; // the stall waits out the receive's time-out
        std::string name;
        std::string told; // after the file's name
        bool kept;
    };
    const Case cases[] = {
        {"3:1000,drop", 1.0, "CH03_0001.dvr",
         "was cut short (the device closed the connection after 1000 of 1048576 bytes); it keeps the 1000 bytes "
         "received.",
         true},
        {"drop", 1.0, "CH03_0002.dvr",
         "was cut short (the device closed the connection before any of the 1048576 bytes); it received no data and "
         "was removed.",
         false},
        {"3:1000,stall", 0.05, "CH03_0002.dvr",
         "was cut short (the device sent nothing for 10 seconds after 1000 of 1048576 bytes); it keeps the 1000 bytes "
         "received.",
         true},
    };
    PlayerCoupling coupling;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(env->sim.set("backup-script", c.script));
        const auto file = createBackupFile(dir.path(), 3);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->name, dir.file(c.name));
        RecordingObserver observer;
        {
            const TimeOutScale scale(c.timeOutScale);
            EXPECT_EQ(run(coupling, job(*file), observer), kBackupReceiveFailed);
        }
        const std::string told = "The backup file \"" + file->name + "\" " + c.told;
        EXPECT_EQ(observer.failures, std::vector<std::string>{told});
        EXPECT_NE(readFile(dir.file("trace.log")).find(told + "\r\n"), std::string::npos);
        EXPECT_EQ(std::filesystem::exists(file->name), c.kept);
        EXPECT_EQ(readFile(file->name), c.kept ? pattern(1000) : "");
    }
    core::TraceLogClose();
}

TEST_F(BackupDownload, ConnectFailureTellsAKnownPlayer)
{
    platform::LocalEndPoint player("VentrixPlayer");
    PlayerCoupling coupling;
    coupling.window = player.handle();
    coupling.processId = uint32_t(::getpid());
    BackupJob j = job(dir.file("y.dvr"));
    j.port = 1; // nothing listens there
    RecordingObserver observer;
    BackupSession session(coupling, j, observer);
    session.open();
    // The player is greeted first; it detaches, so the download starts at once.
    auto hello = player.receive(5000);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->message, WM_PLAYER_HELLO);
    EXPECT_EQ(platform::LocalHandle(hello->lParam), session.window());
    // An attach from a window other than the player's is not taken.
    platform::LocalEndPoint stranger("Other");
    ASSERT_TRUE(platform::PostLocalMessage(session.window(), WM_PLAYER_ATTACH, 1, int64_t(stranger.handle()),
                                           stranger.handle()));
    ASSERT_TRUE(platform::PostLocalMessage(session.window(), WM_PLAYER_DETACH, 0, 0, player.handle()));
    ASSERT_TRUE(session.waitFinished(20000));
    EXPECT_EQ(observer.last(), kBackupConnectFailed);
    EXPECT_EQ(coupling.attached.load(), 0u);
    EXPECT_EQ(coupling.detached.load(), 1u);
    auto detach = player.receive(5000);
    ASSERT_TRUE(detach);
    EXPECT_EQ(detach->message, WM_PLAYER_DETACH);
    EXPECT_EQ(detach->lParam, kPlayerNetworkFailure);
    session.close();
}

// The program's quit while the disk holds a write of the backup file (a stuck network
// folder, a USB stick: the write wakes on no event): the close returns within its stop
// wait, trace.log names the file that was not finished, and the download, left
// running to the process's end, tells the dialog nothing more once the disk answers.
TEST_F(BackupDownload, AQuitWaitsNoLongerThanTheStopWaitForAHeldWrite)
{
    core::TraceLogOpen(core::kTraceLogLines, dir.slashed());
    ASSERT_TRUE(env->sim.set("backup-script", "3:1000,3:1000,1"));
    const platform::FileWriteSeams kept = platform::fileWriteSeamsForTests();
    // The first write holds for half a minute, or until the case has seen the close return.
    const auto writing = std::make_shared<platform::Event>(platform::EventReset::Manual);
    const auto release = std::make_shared<platform::Event>(platform::EventReset::Manual);
    platform::FileWriteSeams holding = kept;
    holding.written = [writing, release](const std::string&) {
        if (!writing->isSet()) {
            writing->set();
            release->wait(30000);
        }
    };
    platform::setFileWriteSeamsForTests(holding);
    platform::Thread::beginProgramEnd();

    const auto file = createBackupFile(dir.path(), 3);
    ASSERT_TRUE(file);
    // A player that is greeted and detaches: the listener runs beside the download.
    platform::LocalEndPoint player("VentrixPlayer");
    PlayerCoupling coupling;
    coupling.window = player.handle();
    RecordingObserver observer;
    size_t toldAtClose = 0;
    {
        auto session = std::make_unique<BackupSession>(coupling, job(*file), observer);
        session->open();
        const auto hello = player.receive(20000);
        ASSERT_TRUE(hello);
        ASSERT_TRUE(platform::PostLocalMessage(session->window(), WM_PLAYER_DETACH, 0, 0, player.handle()));
        ASSERT_TRUE(writing->wait(20000));

        platform::Event closed(platform::EventReset::Manual, false);
        std::thread quitting([&] {
            session.reset(); // the quit: the session goes with the dialog
            closed.set();
        });
        EXPECT_TRUE(closed.wait(BackupSession::kStopWaitMs + kLoadMarginMs)) << "the quit waited for the disk";
        {
            std::lock_guard lock(observer.mutex);
            toldAtClose = observer.statuses.size() + observer.sheet.size() + observer.failures.size();
        }
        release->set();
        quitting.join();
    }
    EXPECT_NE(readFile(dir.file("trace.log"))
                  .find("Backup file " + file->name + " not finished: the program was closing\r\n"),
              std::string::npos);
    // The disk answers: the download ends by itself, telling the dialog nothing.
    EXPECT_TRUE(platform::Thread::waitAbandoned(30000));
    platform::setFileWriteSeamsForTests(kept);
    {
        std::lock_guard lock(observer.mutex);
        EXPECT_EQ(observer.statuses.size() + observer.sheet.size() + observer.failures.size(), toldAtClose);
        EXPECT_EQ(std::count(observer.statuses.begin(), observer.statuses.end(), int(kBackupSuccess)), 0);
    }
    core::TraceLogClose();
}

// ---- With the stand-in player.

struct PlayerLog {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> first(const std::string& tag) const
    {
        for (const auto& l : lines)
            if (!l.empty() && l[0] == tag)
                return l;
        return {};
    }
};

PlayerLog parseLog(const std::string& text)
{
    PlayerLog log;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        std::string field;
        while (std::getline(f, field, '\t'))
            fields.push_back(field);
        log.lines.push_back(fields);
    }
    return log;
}

// Waits until the player's log says it ended; the player is ended by its id if not.
PlayerLog waitForPlayerExit(const std::string& logPath, uint32_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = readFile(logPath);
        if (text.find("EXIT\t") != std::string::npos)
            return parseLog(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid)
        ::kill(pid_t(pid), SIGTERM);
    return parseLog(readFile(logPath));
}

class PlayerEnv {
public:
    explicit PlayerEnv(const ScratchFolder& dir) : log(dir.file("player.log")), copy(dir.file("player.copy"))
    {
        ::setenv("VENTRIX_LOG", log.c_str(), 1);
        ::setenv("VENTRIX_COPY", copy.c_str(), 1);
        ::setenv("VENTRIX_NOTICE_KB", "64", 1);
        ::setenv("VENTRIX_IDLE_MS", "20000", 1);
    }
    ~PlayerEnv()
    {
        for (const char* n : {"VENTRIX_LOG", "VENTRIX_COPY", "VENTRIX_NOTICE_KB", "VENTRIX_IDLE_MS"})
            ::unsetenv(n);
    }
    std::string log;
    std::string copy;
    const std::string program = std::string(CORVEXA_BIN_DIR) + "/Ventrix";
};

TEST_F(BackupDownload, DynamicDownloadThePlayerFollowsTheGrowingFile)
{
    PlayerEnv player(dir);
    ASSERT_TRUE(env->sim.set("backup-script", "none"));
    ASSERT_TRUE(env->sim.set("backup-size", "1000000"));
    ASSERT_TRUE(env->sim.set("backup-block", "8192"));
    const auto created = createBackupFile(dir.path(), 3);
    ASSERT_TRUE(created);
    const std::string& file = created->name;

    PlayerCoupling coupling;
    bool lowered = false;
    EXPECT_EQ(preparePlayerForDownload(coupling, true, player.program, file, [&] { lowered = true; }), std::nullopt);
    EXPECT_TRUE(lowered);
    ASSERT_NE(coupling.window.load(), 0u);
    ASSERT_NE(coupling.processId.load(), 0u);
    RecordingObserver observer;
    EXPECT_EQ(run(coupling, job(*created), observer), kBackupSuccess);
    EXPECT_EQ(coupling.attached.load(), 1u);
    EXPECT_EQ(coupling.notifySize.load(), 64u * 1024);

    const PlayerLog log = waitForPlayerExit(player.log, coupling.processId);
    EXPECT_EQ(log.first("ARGS"), (std::vector<std::string>{"ARGS", file, "DYNAMICLOAD=1"}));
    const auto copyLine = log.first("COPY");
    ASSERT_EQ(copyLine.size(), 3u);
    EXPECT_EQ(copyLine[1], "2");
    EXPECT_EQ(copyLine[2], coupling.lockName());
    uint64_t noticed = 0;
    std::vector<std::string> messages;
    std::string finishedWParam;
    for (const auto& l : log.lines) {
        if (l.size() == 4 && l[0] == "MSG") {
            messages.push_back(l[1]);
            if (l[1] == "0x1202")
                noticed += std::stoull(l[3]);
            if (l[1] == "0x1203")
                finishedWParam = l[2];
        }
    }
    EXPECT_EQ(finishedWParam, "0"); // complete
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(), "0x1200");
    EXPECT_EQ(messages.back(), "0x1203");
    EXPECT_GT(std::count(messages.begin(), messages.end(), "0x1202"), 5);
    EXPECT_EQ(noticed, 1000000u);
    EXPECT_EQ(log.lines[log.lines.size() - 2][0], "READ"); // the last read follows the finish notice
    EXPECT_EQ(log.lines.back(), (std::vector<std::string>{"EXIT", "finished"}));
    EXPECT_EQ(readFile(player.copy), readFile(file));
    EXPECT_EQ(readFile(file).size(), 1000000u);
}

TEST_F(BackupDownload, PlayRunsThePlayerWithTheConversionSwitch)
{
    PlayerEnv player(dir);
    const std::string file = dir.file("CH01_0001.dvr");
    writeFile(file, pattern(12345));
    // Mailbox code 7 hands the played file to the kernel's player start.
    ASSERT_TRUE(core::StartPlaybackProgram(player.program, file));
    const PlayerLog log = waitForPlayerExit(player.log, 0);
    EXPECT_EQ(log.first("ARGS"), (std::vector<std::string>{"ARGS", file, "CONVERT=0"}));
    const auto read = log.first("READ");
    ASSERT_GE(read.size(), 3u);
    EXPECT_EQ(read[1], "12345");
    EXPECT_EQ(read[2], "12345");
    EXPECT_EQ(readFile(player.copy), readFile(file));
}

TEST_F(BackupDownload, DiskBitmapFromTheDevice)
{
    ASSERT_TRUE(env->sim.set("hdd-bitmap", "0x21"));
    const auto bitmap = requestDiskBitmap("");
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->size(), kDiskBitmapBytes);
    const auto disks = disksFromBitmap(*bitmap);
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[1].name, "EXT-02");
    // A bitmap cut short of the reply's 33 bytes is no disk list (its missing bytes
    // are not disks that are not there).
    for (const size_t bytes : {size_t(0), size_t(4), kDiskReplyBytes - 1}) {
        ASSERT_TRUE(env->sim.setReply("/GetDvrHDD.cgi", 200, std::string(bytes, '\x21')));
        EXPECT_FALSE(requestDiskBitmap("")) << bytes << " bytes";
    }
    ASSERT_TRUE(env->sim.setReply("/GetDvrHDD.cgi", 200, std::string(kDiskReplyBytes, '\x21')));
    EXPECT_TRUE(requestDiskBitmap(""));
    EXPECT_TRUE(sendCancelNetworkBackup("").taken());
    EXPECT_EQ(env->sim.requests("/CancelNB.cgi").size(), 1u);
}

} // namespace

namespace {

// The backup page's workflow over the program's settings: the folder read and
// kept, the checks before "Start" in their order, and the job of a start that
// passed them, whose file never replaces one already there.
TEST(NetworkBackupModel, FolderChecksAndTheStartsJob)
{
    ScratchFolder dir;
    core::CSettingINI settings;
    settings.m_strNetworkFileDirectory.set(dir.path() + "//");
    settings.m_strServerName.set("127.0.0.1");
    settings.m_wWebPort = 8081;
    NetworkBackupModel model(settings);
    EXPECT_EQ(model.fileName(1), core::LoadResourceString(4103)) << "no folder before the first showing";
    model.initialise();
    EXPECT_EQ(model.folder(), dir.path());
    writeFile(dir.file("CH02_0001.dvr"), "kept");
    EXPECT_EQ(model.fileName(2), dir.file("CH02_0002.dvr"));
    model.setDiskBitmap({0x13}); // disks 0, 1 and 4

    struct Case {
        const char* name;
        std::function<void(NetworkBackupModel::StartChoice&)> change;
        std::optional<uint32_t> message;
    };
    const Case cases[] = {
        {"no size", [](auto& c) { c.sizeMb = 0; }, 4104},
        {"no folder", [](auto& c) { c.shownName = std::string(core::LoadResourceString(4103)); }, 4105},
        {"no disk", [](auto& c) { c.diskIndex = -1; }, 4107},
        {"channel 17", [](auto& c) { c.channel = 17; }, 4107},
        {"channel 0", [](auto& c) { c.channel = 0; }, 4107},
        {"passes", [](auto&) {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkBackupModel::StartChoice choice;
        choice.sizeMb = 5;
        choice.shownName = model.fileName(2);
        choice.diskIndex = 2;
        choice.channel = 2;
        choice.when = {2024, 5, 6, 7, 8, 9};
        c.change(choice);
        settings.m_strNetworkFileDirectory.set("/elsewhere");
        auto prepared = model.prepareStart(choice, "C1", "host:81");
        if (c.message) {
            ASSERT_TRUE(std::holds_alternative<uint32_t>(prepared));
            EXPECT_EQ(std::get<uint32_t>(prepared), *c.message);
            EXPECT_EQ(settings.m_strNetworkFileDirectory.get(), "/elsewhere") << "a refused start keeps the settings";
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<BackupJob>(prepared));
        const auto& job = std::get<BackupJob>(prepared);
        EXPECT_EQ(job.fileName, dir.file("CH02_0002.dvr"));
        EXPECT_EQ(readFile(dir.file("CH02_0001.dvr")), "kept");
        EXPECT_EQ(job.host, "127.0.0.1");
        EXPECT_EQ(job.port, 8081);
        EXPECT_EQ(job.cookie, "C1");
        EXPECT_EQ(job.hostHeader, "host:81");
        EXPECT_EQ(job.diskNumber, 4);
        EXPECT_EQ(job.channel, 2);
        EXPECT_EQ(job.when.second, 9);
        EXPECT_EQ(settings.m_strNetworkFileDirectory.get(), dir.path()) << "a start keeps its folder";
    }

    // APPLY writes the folder only once one was chosen.
    settings.m_strNetworkFileDirectory.set("/elsewhere");
    model.applySettings();
    EXPECT_EQ(settings.m_strNetworkFileDirectory.get(), "/elsewhere");
    model.chooseFolder(dir.path() + "/");
    model.applySettings();
    EXPECT_EQ(settings.m_strNetworkFileDirectory.get(), dir.path());
}

// A backup file that cannot be made at "Start": a folder that is not there (or is a
// file) makes the path invalid; any other reason is said with the file's name and
// goes to trace.log. /sys takes no new file, also from the superuser.
TEST(NetworkBackupModel, AFileThatCannotBeMadeSaysWhyUnlessTheFolderIsMissing)
{
    ScratchFolder dir;
    core::TraceLogOpen(core::kTraceLogLines, dir.slashed());
    writeFile(dir.file("plain"), "x");
    const std::string refused = "/sys/CH02_0001.dvr";
    const int probe = ::open(refused.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_LT(probe, 0) << "a file was made in /sys";
    const int why = errno;
    struct Case {
        std::string folder;
        std::string told; // empty: string 4105, the path is invalid
    };
    const Case cases[] = {
        {dir.file("gone"), ""},
        {dir.file("plain"), ""},
        {"/sys", "The backup file \"" + refused + "\" could not be created (" + std::strerror(why) + ")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        if (why == ENOENT && c.folder == "/sys")
            GTEST_SKIP() << "no /sys here";
        core::CSettingINI settings;
        NetworkBackupModel model(settings);
        model.chooseFolder(c.folder);
        model.setDiskBitmap({0x01});
        NetworkBackupModel::StartChoice choice;
        choice.sizeMb = 5;
        choice.shownName = model.fileName(2);
        choice.diskIndex = 0;
        choice.channel = 2;
        const auto prepared = model.prepareStart(choice, "", "");
        if (c.told.empty()) {
            ASSERT_TRUE(std::holds_alternative<uint32_t>(prepared));
            EXPECT_EQ(std::get<uint32_t>(prepared), 4105u);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(prepared));
            EXPECT_EQ(std::get<std::string>(prepared), c.told);
        }
        const std::string trace = readFile(dir.file("trace.log"));
        EXPECT_EQ(trace, c.told.empty() ? "" : c.told + "\r\n") << "only a file that could not be made is traced";
    }
    core::TraceLogClose();
}

TEST(NetworkBackupModel, CancelGoesOutFrom1043OnThe467Family)
{
    EXPECT_TRUE(NetworkBackupModel::sendsCancel("467E", "1043"));
    EXPECT_TRUE(NetworkBackupModel::sendsCancel("463E", "1070"));
    EXPECT_FALSE(NetworkBackupModel::sendsCancel("467E", "1042"));
    EXPECT_FALSE(NetworkBackupModel::sendsCancel("412E", "1070"));
}

} // namespace
