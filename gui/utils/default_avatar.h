#pragma once
// Generated avatars and avatar picture helpers.

#include <QtGui/QPixmap>
#include <QtCore/QString>

namespace Utils
{
    // The placeholder id of call peers without an own avatar.
    QString getDefaultCallAvatarId();
    // Guests have "@guest" in their ids.
    bool isGuestId(const QString& id);

    // A square picture for an id without a real avatar: the name's initial in white on a
    // gradient of theme colours chosen from the id. An empty name draws a dashed placeholder;
    // an empty id and name use the primary colour. A size below 1 gives a null pixmap.
    QPixmap getDefaultAvatar(const QString& id, const QString& name, int size, bool sip);

    // The picture clipped to the circle inscribed in its shorter side; the flags do not change it.
    QPixmap roundImage(const QPixmap& picture, bool isDefault, bool flag);
}
