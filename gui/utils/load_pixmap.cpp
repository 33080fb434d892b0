#include "gui/utils/load_pixmap.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

namespace Utils
{
    bool loadPixmap(const QString& path, const QSize& targetSize, QPixmap& result, QSize& originalSize, int)
    {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        reader.setDecideFormatFromContent(true);
        QImage image;
        if (!reader.read(&image))
        {
            qWarning("read image from file %s failed", qPrintable(path));
            return false;
        }
        originalSize = image.size();
        if (targetSize.isValid() && !targetSize.isEmpty() && targetSize != image.size())
            image = image.scaled(targetSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!QCoreApplication::instance())
            return false;
        result = QPixmap::fromImage(std::move(image));
        return true;
    }
}
