#pragma once
// A button in a dialog takes Return as a press of its own, and each repeat of a
// held key as one more; a dialog presses its default button on a Return that none
// of its children took. A Return held down on the box that ends an action would
// close the box and then, with every repeat, press the button that started the
// action again (or answer the question that follows it). The widgets given to
// takeFreshReturnOnly (buttons, and the dialogs whose default button would take the
// key) take Return and Enter only as fresh presses; a click, Space or a fresh
// Return still presses them.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <initializer_list>

namespace config::gui {

class FreshReturnOnly : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// owner keeps the filter.
inline void takeFreshReturnOnly(QObject* owner, std::initializer_list<QWidget*> widgets)
{
    auto* filter = new FreshReturnOnly(owner);
    for (QWidget* w : widgets)
        w->installEventFilter(filter);
}

} // namespace config::gui
