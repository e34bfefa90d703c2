/*
 * Keeps a small state machine fed by the window's mouse handlers: press() arms it, move() decides
 * between the window manager and following the pointer, and release() returns it to Idle.
 * Positions are global, because local ones would shift along with the moving window.
 */
#include "controls/FramelessDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace controls {

namespace {

// One starter shared by all instances; being a function static, it is constructed at first use.
FramelessDrag::SystemMoveStarter& starter()
{
    static FramelessDrag::SystemMoveStarter s;
    return s;
}

bool startSystemMove(QWindow& window)
{
    if (starter())
        return starter()(window);
    return window.startSystemMove();
}

} // namespace

void FramelessDrag::setSystemMoveStarter(SystemMoveStarter s) { starter() = std::move(s); }

bool FramelessDrag::press(const QMouseEvent& e)
{
    if (e.button() != Qt::LeftButton)
        return false;
    state_ = State::Pressed;
    pressGlobal_ = e.globalPosition().toPoint();
    // With the window at (100, 50) and a press at (130, 60) the offset is (30, 10); a pointer at
    // (200, 100) then puts the window at (170, 90).
    offset_ = pressGlobal_ - window_.frameGeometry().topLeft();
    return true;
}

bool FramelessDrag::move(const QMouseEvent& e)
{
    if (state_ == State::Idle)
        return false;
    if (!(e.buttons() & Qt::LeftButton)) {
        // The release went elsewhere (another window or a grab took it).
        state_ = State::Idle;
        return false;
    }
    const QPoint global = e.globalPosition().toPoint();
    switch (state_) {
    case State::Pressed: {
        // Still counted as part of the drag, though the window stays put.
        if ((global - pressGlobal_).manhattanLength() < QApplication::startDragDistance())
            return true;
        QWindow* handle = window_.windowHandle();
        if (handle && startSystemMove(*handle)) {
            state_ = State::SystemMove;
            return true;
        }
        state_ = State::Following;
        window_.move(global - offset_);
        return true;
    }
    case State::Following: window_.move(global - offset_); return true;
    case State::SystemMove:
    case State::Idle: break;
    }
    return true;
}

void FramelessDrag::release() { state_ = State::Idle; }

} // namespace controls
