#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "gost_proxy/core_application_p.h"
#include "gost_proxy/shared_proxy_config.h"
#include "gost_proxy/tests/message_capture.h"
#include "gost_proxy/tests/serve_while.h"
#include "tls_proxy/capi/tunnix.h"

namespace {

TEST(ServerSettings, DefaultsAndValues) {
    ServerSettings empty = ServerSettings::fromVariantMap({});
    EXPECT_EQ(empty.port, 0);
    EXPECT_TRUE(empty.certPemPath.isEmpty());
    EXPECT_EQ(QString::fromUtf8(empty.cacheDir), defaultCacheDir());
    EXPECT_TRUE(defaultCacheDir().endsWith("/ferrin"));

    ServerSettings s = ServerSettings::fromVariantMap({
        {"cert_pem_path", "/r/cert.pem"}, {"key_pem_path", "/r/key.pem"}, {"port", 4711.0},
        {"gost_hosts_raw", QVariantList{"*.gost.test", "a.test"}}, {"gost_hosts_regex", QVariantList{"b.*"}},
        {"cache_dir", "/c"}, {"replacement_config", "- domain_regexp: x\n"}, {"log_dir", "/ignored"},
        {"user_proxy_settings", QVariantMap{{"type", "http"}}}, {"ca_certificates", "PEM"},
        {"debug_hosts_regex", QVariantList{"d"}}, {"qt_ssl_backend", "openssl"},
    });
    EXPECT_EQ(s.port, 4711);
    EXPECT_EQ(s.gostHostsRaw, QStringList({"*.gost.test", "a.test"}));
    EXPECT_EQ(s.gostHostsRegex, QStringList{"b.*"});
    EXPECT_EQ(s.cacheDir, QByteArray("/c"));
    EXPECT_EQ(s.replacementConfig, QByteArray("- domain_regexp: x\n"));
    EXPECT_EQ(s.userProxySettings.value("type").toString(), QStringLiteral("http"));
    EXPECT_EQ(s.qtSslBackend, QStringLiteral("openssl"));
}

class StartTest : public ::testing::Test {
protected:
    void TearDown() override {
        app.stopProxies();
        ServeFor(150);  // the library's stopped state lasts 100 ms
    }
    QVariantMap settings(const QString& name = "root") const {
        return {{"cert_pem_path", dir.filePath(name + ".pem")},
                {"key_pem_path", dir.filePath(name + ".key")},
                {"cache_dir", dir.filePath("cache")}};
    }
    static bool Accepts(int port) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        return s.waitForConnected(2000);
    }
    QTemporaryDir dir;
    CoreApplicationPrivate app{nullptr};
};

TEST_F(StartTest, MissingRootPairIsCreatedAndBothProxiesRun) {
    MessageCapture messages;
    ASSERT_TRUE(app.start(settings()));
    const int port = app.settings.port;
    EXPECT_GT(port, 0);
    ASSERT_TRUE(app.httpProxyServer);
    EXPECT_NE(app.httpProxyServer->serverPort(), port);
    EXPECT_TRUE(Accepts(port));
    EXPECT_TRUE(messages.contains("I create root certificate"));
    EXPECT_TRUE(messages.contains(QStringLiteral("I start tunnix on localhost:%1").arg(port)));
    EXPECT_TRUE(QDir(dir.filePath("cache")).exists());
    struct stat st{};
    ::stat(dir.filePath("root.key").toLocal8Bit().constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile key(dir.filePath("root.key"));
    key.open(QIODevice::ReadOnly);
    EXPECT_EQ(QSslKey(key.readAll(), QSsl::Rsa).length(), 4096);

    // A repeated start replaces the running proxies, on the port that it asks for.
    QVariantMap again = settings();
    again.insert("port", port);
    EXPECT_TRUE(app.start(again));
    EXPECT_EQ(app.settings.port, port);
    EXPECT_TRUE(Accepts(port));
}

TEST_F(StartTest, PortHeldByAnotherProgramFailsTheStart) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    QVariantMap map = settings();
    map.insert("port", holder.serverPort());
    EXPECT_FALSE(app.start(map));
    EXPECT_EQ(app.settings.port, holder.serverPort());
}

