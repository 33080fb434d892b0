#include "gost_proxy/curl_worker.h"

#include <poll.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <vector>

#include "gost_proxy/curl_connection.h"

namespace {

constexpr int kPollTimeoutMs = 10000;
constexpr int kWakeupWaitMs = 1000;
constexpr qint64 kPollErrorsQuietMs = 1000;

}  // namespace

class CurlWorkerPrivate : public QThread {
public:
    CurlWorkerPrivate(CurlWorker* owner, const QString& name) : q(owner), name(name) {}
    ~CurlWorkerPrivate() override {
        delete wakeupReceiver;
        qDeleteAll(connections);
        delete wakeupServer;  // and with it the sender socket
    }

    void run() override;
    void enqueue(const CurlCommand& command);
    void onWakeupSenderConnected();

    CurlWorker* q;
    QString name;
    QMutex commandsMutex;
    QList<CurlCommand> commands;
    QTcpServer* wakeupServer = nullptr;
    QTcpSocket* wakeupSender = nullptr;
    CurlConnection* wakeupReceiver = nullptr;
    QMap<CurlSocketId, CurlConnection*> connections;
    QMap<CurlSocketId, QString> labels;
    QSet<CurlSocketId> paused;
    CurlSocketId nextSocketId = 0;
    QMap<int, int> pollErrors;
    QElapsedTimer pollErrorsTimer;

private:
    const char* n() const { return nameUtf8.constData(); }
    const char* label(CurlSocketId id) {
        labelUtf8 = labels.value(id).toUtf8();
        return labelUtf8.constData();
    }
    void resetWakeupReceiver();
    void pollOnce();
    void execute(const CurlCommand& command, bool& stop);
    void closeConnection(CurlSocketId id, bool quiet);
    void removeAllConnections();
    void logPollErrors();

    QByteArray nameUtf8 = name.toUtf8();
    QByteArray labelUtf8;
};

QString pollErrorsText(const QMap<int, int>& pollErrors) {
    QStringList items;
    for (auto it = pollErrors.cbegin(); it != pollErrors.cend(); ++it)
        items << QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value());
    return items.join(QStringLiteral(", "));
}

CurlWorker::CurlWorker(const QString& name) : d(new CurlWorkerPrivate(this, name)) {
    d->wakeupServer = new QTcpServer;
    connect(d->wakeupServer, &QTcpServer::newConnection, this, [this] { d->onWakeupSenderConnected(); });
    const QByteArray n = name.toUtf8();
    if (d->wakeupServer->listen(QHostAddress::LocalHost, 0))
        qInfo("[curl #%s] wakeup listen on localhost:%d", n.constData(), d->wakeupServer->serverPort());
    else
        qCritical("[curl #%s] wakeup listen failed", n.constData());
    d->start(QThread::InheritPriority);
    if (!d->wakeupServer->waitForNewConnection(kWakeupWaitMs))
        qCritical("[curl #%s] wakeup wait for connection failed", n.constData());
}

CurlWorker::~CurlWorker() {
    qDebug("[curl #%s] want stop", d->name.toUtf8().constData());
    d->enqueue(CurlCommand{CurlCommandType::Stop, 0, {}, {}, {}});
    d->wait();
    delete d;
}

CurlSocketId CurlWorker::connectToTarget(const QString& target, const QString& label) {
    const CurlSocketId id = d->nextSocketId;
    d->enqueue(CurlCommand{CurlCommandType::Connect, id, target, label, {}});
    ++d->nextSocketId;
    return id;
}

void CurlWorker::write(CurlSocketId socketId, const QByteArray& data) {
    d->enqueue(CurlCommand{CurlCommandType::Write, socketId, {}, {}, data});
}

void CurlWorker::disconnectFromTarget(CurlSocketId socketId) {
    d->enqueue(CurlCommand{CurlCommandType::Disconnect, socketId, {}, {}, {}});
}

