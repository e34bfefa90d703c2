#include "controls/SkinImage.h"

#include "controls/MessageBox.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace controls {

std::string skinFilePath(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.empty() && p.front() == '/')
        return p;
    return platform::programFolder() + p;
}

namespace {
std::mutex g_traceGuard;
std::function<void(const std::string&)> g_traceSink;
std::set<std::string> g_reported; // files already named on the trace
std::function<void(const std::string&)> g_failureNotice;
bool g_failureTold = false; // the operator was told of a failed skin file

// The notice's text: the folder of the file and the file.
std::string failureText(const std::string& file)
{
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    return "Skin bitmaps in the folder " + folder + " could not be loaded, the first: " + name
        + ".\nThe windows are shown without them; trace.log names every file that failed.";
}

void reportUnloadable(const std::string& file)
{
    std::function<void(const std::string&)> notice;
    {
        std::lock_guard lock(g_traceGuard);
        if (!g_reported.insert(file).second)
            return;
        const std::string line = "Skin bitmap " + file + " could not be loaded";
        if (g_traceSink)
            g_traceSink(line);
        else
            std::fprintf(stderr, "corvexa: %s\n", line.c_str());
        if (g_failureNotice && !g_failureTold) {
            g_failureTold = true;
            notice = g_failureNotice;
        }
    }
    if (notice)
        notice(failureText(file));
}
} // namespace

void setSkinTraceSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(g_traceGuard);
    g_traceSink = std::move(sink);
}

void setSkinFailureNotice(std::function<void(const std::string& text)> notice)
{
    std::lock_guard lock(g_traceGuard);
    g_failureNotice = std::move(notice);
    g_failureTold = false;
}

void showSkinFailureBox(const std::string& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    QMetaObject::invokeMethod(
        app,
        [message = QString::fromStdString(text)] {
            // Over the window that is open (the login dialog runs modal), and modal
            // itself, so that no modal window before it blocks its button.
            QWidget* over =
                QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
            auto* box =
                new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvexa"), message, QMessageBox::Ok, over);
            controls::fitTitle(*box);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
        },
        Qt::QueuedConnection);
}

QImage loadSkinImage(const std::string& path)
{
    const std::string file = skinFilePath(path);
    QImage image;
    if (!image.load(QString::fromStdString(file))) {
        reportUnloadable(file);
        return {};
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

void disableHighDpiScaling()
{
    // The platform's own factor (screen density, the desktop's text scaling) ...
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    // ... and the factors a desktop session may set for every program it starts.
    for (const char* name :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_DEVICE_PIXEL_RATIO", "QT_AUTO_SCREEN_SCALE_FACTOR"})
        ::unsetenv(name);
}

} // namespace controls
