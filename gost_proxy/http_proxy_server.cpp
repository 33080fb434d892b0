#include "gost_proxy/http_proxy_server.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>

#include "gost_proxy/cp_curl.h"
#include "gost_proxy/curl_worker.h"
#include "gost_proxy/shared_proxy_config.h"
#include "gost_proxy/socket_wrapper.h"

namespace httpproxy {

QByteArray requestLine(const QByteArray& bytes) {
    static const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE", "HEAD", "PATCH", "CONNECT", "OPTIONS"};
    const bool known = std::any_of(std::begin(kMethods), std::end(kMethods),
                                   [&bytes](const char* m) { return bytes.startsWith(m); });
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (!known || lineEnd < 0) return {};
    return bytes.left(lineEnd).simplified();
}

QString maskRequestLine(const QByteArray& line) {
    QString text = QString::fromUtf8(line);
    const qsizetype question = text.indexOf(QLatin1Char('?'));
    if (question < 0) return text;
    const qsizetype blank = text.indexOf(QLatin1Char(' '), question + 1);
    const QString query = text.mid(question + 1, blank < 0 ? -1 : blank - question - 1);
    if (!query.isEmpty()) text.replace(query, QStringLiteral("***"));
    return text;
}

QString payloadForm(const QByteArray& bytes, bool maskHeaders) {
    QString text = QString::fromUtf8(bytes);
    if (maskHeaders) {
        static const QRegularExpression secrets(
            QStringLiteral("^([ \\t]*(?:Authorization|Proxy-Authorization|Cookie|Set-Cookie)[ \\t]*:)[^\\r\\n]*"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        text.replace(secrets, QStringLiteral("\\1 ***"));
    }
    return text.simplified();
}

}  // namespace httpproxy

namespace {

const QByteArray kConnectedAnswer = "HTTP/1.1 200 OK Connection Established\r\n\r\n";

// Backpressure of a pipe: above the high mark of bytes waiting to go to the client, reading
// from the target pauses; it resumes once the client has taken them down to the low mark.
constexpr qint64 kClientHighWater = 256 * 1024;
constexpr qint64 kClientLowWater = 64 * 1024;

struct Pipe {
    SocketWrapperBase* wrapper = nullptr;
    QString target;
    bool isGost = false;
    bool readingPaused = false;
};

bool Selects(const QRegularExpression& pattern, const QString& subject) {
    return !pattern.pattern().isEmpty() && pattern.match(subject).hasMatch();
}

}  // namespace

class WorkerPrivate {
public:
    WorkerPrivate(Worker* q, const QString& name) : q(q), name(name) {}

    void adopt(qintptr descriptor);
    void onClientData(QTcpSocket* socket);
    void onClientDisconnected(QTcpSocket* socket);
    void onClientBytesWritten(QTcpSocket* socket);
    void handleConnect(QTcpSocket* socket, const QByteArray& line);
    void connectPipe(QTcpSocket* socket, SocketWrapperBase* wrapper, const QString& target, const QString& label);
    void pipeFailed(const QPointer<QTcpSocket>& client, const QString& target, const QString& label, bool isSslError,
                    const QString& errorString);
    QString label(QTcpSocket* socket) const;
    bool present(const QPointer<QTcpSocket>& client) const { return client && pipes.contains(client.data()); }
    const char* n() const { return nameUtf8.constData(); }

    Worker* q;
    QString name;
    QByteArray nameUtf8 = name.toUtf8();
    QThread thread;
    QObject* context = new QObject;
    CurlWorker* curlWorker = nullptr;
    QMap<QTcpSocket*, Pipe> pipes;
};

class HttpProxyServerPrivate {
public:
    explicit HttpProxyServerPrivate(HttpProxyServer* q) : q(q) {}
    HttpProxyServer* q;
    QList<Worker*> workers;
    qint32 nextWorker = 0;
};

HttpProxyServer::HttpProxyServer(QObject* parent) : QTcpServer(parent), d(std::make_unique<HttpProxyServerPrivate>(this)) {
    const SharedProxyConfig& config = SharedProxyConfig::instance();
    if (config.gostSupported) CpCurl::curl_global_init(CURL_GLOBAL_ALL);
    // Every Qt TLS socket made from now on trusts the extra CA certificates as well.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(config.caCertificates);
    QSslConfiguration::setDefaultConfiguration(tls);
    const int count = std::min(QThread::idealThreadCount(), 8);
    for (int i = 0; i < count; ++i) d->workers.append(new Worker(QString::number(i)));
    if (listen(QHostAddress::LocalHost, 0))
        qInfo("start listen on localhost:%d", serverPort());
    else
        qCritical("listen on localhost failed");
}

HttpProxyServer::~HttpProxyServer() {
    qInfo("stop listen on localhost");
    close();
    for (Worker* worker : d->workers) delete worker;
    d->workers.clear();
    if (SharedProxyConfig::instance().gostSupported && CpCurl::isLoaded()) CpCurl::curl_global_cleanup();
}

void HttpProxyServer::incomingConnection(qintptr socketDescriptor) {
    d->workers.at(d->nextWorker)->adoptConnection(socketDescriptor);
    d->nextWorker = (d->nextWorker + 1) % static_cast<qint32>(d->workers.size());
}

Worker::Worker(const QString& name) : d(std::make_unique<WorkerPrivate>(this, name)) {
    qInfo("[http #%s] start", d->n());
    d->thread.start(QThread::InheritPriority);
    d->context->moveToThread(&d->thread);
    if (SharedProxyConfig::instance().gostSupported) {
        QMetaObject::invokeMethod(
            d->context, [this] { d->curlWorker = new CurlWorker(d->name); }, Qt::BlockingQueuedConnection);
    }
    qInfo("[http #%s] started", d->n());
}

Worker::~Worker() {
    qInfo("[http #%s] stop", d->n());
    QMetaObject::invokeMethod(
        d->context,
        [this] {
            // Disconnecting changes the map: collect the sockets first.
            const QList<QTcpSocket*> sockets = d->pipes.keys();
            for (QTcpSocket* socket : sockets) socket->disconnectFromHost();
            delete d->curlWorker;
            d->curlWorker = nullptr;
        },
        Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    qInfo("[http #%s] stopped", d->n());
    for (auto it = d->pipes.begin(); it != d->pipes.end(); ++it) {
        delete it.value().wrapper;
        delete it.key();
    }
    d->pipes.clear();
    delete d->curlWorker;
    delete d->context;
}

void Worker::adoptConnection(qintptr socketDescriptor) {
    QMetaObject::invokeMethod(
        d->context, [this, socketDescriptor] { d->adopt(socketDescriptor); }, Qt::BlockingQueuedConnection);
}

QString WorkerPrivate::label(QTcpSocket* socket) const {
    if (!socket) return QStringLiteral("unknown");
    const QString peer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    auto it = pipes.constFind(socket);
    if (it == pipes.constEnd()) return peer;
    return QStringLiteral("%1%2<->%3").arg(it->isGost ? QStringLiteral("GOST ") : QString(), peer, it->target);
}

void WorkerPrivate::adopt(qintptr descriptor) {
    auto* socket = new QTcpSocket;
    socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    qInfo("[http #%s] [%s] new connection from client", n(), qUtf8Printable(label(socket)));
    QObject::connect(socket, &QTcpSocket::readyRead, context, [this, socket] { onClientData(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, context, [this, socket] { onClientDisconnected(socket); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, context, [this, socket] { onClientBytesWritten(socket); });
}

void WorkerPrivate::onClientBytesWritten(QTcpSocket* socket) {
    auto it = pipes.find(socket);
    if (it == pipes.end() || !it->readingPaused || socket->bytesToWrite() > kClientLowWater) return;
    it->readingPaused = false;
    it->wrapper->setReadingPaused(false);
}

void WorkerPrivate::onClientData(QTcpSocket* socket) {
    const QByteArray bytes = socket->readAll();
    const QByteArray line = httpproxy::requestLine(bytes);
    qInfo("[http #%s] [%s] request from client, sz=%d, request line=\"%s\"", n(), qUtf8Printable(label(socket)),
          static_cast<int>(bytes.size()), qUtf8Printable(httpproxy::maskRequestLine(line)));
    if (line.startsWith("CONNECT")) {
        handleConnect(socket, line);
        return;
    }
    auto it = pipes.find(socket);
    if (it == pipes.end()) {
        qWarning("[http #%s] [%s] failed to process client request, pipe not found", n(), qUtf8Printable(label(socket)));
        return;
    }
    if (Selects(SharedProxyConfig::instance().debugHostsRegex, it->target))
        qDebug("[http #%s] [%s] request data: \"%s\"", n(), qUtf8Printable(label(socket)),
               qUtf8Printable(httpproxy::payloadForm(bytes, true)));
    it->wrapper->write(bytes);
}

void WorkerPrivate::handleConnect(QTcpSocket* socket, const QByteArray& line) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3) {
        qCritical("[http #%s] [%s] wrong line parts size", n(), qUtf8Printable(label(socket)));
        qCritical("[http #%s] [%s] failed to parse CONNECT request", n(), qUtf8Printable(label(socket)));
        return;
    }
    const SharedProxyConfig& config = SharedProxyConfig::instance();
    const QString target = QString::fromUtf8(parts[1]);
    const QString host = target.section(QLatin1Char(':'), 0, 0);
    const bool isGost = Selects(config.gostHostsRegex, host);
    SocketWrapperBase* wrapper = isGost ? static_cast<SocketWrapperBase*>(new CurlSocketWrapper(curlWorker))
                                        : static_cast<SocketWrapperBase*>(new SslSocketWrapper);
    // A second CONNECT on one connection replaces its pipe; the earlier wrapper goes.
    if (auto old = pipes.find(socket); old != pipes.end()) old->wrapper->deleteLater();
    pipes.insert(socket, Pipe{wrapper, target, isGost});
    const QString pipeLabel = label(socket);
    qInfo("[http #%s] [%s] insert pipe, total count=%d", n(), qUtf8Printable(pipeLabel), static_cast<int>(pipes.size()));
    if (Selects(config.debugHostsRegex, host))
        qDebug("[http #%s] [%s] full request line=\"%s\"", n(), qUtf8Printable(pipeLabel), line.constData());
    if (!isGost || config.gostSupported) {
        connectPipe(socket, wrapper, target, pipeLabel);
        wrapper->connectToTarget(target, pipeLabel);
        return;
    }
    pipeFailed(QPointer<QTcpSocket>(socket), target, pipeLabel, true, QStringLiteral("gost support is disabled"));
}

void WorkerPrivate::pipeFailed(const QPointer<QTcpSocket>& client, const QString& target, const QString& label,
                               bool isSslError, const QString& errorString) {
    const QByteArray l = label.toUtf8();
    if (!present(client)) {
        qWarning("[http #%s] [%s] ignore pipe connection failed event, disconnected already", n(), l.constData());
        return;
    }
    qWarning("[http #%s] [%s] pipe connection failed (%s): %s", n(), l.constData(),
             isSslError ? "ssl error" : "connection error", qUtf8Printable(errorString));
    const QByteArray answer = isSslError
                                  ? QStringLiteral("HTTP/1.1 %1\r\nConnection: close\r\n\r\n")
                                        .arg(QStringLiteral("590 SSL handshake failed"))
                                        .toLatin1()
                                  : QByteArray("HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n");
    if (Selects(SharedProxyConfig::instance().debugHostsRegex, target))
        qDebug("[http #%s] [%s] pipe CONNECT failed response data: \"%s\"", n(), l.constData(),
               qUtf8Printable(httpproxy::payloadForm(answer, false)));
    client->write(answer);
    client->close();
}

void WorkerPrivate::connectPipe(QTcpSocket* socket, SocketWrapperBase* wrapper, const QString& target,
                                const QString& pipeLabel) {
    const QPointer<QTcpSocket> client(socket);
    const QByteArray l = pipeLabel.toUtf8();
    const bool debugTarget = Selects(SharedProxyConfig::instance().debugHostsRegex, target);
    QObject::connect(wrapper, &SocketWrapperBase::connected, context, [this, client, l, debugTarget] {
        if (!present(client)) {
            qWarning("[http #%s] [%s] ignore pipe connected event, disconnected already", n(), l.constData());
            return;
        }
        qInfo("[http #%s] [%s] pipe connected to target host", n(), l.constData());
        if (debugTarget)
            qDebug("[http #%s] [%s] pipe CONNECT response data: \"%s\"", n(), l.constData(),
                   qUtf8Printable(httpproxy::payloadForm(kConnectedAnswer, false)));
        client->write(kConnectedAnswer);
    });
    QObject::connect(wrapper, &SocketWrapperBase::connectionFailed, context,
                     [this, client, target, pipeLabel](bool isSslError, const QString& errorString) {
                         pipeFailed(client, target, pipeLabel, isSslError, errorString);
                     });
    QObject::connect(wrapper, &SocketWrapperBase::dataRead, context, [this, client, l, debugTarget](const QByteArray& data) {
        if (!present(client)) {
            qWarning("[http #%s] [%s] ignore pipe response, disconnected already", n(), l.constData());
            return;
        }
        if (data.isEmpty()) return;
        qDebug("[http #%s] [%s] pipe response, sz=%d", n(), l.constData(), static_cast<int>(data.size()));
        if (debugTarget)
            qDebug("[http #%s] [%s] pipe response data: \"%s\"", n(), l.constData(),
                   qUtf8Printable(httpproxy::payloadForm(data, true)));
        client->write(data);
        auto it = pipes.find(client.data());
        if (it != pipes.end() && !it->readingPaused && client->bytesToWrite() > kClientHighWater) {
            it->readingPaused = true;
            it->wrapper->setReadingPaused(true);
        }
    });
    QObject::connect(wrapper, &SocketWrapperBase::connectionClosed, context, [this, client, l] {
        if (!present(client)) return;
        qInfo("[http #%s] [%s] pipe connection closed", n(), l.constData());
        client->disconnectFromHost();
    });
    QObject::connect(wrapper, &SocketWrapperBase::error, context, [this, client, l](const QString& errorString) {
        if (!present(client)) {
            qWarning("[http #%s] [%s] ignore pipe error, disconnected already", n(), l.constData());
            return;
        }
        qWarning("[http #%s] [%s] pipe error: %s", n(), l.constData(), qUtf8Printable(errorString));
        client->disconnectFromHost();
    });
    QObject::connect(wrapper, &SocketWrapperBase::dataWritten, context,
                     [this, l] { qDebug("[http #%s] [%s] pipe data written", n(), l.constData()); });
}

void WorkerPrivate::onClientDisconnected(QTcpSocket* socket) {
    const QString text = label(socket);
    auto it = pipes.find(socket);
    if (it == pipes.end()) {
        qCritical("[http #%s] [%s] pipe not found during client disconnect", n(), qUtf8Printable(text));
        socket->deleteLater();
        return;
    }
    SocketWrapperBase* wrapper = it->wrapper;
    pipes.erase(it);
    qInfo("[http #%s] [%s] client disconnected; remove pipe, total count=%d", n(), qUtf8Printable(text),
          static_cast<int>(pipes.size()));
    wrapper->deleteLater();
    socket->deleteLater();
}
