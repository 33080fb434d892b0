// The program as the main client runs it: started by the name "pallix" through the main
// client's controller, driven over its control channel, with curl as the client that uses
// the port it reports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdlib>
#include <limits>
#include <memory>

#include "common/ulogostproxy/ulo_gost_proxy_controller.h"
#include "gost_proxy/tests/gost_server.h"
#include "gost_proxy/tests/message_capture.h"
#include "tls_proxy/tests/support/https_fixtures.h"
#include "tls_proxy/tlsutil/certificates.h"

namespace {

const QString kProgram = QStringLiteral(TESSARY_BIN_DIR "/pallix");

QByteArray Frame(const QByteArray& body) {
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(static_cast<qint32>(body.size()), out.data());
    return out + body;
}

QString ReadAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

class FerrinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new Shared;
    }
    static void TearDownTestSuite() {
        delete shared;
    }
    struct Shared {
        QTemporaryDir dir;
        QString rootCert = dir.filePath("root.pem");
        QString rootKey = dir.filePath("root.key");
        tunnix::testing::TargetPki pki{"localhost"};
        tunnix::testing::TlsHttpServer target{pki, [](const tunnix::HttpHead& req, const std::string&,
                                                     tunnix::netutil::Conn& out) {
            out.Write(tunnix::testing::TlsHttpServer::Ok("target:" + req.target));
        }};
        Shared() {
            // A root pair made ahead, so a start answers well within the controller's wait.
            tunnix::tlsutil::DefaultCertificateFactory factory;
            factory.GenerateRootTLSCert(2048, rootCert.toStdString(), rootKey.toStdString(), "Ferrin Test Root");
            QFile local(dir.filePath("local.html"));
            local.open(QIODevice::WriteOnly);
            local.write("<html>from a local file</html>");
        }
    };
    static inline Shared* shared = nullptr;

    UloGostProxySettings settings() const {
        UloGostProxySettings s;
        s.cert_pem_path = shared->rootCert;
        s.key_pem_path = shared->rootKey;
        s.cache_dir = logs.filePath("cache");
        s.log_dir = logs.filePath("logs");
        s.verbose = true;
        s.ca_certificates = QString::fromStdString(tunnix::testing::ReadFile(shared->pki.caFile));
        s.user_proxy_settings = QVariantMap{{"type", ""}, {"password", "s3cr3t-pw"}};
        return s;
    }
    tunnix::testing::ProcessResult curl(int port, const QString& url) const {
        return tunnix::testing::RunProcess({"curl", "-sS", "--max-time", "20", "--noproxy", "", "--proxy",
                                            "http://127.0.0.1:" + std::to_string(port), "--cacert",
                                            shared->rootCert.toStdString(), url.toStdString()});
    }
    QString targetUrl(const QString& path) const {
        return QStringLiteral("https://localhost:%1%2").arg(shared->target.port()).arg(path);
    }
    QString logText() const { return ReadAll(logs.filePath("logs/ferrin")); }

    QTemporaryDir logs;
};

TEST_F(FerrinTest, StartedAsTheMainClientStartsItAndStopped) {
    UloGostProxySettings s = settings();
    s.gost_hosts_raw = {"gost.invalid"};
    s.replacement_config = "- domain_regexp: '^localhost$'\n"
                           "  base_path: " + QDir(shared->dir.path()).absolutePath().toUtf8() + "\n"
                           "  replacements:\n"
                           "    - {path_regexp: '^/local', body_file: local.html}\n";
    UloGostProxyController controller(kProgram, [] {});
    ASSERT_TRUE(controller.start(s));
    const int port = controller.port();
    EXPECT_GT(port, 0);
    EXPECT_FALSE(controller.certificate().isNull());

    auto remote = curl(port, targetUrl("/remote"));
    EXPECT_EQ(remote.exitCode, 0) << remote.err;
    EXPECT_EQ(remote.out, "target:/remote");
    auto local = curl(port, targetUrl("/local"));
    EXPECT_EQ(local.out, "<html>from a local file</html>") << local.err;

    controller.stop();
    EXPECT_EQ(controller.exitStatus(), UloGostProxyController::ExitStatus::Normal);
    const QString log = logText();
    EXPECT_TRUE(log.contains("== ferrin started UTC")) << log.left(500).toStdString();
    EXPECT_TRUE(log.contains("command \"start\" received"));
    EXPECT_TRUE(log.contains("[tunnix] level=info msg=\"Started tcp server\""));
    EXPECT_TRUE(log.contains("gost-hosts regex: \"^(gost.invalid|)$\""));
    EXPECT_TRUE(log.contains("user proxy settings: no proxy"));
    EXPECT_TRUE(log.contains("\"password\":\"*\""));            // the verbose request line is masked
    EXPECT_TRUE(log.contains("\"replacement_config\":\"*\""));
    EXPECT_FALSE(log.contains("s3cr3t-pw"));
    EXPECT_TRUE(log.contains("stop ferrin"));
    EXPECT_TRUE(log.contains("== ferrin stopped =="));
}

