#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/SessionHooks.h"
#include "fakes/CoreTestEnvironment.h"

using namespace core;

// The record's set-up asks the installed recording part for its objects once the
// record exists; without one (the core's own tests) the record has none.
TEST(AppKernel, RecordingObjectsComeFromTheInstalledBuilderAndTheirFailureEndsTheSetUp)
{
    CoreTestEnvironment env;
    resetSessionHooks();
    ASSERT_EQ(InitKernelObject(), 1);
    ASSERT_NE(g_lpApp, nullptr);
    EXPECT_EQ(g_lpApp->m_Recorders.get(), nullptr);
    DeleteKernelObject();

    int calls = 0;
    sessionHooks().makeRecorders = [&calls](AppKernel&) {
        ++calls;
        throw std::bad_alloc();
    };
    EXPECT_EQ(InitKernelObject(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g_lpApp, nullptr); // no half-built record is left reachable

    resetSessionHooks();
    EXPECT_EQ(InitKernelObject(), 1);
    EXPECT_NE(g_lpApp, nullptr);
    DeleteKernelObject();
}

// A session step works on the states it is handed: the channel rule of the
// device-information request needs the device's identity and the settings, and no
// record.
TEST(KernelStates, SelectedChannelIsBroughtIntoTheModelsRangeFromTwoStatesAlone)
{
    struct Case {
        const char* product;
        ReplyExchange who;
        uint8_t before, after;
    };
    const Case cases[] = {
        {"467E", ReplyExchange::MainDialog, 16, 16}, {"467E", ReplyExchange::MainDialog, 17, 0},
        {"465E", ReplyExchange::ReLogin, 8, 8},      {"465E", ReplyExchange::ReLogin, 9, 0},
        {"463E", ReplyExchange::MainDialog, 5, 0},   {"412E", ReplyExchange::MainDialog, 0, 1},
        {"412E", ReplyExchange::ReLogin, 3, 1},      {"412E", ReplyExchange::ReLogin, 2, 2},
        {"427W", ReplyExchange::MainDialog, 7, 2},   {"650C", ReplyExchange::MainDialog, 0, 2},
        {"427W", ReplyExchange::ReLogin, 7, 7},      {"", ReplyExchange::MainDialog, 200, 200},
    };
    for (const Case& c : cases) {
        DeviceState device;
        SettingsState settings;
        device.str_ProductID.set(c.product);
        settings.m_Settings.m_bSelectedChannel = c.before;
        NormaliseSelectedChannel(c.who, device, settings);
        EXPECT_EQ(settings.m_Settings.m_bSelectedChannel.load(), c.after) << c.product << " from " << int(c.before);
    }
}

namespace {
constexpr const char* kLongServerName = "recorder-under-test.localdomain";
const AppKernel* g_recordGoing = nullptr;
bool g_othersAliveAtRecordersEnd = false;

void endRecorders(media::KernelRecorders*) noexcept
{
    // The recorders finish their files with the settings, the identity and the
    // stream type of the record they belong to: all still there. (The server text is
    // longer than a short string, so a destroyed one has given its memory back.)
    g_othersAliveAtRecordersEnd = g_recordGoing->m_Settings.m_strServerName.get() == kLongServerName
        && g_recordGoing->str_ProductID.get() == "467E" && g_recordGoing->b_StreamType.load() == kStreamJpeg;
}
} // namespace

TEST(KernelStates, TheRecordersGoFirstWhenTheRecordIsDeleted)
{
    static char recorders; // stands for the recording objects; never read
    auto kernel = std::make_unique<AppKernel>();
    kernel->m_Settings.m_strServerName.set(kLongServerName);
    kernel->str_ProductID.set("467E");
    kernel->b_StreamType = kStreamJpeg;
    kernel->m_Recorders =
        RecordersPtr(reinterpret_cast<media::KernelRecorders*>(&recorders), RecordersOwner{&endRecorders});
    g_recordGoing = kernel.get();
    kernel.reset();
    g_recordGoing = nullptr;
    EXPECT_TRUE(g_othersAliveAtRecordersEnd);
}
