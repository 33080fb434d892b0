#include "gui/utils/image_tasks.h"

#include <QBuffer>
#include <QImageReader>

namespace Utils
{
    LoadPixmapFromDataTask::LoadPixmapFromDataTask(QByteArray data, QSize maxSize)
        : data_(std::move(data))
        , maxSize_(maxSize)
    {
        setAutoDelete(true);
    }

    void LoadPixmapFromDataTask::run()
    {
        QBuffer buffer(&data_);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        if (maxSize_.isValid() && reader.size().isValid())
        {
            const auto size = reader.size();
            if (size.width() > maxSize_.width() || size.height() > maxSize_.height())
                reader.setScaledSize(size.scaled(maxSize_, Qt::KeepAspectRatio));
        }
        Q_EMIT loadedSignal(reader.read());
    }
}
