// Set-up steps when memory runs out: every allocation of the calling thread goes
// through the replaced operator new below, which fails the n-th one once. A set-up
// step then returns 0 (never throws), keeps what it made, and its release step
// ends that. Its own executable, since the replacement covers the whole program.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/AppKernel.h"
#include "core/ProcessResources.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/FakeSessionHooks.h"
#include "fakes/FakeViewerHooks.h"

namespace {
// Allocations of this thread still to pass before the failing one; -1: none fails.
thread_local long t_allocationsBeforeFailure = -1;
thread_local bool t_failed = false;

void* allocate(std::size_t size)
{
    if (t_allocationsBeforeFailure == 0) {
        t_allocationsBeforeFailure = -1;
        t_failed = true;
        throw std::bad_alloc();
    }
    if (t_allocationsBeforeFailure > 0)
        --t_allocationsBeforeFailure;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateNoThrow(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Arms the failure of the n-th allocation (from 0) of this thread.
void failAllocation(long n)
{
    t_allocationsBeforeFailure = n;
    t_failed = false;
}
bool allocationFailed()
{
    const bool failed = t_failed;
    t_allocationsBeforeFailure = -1;
    t_failed = false;
    return failed;
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace core;

namespace {
bool anyProcessObject(AppKernel& k)
{
    return k.h_MailboxFull || k.h_MailboxFree || k.h_Process_Notify_TerminateEvent || k.h_Process_Reply_TerminateEvent
        || k.h_Process_Notify_InitEvent || k.h_Process_Reply_InitEvent || k.h_NotifyGetJPEGImageThreadResetEvent
        || k.h_FeedBackForNotifyResetEvent || k.h_TimerEvent || k.h_Process_KernelMessageThread.isStarted()
        || k.h_Process_Terminate_Thread.isStarted() || k.h_Process_Init_Thread.isStarted();
}
} // namespace

// Each allocation of the process set-up in turn fails: the mailbox semaphores first
// (without them every poster would wait for ever), then the events and the threads.
TEST(AllocationFailure, ProcessSetUpReportsEveryFailureAndItsReleaseEndsWhatWasMade)
{
    CoreTestEnvironment env;
    FakeSessionHooks hooks;
    FakeViewerHooks viewer;
    ASSERT_EQ(InitKernelObject(), 1);
    AppKernel& k = *g_lpApp;
    long n = 0;
    for (;; ++n) {
        failAllocation(n);
        const int result = InitProcessResource(k);
        const bool failed = allocationFailed();
        if (!failed) {
            EXPECT_EQ(result, 1);
            break;
        }
        EXPECT_EQ(result, 0) << "allocation " << n;
        if (n == 0) {
            EXPECT_FALSE(k.h_MailboxFull) << "the full semaphore could not be made";
            EXPECT_FALSE(k.h_Process_KernelMessageThread.isStarted());
        }
        if (n == 1) {
            EXPECT_TRUE(k.h_MailboxFull);
            EXPECT_FALSE(k.h_MailboxFree) << "the free semaphore could not be made";
            EXPECT_FALSE(k.h_Process_Terminate_Thread.isStarted());
        }
        EXPECT_EQ(ExitProcessResource(k), 1);
        EXPECT_FALSE(anyProcessObject(k)) << "allocation " << n;
    }
    EXPECT_GT(n, 10); // the objects and the three threads each allocate
    EXPECT_TRUE(k.h_Process_KernelMessageThread.isRunning());
    EXPECT_EQ(ExitProcessResource(k), 1);
    EXPECT_FALSE(anyProcessObject(k));
}

// The same for the session set-up and the buffers.
TEST(AllocationFailure, SessionSetUpAndBuffersReportFailures)
{
    CoreTestEnvironment env;
    FakeSessionHooks hooks;
    FakeViewerHooks viewer;
    ASSERT_EQ(InitKernelObject(), 1);
    AppKernel& k = *g_lpApp;
    for (long n = 0;; ++n) {
        failAllocation(n);
        const int result = InitLoginResource(k);
        const bool failed = allocationFailed();
        EXPECT_EQ(ExitLoginResource(k), 1);
        if (!failed) {
            EXPECT_EQ(result, 1);
            break;
        }
        EXPECT_EQ(result, 0) << "allocation " << n;
        EXPECT_FALSE(k.h_ConnectionThread.isStarted() || k.h_GetJpegImageThread.isStarted()
                     || k.h_EndofGetJpegImageEvent);
    }
    for (long n = 0;; ++n) {
        failAllocation(n);
        const int result = AllocateSystemBuffer(k);
        const bool failed = allocationFailed();
        EXPECT_EQ(FreeSystemBuffer(k), 1);
        if (!failed) {
            EXPECT_EQ(result, 1);
            break;
        }
        EXPECT_EQ(result, 0) << "allocation " << n;
        EXPECT_FALSE(k.lp_ComposeBuffer || k.m_SocketRing.data);
    }
}
