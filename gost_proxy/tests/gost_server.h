#pragma once
// A local TLS server with a GOST certificate: `openssl s_server` with OpenSSL's GOST engine,
// set up through a private OpenSSL configuration. It answers "GET /" with a status page.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class GostTestServer {
public:
    GostTestServer();
    ~GostTestServer();

    // Empty when the server runs; otherwise why it could not be started.
    QString unavailableReason() const { return reason_; }
    int port() const { return port_; }
    QString certificateFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }

private:
    bool run(const QStringList& args, QString* output = nullptr);
    QTemporaryDir dir_;
    QString reason_;
    std::unique_ptr<QProcess> server_;
    int port_ = 0;
};
