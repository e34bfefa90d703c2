// A key held down, sent through the platform layer as the X server sends it (a
// release and a press of one time stamp for each repeat, unmarked): Return, Enter,
// Escape and Space reach a widget once, and once more only when pressed afresh;
// keys that type or move keep repeating, and so does Space in a text field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <map>

#include "fakes/QtTestApp.h"
#include "fakes/XKeys.h"

namespace {

using testfakes::XKeyboard;

const auto* const kHeldKeysQtApp = testfakes::useQtApp();

// A focusable widget that takes no text and counts the presses it gets, by key.
class KeyProbe : public QWidget {
public:
    KeyProbe() { setFocusPolicy(Qt::StrongFocus); }
    std::map<int, int> presses;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        ++presses[e->key()];
        e->accept();
    }
};

class HeldKeys : public ::testing::Test {
protected:
    HeldKeys()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(probe);
        layout->addWidget(edit);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
    QWidget window;
    KeyProbe* probe = new KeyProbe;
    QLineEdit* edit = new QLineEdit;
};

TEST_F(HeldKeys, KeysThatActActOnceAndKeysThatTypeKeepRepeating)
{
    constexpr int kRepeats = 5;
    const struct {
        const char* name;
        int key;
        bool intoText; // at the line edit, else at the probe
        int reached;   // presses (or characters) one hold gives
    } cases[] = {
        {"Return", Qt::Key_Return, false, 1},
        {"Enter", Qt::Key_Enter, false, 1},
        {"Escape", Qt::Key_Escape, false, 1},
        {"Space on a widget that takes no text", Qt::Key_Space, false, 1},
        {"Up", Qt::Key_Up, false, 1 + kRepeats},
        {"Space in a text field", Qt::Key_Space, true, 1 + kRepeats},
        {"a letter in a text field", Qt::Key_A, true, 1 + kRepeats},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe->presses.clear();
        edit->clear();
        QWidget* target = c.intoText ? static_cast<QWidget*>(edit) : probe;
        const auto reached = [&] { return c.intoText ? int(edit->text().size()) : probe->presses[c.key]; };
        XKeyboard::hold(target, c.key, kRepeats);
        XKeyboard::deliver();
        EXPECT_EQ(reached(), c.reached);
        // Held again after it came up: a fresh press acts again.
        XKeyboard::hold(target, c.key, kRepeats);
        XKeyboard::deliver();
        EXPECT_EQ(reached(), 2 * c.reached);
    }

    // A held Backspace keeps deleting.
    edit->setText(QStringLiteral("abcdefgh"));
    XKeyboard::hold(edit, Qt::Key_Backspace, kRepeats);
    XKeyboard::deliver();
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
}

// One time stamp on the release of one key and the press of another is two keys
// typed within the same millisecond, not a repeat; a press that Qt marked as a
// repeat is one whatever its time stamp.
TEST_F(HeldKeys, OnlyTheSameKeysReleaseOrQtsMarkMakesARepeat)
{
    probe->setFocus();
    QWindow* w = window.windowHandle();
    QWindowSystemInterface::handleExtendedKeyEvent(w, 500, QEvent::KeyPress, Qt::Key_Up, {}, 0, 0, 0);
    QWindowSystemInterface::handleExtendedKeyEvent(w, 600, QEvent::KeyRelease, Qt::Key_Up, {}, 0, 0, 0);
    QWindowSystemInterface::handleExtendedKeyEvent(w, 600, QEvent::KeyPress, Qt::Key_Return, {}, 0, 0, 0,
                                                   QStringLiteral("\r"));
    QWindowSystemInterface::handleExtendedKeyEvent(w, 700, QEvent::KeyRelease, Qt::Key_Return, {}, 0, 0, 0,
                                                   QStringLiteral("\r"), true);
    QWindowSystemInterface::handleExtendedKeyEvent(w, 750, QEvent::KeyPress, Qt::Key_Return, {}, 0, 0, 0,
                                                   QStringLiteral("\r"), true);
    QWindowSystemInterface::handleExtendedKeyEvent(w, 800, QEvent::KeyRelease, Qt::Key_Return, {}, 0, 0, 0,
                                                   QStringLiteral("\r"));
    QApplication::processEvents();
    EXPECT_EQ(probe->presses[Qt::Key_Up], 1);
    EXPECT_EQ(probe->presses[Qt::Key_Return], 1);
}

} // namespace
