#pragma once
// "Select PTZ device": the small modal dialog in which the operator types the number
// of the pan-tilt-zoom camera the control panel is to steer. It offers the current
// target's number as its start value and reports how it was left: 1 OK (with the
// typed number), 2 CANCEL (also the close box and the Escape key), 20 ESC ("Back to
// control center"). The caller decides what the number means.

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace viewer {

inline constexpr int kPtzSelectOk = 1;
inline constexpr int kPtzSelectCancel = 2;
inline constexpr int kPtzSelectEsc = 20;

class PTZSelectDialog : public QDialog {
public:
    // currentIsMaster: the current target is a master (CANCEL takes the ESC key's
    // place, ESC is hidden). currentOrdinal: the current target's ordinal among the
    // used targets of its kind; the field starts with that number + 1.
    PTZSelectDialog(bool currentIsMaster, int currentOrdinal, float uiScale = 1.0f, QWidget* parent = nullptr);

    int m_nPtzNumber = 0;

    // OK with a field that holds no decimal number: the text to show; the dialog stays.
    // Tests replace the handler; by default a message box.
    std::function<void(const QString&)> onInvalidNumber;

    QLineEdit* numberEdit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* escButton() const { return m_esc; }

    void accept() override;
    // CANCEL, the close box and the Escape key end with 2.
    void reject() override;

private:
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_esc = nullptr;
};

} // namespace viewer