TEST_F(StartTest, PortOutsideTheTcpRangeIsRefused) {
    for (int port : {70000, 65536, -1}) {
        MessageCapture messages;
        QVariantMap map = settings();
        map.insert("port", port);
        EXPECT_FALSE(app.start(map)) << port;
        EXPECT_EQ(app.settings.port, port);
        EXPECT_TRUE(messages.contains(QStringLiteral("C tunnix port %1 is outside 0-65535").arg(port))) << port;
        EXPECT_FALSE(messages.anyContains("start tunnix on")) << port;
        app.stopProxies();
    }
}

TEST_F(StartTest, UnusableRootPairFailsTheStart) {
    MessageCapture messages;
    EXPECT_FALSE(app.start({}));
    EXPECT_TRUE(messages.contains("C empty path to root certificate or key"));
    EXPECT_EQ(app.settings.port, 0);

    // Only the key exists: nothing is generated.
    QFile onlyKey(dir.filePath("half.key"));
    onlyKey.open(QIODevice::WriteOnly);
    onlyKey.write("not a key");
    onlyKey.close();
    messages.clear();
    EXPECT_FALSE(app.start(settings("half")));
    EXPECT_TRUE(messages.contains(QStringLiteral("C failed to open file %1").arg(dir.filePath("half.pem"))));
    EXPECT_TRUE(messages.contains("C bad root certificate"));
    EXPECT_FALSE(QFile::exists(dir.filePath("half.pem")));

    // A certificate with a key that is not RSA.
    c_generateRootTLSCert(2048, dir.filePath("ec.pem").toLocal8Bit().data(), dir.filePath("unused.key").toLocal8Bit().data(), nullptr);
    QProcess openssl;
    openssl.start("openssl", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", dir.filePath("ec.key")});
    ASSERT_TRUE(openssl.waitForFinished(10000));
    messages.clear();
    EXPECT_FALSE(app.start(settings("ec")));
    EXPECT_TRUE(messages.contains("C bad root key"));
}

TEST_F(StartTest, PublishedConfigurationAndTlsBackend) {
    MessageCapture messages;
    const QString active = QSslSocket::activeBackend();
    QVariantMap map = settings();
    QFile ca(dir.filePath("two.pem"));
    c_generateRootTLSCert(2048, dir.filePath("a.pem").toLocal8Bit().data(), dir.filePath("a.key").toLocal8Bit().data(), nullptr);
    c_generateRootTLSCert(2048, dir.filePath("b.pem").toLocal8Bit().data(), dir.filePath("b.key").toLocal8Bit().data(), nullptr);
    QFile a(dir.filePath("a.pem")), b(dir.filePath("b.pem"));
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    map.insert("ca_certificates", a.readAll() + b.readAll());
    map.insert("gost_hosts_raw", QVariantList{"*.gost.test"});
    map.insert("user_proxy_settings", QVariantMap{{"type", "socks5"}, {"host", "p"}, {"port", 1080}, {"password", "pw"}});
    map.insert("qt_ssl_backend", "no-such-backend");
    ASSERT_TRUE(app.applySettings(map));
    const SharedProxyConfig& config = SharedProxyConfig::instance();
    EXPECT_EQ(config.caCertificates.size(), 2);
    EXPECT_TRUE(config.gostHostsRegex.match("x.gost.test").hasMatch());
    EXPECT_EQ(config.upstreamProxy.toString(), QStringLiteral("socks5://p:1080"));
    EXPECT_TRUE(messages.contains(QStringLiteral("C failed to find Qt ssl backend \"no-such-backend\", use default Qt ssl backend \"%1\"").arg(active)));

    map.insert("ca_certificates", "no certificate here");
    map.insert("qt_ssl_backend", "");
    ASSERT_TRUE(app.applySettings(map));
    EXPECT_TRUE(SharedProxyConfig::instance().caCertificates.isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("I use default Qt ssl backend \"%1\"").arg(active)));
}

}  // namespace
