#include "testing/messenger_service/wallpapers.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace messenger_service {

wallpaper_store wallpaper_store::demo()
{
    wallpaper_store store;
    int hue = 0;
    for (const QString& id : demo_ids()) {
        store.add(id + QStringLiteral("/image.jpg"), draw_wallpaper(320, 480, hue));
        store.add(id + QStringLiteral("/thumb.jpg"), draw_wallpaper(40, 60, hue));
        hue += 110;
    }
    return store;
}

QStringList wallpaper_store::demo_ids()
{
    return {QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")};
}

void wallpaper_store::add(const QString& path, const QByteArray& bytes)
{
    // Whole seconds: the HTTP dates that clients send back have no finer grain.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    pictures_.insert(path, wallpaper_picture{bytes, now});
}

const wallpaper_picture* wallpaper_store::find(const QString& path) const
{
    const auto it = pictures_.constFind(path);
    return it == pictures_.constEnd() ? nullptr : &it.value();
}

QByteArray draw_wallpaper(int width, int height, int hue)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const QRgb line = QColor::fromHsv(hue % 360, 90, 120 + (y * 120) / std::max(height, 1)).rgb();
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, ((x / 16 + y / 16) % 2) ? line : QColor(line).lighter(110).rgb());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 85)) {
        bytes.clear();
        buffer.seek(0);
        image.save(&buffer, "PNG");
    }
    return bytes;
}

}
