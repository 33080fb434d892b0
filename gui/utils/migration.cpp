#include "gui/utils/migration.h"

#include "common/app_config/app_config.h"
#include "common/config/configuration.h"
#include "common/files/product_folders.h"
#include "common/log/log_categories.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineProfile>

namespace Utils
{
    bool migrateProductDataFolder(const QString&)
    {
        const QString dataPath = getProductDataPath();
        const QString folderName = config::get().string(config::values::product_name);
        if (QFileInfo::exists(dataPath))
        {
            qCInfo(lcMigration, "product data folder exists \"%s\"", dataPath.toUtf8().constData());
            return false;
        }

        const QString legacyPath = dataPath.left(dataPath.size() - folderName.size()) + QStringLiteral("Ulo Corvex");
        if (!QFileInfo::exists(legacyPath))
            return true;

        const QByteArray from = legacyPath.toUtf8();
        const QByteArray to = dataPath.toUtf8();
        qCInfo(lcMigration, "move \"%s\" to \"%s\"", from.constData(), to.constData());
        if (!QDir().rename(legacyPath, dataPath))
        {
            qCWarning(lcMigration, "failed to move \"%s\" to \"%s\"", from.constData(), to.constData());
            return false;
        }
        return true;
    }

    void migrateSettingsIni()
    {
        const QString oldFile = QStringLiteral("%1/settings.ini").arg(getSettingsPath());
        if (QFile::exists(oldFile))
        {
            qInfo("migrate settings.ini to app.ini");
            const QSettings old(oldFile, QSettings::IniFormat);
            for (const auto key : {"opengl/gpu_acceleration_mode", "webview/custom_chromium_flags", "webview/gpu_acceleration_mode"})
            {
                const QString name = QString::fromLatin1(key);
                if (old.contains(name))
                    GetAppConfig().setValue(name, old.value(name));
            }
        }
        QFile::remove(oldFile);
    }

    QList<QNetworkCookie> readLegacyCookies(QSqlDatabase& database)
    {
        static const QStringList names = {
            QStringLiteral("Brint"), QStringLiteral("sdcs"), QStringLiteral("ssdc"),
            QStringLiteral("ssdc_info"), QStringLiteral("GarageID"), QStringLiteral("im_OAuth2"),
        };
        QList<QNetworkCookie> cookies;
        QSqlQuery query(database);
        if (!query.exec(QStringLiteral("SELECT * FROM cookies")))
            return cookies;
        while (query.next())
        {
            const QString domain = query.value(1).toString();
            const QString name = query.value(2).toString();
            const QString value = query.value(3).toString();
            if (!names.contains(name))
                continue;
            QNetworkCookie cookie(name.toLocal8Bit(), value.toLocal8Bit());
            cookie.setDomain(domain);
            cookies.push_back(cookie);
        }
        return cookies;
    }

    void migrateCookies(QWebEngineProfile* profile)
    {
        if (!profile)
        {
            qCritical("no web engine profile available");
            return;
        }
        auto store = profile->cookieStore();
        if (!store)
        {
            qCritical("no cookie store available");
            return;
        }

        QList<QNetworkCookie> cookies;
        {
            const QString connection = QStringLiteral("qt_sql_default_connection");
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            database.setDatabaseName(QStringLiteral("%1/%2").arg(profile->persistentStoragePath(), QStringLiteral("Cookies")));
            // Opening must not create a database where there was none.
            database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            const bool opened = database.open();
            bool current = false;
            if (opened)
            {
                current = database.record(QStringLiteral("cookies")).contains(QStringLiteral("last_update_utc"));
                if (!current)
                    cookies = readLegacyCookies(database);
                database.close();
            }
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            if (!opened)
            {
                qCritical("can't open cookies database");
                return;
            }
            if (current)
            {
                qInfo("cookies already of chromium v122 format");
                return;
            }
        }

        for (const auto& cookie : std::as_const(cookies))
        {
            qInfo("migrating cookie %s with domain %s", cookie.name().constData(), cookie.domain().toUtf8().constData());
            store->setCookie(cookie, QUrl());
        }
        qInfo("cookies successfully migrated to chromium v122 format");
    }
}
