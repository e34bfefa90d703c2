#include "platform/Messages.h"

#include <QCoreApplication>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {
std::mutex registryMutex;
std::unordered_map<WindowHandle, QObject*>& registry()
{
    static std::unordered_map<WindowHandle, QObject*> r;
    return r;
}
WindowHandle nextHandle = 0x100;
} // namespace

QEvent::Type AppMessageEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

WindowHandle registerWindow(QObject* receiver)
{
    std::lock_guard lock(registryMutex);
    const WindowHandle h = nextHandle++;
    registry()[h] = receiver;
    return h;
}

void unregisterWindow(WindowHandle handle)
{
    std::lock_guard lock(registryMutex);
    registry().erase(handle);
}

QObject* windowObject(WindowHandle handle)
{
    std::lock_guard lock(registryMutex);
    auto it = registry().find(handle);
    return it == registry().end() ? nullptr : it->second;
}

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The lock is held across the post: a window unregisters before it is destroyed,
    // and Qt drops events still queued for a destroyed object.
    std::lock_guard lock(registryMutex);
    auto it = registry().find(window);
    if (it == registry().end())
        return false;
    QCoreApplication::postEvent(it->second, new AppMessageEvent(message, wParam, lParam));
    return true;
}

} // namespace platform
