#include "gui/utils/web_engine_storage.h"

#include "common/files/product_folders.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>
#include <QtWebEngineCore/QWebEngineProfile>

namespace Utils
{
    QString getWebEngineStoragePath(const QString& path)
    {
        // The web engine puts a profile's cache under the program's XDG cache folder and its
        // storage under the program's XDG data folder; these take the place of the local and the
        // roaming application-data folders.
        const QString lower = path.toLower();
        const QString bases[] = {
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
        };
        for (const auto& base : bases)
        {
            if (base.isEmpty())
                continue;
            const QString marker = (base + u'/').toLower();
            const auto index = lower.indexOf(marker);
            if (index < 0)
                continue;
            const QString rest = path.mid(index + marker.size());
            return QStringLiteral("%1/%2/%3").arg(getProductDataPath(), QStringLiteral("webengine"), rest);
        }
        qCritical("unexpected path %s", path.toUtf8().constData());
        return path;
    }

    void setWebEngineProfilePaths(QWebEngineProfile* profile)
    {
        if (!profile)
            return;
        if (!profile->isOffTheRecord())
            profile->setCachePath(getWebEngineStoragePath(profile->cachePath()));
        profile->setPersistentStoragePath(getWebEngineStoragePath(profile->persistentStoragePath()));
    }
}
