#include "gost_proxy/core_application_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>

#include "gost_proxy/cp_curl.h"
#include "gost_proxy/shared_proxy_config.h"
#include "tls_proxy/capi/tunnix.h"

namespace {

QByteArray ReadFileOrLog(const QByteArray& path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical("failed to open file %s", path.constData());
        return {};
    }
    return file.readAll();
}

}  // namespace

CoreApplicationPrivate::CoreApplicationPrivate(CoreApplication* owner) : owner(owner) {}

CoreApplicationPrivate::~CoreApplicationPrivate() {
    httpProxyServer.reset();
    controlSocket.reset();
    controlServer.reset();
}

void selectSslBackend(const QString& name) {
    const QByteArray active = QSslSocket::activeBackend().toUtf8();
    if (name.isEmpty()) {
        qInfo("use default Qt ssl backend \"%s\"", active.constData());
        return;
    }
    if (!QSslSocket::availableBackends().contains(name)) {
        qCritical("failed to find Qt ssl backend \"%s\", use default Qt ssl backend \"%s\"", qUtf8Printable(name),
                  active.constData());
        return;
    }
    if (QSslSocket::setActiveBackend(name)) {
        qInfo("set Qt ssl backend \"%s\"", qUtf8Printable(name));
        return;
    }
    qCritical("failed to set Qt ssl backend \"%s\", use default Qt ssl backend \"%s\"", qUtf8Printable(name),
              qUtf8Printable(QSslSocket::activeBackend()));
}

bool CoreApplicationPrivate::start(const QVariantMap& map) {
    CpCurl::load();
    // A repeated start replaces what an earlier one started: the running HTTP proxy must not
    // read the configuration while it is replaced, and the proxy library runs one server.
    if (httpProxyServer) stopProxies();
    if (!applySettings(map)) return false;
    httpProxyServer = std::make_unique<HttpProxyServer>();
    if (!httpProxyServer->isListening()) {
        qCritical("http proxy server start failed");
        return false;
    }
    return startTunnix();
}

void CoreApplicationPrivate::stopProxies() {
    httpProxyServer.reset();
    c_stopTunnixServerSync();
}

bool CoreApplicationPrivate::applySettings(const QVariantMap& map) {
    settings = ServerSettings::fromVariantMap(map);
    selectSslBackend(settings.qtSslBackend);
    QDir().mkpath(QString::fromUtf8(settings.cacheDir));
    SharedProxyConfig config;
    config.gostSupported = CpCurl::isLoaded();
    config.gostHostsRegex = buildGostHostsRegex(settings.gostHostsRaw, settings.gostHostsRegex);
    config.upstreamProxy = UserProxySettings::fromVariantMap(settings.userProxySettings);
    config.debugHostsRegex = buildDebugHostsRegex(settings.debugHostsRegex);
    config.caCertificates = QSslCertificate::fromData(settings.caCertificates, QSsl::Pem);
    SharedProxyConfig::publish(config);
    return checkRootCertificate();
}

bool CoreApplicationPrivate::checkRootCertificate() {
    if (settings.certPemPath.isEmpty() || settings.keyPemPath.isEmpty()) {
        qCritical("empty path to root certificate or key");
        return false;
    }
    const QString certPath = QString::fromUtf8(settings.certPemPath);
    const QString keyPath = QString::fromUtf8(settings.keyPemPath);
    if (!QFile::exists(certPath) && !QFile::exists(keyPath)) {
        qInfo("create root certificate");
        c_generateRootTLSCert(4096, settings.certPemPath.data(), settings.keyPemPath.data(), nullptr);
    }
    if (QSslCertificate::fromData(ReadFileOrLog(settings.certPemPath), QSsl::Pem).isEmpty()) {
        qCritical("bad root certificate");
        return false;
    }
    if (QSslKey(ReadFileOrLog(settings.keyPemPath), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey).isNull()) {
        qCritical("bad root key");
        return false;
    }
    return true;
}

bool CoreApplicationPrivate::startTunnix() {
    if (settings.port == 0) {
        QTcpSocket probe;
        probe.setProxy(QNetworkProxy::NoProxy);
        if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::ShareAddress)) {
            qCritical("tunnix port bind failed");
            return false;
        }
        settings.port = probe.localPort();
        probe.close();
    }
    qInfo("start tunnix on localhost:%d", settings.port);
    QByteArray host = "localhost";
    return c_startTunnixServerWithCertFile(settings.certPemPath.data(), settings.keyPemPath.data(), settings.port,
                                           host.data(), httpProxyServer->serverPort(), settings.cacheDir.data(),
                                           settings.replacementConfig.data());
}
