#include <gtest/gtest.h>

#include <new>

#include "core/AppKernel.h"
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
