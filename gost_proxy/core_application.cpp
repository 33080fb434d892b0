#include "gost_proxy/core_application.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>

#include <cstdlib>

#include "common/log/console_appender.h"
#include "common/log/logger.h"
#include "common/log/rolling_file_appender.h"
#include "gost_proxy/control_channel.h"
#include "gost_proxy/cp_curl.h"
#include "gost_proxy/shared_proxy_config.h"
#include "tls_proxy/capi/tunnix.h"

namespace {

constexpr const char* kProgramName = "ferrin";
constexpr const char* kVersion = "0.1.0.1334";
constexpr const char* kBuildHash = "c13c76e";
constexpr const char* kLogFormat = "[%{time}] %{threadid:-10} %{TypeOne} %{message}\n";
constexpr int kControlWaitMs = 5000;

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
    // A port the system cannot listen on is refused before anything starts; the library
    // would otherwise take it modulo 65536.
    if (settings.port < 0 || settings.port > 65535) {
        qCritical("tunnix port %d is outside 0-65535", settings.port);
        return false;
    }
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

QMap<QString, QString> parseArguments(const QStringList& arguments) {
    QMap<QString, QString> options;
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QLatin1String("--"))) continue;
        const QStringList pieces = argument.split(QLatin1Char('='));
        options.insert(pieces.at(0).mid(2), pieces.size() > 1 ? pieces.at(1) : QString());
    }
    return options;
}

void setupLogging(const QString& programName, const QString& logDir, bool verbose) {
    if (!verbose) QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    auto* console = new ConsoleAppender;
    console->setFormat(QString::fromLatin1(kLogFormat));
    Logger::globalInstance()->registerAppender(console);
    QDir().mkpath(logDir);
    auto* file = new RollingFileAppender(QFileInfo(QDir(logDir), programName).absoluteFilePath());
    file->setDatePattern(QStringLiteral("_yyyy-MM-dd-hh.log"));
    file->setLogFilesLifetimeLimit(10);
    file->setFormat(QString::fromLatin1(kLogFormat));
    Logger::globalInstance()->registerAppender(file);
}

void tunnixLogWriter(char* line) {
    if (!line) return;
    QString text = QStringLiteral("[tunnix] %1").arg(QString::fromUtf8(line));
    text.chop(1);  // the line feed that ends every line of the library
    static const QString kLevelPrefix = QStringLiteral("[tunnix] level=");
    QString level;
    if (text.startsWith(kLevelPrefix)) level = text.mid(kLevelPrefix.size()).section(QLatin1Char(' '), 0, 0);
    // The text is passed as an argument, never read as a format.
    const QByteArray utf8 = text.toUtf8();
    if (level == QLatin1String("debug"))
        qDebug("%s", utf8.constData());
    else if (level == QLatin1String("warning"))
        qWarning("%s", utf8.constData());
    else if (level == QLatin1String("error") || level == QLatin1String("fatal"))
        qCritical("%s", utf8.constData());
    else
        qInfo("%s", utf8.constData());
}

