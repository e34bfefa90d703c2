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
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
}

} // namespace controls
