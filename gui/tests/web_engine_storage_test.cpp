#include "gui/tests/log_capture.h"

#include "common/app_config/app_config.h"
#include "common/files/product_folders.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/migration.h"
#include "gui/utils/web_engine_storage.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace
{
    // An old cookie database: the web engine's earlier schema without "last_update_utc".
    void makeCookieDatabase(const QString& path, bool currentSchema, const QList<std::pair<QString, QString>>& rows)
    {
        const QString connection = QStringLiteral("make-cookies");
        {
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(currentSchema
                ? QStringLiteral("CREATE TABLE cookies (creation_utc INTEGER, host_key TEXT, name TEXT, value TEXT, last_update_utc INTEGER)")
                : QStringLiteral("CREATE TABLE cookies (creation_utc INTEGER, host_key TEXT, name TEXT, value TEXT)")));
            for (const auto& [name, value] : rows)
            {
                query.prepare(QStringLiteral("INSERT INTO cookies (creation_utc, host_key, name, value) VALUES (1, '.example.org', ?, ?)"));
                query.addBindValue(name);
                query.addBindValue(value);
                ASSERT_TRUE(query.exec());
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
}

TEST(WebEngineStorage, PathsUnderTheProgramsFoldersMoveIntoTheProductData)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString target = Utils::getProductDataPath() + QStringLiteral("/webengine/");

    EXPECT_EQ(Utils::getWebEngineStoragePath(cache + QStringLiteral("/QtWebEngine/Local")), target + QStringLiteral("QtWebEngine/Local"));
    EXPECT_EQ(Utils::getWebEngineStoragePath(data + QStringLiteral("/QtWebEngine/local")), target + QStringLiteral("QtWebEngine/local"));
    // Letter case is ignored in the match and kept in the rest.
    EXPECT_EQ(Utils::getWebEngineStoragePath(cache.toUpper() + QStringLiteral("/A/b")), target + QStringLiteral("A/b"));

    LogCapture log;
    EXPECT_EQ(Utils::getWebEngineStoragePath(QStringLiteral("/srv/elsewhere/x")), QStringLiteral("/srv/elsewhere/x"));
    EXPECT_TRUE(log.contains(QStringLiteral("unexpected path /srv/elsewhere/x")));
    EXPECT_EQ(Utils::getWebEngineStoragePath(QString()), QString());

    Utils::setWebEngineProfilePaths(nullptr);
}

TEST(WebEngineStorage, LocalProfileIsMadeOnceWithMovedFolders)
{
    auto& hub = Utils::InterConnector::instance();
    hub.setMainWindow(nullptr);
    QWebEngineProfile* profile = hub.getLocalWebProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->parent(), nullptr);
    EXPECT_EQ(profile->storageName(), QStringLiteral("local"));
    EXPECT_EQ(hub.getLocalWebProfile(), profile);
    const QString target = Utils::getProductDataPath() + QStringLiteral("/webengine/");
    EXPECT_TRUE(profile->cachePath().startsWith(target)) << profile->cachePath().toStdString();
    EXPECT_TRUE(profile->persistentStoragePath().startsWith(target)) << profile->persistentStoragePath().toStdString();

    // An off-the-record profile keeps its cache path.
    QWebEngineProfile offTheRecord;
    const QString cachePath = offTheRecord.cachePath();
    Utils::setWebEngineProfilePaths(&offTheRecord);
    EXPECT_EQ(offTheRecord.cachePath(), cachePath);
}