TEST_F(FerrinTest, GostHostGoesThroughTheGostCapableLibcurl) {
    GostTestServer gost;
    if (!gost.unavailableReason().isEmpty()) GTEST_SKIP() << gost.unavailableReason().toStdString();
    setenv("TESSARY_GOST_CA_FILE", gost.certificateFile().toLocal8Bit().constData(), 1);
    UloGostProxySettings s = settings();
    s.gost_hosts_raw = {"localhost"};
    UloGostProxyController controller(kProgram, [] {});
    const bool started = controller.start(s);
    unsetenv("TESSARY_GOST_CA_FILE");
    ASSERT_TRUE(started);
    if (!controller.isGostSupported()) GTEST_SKIP() << "the program reports GOST as unsupported here";
    auto page = curl(controller.port(), QStringLiteral("https://localhost:%1/").arg(gost.port()));
    controller.stop();
    EXPECT_EQ(page.exitCode, 0) << page.err;
    EXPECT_NE(page.out.find("GOST2012"), std::string::npos) << page.out.substr(0, 300);  // the cipher s_server used
    EXPECT_TRUE(logText().contains("gost support is enabled"));
}

// Starts the program in control channel mode and connects to it.
void StartWithChannel(QProcess& program, QLocalSocket& socket, const QString& logDir, const QString& tag = "") {
    const QString name = QStringLiteral("ferrin-test-%1%2").arg(QCoreApplication::applicationPid()).arg(tag);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgram, {"--ipc-name=" + name, "--log-dir=" + logDir, "--verbose"});
    ASSERT_TRUE(program.waitForStarted(5000));
    for (int i = 0; i < 100 && socket.state() != QLocalSocket::ConnectedState; ++i) {
        socket.connectToServer(name);
        if (!socket.waitForConnected(100)) QThread::msleep(50);
    }
    ASSERT_EQ(socket.state(), QLocalSocket::ConnectedState);
}

TEST_F(FerrinTest, ControlChannelToleratesPiecesAndBadRequests) {
    QProcess program;
    QLocalSocket socket;
    StartWithChannel(program, socket, logs.filePath("logs"));

    // A frame in pieces, a frame of length 0, two frames in one write, bad commands: no reply.
    const QByteArray bad = Frame(R"({"command":"Start"})");
    for (char c : bad) {
        socket.write(&c, 1);
        socket.flush();
    }
    // An indented request: its secret reaches neither the debug line nor the warning.
    socket.write(Frame("") + Frame("not json") + Frame(R"({"settings":{}})") +
                 Frame("{\n  \"command\" : \"nope\",\n  \"settings\" : {\"user_proxy_settings\" : "
                       "{ \"password\" : \"e2e-s3cret\" }}\n}"));
    socket.flush();
    EXPECT_FALSE(socket.waitForReadyRead(500));

    // A start without a root pair fails and says so, and the channel goes on serving.
    socket.write(Frame(R"({"command":"start","settings":{"port":0}})"));
    socket.flush();
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    const QByteArray reply = socket.readAll();
    const QJsonObject answer = QJsonDocument::fromJson(reply).object();
    EXPECT_TRUE(reply.startsWith(R"({"command":"start","is_gost_supported":)")) << reply.toStdString();
    EXPECT_TRUE(reply.endsWith(R"(,"ok":false,"port":0})")) << reply.toStdString();
    EXPECT_EQ(answer.size(), 4);

    socket.write(Frame(R"({"command":"stop"})"));
    socket.flush();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
    const QString log = logText();
    EXPECT_TRUE(log.contains("command \"Start\" received"));
    EXPECT_EQ(log.count("bad ipc request: "), 4) << log.toStdString();
    EXPECT_FALSE(log.contains("e2e-s3cret"));
    EXPECT_TRUE(log.contains(R"("password":"*")"));
    EXPECT_TRUE(log.contains("empty path to root certificate or key"));
}

