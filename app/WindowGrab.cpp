/*
 * Watches every event of the application for the first window or dialog to show, then saves its
 * picture when a short timer runs out. The armed flag drops at that show, so one grabber takes at
 * most one picture.
 */
#include "app/WindowGrab.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace startup {

namespace {

// Time the window is given to settle (focus frame, first hover) before the grab.
constexpr int kSettleMs = 300;

void grabWindow(QWidget* window, const QString& path)
{
    // The QRgb writes below need four bytes a pixel with an alpha channel.
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion mask = window->mask();
    // A window without a mask returns an empty region, which would otherwise clear the whole
    // picture.
    if (!mask.isEmpty()) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (!mask.contains(QPoint(x, y)))
                    line[x] = qRgba(0, 0, 0, 0);
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (image.save(path, "PNG"))
        std::fprintf(stderr, "corvexa: window grab written to %s\n", qPrintable(path));
    else
        std::fprintf(stderr, "corvexa: cannot write the window grab %s\n", qPrintable(path));
}

} // namespace

WindowGrabber::WindowGrabber(QString path, QObject* parent) : QObject(parent), m_path(std::move(path))
{
    if (!m_path.isEmpty() && qApp != nullptr) {
        m_armed = true;
        qApp->installEventFilter(this);
    }
}

WindowGrabber::~WindowGrabber()
{
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
}

QString WindowGrabber::pathFromEnvironment() { return qEnvironmentVariable("CORVEXA_SCREENSHOT"); }

bool WindowGrabber::eventFilter(QObject* watched, QEvent* event)
{
    if (m_armed && event->type() == QEvent::Show) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Tool tips and popup menus are top-level too, but their other window types keep them from
        // using up the grab.
        const bool window = widget != nullptr && widget->isWindow()
            && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog);
        if (window) {
            // Disarmed before the wait: a second window shown within the 300 ms starts no timer.
            m_armed = false;
            QPointer<QWidget> target(widget);
            const QString path = m_path;
            // The timer ends with this grabber, and a window deleted meanwhile leaves the guard
            // null, so nothing is written.
            QTimer::singleShot(kSettleMs, this, [target, path] {
                if (target)
                    grabWindow(target, path);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace startup
