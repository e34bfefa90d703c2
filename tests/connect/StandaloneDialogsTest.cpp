// The dialogs no window opens, and the search-and-login routine nothing calls.

#include <gtest/gtest.h>

#include <filesystem>

#include "DiscoveryTestSupport.h"
#include "connect/model/DefaultLogin.h"
#include "connect/StandaloneDialogs.h"
#include "core/AppKernel.h"
#include "core/SessionHooks.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/QtTestApp.h"
#include "platform/Sync.h"

using namespace connection;

namespace {

// The program's one QApplication comes from DiscoveryTest.cpp's environment.

TEST(DetectServerDialog, DotsContinueAcrossInstancesAndTheEventEndsTheWait)
{
    // The dot count is shared by the instances, so it is reset here to make the expected texts
    // independent of earlier tests.
    CDetectServerDialog::resetDots();
    // Manual reset keeps the event set after a timer tick has looked at it. The dialogs hold its
    // address, so it is declared before them.
    platform::Event detected(platform::EventReset::Manual, false);
    {
        CDetectServerDialog first(nullptr, &detected);
        first.onDotsTimer();
        first.onDotsTimer();
        EXPECT_EQ(first.progressText(), "Connecting..");
    }
    // The first dialog stopped at two dots and is gone, so this one's first tick shows three.
    CDetectServerDialog second(nullptr, &detected);
    second.onDotsTimer();
    EXPECT_EQ(second.progressText(), "Connecting...");
    // Eight more ticks bring the count from 3 to 11, the longest row of dots.
    for (int i = 0; i < 8; ++i)
        second.onDotsTimer();
    EXPECT_EQ(second.progressText(), "Connecting..........."); // 11 dots, then 1 again
    second.onDotsTimer();
    EXPECT_EQ(second.progressText(), "Connecting.");
    detected.set();
    // The tick itself looks at the event and ends the dialog with result 0; no event loop has to
    // run.
    second.onDotsTimer();
    EXPECT_TRUE(second.detected());
    EXPECT_EQ(second.result(), 0);
}

TEST(DetectServerDialog, GivingUpShowsTheMessageAndEndsTheProgram)
{
    CDetectServerDialog dialog;
    std::vector<std::string> events;
    // Both callbacks write into one list, which proves their order: the message first, then the
    // end. Replacing endProgram also keeps the test process alive.
    dialog.showMessage = [&](const QString& t) { events.push_back(t.toStdString()); };
    dialog.endProgram = [&] { events.push_back("end"); };
    dialog.onGiveUpTimer();
    EXPECT_EQ(events, (std::vector<std::string>{"Cann't detect server!!", "end"}));
}

TEST(ApplicationInfoDialog, OpensAsFarAsItsPicturesAllow)
{
    {
        CoreTestEnvironment env(1.0);
        std::filesystem::create_directory_symlink(CORVEXA_BIN_DIR "/BMP", env.path("BMP"));
        CApplicationInfoDialog dialog;
        EXPECT_TRUE(dialog.isComplete());
        EXPECT_EQ(dialog.version(), "Version : 0.0.1.8");
        EXPECT_EQ(dialog.size(), QSize(304, 238));
    }
    // This tree has no BMP folder. The dialog can still be constructed, but it stays incomplete
    // and its version text is empty.
    CoreTestEnvironment empty(1.0);
    CApplicationInfoDialog bare;
    EXPECT_FALSE(bare.isComplete());
    EXPECT_TRUE(bare.version().isEmpty());
}

TEST(SearchAndLoginWithDefaults, TakesTheFirstAnswerAndTheDefaultAccount)
{
    CoreTestEnvironment env(1.0);
    core::resetSessionHooks();
    core::InitKernelObject();
    discoverytest::LoopbackDiscovery loop({"type=87,ip=127.0.0.5,port=8080"}, env.programFolder());
    ASSERT_TRUE(loop.sim->ok()) << loop.sim->error();
    // The text does not start with a digit, so it is not taken as an address and the search runs.
    discovery::endpoints() = loop.ep;
    // Nothing listens on 127.0.0.5:80, so the login itself fails.
    EXPECT_EQ(SearchAndLoginWithDefaults("", "--no-address"), 0);
    // The endpoints are global, so the default is put back before the loopback goes away.
    discovery::endpoints() = discovery::Endpoints{};
    const auto& s = core::g_lpApp->m_Settings;
    EXPECT_EQ(s.m_strServerName.get(), "127.0.0.5");
    EXPECT_EQ(s.m_wWebPort.load(), 80); // not the answer's port
    EXPECT_EQ(s.m_strUserName.get(), "tovik");
    // The search sent one request, and the first answer was enough.
    EXPECT_EQ(loop.received().size(), 1u);
    // A command line that starts with a digit is the address: no search.
    EXPECT_EQ(SearchAndLoginWithDefaults("", "127.0.0.6"), 0);
    EXPECT_EQ(s.m_strServerName.get(), "127.0.0.6");
    EXPECT_EQ(loop.received().size(), 1u);
}

} // namespace
