#pragma once
// Which platform windows were made visible while the object lives: the window system
// side of a show (QWindow's own Show event, which only a window that is really put on
// screen gets), not the widget's state. A widget that is shown but never mapped leaves
// no trace here.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWindow>

namespace testfakes {

class ShownWindows final : public QObject {
public:
    ShownWindows() { QCoreApplication::instance()->installEventFilter(this); }
    ~ShownWindows() override { QCoreApplication::instance()->removeEventFilter(this); }
    ShownWindows(const ShownWindows&) = delete;
    ShownWindows& operator=(const ShownWindows&) = delete;

    // The titles of the windows made visible, in order.
    const QStringList& titles() const { return titles_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType())
            titles_ << static_cast<QWindow*>(watched)->title();
        return false;
    }

private:
    QStringList titles_;
};

} // namespace testfakes
