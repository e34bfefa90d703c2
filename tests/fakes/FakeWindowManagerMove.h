#pragma once
// Stands in for a window manager that carries out a window's system move. From the
// start request on, the window follows the pointer until the next button press, which
// the manager keeps for itself (the program never sees it). A release that reached the
// program before the request does not end the move: that is how a real manager
// behaves when a move is asked for after the button went up.

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include "controls/FramelessDrag.h"

namespace testfakes {

class FakeWindowManagerMove : public QObject {
public:
    FakeWindowManagerMove()
    {
        controls::FramelessDrag::setSystemMoveStarter([this](QWindow& window) {
            ++starts;
            window_ = &window;
            anchor_ = lastGlobal_ - window.position();
            return true;
        });
        qApp->installEventFilter(this);
    }
    ~FakeWindowManagerMove() override
    {
        qApp->removeEventFilter(this);
        controls::FramelessDrag::setSystemMoveStarter({});
    }
    bool moving() const { return !window_.isNull(); }
    int starts = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Each pointer event reaches the window first, then its widgets: look once.
        if (!watched->isWindowType())
            return false;
        switch (e->type()) {
        case QEvent::MouseMove:
            lastGlobal_ = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            if (window_) {
                window_->setPosition(lastGlobal_ - anchor_);
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
            lastGlobal_ = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            if (window_) {
                window_.clear(); // the click that ends the move
                return true;
            }
            return false;
        default: return false;
        }
    }

private:
    QPointer<QWindow> window_;
    QPoint anchor_;
    QPoint lastGlobal_;
};

} // namespace testfakes
