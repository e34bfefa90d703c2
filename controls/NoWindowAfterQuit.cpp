#include "controls/NoWindowAfterQuit.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace controls {

namespace {

class WindowGuard final : public QObject {
public:
    WindowGuard(std::function<bool()> quitBegun, QObject* parent) : QObject(parent), quitBegun_(std::move(quitBegun)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A Show that the window system sends (a window restored from the task bar)
        // comes for a window that is on screen already: the quit closes those.
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || !quitBegun_ || !quitBegun_())
            return false;
        // The widget shows (its state is visible, its modal loop may start), but its
        // platform window is never made visible: the show goes on without mapping it.
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        // Closed once the code that showed it reaches an event loop (a modal loop that
        // the show starts ends then). Not here: a window hidden before its exec's loop
        // runs would leave that loop waiting for ever.
        QMetaObject::invokeMethod(
            widget,
            [window = QPointer<QWidget>(widget)] {
                if (window == nullptr || !window->isVisible())
                    return;
                window->close();
                if (window != nullptr && window->isVisible())
                    window->hide();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::function<bool()> quitBegun_;
};

} // namespace

void openNoWindowAfterQuit(QApplication& app, std::function<bool()> quitBegun)
{
    app.installEventFilter(new WindowGuard(std::move(quitBegun), &app));
}

} // namespace controls
