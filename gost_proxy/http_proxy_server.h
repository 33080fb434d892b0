#pragma once
// The program's own HTTP proxy: CONNECT tunnels only, on 127.0.0.1 at a port the system
// picks. Each tunnel is a pipe to the target, through the GOST-capable libcurl for GOST hosts
// and Qt's TLS otherwise; connections are spread over up to eight worker threads.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>

class HttpProxyServerPrivate;
class WorkerPrivate;

class HttpProxyServer : public QTcpServer {
    Q_OBJECT
public:
    explicit HttpProxyServer(QObject* parent = nullptr);
    ~HttpProxyServer() override;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    std::unique_ptr<HttpProxyServerPrivate> d;
};

class Worker : public QObject {
    Q_OBJECT
public:
    explicit Worker(const QString& name);
    ~Worker() override;
    // Adopts the connection on the worker's thread; returns when that is done.
    void adoptConnection(qintptr socketDescriptor);

private:
    std::unique_ptr<WorkerPrivate> d;
};

namespace httpproxy {

// The first line of a request, whitespace-normalised; empty unless the bytes begin with a
// known method word and hold a line feed.
QByteArray requestLine(const QByteArray& bytes);
// The request line with its query replaced by "***".
QString maskRequestLine(const QByteArray& line);
// Bytes as they appear in debug entries; with `maskHeaders` the values of authorisation and
// cookie header lines become "***".
QString payloadForm(const QByteArray& bytes, bool maskHeaders);

}  // namespace httpproxy
