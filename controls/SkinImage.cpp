#include "controls/SkinImage.h"

#include "platform/Paths.h"

#include <QString>

#include <algorithm>
#include <cstdlib>

namespace controls {

std::string skinFilePath(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.empty() && p.front() == '/')
        return p;
    return platform::programFolder() + p;
}

QImage loadSkinImage(const std::string& path)
{
    QImage image;
    if (!image.load(QString::fromStdString(skinFilePath(path))))
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

void disableHighDpiScaling()
{
    // The platform's own factor (screen density, the desktop's text scaling) ...
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    // ... and the factors a desktop session may set for every program it starts.
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_DEVICE_PIXEL_RATIO",
                             "QT_AUTO_SCREEN_SCALE_FACTOR"})
        ::unsetenv(name);
}

} // namespace controls
