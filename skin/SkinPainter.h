#pragma once
// Draws one skin bitmap of the manifest. Needs a QGuiApplication (fonts).

#include "core/SkinManifest.h"

#include <QImage>

namespace skin {

// The picture of one entry, exactly entry.width x entry.height, opaque RGB.
QImage paintSkinBitmap(const SkinBitmap& entry);

} // namespace skin
