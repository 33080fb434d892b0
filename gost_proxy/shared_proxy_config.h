#pragma once
// The one process-wide configuration that the local HTTP proxy and its socket wrappers read.
// A start of the proxies publishes it before the proxy server exists; afterwards it is only read.

#include <QList>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QStringList>

#include "gost_proxy/user_proxy_settings.h"

struct SharedProxyConfig {
    bool gostSupported = false;
    // An empty pattern means that no host needs GOST.
    QRegularExpression gostHostsRegex;
    UserProxySettings upstreamProxy;
    QRegularExpression debugHostsRegex;
    QList<QSslCertificate> caCertificates;

    static const SharedProxyConfig& instance();
    static void publish(const SharedProxyConfig& config);
};

// "^(<raw hosts>|<patterns>)$" with "*." in raw hosts widened to ".*\."; empty when both lists
// are empty or the pattern is not valid.
QRegularExpression buildGostHostsRegex(const QStringList& rawHosts, const QStringList& patterns);
// "^(<patterns>)$"; an invalid pattern stays and matches no host.
QRegularExpression buildDebugHostsRegex(const QStringList& patterns);
