#pragma once
// Keys as the X server sends them, handed to the platform layer as Qt's xcb plugin
// hands them on: a press, then while the key stays down one release and one press
// per repeat, both with the same time stamp and, as mostly on X, not marked as a
// repeat; the release when the key comes up. The strokes are queued here and fed to
// the window that has the keyboard when each one's turn comes, one a turn of the
// event loop: a press that opens a modal window leaves the strokes after it to that
// window (the X server sends them to the window the window manager focused), and
// they reach it while it is up.

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <deque>

#include "fakes/QtTestApp.h"

namespace testfakes {

class XKeyboard {
public:
    // Each call queues its strokes; deliver() feeds them. A target gets the focus
    // (its window made the active one) before its strokes; none leaves the focus
    // where it is.
    static void press(QWidget* target, int key) { add(target, QEvent::KeyPress, key, nextTime()); }
    static void release(QWidget* target, int key) { add(target, QEvent::KeyRelease, key, nextTime()); }
    // A key typed once: a fresh press, then its release.
    static void type(QWidget* target, int key)
    {
        press(target, key);
        release(nullptr, key);
    }
    // times repeats of a key that is down: a release and a press of one time stamp each.
    static void repeat(QWidget* target, int key, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            const ulong stamp = nextTime();
            add(i == 0 ? target : nullptr, QEvent::KeyRelease, key, stamp);
            add(nullptr, QEvent::KeyPress, key, stamp);
        }
    }
    // A key pressed, held down through repeats repeats, then let go.
    static void hold(QWidget* target, int key, int repeats)
    {
        press(target, key);
        repeat(nullptr, key, repeats);
        release(nullptr, key);
    }
    // Feeds every queued stroke; returns once each has been handled.
    static void deliver()
    {
        QTimer::singleShot(0, qApp, &XKeyboard::feedNext);
        pumpUntil([] { return strokes().empty(); });
        QApplication::processEvents();
    }

private:
    struct Stroke {
        QPointer<QWidget> target;
        bool focus = false;
        QEvent::Type type;
        int key;
        ulong stamp;
    };
    static std::deque<Stroke>& strokes()
    {
        static std::deque<Stroke> queue;
        return queue;
    }
    static void add(QWidget* target, QEvent::Type type, int key, ulong stamp)
    {
        strokes().push_back({target, target != nullptr, type, key, stamp});
    }
    static QPointer<QWidget>& keyboardWindow()
    {
        static QPointer<QWidget> window;
        return window;
    }
    static ulong nextTime()
    {
        // X time in milliseconds: each stroke a few later than the one before.
        static ulong time = 100000;
        return time += 33;
    }
    static QString textOf(int key)
    {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return QStringLiteral("\r");
        case Qt::Key_Escape: return QStringLiteral("\x1b");
        case Qt::Key_Backspace: return QStringLiteral("\b");
        case Qt::Key_Space: return QStringLiteral(" ");
        default: return key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key - Qt::Key_A + 'a')) : QString();
        }
    }
    // One stroke a turn; the next one's turn is set before this one is handed over,
    // so that a modal window this one opens gets the next while it is up.
    static void feedNext()
    {
        if (strokes().empty())
            return;
        const Stroke s = strokes().front();
        strokes().pop_front();
        if (s.focus && s.target != nullptr) {
            QWidget* window = s.target->window();
            if (QApplication::activeWindow() != window) {
                window->activateWindow();
                QApplication::processEvents();
            }
            if (s.target != window)
                s.target->setFocus(Qt::OtherFocusReason);
        }
        QTimer::singleShot(0, qApp, &XKeyboard::feedNext);
        // The window that has the keyboard: the modal one that is up, else the
        // active one; once a window closed, the one the keys went to before (where
        // the window manager gives the focus back).
        if (s.target != nullptr)
            keyboardWindow() = s.target->window();
        QWidget* to = QApplication::activeModalWidget();
        if (to == nullptr)
            to = QApplication::activeWindow();
        if (to == nullptr || !to->isVisible())
            to = keyboardWindow();
        if (to == nullptr || !to->isVisible() || to->windowHandle() == nullptr)
            return;
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            to->windowHandle(), s.stamp, s.type, s.key, Qt::NoModifier, textOf(s.key));
    }
};

} // namespace testfakes
