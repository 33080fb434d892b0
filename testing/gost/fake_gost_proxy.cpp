// A stand-in of the GOST proxy program for tests of its controller: it serves the local
// protocol (a 4-byte little-endian length, then compact JSON) on the socket named by
// --ipc-name, answers "start" with a port and writes a root certificate where the settings
// say, and ends on "stop". Environment:
//   TESSARY_FAKE_GOST_RECORD   file that gets "pid <n>" and the arguments, then every request, one a line
//   TESSARY_FAKE_GOST_MODE     ok (default), refuse ("ok": false), two-certs, silent (no answer)
//   TESSARY_FAKE_GOST_IGNORE_STOP=1   stay alive after "stop" or a lost client (the controller must kill it)
//   TESSARY_FAKE_GOST_HOLD_FILE  hold the answer to "start" until this file exists (a program
//                                still making its root key); "answered" is recorded when it goes
#include "testing/tls/test_ca.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cstdlib>

namespace
{
    void record(const QByteArray& line)
    {
        const QByteArray path = qgetenv("TESSARY_FAKE_GOST_RECORD");
        if (path.isEmpty())
            return;
        QFile f(QString::fromLocal8Bit(path));
        if (f.open(QIODevice::Append))
            f.write(line + '\n');
    }

    QByteArray answer_start(const QJsonObject& settings)
    {
        const QByteArray mode = qgetenv("TESSARY_FAKE_GOST_MODE");
        if (mode == "silent")
            return {};
        if (mode == "refuse")
            return R"({"command":"start","ok":false})";
        test_support::test_ca ca("Fake GOST proxy root");
        QByteArray pem = QByteArray::fromStdString(ca.cert_pem());
        if (mode == "two-certs")
            pem += QByteArray::fromStdString(test_support::test_ca("Second root").cert_pem());
        QFile cert(settings.value(QStringLiteral("cert_pem_path")).toString());
        if (cert.open(QIODevice::WriteOnly))
            cert.write(pem);
        const int port = settings.value(QStringLiteral("port")).toInt();
        QJsonObject out{{"command", "start"}, {"ok", true}, {"port", port ? port : 43210}, {"is_gost_supported", true}};
        return QJsonDocument(out).toJson(QJsonDocument::Compact);
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString name;
    record("pid " + QByteArray::number(QCoreApplication::applicationPid()) + " " + app.arguments().mid(1).join(QLatin1Char(' ')).toUtf8());
    for (const QString& arg : app.arguments())
        if (arg.startsWith(QLatin1String("--ipc-name=")))
            name = arg.mid(11);
    if (name.isEmpty())
        return 2;

    QLocalServer::removeServer(name);
    QLocalServer server;
    if (!server.listen(name))
        return 3;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket* socket = server.nextPendingConnection();
        // As the real program: a client that goes away ends it, so no test leaves one behind.
        if (qgetenv("TESSARY_FAKE_GOST_IGNORE_STOP") != "1")
            QObject::connect(socket, &QLocalSocket::disconnected, [] { QCoreApplication::exit(0); });
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::readyRead, [socket, buffer] {
            buffer->append(socket->readAll());
            while (buffer->size() >= 4) {
                const quint32 length = quint32(uchar((*buffer)[0])) | quint32(uchar((*buffer)[1])) << 8 | quint32(uchar((*buffer)[2])) << 16 | quint32(uchar((*buffer)[3])) << 24;
                if (quint32(buffer->size()) < 4 + length)
                    return;
                const QByteArray json = buffer->mid(4, int(length));
                buffer->remove(0, int(4 + length));
                record(json);
                const QJsonObject request = QJsonDocument::fromJson(json).object();
                const QString command = request.value(QStringLiteral("command")).toString();
                if (command == QLatin1String("start")) {
                    const QByteArray reply = answer_start(request.value(QStringLiteral("settings")).toObject());
                    if (reply.isEmpty())
                        continue;
                    const QString hold = QString::fromLocal8Bit(qgetenv("TESSARY_FAKE_GOST_HOLD_FILE"));
                    auto* timer = new QTimer(socket);
                    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, reply, hold] {
                        if (!hold.isEmpty() && !QFile::exists(hold))
                            return;
                        timer->stop();
                        timer->deleteLater();
                        socket->write(reply);
                        socket->flush();
                        record("answered");
                    });
                    timer->start(hold.isEmpty() ? 0 : 20);
                } else if (command == QLatin1String("stop") && qgetenv("TESSARY_FAKE_GOST_IGNORE_STOP") != "1") {
                    QCoreApplication::exit(0);
                }
            }
        });
    });
    return app.exec();
}
