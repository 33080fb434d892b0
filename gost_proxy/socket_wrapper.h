#pragma once
// The outgoing side of one pipe of the local HTTP proxy: a TLS connection to the target of a
// CONNECT request, through Qt's TLS socket (ordinary hosts) or the curl worker (GOST hosts),
// behind one set of signals. Bytes given to write are sent encrypted; dataRead is plain.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CurlWorker;

class SocketWrapperBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // target: host and port joined by a colon, as the client wrote them; label: for log lines.
    virtual void connectToTarget(const QString& target, const QString& label) = 0;
    virtual void write(const QByteArray& data) = 0;
    // Stops or resumes taking bytes from the target, so that a client that reads slowly holds
    // the download back instead of filling memory; bytes already read are still delivered.
    virtual void setReadingPaused(bool paused) = 0;

signals:
    void connected();
    void connectionClosed();
    void connectionFailed(bool isSslError, const QString& errorString);
    void dataWritten();
    void dataRead(const QByteArray& data);
    void error(const QString& errorString);
};

class SslSocketWrapper : public SocketWrapperBase {
    Q_OBJECT
public:
    SslSocketWrapper();
    ~SslSocketWrapper() override;
    void connectToTarget(const QString& target, const QString& label) override;
    void write(const QByteArray& data) override;
    void setReadingPaused(bool paused) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class CurlSocketWrapper : public SocketWrapperBase {
    Q_OBJECT
public:
    explicit CurlSocketWrapper(CurlWorker* worker);
    ~CurlSocketWrapper() override;
    void connectToTarget(const QString& target, const QString& label) override;
    void write(const QByteArray& data) override;
    void setReadingPaused(bool paused) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
