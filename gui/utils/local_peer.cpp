#include "gui/utils/local_peer.h"

#include "gui/utils/launch/url_masking.h"
#include "gui/utils/product_values.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtWidgets/QWidget>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLocalPeer, "localPeer")

namespace
{
    constexpr int timeoutMs = 2000;
    // A second start may find the guard taken while the main instance is not listening yet.
    constexpr int reconnectDelayMs = 50;

    constexpr auto getHwndCommand = "get_hwnd_and_activate";
    constexpr auto getPidCommand = "get_process_id";
    constexpr auto shutdownCommand = "shutdown_process";
    constexpr auto urlPrefix = "execute_url_command:";
    constexpr auto filePrefix = "execute_file_command>";
    constexpr char acknowledgement[] = "zibbo";
    constexpr int acknowledgementSize = sizeof(acknowledgement) - 1;

    // A real folder (not a link) of this user that no one else may read, write or enter.
    bool isPrivateFolder(const QByteArray& path)
    {
        struct stat status{};
        if (::lstat(path.constData(), &status) != 0)
            return false;
        return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
    }

    // Whether the process at the other end of an accepted socket runs as this user.
    bool isSameUser(QLocalSocket* socket)
    {
        ucred credentials{};
        socklen_t size = sizeof(credentials);
        const auto fd = int(socket->socketDescriptor());
        if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
            return false;
        return credentials.uid == ::geteuid();
    }
}

namespace Utils
{
    QString getUserHash()
    {
        QByteArray user = qgetenv("USER");
        if (user.isEmpty())
            user = qgetenv("USERNAME");
        return QString::fromLatin1(QCryptographicHash::hash(user, QCryptographicHash::Md5).toHex().left(8));
    }

