#pragma once
// The program's own window messages: a number with two parameters, posted to a
// window from any thread and delivered on the window's (GUI) thread as an
// AppMessageEvent. Windows are named by a WindowHandle from a registry, so a
// post to a window that is gone is refused instead of touching freed memory.

#include <QEvent>
#include <QObject>
#include <cstdint>

namespace platform {

using WindowHandle = uintptr_t; // 0 = no window

inline constexpr uint32_t WM_USER = 0x0400;

class AppMessageEvent final : public QEvent {
public:
    static QEvent::Type eventType();
    AppMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
        : QEvent(eventType()), message_(message), wParam_(wParam), lParam_(lParam)
    {}
    uint32_t message() const { return message_; }
    uintptr_t wParam() const { return wParam_; }
    intptr_t lParam() const { return lParam_; }

private:
    uint32_t message_;
    uintptr_t wParam_;
    intptr_t lParam_;
};

// Gives an object a handle; the object must call unregisterWindow before it dies.
WindowHandle registerWindow(QObject* receiver);
void unregisterWindow(WindowHandle handle);
QObject* windowObject(WindowHandle handle);

// Queues the message to the window's thread; false when the handle names no window.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

} // namespace platform
