#include "gost_proxy/tests/gost_server.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "gost_proxy/cpcurl/gost_environment.h"

GostTestServer::GostTestServer() {
    const QString engine = QString::fromStdString(cpcurl::GostEnginePath());
    if (!QFileInfo::exists(engine)) {
        reason_ = QStringLiteral("the GOST engine %1 is not installed").arg(engine);
        return;
    }
    QFile config(dir_.filePath(QStringLiteral("gost.cnf")));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("openssl_conf = openssl_def\n[openssl_def]\nengines = engine_section\n"
                                "[engine_section]\ngost = gost_section\n[gost_section]\nengine_id = gost\n"
                                "dynamic_path = %1\ndefault_algorithms = ALL\n")
                     .arg(engine)
                     .toUtf8());
    config.close();
    if (!run({"genpkey", "-algorithm", "gost2012_256", "-pkeyopt", "paramset:A", "-out", dir_.filePath("key.pem")}) ||
        !run({"req", "-new", "-x509", "-key", dir_.filePath("key.pem"), "-md_gost12_256", "-days", "2", "-subj",
              "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-out", certificateFile()})) {
        reason_ = QStringLiteral("openssl cannot make a GOST certificate with the engine");
        return;
    }
    server_ = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OPENSSL_CONF"), config.fileName());
    server_->setProcessEnvironment(env);
    server_->setProcessChannelMode(QProcess::MergedChannels);
    server_->start(QStringLiteral("openssl"), {"s_server", "-accept", "127.0.0.1:0", "-cert", certificateFile(), "-key",
                                              dir_.filePath("key.pem"), "-tls1_2", "-www"});
    QByteArray out;
    static const QRegularExpression accept(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
    for (int i = 0; i < 100 && port_ == 0 && server_->state() != QProcess::NotRunning; ++i) {
        server_->waitForReadyRead(100);
        out += server_->readAll();
        auto m = accept.match(QString::fromUtf8(out));
        if (m.hasMatch()) port_ = m.captured(1).toInt();
    }
    if (port_ == 0) reason_ = QStringLiteral("openssl s_server did not start: %1").arg(QString::fromUtf8(out));
}

GostTestServer::~GostTestServer() {
    if (server_) {
        server_->kill();
        server_->waitForFinished(3000);
    }
}

bool GostTestServer::run(const QStringList& args, QString* output) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OPENSSL_CONF"), dir_.filePath(QStringLiteral("gost.cnf")));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = QString::fromUtf8(p.readAll());
    return ok;
}
