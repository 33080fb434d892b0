#include "gost_proxy/server_settings.h"

#include <QStandardPaths>

QString defaultCacheDir() {
    return QStringLiteral("%1/%2").arg(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
                                       QStringLiteral("ferrin"));
}

ServerSettings ServerSettings::fromVariantMap(const QVariantMap& map) {
    ServerSettings s;
    s.certPemPath = map.value(QStringLiteral("cert_pem_path")).toByteArray();
    s.keyPemPath = map.value(QStringLiteral("key_pem_path")).toByteArray();
    s.port = map.value(QStringLiteral("port")).toInt();
    s.gostHostsRaw = map.value(QStringLiteral("gost_hosts_raw")).toStringList();
    s.gostHostsRegex = map.value(QStringLiteral("gost_hosts_regex")).toStringList();
    s.cacheDir = map.value(QStringLiteral("cache_dir"), defaultCacheDir()).toByteArray();
    s.replacementConfig = map.value(QStringLiteral("replacement_config")).toByteArray();
    s.userProxySettings = map.value(QStringLiteral("user_proxy_settings")).toMap();
    s.caCertificates = map.value(QStringLiteral("ca_certificates")).toByteArray();
    s.debugHostsRegex = map.value(QStringLiteral("debug_hosts_regex")).toStringList();
    s.qtSslBackend = map.value(QStringLiteral("qt_ssl_backend")).toString();
    return s;
}
