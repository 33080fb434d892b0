#pragma once
// The user's own proxy, through which TLS connections to ordinary (non-GOST) hosts are made.

#include <QString>
#include <QVariantMap>

struct UserProxySettings {
    enum class ProxyType : qint32 { None = 0, Http = 1, Socks4 = 2, Socks5 = 3 };

    ProxyType type = ProxyType::None;
    QString host;
    qint32 port = 0;
    QString username;
    QString password;

    // Reads "type", "host", "port", "username" and "password"; never fails.
    static UserProxySettings fromVariantMap(const QVariantMap& map);
    // "no proxy" or "<scheme>://<host>:<port>"; the credentials are never shown.
    QString toString() const;
};
