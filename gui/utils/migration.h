#pragma once
// One-way moves of data left by earlier product generations and older file layouts.

#include <QtCore/QList>
#include <QtNetwork/QNetworkCookie>

class QSqlDatabase;
class QWebEngineProfile;

namespace Utils
{
    // Renames the predecessor's data folder to the product data folder when that does not exist.
    // True when the product data folder did not exist and no rename failed.
    bool migrateProductDataFolder(const QString& unused = {});
    // Moves the options that "settings.ini" still holds into the local options file, then deletes it.
    void migrateSettingsIni();
    // Carries the sign-in cookies of an old-format cookie database over into the profile's store.
    void migrateCookies(QWebEngineProfile* profile);
    QList<QNetworkCookie> readLegacyCookies(QSqlDatabase& database);
}
