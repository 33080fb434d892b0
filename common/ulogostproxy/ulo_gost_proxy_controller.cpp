#include "common/ulogostproxy/ulo_gost_proxy_controller.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>
#include <QtNetwork/QLocalSocket>

#include <atomic>
#include <mutex>

#include <linux/close_range.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    constexpr int wait_ms = 5000;
    const char* const controller_version = "0.1.0.1334";
    const char* const controller_revision = "c13c76e";

    QByteArray frame(const QVariantMap& request)
    {
        const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(request)).toJson(QJsonDocument::Compact);
        const quint32 size = quint32(json.size());
        QByteArray out;
        out.reserve(4 + json.size());
        for (int i = 0; i < 4; ++i)
            out.append(char((size >> (8 * i)) & 0xff));
        out.append(json);
        return out;
    }

    // The process at the other end of a connected local socket.
    qint64 peer_process_id(const QLocalSocket& socket)
    {
        ucred credentials{};
        socklen_t length = sizeof(credentials);
        if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
            return -1;
        return credentials.pid;
    }
}

class UloGostProxyControllerPrivate
{
public:
    UloGostProxyControllerPrivate(QString programPath, std::function<void()> onLost)
        : program(std::move(programPath))
        , on_lost(std::move(onLost))
    {
    }

    // Runs a job on the worker thread and waits for it.
    void run(const std::function<void()>& job)
    {
        QMetaObject::invokeMethod(worker, job, Qt::BlockingQueuedConnection);
    }

    bool startProcess(const QString& log_dir, bool verbose);
    bool killProcess();
    bool startExchange(const UloGostProxySettings& settings);
    bool stopExchange();
    void startJob(const UloGostProxySettings& settings);
    void stopJob();
    void onConnectionLost();

    QString program;
    std::function<void()> on_lost;
    QThread thread;
    QObject* worker = nullptr;
    QString ipc_name;
    QLocalSocket* socket = nullptr;
    QProcess* process = nullptr;
    std::atomic<bool> running{false};
    std::atomic<UloGostProxyController::ExitStatus> exit_status{UloGostProxyController::ExitStatus::None};
    std::atomic<int32_t> port{0};
    mutable std::mutex certificate_mutex;
    QSslCertificate certificate;
    std::atomic<bool> gost_supported{false};
};

bool UloGostProxyControllerPrivate::startProcess(const QString& log_dir, bool verbose)
{
    if (!QFile::exists(program)) {
        qCritical("[ulogostproxycontroller] binary \"%s\" not found", qUtf8Printable(program));
        return false;
    }
    QStringList arguments{QStringLiteral("--ipc-name=%1").arg(ipc_name)};
    if (!log_dir.isEmpty())
        arguments << QStringLiteral("--log-dir=%1").arg(log_dir);
    if (verbose)
        arguments << QStringLiteral("--verbose");
    // The program inherits no descriptor of the client beyond its standard streams.
    process->setChildProcessModifier([] { ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC); });
    process->start(program, arguments);
    if (!process->waitForStarted(wait_ms)) {
        qCritical("[ulogostproxycontroller] process start failed");
        return false;
    }
    return true;
}

bool UloGostProxyControllerPrivate::killProcess()
{
    if (process->state() == QProcess::NotRunning)
        return false;
    qInfo("[ulogostproxycontroller] kill running process");
    process->kill();
    process->waitForFinished(wait_ms);
    return true;
}

