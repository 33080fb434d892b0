#include "gost_proxy/socket_wrapper.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSignalBlocker>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

#include "gost_proxy/curl_worker.h"
#include "gost_proxy/shared_proxy_config.h"

namespace {

constexpr int kConnectTimeoutMs = 5000;

QNetworkProxy ProxyFor(const UserProxySettings& settings) {
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    switch (settings.type) {
        case UserProxySettings::ProxyType::None: return proxy;
        case UserProxySettings::ProxyType::Http: proxy.setType(QNetworkProxy::HttpProxy); break;
        case UserProxySettings::ProxyType::Socks4:
        case UserProxySettings::ProxyType::Socks5: proxy.setType(QNetworkProxy::Socks5Proxy); break;
    }
    proxy.setHostName(settings.host);
    proxy.setPort(static_cast<quint16>(settings.port));
    proxy.setUser(settings.username);
    proxy.setPassword(settings.password);
    return proxy;
}

}  // namespace

// Bytes the TLS socket holds before it stops reading from the target; with the kernel's
// buffers this bounds what one paused pipe keeps.
constexpr qint64 kTargetReadBufferSize = 64 * 1024;

struct SslSocketWrapper::Private {
    std::unique_ptr<QSslSocket> socket = std::make_unique<QSslSocket>();
    std::unique_ptr<QTimer> connectTimer = std::make_unique<QTimer>();
    bool paused = false;
};

SslSocketWrapper::SslSocketWrapper() : d(std::make_unique<Private>()) {
    QSslSocket* socket = d->socket.get();
    QTimer* timer = d->connectTimer.get();
    timer->setInterval(kConnectTimeoutMs);
    timer->setSingleShot(true);
    // A bounded read buffer: while reading is paused the socket stops taking bytes from the
    // target once it is full, and TCP holds the target back.
    socket->setReadBufferSize(kTargetReadBufferSize);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] {
        if (!d->paused) emit dataRead(socket->readAll());
    });
    connect(socket, &QSslSocket::encrypted, this, [this, timer] {
        timer->stop();
        emit connected();
    });
    connect(socket, &QSslSocket::disconnected, this, [timer] { timer->stop(); });
    connect(socket, &QSslSocket::disconnected, this, [this] { emit connectionClosed(); });
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket, timer](QAbstractSocket::SocketError code) {
        const QString text = QStringLiteral("%1 (%2)").arg(socket->errorString()).arg(static_cast<int>(code));
        if (!timer->isActive()) {
            emit error(text);
            return;
        }
        timer->stop();
        const QList<QSslError> sslErrors = socket->sslHandshakeErrors();
        if (sslErrors.isEmpty()) {
            emit connectionFailed(false, text);
            return;
        }
        QStringList codes;
        for (const QSslError& e : sslErrors) codes << QString::number(static_cast<int>(e.error()));
        emit connectionFailed(true, QStringLiteral("ssl errors (%1)").arg(codes.join(QLatin1Char(','))));
    });
    connect(timer, &QTimer::timeout, this, [this, socket, timer] {
        {
            // The attempt ends here; an abort must not also report a closed connection.
            QSignalBlocker quiet(socket);
            socket->abort();
        }
        emit connectionFailed(false, QStringLiteral("connection attempt timed out (%1 ms)").arg(timer->interval()));
    });
    socket->setProxy(ProxyFor(SharedProxyConfig::instance().upstreamProxy));
}

SslSocketWrapper::~SslSocketWrapper() {
    // Dropping an open connection reports nothing from a wrapper that is going away.
    d->socket->disconnect(this);
    d->connectTimer->disconnect(this);
}

void SslSocketWrapper::connectToTarget(const QString& target, const QString&) {
    const QStringList parts = target.split(QLatin1Char(':'));
    if (parts.size() != 2) {
        emit connectionFailed(false, QStringLiteral("bad target host"));
        return;
    }
    bool ok = false;
    const int port = parts[1].toInt(&ok, 10);
    d->socket->connectToHostEncrypted(parts[0], static_cast<quint16>(ok ? port : 0), QIODevice::ReadWrite,
                                      QAbstractSocket::AnyIPProtocol);
    d->connectTimer->start();
}

void SslSocketWrapper::setReadingPaused(bool paused) {
    if (d->paused == paused) return;
    d->paused = paused;
    if (paused) return;
    // What arrived while paused is passed on from the event loop, not from inside the caller.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!d->paused && d->socket->bytesAvailable() > 0) emit dataRead(d->socket->readAll());
        },
        Qt::QueuedConnection);
}

void SslSocketWrapper::write(const QByteArray& data) {
    if (d->socket->write(data) == -1)
        emit error(QStringLiteral("write failed: %1").arg(d->socket->errorString()));
    else
        emit dataWritten();
}

struct CurlSocketWrapper::Private {
    CurlSocketWrapper* q = nullptr;
    QPointer<CurlWorker> worker;
    CurlSocketId socketId = -1;
};

CurlSocketWrapper::CurlSocketWrapper(CurlWorker* worker) : d(std::make_unique<Private>()) {
    d->q = this;
    d->worker = worker;
    if (!worker) return;
    // Only the signals of this wrapper's own connection are passed on.
    auto mine = [this](CurlSocketId id) { return id == d->socketId; };
    connect(worker, &CurlWorker::connected, this, [this, mine](CurlSocketId id) {
        if (mine(id)) emit connected();
    });
    connect(worker, &CurlWorker::dataWritten, this, [this, mine](CurlSocketId id) {
        if (mine(id)) emit dataWritten();
    });
    connect(worker, &CurlWorker::dataRead, this, [this, mine](CurlSocketId id, const QByteArray& data) {
        if (mine(id)) emit dataRead(data);
    });
    connect(worker, &CurlWorker::connectionClosed, this, [this, mine](CurlSocketId id) {
        if (mine(id)) emit connectionClosed();
    });
    connect(worker, &CurlWorker::connectionFailed, this,
            [this, mine](CurlSocketId id, bool isSslError, const QString& errorString) {
                if (mine(id)) emit connectionFailed(isSslError, errorString);
            });
    connect(worker, &CurlWorker::error, this, [this, mine](CurlSocketId id, const QString& errorString) {
        if (mine(id)) emit error(errorString);
    });
}

CurlSocketWrapper::~CurlSocketWrapper() {
    if (d->socketId != -1 && d->worker) d->worker->disconnectFromTarget(d->socketId);
}

void CurlSocketWrapper::connectToTarget(const QString& target, const QString& label) {
    if (!d->worker) return;
    d->socketId = d->worker->connectToTarget(target, label);
}

void CurlSocketWrapper::write(const QByteArray& data) {
    if (!d->worker) return;
    d->worker->write(d->socketId, data);
}

void CurlSocketWrapper::setReadingPaused(bool paused) {
    if (!d->worker || d->socketId == -1) return;
    d->worker->setReadingPaused(d->socketId, paused);
}
