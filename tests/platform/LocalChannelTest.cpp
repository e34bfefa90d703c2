/*
 * Runs the local channel end to end in one process and, where needed, a forked child: end points
 * open Unix datagram sockets in a channel folder, posts and copies travel to them as encoded
 * frames, and receive hands the frames back. The fixture points CORVEXA_CHANNEL_DIR at a scratch
 * folder before an end point is made, so its tests do not meet each other's sockets. A handle
 * carries the process id above its low 24 bits, and both parts form the socket's file name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fakes/ScratchFolder.h"
#include "platform/LocalChannel.h"
#include "platform/WindowFinder.h"

using namespace platform;

namespace {

class LocalChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The channel makes its folder itself: a name inside a private folder.
        dir_ = scratch_.fsPath() / "channel";
        ::setenv("CORVEXA_CHANNEL_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("CORVEXA_CHANNEL_DIR"); }
    // Sends raw bytes to an end point, bypassing the frame encoder.
    static void sendRaw(LocalHandle to, const std::vector<uint8_t>& bytes)
    {
        // Rebuilds the socket name from the handle: for process 500 and number 3 it is
        // "500-3.sock". The folder string already ends with a slash.
        const std::string path = localChannelFolder() + std::to_string(localHandleProcess(to)) + "-"
            + std::to_string(uint32_t(to & 0xFFFFFF)) + ".sock";
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        // One sendto is one datagram, so a frame cut short or made too long reaches the receiver
        // with exactly that length.
        ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
                  ssize_t(bytes.size()));
        ::close(fd);
    }
    testfakes::ScratchFolder scratch_{"channel-test"};
    std::filesystem::path dir_;
};

TEST_F(LocalChannelTest, FolderAndEndPointsAreClosedToOthers)
{
    LocalEndPoint ep("Player");
    ASSERT_TRUE(ep.isOpen());
    struct stat st {};
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string sock = localChannelFolder() + std::to_string(::getpid()) + "-"
        + std::to_string(uint32_t(ep.handle() & 0xFFFFFF)) + ".sock";
    ASSERT_EQ(::stat(sock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(localHandleProcess(ep.handle()), uint32_t(::getpid()));

    // A folder that others may enter is refused rather than used.
    ::chmod(dir_.c_str(), 0755);
    EXPECT_EQ(localChannelFolder(), "");
    ::chmod(dir_.c_str(), 0700);
}

// Without a runtime folder the fixed folder lies in the shared temporary folder,
// where another user may have made it first: a private folder of a fresh name is
// used instead, and the programs started later inherit it.
TEST(LocalChannelFolder, TakenFixedFolderGivesAPrivateOne)
{
    const testfakes::ScratchFolder scratch("channel-taken");
    const std::filesystem::path tmp = scratch.fsPath();
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    // Copied before the variable is cleared, because the pointer getenv returned may not outlive a
    // change of the environment.
    const std::string savedRun = run ? run : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("CORVEXA_CHANNEL_DIR");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const std::string fixed = (tmp / ("corvexa-channel-" + std::to_string(::getuid()))).string();

    enum class Taken { OpenToOthers, OtherOwner, NotAFolder };
    for (Taken how : {Taken::OpenToOthers, Taken::OtherOwner, Taken::NotAFolder}) {
        SCOPED_TRACE(int(how));
        // Clears what the round before planted; the variable is also unset at the end of a round,
        // so the choice of folder starts afresh.
        std::filesystem::remove_all(fixed);
        if (how == Taken::NotAFolder) {
            std::ofstream(fixed) << "x";
        } else {
            ASSERT_EQ(::mkdir(fixed.c_str(), 0700), 0);
            // As root, OtherOwner gives the folder to user 4242. For other users, or if chown
            // fails, the round is skipped before a folder is chosen, so no variable is left set.
            if (how == Taken::OpenToOthers)
                ::chmod(fixed.c_str(), 0777);
            else if (::getuid() != 0 || ::chown(fixed.c_str(), 4242, 4242) != 0)
                continue; // only root can hand a folder to someone else
        }
        const std::string folder = localChannelFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_NE(folder, fixed + "/");
        // Searching from position 0 only makes this a prefix test: the fresh name is the fixed one
        // plus a dash and a further part.
        EXPECT_EQ(folder.rfind(fixed + "-", 0), 0u) << folder;
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        // The variable holds the folder without its final slash. Child processes get it with the
        // environment, and the next call here finds it too.
        EXPECT_EQ(std::string(std::getenv("CORVEXA_CHANNEL_DIR")) + "/", folder);
        EXPECT_EQ(localChannelFolder(), folder); // the same folder from now on
        {
            // The channel works there.
            LocalEndPoint a("Dialog"), b("Player");
            ASSERT_TRUE(b.isOpen());
            ASSERT_TRUE(PostLocalMessage(b.handle(), 0x1202, 1, 2, a.handle()));
            const auto f = b.receive(2000);
            ASSERT_TRUE(f.has_value());
            EXPECT_EQ(f->message, 0x1202u);
        }
        ::unsetenv("CORVEXA_CHANNEL_DIR");
    }
    ::unsetenv("TMPDIR");
    if (!savedRun.empty())
        ::setenv("XDG_RUNTIME_DIR", savedRun.c_str(), 1);
}

TEST_F(LocalChannelTest, MessagesAndCopiesArriveWithTheirParameters)
{
    LocalEndPoint a("Dialog"), b("Player");
    // Both frames are queued before the first receive, so the reads below also check that they
    // come out in the order sent.
    ASSERT_TRUE(PostLocalMessage(b.handle(), 0x1202, 0, 102400, a.handle()));
    const std::string name = "NETWORKBK_1234";
    // The 14 characters of the name are followed by 18 zero bytes, and the comparison below covers
    // all 32, so the padding must arrive too.
    std::vector<uint8_t> bytes(32, 0);
    std::copy(name.begin(), name.end(), bytes.begin());
    ASSERT_TRUE(SendLocalCopyData(b.handle(), 2, bytes, a.handle()));

    auto m = b.receive(5000);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, LocalFrame::Type::Message);
    EXPECT_EQ(m->message, 0x1202u);
    EXPECT_EQ(m->lParam, 102400);
    EXPECT_EQ(m->from, a.handle());
    auto c = b.receive(5000);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type, LocalFrame::Type::CopyData);
    EXPECT_EQ(c->copyKind, 2u);
    EXPECT_EQ(c->bytes, bytes);
    EXPECT_EQ(c->wParam, a.handle());

    EXPECT_FALSE(SendLocalCopyData(b.handle(), 1, std::vector<uint8_t>(kMaxCopyBytes + 1), a.handle()));
    EXPECT_FALSE(PostLocalMessage(0, 1, 0, 0, a.handle()));
}

TEST_F(LocalChannelTest, MalformedAndForgedFramesAreDropped)
{
    LocalEndPoint a, b;
    LocalFrame good;
    good.from = a.handle();
    good.message = 0x1201;
    std::vector<uint8_t> frame = encodeLocalFrame(good);

    std::vector<uint8_t> shortFrame(frame.begin(), frame.end() - 1);
    std::vector<uint8_t> longFrame = frame;
    longFrame.push_back(0);
    LocalFrame forged = good;
    // The cast widens the process id before the shift; shifted as 32 bits it would lose its upper
    // bits. The datagram still comes from this process, so the handle in it does not match its
    // sender.
    forged.from = (LocalHandle(uint32_t(::getpid()) + 1) << 24) | 1; // another process's handle
    LocalFrame copy;
    copy.type = LocalFrame::Type::CopyData;
    copy.from = a.handle();
    copy.bytes.assign(10, 1);
    std::vector<uint8_t> badCount = encodeLocalFrame(copy);
    badCount[20] = 11; // announces more bytes than it carries
    std::vector<uint8_t> badType = frame;
    badType[4] = 9;

    for (const auto& bytes : {shortFrame, longFrame, encodeLocalFrame(forged), badCount, badType})
        sendRaw(b.handle(), bytes);
    // The intact frame goes last: once receive returns it, the five bad ones before it have been
    // passed over and the drop count is final.
    sendRaw(b.handle(), frame);
    auto m = b.receive(5000);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message, 0x1201u);
    EXPECT_EQ(b.droppedFrames(), 5u);
}

// Frames waiting in the queues of end points that stopped reading must not hold up
// posts to an end point that reads, nor sends from a child process.
TEST_F(LocalChannelTest, StalledReceiversDoNotHoldUpOtherPosts)
{
    std::vector<std::unique_ptr<LocalEndPoint>> stalled;
    int queued = 0;
    for (int i = 0; i < 40; ++i) {
        stalled.push_back(std::make_unique<LocalEndPoint>("Stalled"));
        ASSERT_TRUE(stalled.back()->isOpen());
        // Fills a queue until a post is refused, or stops at 64. Nothing reads these end points,
        // so the frames stay waiting.
        for (int n = 0; n < 64 && PostLocalMessage(stalled.back()->handle(), 0x1202, 0, n, 0, 0); ++n)
            ++queued;
    }
    ASSERT_GT(queued, 40 * 5);
    LocalEndPoint a("Dialog"), b("Player");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PostLocalMessage(b.handle(), 0x1202, 0, i, a.handle(), 0)) << i;
        const auto f = b.receive(2000);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->lParam, i);
    }
    // A child posts under its own name: its frames are not dropped as forged.
    const pid_t child = ::fork();
    // _exit ends the child without running destructors or the test framework's shutdown, so the
    // end points it inherited are left to the parent.
    if (child == 0)
        ::_exit(PostLocalMessage(b.handle(), 0x1203, 0, 7, 0, 0) ? 0 : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    const auto f = b.receive(2000);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->message, 0x1203u);
    // The child passed 0 as the sender, yet the frame names the child's process and not the parent
    // it was forked from.
    EXPECT_EQ(localHandleProcess(f->from), uint32_t(child));
}

TEST_F(LocalChannelTest, WakeEndsAReceive)
{
    LocalEndPoint a;
    // The wake comes before the receive and must be remembered: with -1 the receive has no time
    // limit and would otherwise hang.
    a.wake();
    EXPECT_FALSE(a.receive(-1));
}

TEST_F(LocalChannelTest, FinderFindsTheOldestEndPointOfAProcess)
{
    LocalEndPoint first("First"), second("Second");
    WindowFinder finder;
    EXPECT_EQ(finder.FindProcessWindow(uint32_t(::getpid()), 0), first.handle());
    ASSERT_GE(finder.count(), 2u);
    EXPECT_EQ(finder.GetClassNameOf(second.handle()), "Second");
    EXPECT_EQ(finder.GetClassNameOf(12345), "");
    EXPECT_EQ(finder.GetWindowAt(99), 0u);

    finder.setFlags(WindowFinder::kSkipClassNames);
    finder.AddClassName("First");
    EXPECT_EQ(finder.FindProcessWindow(uint32_t(::getpid()), 0), second.handle());

    // A process with no end point: 0 once the wait is over.
    WindowFinder plain;
    EXPECT_EQ(plain.FindProcessWindow(uint32_t(::getpid()) + 100000, 0), 0u);
}

TEST_F(LocalChannelTest, StaleEndPointsOfEndedProcessesAreNotListed)
{
    const pid_t child = ::fork();
    if (child == 0) {
        LocalEndPoint* leaked = new LocalEndPoint("Gone"); // never closed: the process just ends
        (void)leaked;
        ::_exit(0);
    }
    // The child must be reaped before the search, since an ended process that nobody waited for
    // still holds its id.
    int status = 0;
    ::waitpid(child, &status, 0);
    WindowFinder finder;
    EXPECT_EQ(finder.FindProcessWindow(uint32_t(child), 0), 0u);
    EXPECT_FALSE(isLocalWindow((LocalHandle(uint32_t(child)) << 24) | 1));
}

TEST_F(LocalChannelTest, NamedLockExcludesASecondHolder)
{
    // All holders live in one process, so the lock must belong to the object; record locks owned
    // by the process would let b in.
    NamedFileLock a("NETWORKBK_1"), b("NETWORKBK_1"), other("NETWORKBK_2");
    ASSERT_TRUE(a.lock());
    EXPECT_FALSE(b.tryLock());
    EXPECT_TRUE(other.tryLock());
    a.unlock();
    EXPECT_TRUE(b.tryLock());
    EXPECT_FALSE(NamedFileLock("../escape").isOpen());
}

} // namespace
