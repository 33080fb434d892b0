#pragma once

#include <QtCore/QString>
#include <QtNetwork/QNetworkProxy>

namespace Utils
{
    // The user's proxy as the settings keep it; the password stays in memory only.
    struct ProxySettings
    {
        int32_t type = -1;
        int32_t authType = 0;
        QString username;
        bool needAuth = false;
        QString password;
        QString proxyServer;
        int32_t port = -1;
        bool useSystemProxy = true;

        // 0 is an HTTP proxy, 4 and 5 SOCKS 5; anything else means no proxy.
        static QNetworkProxy::ProxyType toNetworkProxyType(int32_t type)
        {
            switch (type)
            {
            case 0: return QNetworkProxy::HttpProxy;
            case 4:
            case 5: return QNetworkProxy::Socks5Proxy;
            default: return QNetworkProxy::NoProxy;
            }
        }
    };

    // The process-wide record, made with the defaults on first use; GUI thread only.
    ProxySettings& getProxySettings();
}
