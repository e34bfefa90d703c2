#pragma once
// FramelessDrag: moving a window that has no system frame by a press on any free spot
// of its body. The window's own mouse handlers pass their events on to it.
//
// A move starts only once the pointer has travelled the start-drag distance with the
// left button still held. A plain click (a touchpad tap, a press and release with no
// time between them) never starts one: a move handed to the window manager at the
// press outlives a release that reaches the program before the manager has taken the
// pointer, and the window then follows the pointer until the next click, which the
// manager swallows to end its move.
//
// Once started, the move is handed to the window manager, which ends it itself at the
// release; where the manager cannot take it (no support, offscreen), the window
// follows the pointer here until the release.
//
// GUI thread only.

#include <QPoint>

#include <functional>

class QMouseEvent;
class QWidget;
class QWindow;

namespace controls {

class FramelessDrag {
public:
    explicit FramelessDrag(QWidget& window) : window_(window) {}

    // A left press on the body: remembers the point. True for a left press.
    bool press(const QMouseEvent& e);
    // True while the event belongs to a drag (the caller then need not handle it).
    bool move(const QMouseEvent& e);
    // The release ends whatever the press began.
    void release();
    // A move that the window itself carries out (no window manager took it).
    bool following() const { return state_ == State::Following; }

    // Hands a move to the window manager; true when the manager took it over.
    // Tests replace it; an empty function restores the platform's own.
    using SystemMoveStarter = std::function<bool(QWindow&)>;
    static void setSystemMoveStarter(SystemMoveStarter starter);

private:
    enum class State { Idle, Pressed, Following, SystemMove };
    QWidget& window_;
    State state_ = State::Idle;
    QPoint pressGlobal_;
    QPoint offset_; // pointer minus window origin, at the press
};

} // namespace controls