void CurlWorker::setReadingPaused(CurlSocketId socketId, bool paused) {
    d->enqueue(CurlCommand{paused ? CurlCommandType::PauseReading : CurlCommandType::ResumeReading, socketId, {}, {}, {}});
}

void CurlWorkerPrivate::onWakeupSenderConnected() {
    if (wakeupSender) {
        qWarning("[curl #%s] wakeup sender exists, ignore new connection", n());
        return;
    }
    qInfo("[curl #%s] wakeup sender connected", n());
    wakeupSender = wakeupServer->nextPendingConnection();
    QObject::connect(wakeupSender, &QTcpSocket::disconnected, q, [this] {
        qInfo("[curl #%s] wakeup sender disconnected", n());
        if (wakeupSender) wakeupSender->deleteLater();
        wakeupSender = nullptr;
    });
}

void CurlWorkerPrivate::enqueue(const CurlCommand& command) {
    {
        QMutexLocker lock(&commandsMutex);
        commands.append(command);
    }
    if (!wakeupSender) return;
    wakeupSender->write("wakeup", 6);
    // The owner blocks right after a stop and runs no event loop to send the bytes.
    if (command.type == CurlCommandType::Stop) wakeupSender->flush();
}

void CurlWorkerPrivate::run() {
    qInfo("[curl #%s] started", n());
    resetWakeupReceiver();
    bool stop = false;
    while (!stop) {
        qDebug("[curl #%s] start poll iteration", n());
        pollOnce();
        if (pollErrorsTimer.isValid() && pollErrorsTimer.elapsed() > kPollErrorsQuietMs) logPollErrors();
        QList<CurlCommand> batch;
        {
            QMutexLocker lock(&commandsMutex);
            batch.swap(commands);
        }
        qDebug("[curl #%s] commands to process: %d", n(), static_cast<int>(batch.size()));
        for (const CurlCommand& command : batch) execute(command, stop);
    }
    if (!pollErrors.isEmpty()) logPollErrors();
    removeAllConnections();
    qInfo("[curl #%s] stopped", n());
}

void CurlWorkerPrivate::resetWakeupReceiver() {
    delete wakeupReceiver;
    wakeupReceiver = new CurlConnection;
    const int result =
        wakeupReceiver->connect(QStringLiteral("localhost:%1").arg(wakeupServer->serverPort()), QStringLiteral("http"));
    if (result != CurlConnection::Connected)
        qCritical("[curl #%s] wakeup receiver connect failed: %s", n(), qUtf8Printable(wakeupReceiver->errorString()));
    else
        qInfo("[curl #%s] wakeup receiver connected", n());
}