bool UloGostProxyControllerPrivate::startExchange(const UloGostProxySettings& settings)
{
    QVariantMap values;
    values.insert(QStringLiteral("cert_pem_path"), settings.cert_pem_path);
    values.insert(QStringLiteral("key_pem_path"), settings.key_pem_path);
    values.insert(QStringLiteral("port"), settings.port);
    values.insert(QStringLiteral("replacement_config"), QString::fromUtf8(settings.replacement_config));
    values.insert(QStringLiteral("cache_dir"), settings.cache_dir);
    values.insert(QStringLiteral("log_dir"), settings.log_dir);
    values.insert(QStringLiteral("user_proxy_settings"), settings.user_proxy_settings);
    values.insert(QStringLiteral("ca_certificates"), settings.ca_certificates);
    values.insert(QStringLiteral("gost_hosts_raw"), settings.gost_hosts_raw);
    values.insert(QStringLiteral("gost_hosts_regex"), settings.gost_hosts_regex);
    values.insert(QStringLiteral("debug_hosts_regex"), settings.debug_hosts_regex);
    values.insert(QStringLiteral("qt_ssl_backend"), settings.qt_ssl_backend);
    socket->write(frame({{QStringLiteral("command"), QStringLiteral("start")}, {QStringLiteral("settings"), values}}));
    socket->flush();

    if (!socket->waitForReadyRead(wait_ms)) {
        qCritical("[ulogostproxycontroller] ipc response timeout");
        return false;
    }
    const QByteArray raw = socket->readAll();
    const QJsonObject answer = QJsonDocument::fromJson(raw).object();
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        qCritical("[ulogostproxycontroller] bad response: %s", raw.constData());
        return false;
    }
    port = answer.value(QStringLiteral("port")).toInt();
    const auto certificates = QSslCertificate::fromPath(settings.cert_pem_path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    {
        std::lock_guard lock(certificate_mutex);
        certificate = certificates.size() == 1 ? certificates.front() : QSslCertificate();
    }
    gost_supported = answer.value(QStringLiteral("is_gost_supported")).toBool();
    if (certificates.size() != 1) {
        qCritical("[ulogostproxycontroller] certificate is invalid");
        return false;
    }
    QObject::connect(socket, &QLocalSocket::disconnected, worker, [this] { onConnectionLost(); });
    return true;
}

bool UloGostProxyControllerPrivate::stopExchange()
{
    // A requested stop never reaches the connection-lost handler.
    QObject::disconnect(socket, nullptr, worker, nullptr);
    if (socket->state() != QLocalSocket::ConnectedState) {
        qWarning("[ulogostproxycontroller] ipc socket not connected");
        return false;
    }
    socket->write(frame({{QStringLiteral("command"), QStringLiteral("stop")}}));
    socket->flush();
    if (!process->waitForFinished(wait_ms))
        return false;
    socket->disconnectFromServer();
    qInfo("[ulogostproxycontroller] ipc socket disconnected");
    return true;
}

void UloGostProxyControllerPrivate::startJob(const UloGostProxySettings& settings)
{
    qInfo("[ulogostproxycontroller] version %s, git hash %s", controller_version, controller_revision);
    ipc_name = QStringLiteral("ulogostproxy%1").arg(QRandomGenerator::global()->bounded(10000));
    if (!startProcess(settings.log_dir, settings.verbose))
        return;

    qInfo("[ulogostproxycontroller] connect to ipc on %s", qUtf8Printable(ipc_name));
    const QDeadlineTimer deadline(wait_ms, Qt::CoarseTimer);
    for (;;) {
        socket->connectToServer(ipc_name, QIODevice::ReadWrite);
        if (socket->waitForConnected(wait_ms))
            break;
        qDebug("[ulogostproxycontroller] wait failed, error = %d", int(socket->error()));
        QThread::msleep(50);
        if (deadline.hasExpired()) {
            qCritical("[ulogostproxycontroller] failed to connect to ipc, error = %d", int(socket->error()));
            killProcess();
            return;
        }
    }
    qInfo("[ulogostproxycontroller] ipc socket connected");

    // Only the started program may answer: another process holding the name is refused.
    if (peer_process_id(*socket) != process->processId()) {
        qCritical("[ulogostproxycontroller] ipc server does not belong to the started process");
        socket->disconnectFromServer();
        killProcess();
        return;
    }

    if (startExchange(settings)) {
        qInfo("[ulogostproxycontroller] started");
        running = true;
        exit_status = UloGostProxyController::ExitStatus::None;
        return;
    }
    stopExchange();
    killProcess();
}

