#pragma once

#include <QtCore/QString>

class QWebEngineProfile;

namespace Utils
{
    // The web engine's folder under the product's data folder, or the path unchanged when it does
    // not lie in the application-data folder of the product.
    QString getWebEngineStoragePath(const QString& path);
    // Moves the profile's cache (unless off the record) and persistent storage there.
    void setWebEngineProfilePaths(QWebEngineProfile* profile);
}