void CurlWorkerPrivate::pollOnce() {
    std::vector<pollfd> set;
    for (auto it = connections.cbegin(); it != connections.cend(); ++it)
        if (!paused.contains(it.key())) set.push_back(pollfd{it.value()->socket(), POLLIN | POLLRDNORM, 0});
    set.push_back(pollfd{wakeupReceiver->socket(), POLLIN | POLLRDNORM, 0});
    const int ready = ::poll(set.data(), set.size(), kPollTimeoutMs);
    const int pollError = errno;
    qDebug("[curl #%s] poll ready count: %d/%d", n(), ready, static_cast<int>(set.size()));
    if (ready < 0) {
        pollErrors[pollError] += 1;
        pollErrorsTimer.start();
        return;
    }
    if (ready == 0) return;
    for (const pollfd& entry : set) {
        if (entry.revents == 0) continue;
        if (wakeupReceiver && entry.fd == wakeupReceiver->socket()) {
            qDebug("[curl #%s] wakeup receiver triggered", n());
            QByteArray scratch;
            bool closed = false;
            const bool ok = wakeupReceiver->read(scratch, closed);
            if (!ok || closed) {
                const QString why = ok ? QStringLiteral("connection closed") : wakeupReceiver->errorString();
                qCritical("[curl #%s] reset wakeup receiver: %s", n(), qUtf8Printable(why));
                resetWakeupReceiver();
            }
            continue;
        }
        const QList<CurlSocketId> ids = connections.keys();
        for (CurlSocketId id : ids) {
            CurlConnection* connection = connections.value(id);
            if (!connection || connection->socket() != entry.fd) continue;
            if (entry.revents & (POLLIN | POLLRDNORM)) {
                QByteArray data;
                bool closed = false;
                if (connection->read(data, closed)) {
                    qDebug("[curl #%s] [%s] read, sz=%d%s", n(), label(id), static_cast<int>(data.size()),
                           closed ? ", connection closed by server" : "");
                    if (closed) {
                        emit q->connectionClosed(id);
                        closeConnection(id, true);
                    } else {
                        emit q->dataRead(id, data);
                    }
                } else {
                    emit q->error(id, QStringLiteral("read failed: %1").arg(connection->errorString()));
                }
            } else if (entry.revents & POLLHUP) {
                qDebug("[curl #%s] [%s] connection closed by server", n(), label(id));
                emit q->connectionClosed(id);
                closeConnection(id, true);
            } else if (entry.revents & POLLERR) {
                qDebug("[curl #%s] [%s] some error occured", n(), label(id));
                emit q->error(id, QStringLiteral("error occured"));
                closeConnection(id, true);
            }
        }
    }
}

void CurlWorkerPrivate::execute(const CurlCommand& command, bool& stop) {
    const CurlSocketId id = command.socketId;
    switch (command.type) {
        case CurlCommandType::Connect: {
            const QByteArray labelText = command.label.toUtf8();
            qDebug("[curl #%s] [%s] connect to host", n(), labelText.constData());
            auto* connection = new CurlConnection;
            const int result = connection->connect(command.target, QStringLiteral("https"));
            if (result != CurlConnection::Connected) {
                emit q->connectionFailed(id, result == CurlConnection::SslFailed, connection->errorString());
                delete connection;
                return;
            }
            connections.insert(id, connection);
            labels.insert(id, command.label);
            emit q->connected(id);
            return;
        }
        case CurlCommandType::Write: {
            CurlConnection* connection = connections.value(id);
            if (!connection) {
                emit q->error(id, QStringLiteral("write failed: handle not found"));
                return;
            }
            qDebug("[curl #%s] [%s] write", n(), label(id));
            if (connection->write(command.data))
                emit q->dataWritten(id);
            else
                emit q->error(id, QStringLiteral("write failed: %1").arg(connection->errorString()));
            return;
        }
        case CurlCommandType::Disconnect:
            closeConnection(id, false);
            return;
        case CurlCommandType::Stop:
            stop = true;
            return;
        case CurlCommandType::PauseReading:
            if (connections.contains(id)) paused.insert(id);
            return;
        case CurlCommandType::ResumeReading:
            paused.remove(id);
            return;
    }
}

void CurlWorkerPrivate::closeConnection(CurlSocketId id, bool quiet) {
    CurlConnection* connection = connections.take(id);
    const QString text = labels.take(id);
    paused.remove(id);
    if (!connection) {
        emit q->error(id, QStringLiteral("disconnect failed: handle not found"));
        return;
    }
    if (!quiet) qDebug("[curl #%s] [%s] client disconnected", n(), qUtf8Printable(text));
    delete connection;
}

void CurlWorkerPrivate::removeAllConnections() {
    qDebug("[curl #%s] remove all handles", n());
    qDeleteAll(connections);
    connections.clear();
    labels.clear();
    paused.clear();
}

void CurlWorkerPrivate::logPollErrors() {
    qCritical("[curl #%s] poll errors: %s", n(), qUtf8Printable(pollErrorsText(pollErrors)));
    pollErrors.clear();
    pollErrorsTimer.invalidate();
}