void UloGostProxyControllerPrivate::stopJob()
{
    if (stopExchange())
        qInfo("[ulogostproxycontroller] stopped");
    else
        qCritical("[ulogostproxycontroller] failed to stop");
    const bool killed = killProcess();
    if (exit_status == UloGostProxyController::ExitStatus::None)
        exit_status = killed ? UloGostProxyController::ExitStatus::Killed : UloGostProxyController::ExitStatus::Normal;
    running = false;
}

void UloGostProxyControllerPrivate::onConnectionLost()
{
    qWarning("[ulogostproxycontroller] ipc connection lost");
    exit_status = UloGostProxyController::ExitStatus::Crashed;
    if (on_lost)
        on_lost();
}

// ----------------------------------------------------------------------------------------------

UloGostProxyController::UloGostProxyController(const QString& programPath, std::function<void()> onConnectionLost)
    : d(std::make_unique<UloGostProxyControllerPrivate>(programPath, std::move(onConnectionLost)))
{
    d->thread.setObjectName(QStringLiteral("ulogostproxy"));
    d->worker = new QObject();
    d->worker->moveToThread(&d->thread);
    d->thread.start(QThread::InheritPriority);
    d->run([this] {
        d->socket = new QLocalSocket();
        d->process = new QProcess();
    });
}

UloGostProxyController::~UloGostProxyController()
{
    if (d->running)
        d->run([this] { d->stopJob(); });
    d->run([this] {
        delete d->socket;
        d->socket = nullptr;
        delete d->process;
        d->process = nullptr;
        delete d->worker;
        d->worker = nullptr;
    });
    d->thread.quit();
    d->thread.wait();
}

bool UloGostProxyController::start(const UloGostProxySettings& settings)
{
    if (d->running) {
        qWarning("[ulogostproxycontroller] already running");
        return false;
    }
    d->run([this, settings] { d->startJob(settings); });
    return d->running;
}

void UloGostProxyController::stop()
{
    if (!d->running) {
        qWarning("[ulogostproxycontroller] already stopped");
        return;
    }
    d->run([this] { d->stopJob(); });
}

bool UloGostProxyController::isRunning() const
{
    return d->running;
}

int32_t UloGostProxyController::port() const
{
    return d->running ? d->port.load() : 0;
}

QSslCertificate UloGostProxyController::certificate() const
{
    if (!d->running)
        return QSslCertificate();
    std::lock_guard lock(d->certificate_mutex);
    return d->certificate;
}

bool UloGostProxyController::isGostSupported() const
{
    return d->gost_supported;
}

UloGostProxyController::ExitStatus UloGostProxyController::exitStatus() const
{
    return d->exit_status;
}

// ----------------------------------------------------------------------------------------------

QString UloGostProxyConfig::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("isRunning"), isRunning);
    object.insert(QStringLiteral("port"), port);
    object.insert(QStringLiteral("certificatePem"), QString::fromLatin1(certificate.isNull() ? QByteArray() : certificate.toPem()));
    object.insert(QStringLiteral("isGostSupported"), isGostSupported);
    object.insert(QStringLiteral("gostHostsRegex"), QJsonArray::fromStringList(gostHostsRegex));
    return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

UloGostProxyConfig UloGostProxyConfig::fromJson(const QString& text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toLatin1()).object();
    UloGostProxyConfig config;
    config.isRunning = object.value(QStringLiteral("isRunning")).toBool();
    config.port = object.value(QStringLiteral("port")).toInt();
    const auto certificates = QSslCertificate::fromData(object.value(QStringLiteral("certificatePem")).toString().toLatin1(), QSsl::Pem);
    config.certificate = certificates.isEmpty() ? QSslCertificate() : certificates.front();
    config.isGostSupported = object.value(QStringLiteral("isGostSupported")).toBool();
    for (const auto& item : object.value(QStringLiteral("gostHostsRegex")).toArray())
        config.gostHostsRegex.push_back(item.toString());
    return config;
}

QByteArray gostHandshakeFailedMarker()
{
    return QByteArrayLiteral("590 SSL handshake failed");
}
