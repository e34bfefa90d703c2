// The playback stand-in beside the program: it answers only the process that
// started it and reads files only inside the folders of its command line.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "MaintenanceTestSupport.h"
#include "config/model/PlayerMessages.h"
#include "platform/LocalChannel.h"

using namespace maintenancetest;

namespace {

// Packs a path into the fixed-size block the copy-data message carries. The block starts zeroed
// and at most size - 1 bytes are copied, so the text always ends in a zero; a longer path is cut
// off.
std::vector<uint8_t> pathBytes(const std::string& path)
{
    std::vector<uint8_t> b(config::kCopyDataFileBytes, 0);
    std::memcpy(b.data(), path.data(), std::min(path.size(), b.size() - 1));
    return b;
}

// Polls about every 10 ms, so the default of 10000 allows 1000 tries, and asks once more after the
// last sleep. It returns as soon as the condition holds.
bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Plays both sides: a forked stranger that must get no answer, then this process as the named
// client. Only the first file is on the command line, so its folder is the one handed over.
TEST(PlayerStandIn, AnswersOnlyItsClientAndReadsOnlyItsFolders)
{
    ScratchFolder dir;
    const std::string handed = dir.file("handed");
    const std::string elsewhere = dir.file("elsewhere");
    std::filesystem::create_directories(handed);
    std::filesystem::create_directories(elsewhere);
    const std::string first = handed + "/CH01_0001.dvr";
    const std::string second = handed + "/CH01_0002.dvr";
    const std::string secret = elsewhere + "/secret.dvr";
    const std::string link = handed + "/link.dvr";
    writeFile(first, "");
    writeFile(second, "hello");
    writeFile(secret, "SECRET");
    // The link lies inside the handed folder but leads out of it, so a check of the path's text
    // alone would let it through.
    std::filesystem::create_symlink(secret, link);
    const std::string log = dir.file("player.log");
    const std::string copy = dir.file("player.copy");

    const pid_t player = ::fork();
    ASSERT_GE(player, 0);
    // The variables are set in the child only. There getppid() is this test process, which makes
    // it the one client the player may answer. _exit(127) is reached only if the program cannot be
    // started.
    if (player == 0) {
        ::setenv("VENTRIX_LOG", log.c_str(), 1);
        ::setenv("VENTRIX_COPY", copy.c_str(), 1);
        ::setenv("VENTRIX_IDLE_MS", "5000", 1);
        ::setenv("VENTRIX_CLIENT_PID", std::to_string(::getppid()).c_str(), 1);
        const std::string program = std::string(CORVEXA_BIN_DIR) + "/Ventrix";
        ::execl(program.c_str(), program.c_str(), first.c_str(), "DYNAMICLOAD=1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    platform::LocalHandle window = 0;
    ASSERT_TRUE(waitFor([&] {
        const std::string text = readFile(log);
        // The log is read while the player may still be writing it. Waiting for the newline after
        // "WINDOW" makes sure that the handle's digits are complete before they are parsed.
        const size_t at = text.find("WINDOW\t");
        if (at == std::string::npos || text.find('\n', at) == std::string::npos)
            return false;
        window = std::stoull(text.substr(at + 7));
        return true;
    }));

    // Another process of the same user says hello first: no answer.
    const pid_t stranger = ::fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        // The end point is created after the fork, so it belongs to the stranger's own process.
        // The exit code carries the verdict back: 1 if an attach message came within a second,
        // otherwise 0.
        platform::LocalEndPoint own("Dialog");
        platform::PostLocalMessage(window, config::WM_PLAYER_HELLO, 0, int64_t(own.handle()), own.handle());
        const auto reply = own.receive(1000);
        ::_exit(reply && reply->message == config::WM_PLAYER_ATTACH ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(stranger, &status, 0), stranger);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stand-in answered a stranger";

    // The client: files outside the handed folder (also through a link) are refused.
    platform::LocalEndPoint client("Dialog");
    ASSERT_TRUE(
        platform::PostLocalMessage(window, config::WM_PLAYER_HELLO, 0, int64_t(client.handle()), client.handle()));
    const auto attach = client.receive(5000);
    ASSERT_TRUE(attach.has_value());
    EXPECT_EQ(attach->message, config::WM_PLAYER_ATTACH);
    // The two files to be refused go first and the permitted one last, which also shows that a
    // refusal does not end the session.
    for (const std::string& file : {secret, link, second}) {
        ASSERT_TRUE(platform::SendLocalCopyData(window, config::kCopyDataNewFile, pathBytes(file), client.handle()));
        ASSERT_TRUE(platform::PostLocalMessage(window, config::WM_PLAYER_DATA, 0, 6, client.handle()));
    }
    ASSERT_TRUE(platform::PostLocalMessage(window, config::WM_PLAYER_FINISHED, 0, 0, client.handle()));
    // Waiting for the player to exit comes before reading its files, so that the log and the copy
    // are final.
    ASSERT_EQ(::waitpid(player, &status, 0), player);

    const std::string text = readFile(log);
    EXPECT_NE(text.find("IGNORED\t" + std::to_string(stranger)), std::string::npos) << text;
    EXPECT_NE(text.find("REFUSED\t" + secret), std::string::npos) << text;
    EXPECT_NE(text.find("REFUSED\t" + link), std::string::npos) << text;
    // An exact match: "hello" from the second file, with nothing of "SECRET" before or after it.
    EXPECT_EQ(readFile(copy), "hello");
}

} // namespace