TEST(Migration, ProductDataFolderMovesOnlyIntoAnEmptyPlace)
{
    const QString current = Utils::getProductDataPath();
    const QString legacy = QFileInfo(current).dir().filePath(QStringLiteral("Ulo Corvex"));
    QDir(current).removeRecursively();
    QDir(legacy).removeRecursively();

    // A new installation: nothing to move.
    EXPECT_TRUE(Utils::migrateProductDataFolder(QString()));
    EXPECT_FALSE(QFileInfo::exists(current));

    ASSERT_TRUE(QDir().mkpath(legacy));
    QFile marker(legacy + QStringLiteral("/old.txt"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    LogCapture log;
    EXPECT_TRUE(Utils::migrateProductDataFolder(QString()));
    EXPECT_TRUE(QFileInfo::exists(current + QStringLiteral("/old.txt")));
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(log.contains(QStringLiteral("move \"%1\" to \"%2\"").arg(legacy, current)));

    // Both present: nothing is renamed.
    ASSERT_TRUE(QDir().mkpath(legacy));
    EXPECT_FALSE(Utils::migrateProductDataFolder(QString()));
    EXPECT_TRUE(QFileInfo::exists(legacy));
    EXPECT_TRUE(log.contains(QStringLiteral("product data folder exists \"%1\"").arg(current)));
    QDir(legacy).removeRecursively();
}

TEST(Migration, SettingsIniHandsItsOptionsToTheOptionsFile)
{
    ASSERT_TRUE(QDir().mkpath(Utils::getProductDataPath()));
    GetAppConfig().init(Utils::getProductDataPath());
    ASSERT_TRUE(QDir().mkpath(Utils::getSettingsPath()));
    const QString oldFile = Utils::getSettingsPath() + QStringLiteral("/settings.ini");
    {
        QSettings old(oldFile, QSettings::IniFormat);
        old.setValue(QStringLiteral("webview/gpu_acceleration_mode"), 2);
        old.setValue(QStringLiteral("unrelated/key"), 5);
    }
    const QVariant chromiumFlags = GetAppConfig().value(QStringLiteral("webview/custom_chromium_flags"));
    Utils::migrateSettingsIni();
    EXPECT_EQ(GetAppConfig().webviewGpuAccelerationMode(), 2);
    EXPECT_EQ(GetAppConfig().value(QStringLiteral("webview/custom_chromium_flags")), chromiumFlags);
    EXPECT_FALSE(QFile::exists(oldFile));

    Utils::migrateSettingsIni(); // nothing left to do
    EXPECT_EQ(GetAppConfig().webviewGpuAccelerationMode(), 2);
}

TEST(Migration, OnlyTheSignInCookiesOfAnOldDatabaseAreRead)
{
    const QString path = QDir::temp().filePath(QStringLiteral("legacy-cookies.db"));
    QFile::remove(path);
    makeCookieDatabase(path, false, {{"Brint", "b1"}, {"brint", "x"}, {"sdcs", "s"}, {"tracker", "t"}, {"im_OAuth2", "o"}});
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        const auto cookies = Utils::readLegacyCookies(db);
        QStringList names;
        for (const auto& cookie : cookies)
        {
            names << QString::fromLatin1(cookie.name());
            EXPECT_EQ(cookie.domain(), QStringLiteral(".example.org"));
            EXPECT_TRUE(cookie.isSessionCookie());
        }
        EXPECT_EQ(names, (QStringList{"Brint", "sdcs", "im_OAuth2"}));
        EXPECT_EQ(cookies.value(0).value(), QByteArray("b1"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("read"));
}

TEST(Migration, CookiesReachTheProfilesStoreOnceWithoutTheirValuesLogged)
{
    LogCapture log;
    Utils::migrateCookies(nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("no web engine profile available")));

    QWebEngineProfile profile(QStringLiteral("migration"));
    ASSERT_TRUE(QDir().mkpath(profile.persistentStoragePath()));
    const QString database = profile.persistentStoragePath() + QStringLiteral("/Cookies");

    // No database: nothing is created in the web engine's place.
    log.clear();
    QFile::remove(database);
    Utils::migrateCookies(&profile);
    EXPECT_TRUE(log.contains(QStringLiteral("can't open cookies database")));
    EXPECT_FALSE(QFile::exists(database));

    makeCookieDatabase(database, false, {{"Brint", "secret-value"}, {"other", "o"}});
    log.clear();
    Utils::migrateCookies(&profile);
    EXPECT_TRUE(log.contains(QStringLiteral("migrating cookie Brint with domain .example.org")));
    EXPECT_TRUE(log.contains(QStringLiteral("cookies successfully migrated to chromium v122 format")));
    EXPECT_FALSE(log.messages().join(u'\n').contains(QStringLiteral("secret-value")));
    EXPECT_FALSE(log.contains(QStringLiteral("migrating cookie other with domain .example.org")));

    // A database already in the current schema copies nothing.
    QFile::remove(database);
    makeCookieDatabase(database, true, {{"Brint", "v"}});
    log.clear();
    Utils::migrateCookies(&profile);
    EXPECT_TRUE(log.contains(QStringLiteral("cookies already of chromium v122 format")));
    EXPECT_FALSE(log.messages().join(u'\n').contains(QStringLiteral("migrating cookie")));
}
