#pragma once
// Picture decoding off the GUI thread.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRunnable>
#include <QSize>

namespace Utils
{
    // Decodes picture bytes on the global thread pool, scaled down to fit `maxSize` when it is
    // valid, and emits the image (null when the bytes are not a picture).
    class LoadPixmapFromDataTask : public QObject, public QRunnable
    {
        Q_OBJECT

    Q_SIGNALS:
        void loadedSignal(const QImage& image);

    public:
        LoadPixmapFromDataTask(QByteArray data, QSize maxSize = {});
        void run() override;

    private:
        QByteArray data_;
        QSize maxSize_;
    };
}