    QString privateRuntimeFolder()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.startsWith('/') && isPrivateFolder(runtime))
            return QFile::decodeName(runtime);

        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty() || !QDir().mkpath(cache))
            return {};
        const QString folder = QDir(cache).absoluteFilePath(productShortName() + QStringLiteral("-runtime"));
        const QByteArray encoded = QFile::encodeName(folder);
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
            return {};
        if (!isPrivateFolder(encoded))
        {
            qCWarning(lcLocalPeer) << "runtime folder is not private:" << folder;
            return {};
        }
        return folder;
    }

    LocalConnection::LocalConnection(QLocalSocket* socket, bool awaitsReply)
        : socket_(socket)
        , timeoutTimer_(new QTimer(this))
        , awaitsReply_(awaitsReply)
    {
        socket_->setParent(this);
        connect(socket_, &QLocalSocket::disconnected, this, &LocalConnection::onDisconnected);
        connect(socket_, &QLocalSocket::readyRead, this, &LocalConnection::onReadyRead);
        connect(socket_, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError code)
        {
            const bool retry = !connected_ && timeoutTimer_->isActive()
                && (code == QLocalSocket::ServerNotFoundError || code == QLocalSocket::ConnectionRefusedError);
            if (retry)
            {
                QTimer::singleShot(reconnectDelayMs, this, &LocalConnection::tryConnect);
                return;
            }
            qCDebug(lcLocalPeer) << this << "error" << code << socket_->errorString();
            onError();
        });
        if (!awaitsReply_)
            connect(socket_, &QLocalSocket::bytesWritten, this, &LocalConnection::onBytesWritten);

        timeoutTimer_->setSingleShot(true);
        timeoutTimer_->setInterval(timeoutMs);
        connect(timeoutTimer_, &QTimer::timeout, this, [this]()
        {
            qCDebug(lcLocalPeer) << this << "timed out";
            onError();
        });
        qCDebug(lcLocalPeer) << this << "created";
    }

    void LocalConnection::startServing()
    {
        serving_ = true;
        // Never more than one length and the longest request in Qt's buffer.
        socket_->setReadBufferSize(4 + LocalPeer::maxFrameBytes);
        timeoutTimer_->start();
        if (socket_->bytesAvailable() > 0)
            onReadyRead();
    }

    LocalConnection::~LocalConnection()
    {
        if (exitOnDisconnect_)
            QCoreApplication::exit(0);
        qCDebug(lcLocalPeer) << this << "deleted";
    }

    void LocalConnection::connectToServer(const QString& command)
    {
        connect(socket_, &QLocalSocket::connected, this, [this, command]()
        {
            connected_ = true;
            qCDebug(lcLocalPeer) << this << "connected";
            writeRequest(command);
        });
        qCDebug(lcLocalPeer) << this << "going to connect";
        timeoutTimer_->start();
        tryConnect();
    }

    void LocalConnection::tryConnect()
    {
        if (connected_ || !timeoutTimer_->isActive())
            return;
        socket_->abort();
        socket_->connectToServer(LocalPeer::serverPath(), QIODevice::ReadWrite);
    }

    void LocalConnection::writeRequest(const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        bytesToWrite_ = bytes.size();
        char prefix[4];
        qToBigEndian<quint32>(quint32(bytes.size()), prefix);
        socket_->write(prefix, sizeof(prefix));
        socket_->write(bytes);
    }

    void LocalConnection::writeReply(const char* bytes, int count)
    {
        bytesToWrite_ = count;
        socket_->write(bytes, count);
    }

    void LocalConnection::setExpectedBytes(int count)
    {
        expectedBytes_ = count;
    }

    void LocalConnection::setExitOnDisconnect()
    {
        qInfo() << "Exit on disconnect requested";
        exitOnDisconnect_ = true;
    }

    void LocalConnection::disconnectFromServer()
    {
        qCDebug(lcLocalPeer) << this << "going to disconnect";
        timeoutTimer_->stop();
        // A socket that never connected reports no disconnection: clean up here instead.
        if (socket_->state() == QLocalSocket::UnconnectedState)
        {
            socket_->abort();
            deleteLater();
            return;
        }
        socket_->disconnectFromServer();
    }

    void LocalConnection::onBytesWritten(qint64 count)
    {
        writtenCount_ += count;
        if (writtenCount_ >= bytesToWrite_)
        {
            qCDebug(lcLocalPeer) << this << "all needed" << writtenCount_ << "bytes written";
            disconnectFromServer();
        }
    }

    void LocalConnection::onReadyRead()
    {
        const qint64 available = socket_->bytesAvailable();
        const qint64 needed = expectedBytes_ == -1 ? 4 : expectedBytes_;
        if (available < needed)
            return;

        if (expectedBytes_ == -1)
        {
            char prefix[4];
            if (socket_->read(prefix, sizeof(prefix)) != qint64(sizeof(prefix)))
                return onError();
            const quint32 length = qFromBigEndian<quint32>(prefix);
            if (length > quint32(LocalPeer::maxFrameBytes))
            {
                qCDebug(lcLocalPeer) << this << "error: request of" << length << "bytes refused";
                return onError();
            }
            expectedBytes_ = qint32(length);
            if (socket_->bytesAvailable() < expectedBytes_)
                return;
        }
        if (replyReceived_)
            return;

        qCDebug(lcLocalPeer) << this << "all needed" << expectedBytes_ << "bytes read";
        // A served connection keeps its time-out until the requester has gone: one that stays
        // after its request is dropped as well.
        if (!serving_)
            timeoutTimer_->stop();
        replyReceived_ = true;
        Q_EMIT dataReady(socket_->read(expectedBytes_));
    }

    void LocalConnection::onDisconnected()
    {
        qCDebug(lcLocalPeer) << this << "disconnected";
        timeoutTimer_->stop();
        if (!awaitsReply_ && writtenCount_ < bytesToWrite_)
        {
            qCDebug(lcLocalPeer) << this << "error: disconnected before all needed" << bytesToWrite_ << "bytes were written";
            Q_EMIT error();
        }
        else if (awaitsReply_ && !replyReceived_)
        {
            // The other side closed before answering: the caller would otherwise wait for nothing.
            qCDebug(lcLocalPeer) << this << "error: disconnected before the reply";
            Q_EMIT error();
        }
        if (exitOnDisconnect_)
            QCoreApplication::exit(0);
        Q_EMIT disconnected();
        deleteLater();
    }

    void LocalConnection::onError()
    {
        Q_EMIT error();
        disconnectFromServer();
    }

    LocalPeer::LocalPeer(QObject* parent, bool isMainInstance)
        : QObject(parent)
    {
        if (!isMainInstance)
            return;

        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &LocalPeer::receiveConnection);
        // The single-instance guard makes this process the only main instance: a socket file left
        // by a crashed run is stale and would block the listen.
        const QString path = serverPath();
        if (path.isEmpty())
        {
            qCWarning(lcLocalPeer) << "no private runtime folder: the channel is not served";
            return;
        }
        QLocalServer::removeServer(path);
        server_->listen(path);
    }

    LocalPeer::~LocalPeer() = default;

    QString LocalPeer::serverName()
    {
        return QStringLiteral("%1_%2").arg(getUserHash(), productCrossProcessPipe());
    }

    QString LocalPeer::serverPath()
    {
        const QString folder = privateRuntimeFolder();
        // Without a private folder there is no channel: a relative name is never bound or reached.
        if (folder.isEmpty())
            return {};
        return QDir(folder).absoluteFilePath(serverName());
    }

    void LocalPeer::setMainWindow(QWidget* window)
    {
        mainWindow_ = window;
    }

    bool LocalPeer::isListening() const
    {
        return server_ && server_->isListening();
    }

    LocalConnection* LocalPeer::makeRequester(bool awaitsReply)
    {
        auto connection = new LocalConnection(new QLocalSocket, awaitsReply);
        connect(connection, &LocalConnection::error, this, &LocalPeer::error);
        return connection;
    }

    void LocalPeer::requestHwndAndActivate()
    {
        auto connection = makeRequester(true);
        connection->setExpectedBytes(sizeof(quint64));
        connect(connection, &LocalConnection::dataReady, this, [this, connection](const QByteArray& data)
        {
            quint64 hwnd = 0;
            std::memcpy(&hwnd, data.constData(), sizeof(hwnd));
            Q_EMIT hwndReceived(uintptr_t(hwnd));
            connection->disconnectFromServer();
        });
        connection->connectToServer(QString::fromLatin1(getHwndCommand));
    }

    void LocalPeer::requestProcessId()
    {
        auto connection = makeRequester(true);
        connection->setExpectedBytes(sizeof(quint32));
        connect(connection, &LocalConnection::dataReady, this, [this, connection](const QByteArray& data)
        {
            quint32 pid = 0;
            std::memcpy(&pid, data.constData(), sizeof(pid));
            Q_EMIT processIdReceived(pid);
            connection->disconnectFromServer();
        });
        connection->connectToServer(QString::fromLatin1(getPidCommand));
    }

    void LocalPeer::requestShutdown()
    {
        auto connection = makeRequester(true);
        connection->setExpectedBytes(acknowledgementSize);
        connect(connection, &LocalConnection::dataReady, this, [this, connection](const QByteArray& data)
        {
            if (data == QByteArray(acknowledgement, acknowledgementSize))
                Q_EMIT commandSent();
            connection->disconnectFromServer();
        });
        connection->connectToServer(QString::fromLatin1(shutdownCommand));
    }

    void LocalPeer::sendUrlCommand(const QString& url)
    {
        auto connection = makeRequester(false);
        connect(connection, &LocalConnection::disconnected, this, &LocalPeer::commandSent);
        connection->connectToServer(QString::fromLatin1(urlPrefix) + url);
    }

    void LocalPeer::sendFileCommand(const QString& path)
    {
        auto connection = makeRequester(false);
        connect(connection, &LocalConnection::disconnected, this, &LocalPeer::commandSent);
        connection->connectToServer(QString::fromLatin1(filePrefix) + path);
    }

    void LocalPeer::receiveConnection()
    {
        while (QLocalSocket* socket = server_->nextPendingConnection())
        {
            if (!isSameUser(socket) || connectionCount_ >= maxConnections)
            {
                qCDebug(lcLocalPeer) << "connection refused:" << (connectionCount_ >= maxConnections ? "too many connections" : "another user");
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto connection = new LocalConnection(socket, false);
            ++connectionCount_;
            connect(connection, &QObject::destroyed, this, [this]() { --connectionCount_; });
            connect(connection, &LocalConnection::dataReady, this, [this, connection](const QByteArray& data)
            {
                handleCommand(connection, QString::fromUtf8(data));
            });
            connection->startServing();
        }
    }

    PeerCommand parsePeerCommand(const QString& text)
    {
        if (text == QLatin1String(getPidCommand))
            return {PeerCommand::Kind::ProcessId, {}};
        if (text == QLatin1String(getHwndCommand))
            return {PeerCommand::Kind::WindowHandle, {}};
        const QLatin1String url(urlPrefix);
        if (text.startsWith(url) && text.size() > url.size())
            return {PeerCommand::Kind::Url, text.mid(url.size())};
        const QLatin1String file(filePrefix);
        if (text.startsWith(file) && text.size() > file.size())
            return {PeerCommand::Kind::File, text.mid(file.size())};
        if (text == QLatin1String(shutdownCommand))
            return {PeerCommand::Kind::Shutdown, {}};
        return {PeerCommand::Kind::Other, {}};
    }

    void LocalPeer::handleCommand(LocalConnection* connection, const QString& text)
    {
        const PeerCommand command = parsePeerCommand(text);
        switch (command.kind)
        {
        case PeerCommand::Kind::ProcessId:
        {
            char reply[4];
            qToLittleEndian<quint32>(quint32(QCoreApplication::applicationPid()), reply);
            connection->writeReply(reply, sizeof(reply));
            return;
        }
        case PeerCommand::Kind::WindowHandle:
        {
            quint64 hwnd = 0;
            if (mainWindow_)
            {
                hwnd = quint64(mainWindow_->winId());
                Q_EMIT needActivate();
            }
            char reply[8];
            qToLittleEndian<quint64>(hwnd, reply);
            connection->writeReply(reply, sizeof(reply));
            return;
        }
        case PeerCommand::Kind::Url:
            qInfo("url command from another instance: \"%s\"", qUtf8Printable(maskedUrl(command.payload)));
            Q_EMIT schemeUrl(command.payload);
            return;
        case PeerCommand::Kind::File:
            Q_EMIT schemeFile(command.payload);
            return;
        case PeerCommand::Kind::Shutdown:
            connection->setExitOnDisconnect();
            break;
        case PeerCommand::Kind::Other:
            break;
        }
        connection->writeReply(acknowledgement, acknowledgementSize);
    }
}
