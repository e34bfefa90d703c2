#pragma once
// Whether the window's thread goes on with its events through a wait: a timer of the
// calling thread that counts its ticks while the object lives. A wait that blocks the
// thread lets none fire; a loaded machine may let only few fire.

#include <QObject>
#include <QTimer>

namespace testfakes {

class WindowTicks {
public:
    WindowTicks()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++ticks_; });
        timer_.start(20);
    }
    WindowTicks(const WindowTicks&) = delete;
    WindowTicks& operator=(const WindowTicks&) = delete;

    // Stops counting; the ticks so far.
    int stop()
    {
        timer_.stop();
        return ticks_;
    }

private:
    QTimer timer_;
    int ticks_ = 0;
};

} // namespace testfakes
