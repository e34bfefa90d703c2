#include "controls/SkinImage.h"

#include "platform/Paths.h"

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

void reportUnloadable(const std::string& file)
{
    std::lock_guard lock(g_traceGuard);
    if (!g_reported.insert(file).second)
        return;
    const std::string line = "Skin bitmap " + file + " could not be loaded";
    if (g_traceSink)
        g_traceSink(line);
    else
        std::fprintf(stderr, "corvexa: %s\n", line.c_str());
}
} // namespace

void setSkinTraceSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(g_traceGuard);
    g_traceSink = std::move(sink);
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
