#pragma once
// One curl thread carrying the GOST connections of one proxy worker. The owner thread queues
// commands; the curl thread waits on all sockets with poll and carries them out when a
// loopback wake-up pair interrupts the wait. Outcomes come back as signals keyed by id.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

using CurlSocketId = qint32;

enum class CurlCommandType : qint32 { Connect = 0, Write = 1, Disconnect = 2, Stop = 3, PauseReading = 4, ResumeReading = 5 };

struct CurlCommand {
    CurlCommandType type = CurlCommandType::Stop;
    CurlSocketId socketId = 0;
    QString target;
    QString label;
    QByteArray data;
};

class CurlWorkerPrivate;

class CurlWorker : public QObject {
    Q_OBJECT
public:
    // Opens the wake-up listener, starts the thread and waits up to 1000 ms for the pair.
    explicit CurlWorker(const QString& name);
    // Queues Stop and waits for the thread to end.
    ~CurlWorker() override;

    CurlSocketId connectToTarget(const QString& target, const QString& label);
    void write(CurlSocketId socketId, const QByteArray& data);
    void disconnectFromTarget(CurlSocketId socketId);
    // A paused connection is left out of the wait for readable sockets until it is resumed.
    void setReadingPaused(CurlSocketId socketId, bool paused);

signals:
    void connected(CurlSocketId socketId);
    void connectionClosed(CurlSocketId socketId);
    void connectionFailed(CurlSocketId socketId, bool isSslError, const QString& errorString);
    void dataWritten(CurlSocketId socketId);
    void dataRead(CurlSocketId socketId, const QByteArray& data);
    void error(CurlSocketId socketId, const QString& errorString);

private:
    friend class CurlWorkerPrivate;
    CurlWorkerPrivate* d;
};

// "code (count)" items in ascending code order, joined by ", ".
QString pollErrorsText(const QMap<int, int>& pollErrors);
