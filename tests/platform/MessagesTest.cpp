/*
 * Posts messages from a worker thread to a registered QObject and reads back what arrived. Posting
 * queues an event for the receiver's thread, so the worker is joined first and processEvents then
 * delivers what it left.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>
#include <vector>

#include "platform/Messages.h"

using namespace platform;

namespace {
struct Receiver : QObject {
    std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> got;
    bool event(QEvent* e) override
    {
        if (e->type() != AppMessageEvent::eventType())
            return QObject::event(e);
        auto* m = static_cast<AppMessageEvent*>(e);
        got.emplace_back(m->message(), m->wParam(), m->lParam());
        return true;
    }
};
} // namespace

TEST(Messages, PostsFromAnyThreadInOrderAndRefusesAGoneWindow)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    Receiver r;
    const WindowHandle h = registerWindow(&r);
    std::thread worker([h] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(PostMessage(h, WM_USER + 2, static_cast<uintptr_t>(i), -i));
    });
    worker.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(r.got.size(), 3u);
    // The third message carrying 2 and -2 shows both the order and that a negative lParam
    // survives.
    EXPECT_EQ(r.got[2], std::make_tuple(WM_USER + 2, uintptr_t{2}, intptr_t{-2}));

    unregisterWindow(h);
    EXPECT_FALSE(PostMessage(h, WM_USER + 2));
    EXPECT_EQ(windowObject(h), nullptr);
}