QString utcOffsetText(int offsetSeconds) {
    const int absolute = std::abs(offsetSeconds);
    return QStringLiteral("%1%2:%3")
        .arg(offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(absolute / 3600, 2, 10, QLatin1Char('0'))
        .arg((absolute % 3600) / 60, 2, 10, QLatin1Char('0'));
}

CoreApplication::CoreApplication(int& argc, char** argv) : QCoreApplication(argc, argv), d(new CoreApplicationPrivate(this)) {
    connect(this, &QCoreApplication::aboutToQuit, d, &CoreApplicationPrivate::onAboutToQuit);
}

CoreApplication::~CoreApplication() {
    qInfo("== %s stopped ==", kProgramName);
    delete d;
}

bool CoreApplication::init() {
    const QMap<QString, QString> options = parseArguments(arguments());
    const QString logDir = options.contains(QStringLiteral("log-dir"))
                               ? options.value(QStringLiteral("log-dir"))
                               : QStringLiteral("%1/%2").arg(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                                             QString::fromLatin1(kProgramName));
    setupLogging(QString::fromLatin1(kProgramName), logDir, options.contains(QStringLiteral("verbose")));
    c_setLogWriter(tunnixLogWriter, false);
    qInfo("== %s started UTC%s, version %s, git hash %s ==", kProgramName,
          qUtf8Printable(utcOffsetText(QDateTime::currentDateTime().offsetFromUtc())), kVersion, kBuildHash);

    const QString ipcName = options.value(QStringLiteral("ipc-name"));
    if (!ipcName.isEmpty()) return d->startControlChannel(ipcName);
    const QString settingsPath = options.value(QStringLiteral("settings-filepath"));
    if (!settingsPath.isEmpty()) {
        QFile file(settingsPath);
        QByteArray content;
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
        else
            qCritical("failed to open file %s", qUtf8Printable(settingsPath));
        return d->start(QJsonDocument::fromJson(content).object().toVariantMap());
    }
    qCritical("usage: ferrin (--ipc-name=<local_server_name> | --settings-filepath=<path_to_settings>) "
              "[--log-dir=<path_to_logs>] [--verbose]");
    return false;
}

bool CoreApplicationPrivate::startControlChannel(const QString& name) {
    controlServer = std::make_unique<QLocalServer>();
    // Only programs of the same user can reach the channel.
    controlServer->setSocketOptions(QLocalServer::UserAccessOption);
    qInfo("start listen ipc on %s", qUtf8Printable(name));
    if (!controlServer->listen(name)) {
        qCritical("ipc listen failed");
        return false;
    }
    if (!controlServer->waitForNewConnection(kControlWaitMs)) {
        qCritical("ipc wait for new connection failed");
        return false;
    }
    controlSocket.reset(controlServer->nextPendingConnection());
    controlSocket->setParent(nullptr);
    qInfo("ipc socket connected");
    connect(controlSocket.get(), &QLocalSocket::readyRead, this, &CoreApplicationPrivate::onReadyRead);
    connect(controlSocket.get(), &QLocalSocket::disconnected, this, &CoreApplicationPrivate::onDisconnected);
    // One client is served for the life of the program; any other is closed at once.
    connect(controlServer.get(), &QLocalServer::newConnection, this, &CoreApplicationPrivate::refuseOtherClients);
    refuseOtherClients();
    frameTimer.setSingleShot(true);
    frameTimer.setInterval(kControlWaitMs);
    connect(&frameTimer, &QTimer::timeout, this, &CoreApplicationPrivate::onFrameStalled);
    // Bytes that came with the connection are read at once.
    if (controlSocket->bytesAvailable() > 0) onReadyRead();
    return true;
}

void CoreApplicationPrivate::onReadyRead() {
    if (!controlSocket) return;
    const QString refusal = readControlFrames(*controlSocket, pendingLength, frameBuffer, [this](const QByteArray& body) {
        frameBuffer = body;
        handleRequest();
        frameBuffer.clear();
    });
    if (!refusal.isEmpty()) {
        qCritical("ipc frame refused: %s; closing the connection", qUtf8Printable(refusal));
        closeControlSocket();
        return;
    }
    // A frame begun (its length or part of its body) must be completed within the interval.
    if (controlSocket && (pendingLength > 0 || controlSocket->bytesAvailable() > 0))
        frameTimer.start();
    else
        frameTimer.stop();
}

void CoreApplicationPrivate::onFrameStalled() {
    if (!controlSocket) return;
    if (pendingLength > 0)
        qCritical("ipc frame incomplete: %d of %d bytes after %d ms; closing the connection",
                  static_cast<int>(frameBuffer.size()), pendingLength, kControlWaitMs);
    else
        qCritical("ipc frame incomplete: %d of 4 length bytes after %d ms; closing the connection",
                  static_cast<int>(controlSocket->bytesAvailable()), kControlWaitMs);
    closeControlSocket();
}

void CoreApplicationPrivate::closeControlSocket() {
    frameTimer.stop();
    // Nothing more is read from this client; the disconnect ends the program as a lost client does.
    disconnect(controlSocket.get(), &QLocalSocket::readyRead, this, &CoreApplicationPrivate::onReadyRead);
    pendingLength = 0;
    frameBuffer.clear();
    controlSocket->disconnectFromServer();
}

void CoreApplicationPrivate::refuseOtherClients() {
    while (QLocalSocket* other = controlServer->nextPendingConnection()) {
        qWarning("ipc connection refused: a client is served already");
        other->disconnectFromServer();
        other->deleteLater();
    }
}

void CoreApplicationPrivate::handleRequest() {
    qDebug("ipc request received: %s", qUtf8Printable(maskSecrets(frameBuffer)));
    const QVariantMap request = QJsonDocument::fromJson(frameBuffer).object().toVariantMap();
    const QString command = request.value(QStringLiteral("command")).toString();
    qInfo("command \"%s\" received", qUtf8Printable(command));
    if (command == QLatin1String("start")) {
        const bool ok = start(request.value(QStringLiteral("settings")).toMap());
        if (ok) {
            qInfo("gost-hosts regex: \"%s\"", qUtf8Printable(SharedProxyConfig::instance().gostHostsRegex.pattern()));
            qInfo("user proxy settings: %s", qUtf8Printable(SharedProxyConfig::instance().upstreamProxy.toString()));
        }
        if (controlSocket) {
            controlSocket->write(startReply(command, CpCurl::isLoaded(), ok, settings.port));
            controlSocket->flush();
        }
        return;
    }
    if (command == QLatin1String("stop")) {
        QCoreApplication::quit();
        return;
    }
    qWarning("bad ipc request: %s", qUtf8Printable(maskSecrets(frameBuffer)));
}

void CoreApplicationPrivate::onDisconnected() {
    qCritical("ipc socket disconnected");
    QCoreApplication::quit();
}

void CoreApplicationPrivate::onAboutToQuit() {
    qInfo("stop %s", kProgramName);
    frameTimer.stop();
    httpProxyServer.reset();
    c_stopTunnixServerSync();
    CpCurl::unload();
    if (controlSocket) controlSocket->disconnect(this);
}
