#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>

class QLocalServer;
class QLocalSocket;
class QTimer;
class QWidget;

namespace Utils
{
    // One socket of the single-instance channel: framing, byte counting and a time-out.
    // Requests carry a 4-byte big-endian length and UTF-8 text; replies are raw and fixed-size.
    class LocalConnection : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void dataReady(const QByteArray& data);
        void disconnected();
        void error();

    public:
        LocalConnection(QLocalSocket* socket, bool awaitsReply);

        // A served connection: bounded reads and the time-out running from the start, so a
        // requester that sends nothing or too much is dropped.
        void startServing();
        ~LocalConnection() override;

        void connectToServer(const QString& command);
        void writeRequest(const QString& text);
        void writeReply(const char* bytes, int count);
        void setExpectedBytes(int count);
        void setExitOnDisconnect();
        void disconnectFromServer();

    private Q_SLOTS:
        void onBytesWritten(qint64 count);
        void onReadyRead();
        void onDisconnected();
        void onError();

    private:
        void tryConnect();

        QLocalSocket* socket_;
        qint64 writtenCount_ = 0;
        qint32 expectedBytes_ = -1;
        qint32 bytesToWrite_ = 0;
        bool exitOnDisconnect_ = false;
        QTimer* timeoutTimer_;
        const bool awaitsReply_;
        bool connected_ = false;
        bool replyReceived_ = false;
        bool serving_ = false;
    };

    // The single-instance channel: the main instance serves the user's local socket, a later
    // instance connects to it to hand over a URL or file, ask for the window or a shutdown.
    class LocalPeer : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void commandSent();
        void hwndReceived(uintptr_t hwnd);
        void processIdReceived(quint32 pid);
        void schemeUrl(const QString& url);
        void schemeFile(const QString& path);
        void needActivate();
        void error();

    public:
        // The longest request text the main instance reads, and how many requesters it serves at once.
        static constexpr int maxFrameBytes = 8 * 1024;
        static constexpr int maxConnections = 16;

        LocalPeer(QObject* parent, bool isMainInstance);
        ~LocalPeer() override;

        // "%1_%2": the user hash and the product's cross-process pipe name.
        static QString serverName();
        // Where the server socket lives on this platform: the user's runtime folder.
        static QString serverPath();

        void setMainWindow(QWidget* window);
        bool isListening() const;
        // Served connections open now.
        int connectionCount() const { return connectionCount_; }

        void requestHwndAndActivate();
        void requestProcessId();
        void requestShutdown();
        void sendUrlCommand(const QString& url);
        void sendFileCommand(const QString& path);

    private Q_SLOTS:
        void receiveConnection();

    private:
        void handleCommand(LocalConnection* connection, const QString& command);
        LocalConnection* makeRequester(bool awaitsReply);

        QPointer<QWidget> mainWindow_;
        QLocalServer* server_ = nullptr;
        int connectionCount_ = 0;
    };

    // What a served request asks for; the payload is the URL or file path.
    struct PeerCommand
    {
        enum class Kind
        {
            ProcessId,
            WindowHandle,
            Url,
            File,
            Shutdown,
            Other,
        };
        Kind kind = Kind::Other;
        QString payload;
    };
    PeerCommand parsePeerCommand(const QString& text);

    // First 8 lower-case hex digits of the MD5 of $USER (or $USERNAME when USER is empty).
    QString getUserHash();

    // The folder of the single-instance lock and socket: $XDG_RUNTIME_DIR when it is a real folder
    // of this user that no one else may enter, else a folder of ours under the user's cache folder
    // made and checked the same way; empty when neither can be had. Never a shared folder.
    QString privateRuntimeFolder();
}
