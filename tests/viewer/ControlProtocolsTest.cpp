/*
 * Runs the kernel start-up with the control file hooks installed and checks what it leaves in the
 * kernel record, once with CtrlFile.ini in the program folder and once without. Both tests reset
 * the session hooks before installing their own and again at the end, since the hooks outlive a
 * test and would reach the next one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppKernel.h"
#include "core/ProcessResources.h"
#include "core/SessionHooks.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/FakeViewerHooks.h"
#include "tests/fakes/KernelRecord.h"
#include "viewer/model/ControlProtocols.h"

using namespace viewer;

// The start-up loads the program folder's control file and binds the panel's classes;
// the process release drops the records, and a second release is harmless.
TEST(ControlProtocols, StartUpLoadsBindsAndReleaseDrops)
{
    CoreTestEnvironment env;
    FakeViewerHooks viewer;
    core::resetSessionHooks();
    installControlFileHooks(core::sessionHooks());
    // The file has to be in place before InitKernelObject, which reads it during start-up.
    std::filesystem::copy_file(CORVEXA_BIN_DIR "/CtrlFile.ini", env.path("CtrlFile.ini"));

    ASSERT_EQ(core::InitKernelObject(), 1);
    core::AppKernel& k = testfakes::kernelObject();
    const ControlProtocols* p = controlProtocols(k);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(k.dw_ControlDeviceCount, static_cast<uint32_t>(kDeviceClassCount));
    for (int c = 0; c < kDeviceClassCount; ++c)
        EXPECT_NE(p->bindings.device(c), nullptr) << c;
    EXPECT_TRUE(viewer.calls().empty());

    core::ExitProcessResource(k);
    EXPECT_EQ(controlProtocols(k), nullptr);
    EXPECT_EQ(k.dw_ControlDeviceCount, 0u);
    core::ExitProcessResource(k);
    EXPECT_EQ(controlProtocols(k), nullptr);
    core::resetSessionHooks();
}

TEST(ControlProtocols, MissingFileShowsMessageAndFailsStartUp)
{
    CoreTestEnvironment env;
    FakeViewerHooks viewer;
    core::resetSessionHooks();
    installControlFileHooks(core::sessionHooks());

    EXPECT_EQ(core::InitKernelObject(), 0);
    EXPECT_EQ(viewer.calls(), std::vector<std::string>{"message:4094"});
    // A failed start-up still leaves a record behind, so a non-null record does not prove that
    // classes are bound; device() has to be tested as well.
    ASSERT_NE(controlProtocols(testfakes::kernelObject()), nullptr);
    EXPECT_EQ(controlProtocols(testfakes::kernelObject())->bindings.device(25), nullptr);
    core::resetSessionHooks();
}
