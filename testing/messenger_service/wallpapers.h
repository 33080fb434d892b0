#pragma once

// The image server's chat wallpapers: pictures served under "/images/wallpapers/" by their path.
// The demo set is drawn when the service starts; nothing is downloaded.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

namespace messenger_service {

struct wallpaper_picture {
    QByteArray bytes;
    QDateTime modified;
};

class wallpaper_store {
public:
    // The demo wallpapers "101", "102" and "103": "<id>/image.jpg" and "<id>/thumb.jpg".
    static wallpaper_store demo();
    static QStringList demo_ids();

    void add(const QString& path, const QByteArray& bytes);
    const wallpaper_picture* find(const QString& path) const;
    // The paths asked for so far, in order.
    const QStringList& requests() const { return requests_; }
    void note_request(const QString& path) { requests_ << path; }

private:
    QHash<QString, wallpaper_picture> pictures_;
    QStringList requests_;
};

// A small JPEG picture (PNG when no JPEG writer is at hand) of the given size and hue.
QByteArray draw_wallpaper(int width, int height, int hue);

}
