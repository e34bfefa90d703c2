#include "guisupport/HeldKeys.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QWindow>

#include <optional>

namespace guisupport {

namespace {

// Whether focus takes typed text (a line edit, not a button).
bool takesText(QObject* focus)
{
    if (focus == nullptr)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// Whether a press of key in window acts (presses, answers, closes) rather than types.
bool actsOnce(const QKeyEvent& key, const QWindow& window)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return true;
    case Qt::Key_Space:
    case Qt::Key_Select: return !takesText(window.focusObject());
    default: return false;
    }
}

class HeldKeyJudge final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // The platform hands a key to the window; the window passes the same event
        // on to its focus widget, which is not judged a second time.
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType())
            return false;
        const auto& key = *static_cast<const QKeyEvent*>(event);
        const Stroke stroke{key.key(), key.nativeScanCode(), key.timestamp()};
        if (type == QEvent::KeyRelease) {
            lastRelease_ = stroke;
            return false;
        }
        // A platform that stamps no time (0) leaves only Qt's mark to go by.
        const bool repeat = key.isAutoRepeat() || (stroke.timestamp != 0 && lastRelease_ && *lastRelease_ == stroke);
        lastRelease_.reset();
        return repeat && actsOnce(key, *static_cast<QWindow*>(watched));
    }

private:
    struct Stroke {
        int key = 0;
        quint32 scanCode = 0;
        quint64 timestamp = 0;
        bool operator==(const Stroke&) const = default;
    };
    // The key event just before, when it was a release.
    std::optional<Stroke> lastRelease_;
};

} // namespace

void actOnceOnHeldKeys(QGuiApplication& app) { app.installEventFilter(new HeldKeyJudge(&app)); }

} // namespace guisupport