// A bad length, or a body that stops coming, closes the channel with a line saying why;
// the program then ends as on any lost client.
TEST_F(FerrinTest, ControlChannelClosesOnBadFrames) {
    auto length = [](qint32 value) {
        QByteArray out(4, '\0');
        qToLittleEndian<qint32>(value, out.data());
        return out;
    };
    struct Case { const char* name; QByteArray bytes; const char* line; } cases[] = {
        {"negative", length(-1) + Frame(R"({"command":"stop"})"), "ipc frame refused: negative frame length -1"},
        {"too long", length(std::numeric_limits<qint32>::max()) + QByteArray(1 << 20, 'x'),
         "ipc frame refused: frame length 2147483647 above the largest request of 16777216 bytes"},
        {"truncated", Frame(R"({"command":"start","settings":{}})").left(12), "ipc frame incomplete: 8 of 33 bytes after 5000 ms"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess program;
        QLocalSocket socket;
        const QString logDir = logs.filePath(QStringLiteral("bad%1").arg(index));
        StartWithChannel(program, socket, logDir, QStringLiteral("-bad%1").arg(index++));
        socket.write(c.bytes);
        socket.flush();
        const bool closed = socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(10000);
        EXPECT_TRUE(closed);
        if (!closed) program.kill();
        ASSERT_TRUE(program.waitForFinished(5000));
        const QString log = ReadAll(logDir + "/ferrin");
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.line))) << log.toStdString();
        EXPECT_FALSE(log.contains("command \"stop\" received"));
    }
}

TEST_F(FerrinTest, SecondClientIsRefusedWhileTheFirstIsServed) {
    QProcess program;
    QLocalSocket first;
    StartWithChannel(program, first, logs.filePath("logs"), "-two");
    QLocalSocket second;
    second.connectToServer(program.arguments().first().mid(QStringLiteral("--ipc-name=").size()));
    EXPECT_TRUE(second.state() == QLocalSocket::UnconnectedState || second.waitForDisconnected(5000));

    // The first client is still served.
    first.write(Frame(R"({"command":"start","settings":{"port":0}})"));
    first.flush();
    ASSERT_TRUE(first.waitForReadyRead(5000));
    EXPECT_TRUE(first.readAll().endsWith(R"(,"ok":false,"port":0})"));
    first.write(Frame(R"({"command":"stop"})"));
    first.flush();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(logText().contains("ipc connection refused: a client is served already"));
}

TEST_F(FerrinTest, StartFailuresEndTheProgram) {
    struct Case { QStringList args; QString line; } cases[] = {
        {{}, "usage: ferrin (--ipc-name=<local_server_name> | --settings-filepath=<path_to_settings>)"},
        {{"--settings-filepath=" + logs.filePath("absent.json")}, "empty path to root certificate or key"},
        // Nobody connects to the control channel within 5 s.
        {{"--ipc-name=ferrin-nobody-" + QString::number(QCoreApplication::applicationPid()),
          "--settings-filepath=" + logs.filePath("ignored.json")},
         "ipc wait for new connection failed"},
    };
    for (const auto& c : cases) {
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(kProgram, QStringList(c.args) << "--log-dir=" + logs.filePath("fail"));
        ASSERT_TRUE(program.waitForFinished(15000));
        const QString out = QString::fromUtf8(program.readAll());
        EXPECT_EQ(program.exitCode(), 255) << out.toStdString();
        EXPECT_TRUE(out.contains(c.line)) << out.toStdString();
        EXPECT_TRUE(out.contains("== ferrin started UTC"));
    }
}

TEST_F(FerrinTest, SettingsFileModeRunsTheProxies) {
    QFile file(logs.filePath("settings.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral(R"({"cert_pem_path":"%1","key_pem_path":"%2","cache_dir":"%3","ca_certificates":%4})")
                   .arg(shared->rootCert, shared->rootKey, logs.filePath("cache"),
                        QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(
                                              tunnix::testing::ReadFile(shared->pki.caFile))}).toJson(QJsonDocument::Compact))
                            .mid(1).chopped(1))
                   .toUtf8());
    file.close();
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgram, {"--settings-filepath=" + file.fileName(), "--log-dir=" + logs.filePath("logs")});
    ASSERT_TRUE(program.waitForStarted(5000));
    int port = 0;
    QString out;
    for (int i = 0; i < 100 && port == 0; ++i) {
        program.waitForReadyRead(100);
        out += QString::fromUtf8(program.readAll());
        auto m = QRegularExpression(QStringLiteral("start tunnix on localhost:(\\d+)")).match(out);
        if (m.hasMatch() && out.contains("Started tcp server")) port = m.captured(1).toInt();
    }
    ASSERT_GT(port, 0) << out.toStdString();
    auto remote = curl(port, targetUrl("/file-mode"));
    EXPECT_EQ(remote.out, "target:/file-mode") << remote.err;
    program.kill();
    program.waitForFinished(5000);
}

}  // namespace
