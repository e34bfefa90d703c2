#pragma once
// Three small dialogs that are complete but that no window opens: a "Connecting"
// wait box that gives up after 20 seconds, the skinned application-information box
// and an empty "Address Book" list window.

#include <QDialog>
#include <QImage>
#include <QString>

#include "controls/FramelessDrag.h"

#include <functional>

class CVtxButton;
class QLabel;
class QTimer;

namespace platform {
class Event;
}

namespace connection {

class CDetectServerDialog : public QDialog {
public:
    // detected: the event whose signal ends the wait (may be null).
    explicit CDetectServerDialog(QWidget* parent = nullptr, platform::Event* detected = nullptr);

    // How the program ends after the 20 s or on Cancel; tests replace it.
    std::function<void()> endProgram;
    std::function<void(const QString&)> showMessage;

    QString progressText() const;
    bool detected() const { return m_fDetected; }
    // The dots counter shared by every instance (1 to 11).
    static int dots();
    static void resetDots();

    void onDotsTimer();
    void onGiveUpTimer();

private:
    void afterTimer();
    platform::Event* m_detectedEvent;
    bool m_fDetected = false;
    QLabel* m_progress;
    QTimer* m_dotsTimer;
    QTimer* m_giveUpTimer;
};

class CApplicationInfoDialog : public QDialog {
public:
    explicit CApplicationInfoDialog(QWidget* parent = nullptr);
    bool isComplete() const { return m_fComplete; }
    const QString& version() const { return m_strVersion; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage m_hBackground;
    QImage m_hLogo;
    QString m_strVersion;
    CVtxButton* m_btnOK = nullptr;
    bool m_fComplete = false;
    controls::FramelessDrag m_drag{*this};
};

class CAddressListDialog : public QDialog {
public:
    explicit CAddressListDialog(QWidget* parent = nullptr);
};

} // namespace connection
