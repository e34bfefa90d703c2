#pragma once
// The about box of the viewer window (the program's icon, a version text and OK),
// and three small button helpers of the viewer window. The window opens no about
// box, as it has no system menu to ask for one, and nothing calls the helpers.

#include <QDialog>
#include <QString>

#include <string>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace core {
struct DeviceState;
}

namespace viewer {

class CAboutDialog : public QDialog {
public:
    // device: where the program's version text is kept.
    explicit CAboutDialog(const core::DeviceState& device, QWidget* parent = nullptr);

    QLabel* iconLabel() const { return m_icon; }
    QLabel* versionLabel() const { return m_version; }
    QPushButton* okButton() const { return m_ok; }

private:
    QLabel* m_icon = nullptr;
    QLabel* m_version = nullptr;
    QPushButton* m_ok = nullptr;
};

// The about box's version text: "Version " and the program's version.
QString AboutVersionText(const core::DeviceState& device);

// Puts the icon read from iconPath on the button at 16 x 16. 1 when done; 0 for no
// button or an icon that does not load (the button is then left as it was).
int SetButtonIcon16(QAbstractButton* button, const QString& iconPath);
// Puts the bitmap read from file (a skin path: relative to the program folder, '\'
// separators allowed) on the button at its own size. 1 when done; 0 for no button or
// a file that does not load (the button is then left as it was).
int SetButtonBitmapFromFile(QAbstractButton* button, const std::string& file);
// Does nothing; 0.
int DialogHelperNone();

} // namespace viewer
