#include "gost_proxy/shared_proxy_config.h"

#include <QtGlobal>

namespace {

SharedProxyConfig& storage() {
    static SharedProxyConfig config;
    return config;
}

constexpr auto kOptions = QRegularExpression::DotMatchesEverythingOption;

}  // namespace

const SharedProxyConfig& SharedProxyConfig::instance() { return storage(); }

void SharedProxyConfig::publish(const SharedProxyConfig& config) { storage() = config; }

QRegularExpression buildGostHostsRegex(const QStringList& rawHosts, const QStringList& patterns) {
    QString raw = rawHosts.join(QLatin1Char('|'));
    raw.replace(QStringLiteral("*."), QStringLiteral(".*\\."));
    const QString joined = patterns.join(QLatin1Char('|'));
    if (raw.isEmpty() && joined.isEmpty()) return QRegularExpression();
    QRegularExpression regex(QStringLiteral("^(%1|%2)$").arg(raw, joined), kOptions);
    if (!regex.isValid()) {
        qCritical("gost hosts regex \"%s\" is not valid: %s", qUtf8Printable(regex.pattern()),
                  qUtf8Printable(regex.errorString()));
        return QRegularExpression();
    }
    return regex;
}

QRegularExpression buildDebugHostsRegex(const QStringList& patterns) {
    QRegularExpression regex(QStringLiteral("^(%1)$").arg(patterns.join(QLatin1Char('|'))), kOptions);
    if (!regex.isValid()) qDebug("debug hosts regex is not valid: %s", qUtf8Printable(regex.pattern()));
    return regex;
}
