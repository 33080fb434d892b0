#pragma once
// The settings record of a start: from the "settings" object of a "start" request or from the
// top-level object of a settings file.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct ServerSettings {
    QByteArray certPemPath;
    QByteArray keyPemPath;
    qint32 port = 0;
    QStringList gostHostsRaw;
    QStringList gostHostsRegex;
    QByteArray cacheDir;
    QByteArray replacementConfig;
    QVariantMap userProxySettings;
    QByteArray caCertificates;
    QStringList debugHostsRegex;
    QString qtSslBackend;

    static ServerSettings fromVariantMap(const QVariantMap& map);
};

// "<generic cache location>/ferrin".
QString defaultCacheDir();
