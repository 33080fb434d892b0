#pragma once
// Reading a picture file into a pixmap, on any thread.

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QPixmap>

namespace Utils
{
    // Reads the file, applying its orientation and detecting the format from the content when
    // the name does not tell it; scales to `targetSize` when that is valid. True, with the
    // pixmap set, only when the picture was read and an application object exists.
    bool loadPixmap(const QString& path, const QSize& targetSize, QPixmap& result, QSize& originalSize, int mode = 0);
}
