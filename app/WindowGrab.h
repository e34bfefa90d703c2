#pragma once
// A picture of the program's first window for documentation and checks: when the
// environment variable CORVEXA_SCREENSHOT names a file, the first top-level window
// that shows is grabbed into it (PNG, transparent outside a window's mask) once it
// has painted; the program then runs on as usual.

#include <QObject>
#include <QString>

namespace startup {

class WindowGrabber final : public QObject {
public:
    // Does nothing when path is empty.
    explicit WindowGrabber(QString path, QObject* parent = nullptr);
    ~WindowGrabber() override;

    // The file named by CORVEXA_SCREENSHOT, or empty.
    static QString pathFromEnvironment();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_path;
    bool m_armed = false;
};

} // namespace startup
