#include "gost_proxy/user_proxy_settings.h"

namespace {

qint32 PortOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return value.toInt();
        case QMetaType::QString: {
            bool ok = false;
            const int port = value.toString().toInt(&ok, 10);
            return ok ? port : 0;
        }
        default:
            return 0;
    }
}

}  // namespace

UserProxySettings UserProxySettings::fromVariantMap(const QVariantMap& map) {
    UserProxySettings s;
    const QString type = map.value(QStringLiteral("type")).toString().toLower();
    if (type == QLatin1String("http"))
        s.type = ProxyType::Http;
    else if (type == QLatin1String("socks4"))
        s.type = ProxyType::Socks4;
    else if (type == QLatin1String("socks5"))
        s.type = ProxyType::Socks5;
    s.host = map.value(QStringLiteral("host")).toString();
    s.port = PortOf(map.value(QStringLiteral("port")));
    s.username = map.value(QStringLiteral("username")).toString();
    s.password = map.value(QStringLiteral("password")).toString();
    return s;
}

QString UserProxySettings::toString() const {
    QString scheme;
    switch (type) {
        case ProxyType::None: return QStringLiteral("no proxy");
        case ProxyType::Http: scheme = QStringLiteral("http"); break;
        case ProxyType::Socks4: scheme = QStringLiteral("socks4"); break;
        case ProxyType::Socks5: scheme = QStringLiteral("socks5"); break;
    }
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port);
}
