#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSslConfiguration>

#include <memory>
#include <mutex>

#include "gost_proxy/cp_curl.h"
#include "gost_proxy/curl_worker.h"
#include "gost_proxy/shared_proxy_config.h"
#include "gost_proxy/socket_wrapper.h"
#include "gost_proxy/tests/message_capture.h"
#include "tls_proxy/netutil/stream.h"
#include "tls_proxy/tests/support/https_fixtures.h"

namespace {

using tunnix::netutil::ConnPtr;

// A user's HTTP proxy: opens CONNECT tunnels to 127.0.0.1 and relays.
class ConnectProxy {
public:
    ConnectProxy()
        : server_([this](ConnPtr c) {
              auto [head, err] = tunnix::netutil::ReadUntilDoubleCRLF(*c);
              if (err) return;
              {
                  std::lock_guard lock(mu_);
                  heads_.push_back(head);
              }
              std::string target = head.substr(8, head.find(' ', 8) - 8);
              auto [up, dialErr] = tunnix::netutil::Dial("127.0.0.1", std::stoi(target.substr(target.rfind(':') + 1)));
              if (dialErr) return;
              c->Write("HTTP/1.1 200 Connection established\r\n\r\n");
              tunnix::testing::Relay(c, up);
          }) {}
    int port() const { return server_.port(); }
    std::vector<std::string> heads() {
        std::lock_guard lock(mu_);
        return heads_;
    }

private:
    std::mutex mu_;
    std::vector<std::string> heads_;
    tunnix::testing::TcpServer server_;
};

class SocketWrapperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = new tunnix::testing::TargetPki("localhost");
        untrusted = new tunnix::testing::TargetPki("localhost");
        auto handler = [](const tunnix::HttpHead& req, const std::string&, tunnix::netutil::Conn& out) {
            out.Write(tunnix::testing::TlsHttpServer::Ok("answer to " + req.target));
        };
        server = new tunnix::testing::TlsHttpServer(*pki, handler);
        untrustedServer = new tunnix::testing::TlsHttpServer(*untrusted, handler);
        // Qt's TLS sockets trust the test root, as the proxy server arranges for its CA list.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QString::fromStdString(pki->caFile));
        QSslConfiguration::setDefaultConfiguration(config);
        setenv("TESSARY_GOST_CA_FILE", pki->caFile.c_str(), 1);
        CpCurl::load();
        if (CpCurl::isLoaded()) CpCurl::curl_global_init(CURL_GLOBAL_ALL);
    }
    static void TearDownTestSuite() {
        delete server;
        delete untrustedServer;
        delete pki;
        delete untrusted;
        unsetenv("TESSARY_GOST_CA_FILE");
    }
    void TearDown() override { SharedProxyConfig::publish(SharedProxyConfig{}); }

    static QString target(const tunnix::testing::TlsHttpServer* s) { return QStringLiteral("localhost:%1").arg(s->port()); }

    static inline tunnix::testing::TargetPki* pki = nullptr;
    static inline tunnix::testing::TargetPki* untrusted = nullptr;
    static inline tunnix::testing::TlsHttpServer* server = nullptr;
    static inline tunnix::testing::TlsHttpServer* untrustedServer = nullptr;
};

// Collects every signal of one wrapper as text, in order.
struct Recorder {
    explicit Recorder(SocketWrapperBase* w) {
        QObject::connect(w, &SocketWrapperBase::connected, &context, [this] { events << "connected"; });
        QObject::connect(w, &SocketWrapperBase::connectionClosed, &context, [this] { events << "closed"; });
        QObject::connect(w, &SocketWrapperBase::connectionFailed, &context, [this](bool ssl, const QString& e) {
            events << QStringLiteral("failed %1 %2").arg(ssl ? "ssl" : "plain", e);
        });
        QObject::connect(w, &SocketWrapperBase::dataWritten, &context, [this] { events << "written"; });
        QObject::connect(w, &SocketWrapperBase::dataRead, &context, [this](const QByteArray& d) { data += d; });
        QObject::connect(w, &SocketWrapperBase::error, &context, [this](const QString& e) { events << "error " + e; });
    }
    bool waitFor(const QString& prefix, int ms = 8000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            for (const QString& e : events)
                if (e.startsWith(prefix)) return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return false;
    }
    bool waitForData(const QByteArray& expected, int ms = 8000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && data != expected) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return data == expected;
    }
    QObject context;  // cuts the connections when the recorder goes
    QStringList events;
    QByteArray data;
};

const QByteArray kRequest = "GET /x HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
const QByteArray kAnswer = QByteArray::fromStdString(tunnix::testing::TlsHttpServer::Ok("answer to /x"));

TEST_F(SocketWrapperTest, QtTlsConnectionCarriesBytes) {
    SslSocketWrapper wrapper;
    Recorder r(&wrapper);
    wrapper.connectToTarget(target(server), QStringLiteral("label"));
    wrapper.write(kRequest);  // before the connection exists
    EXPECT_EQ(r.events, QStringList{"written"});  // accepted at once, not yet sent
    ASSERT_TRUE(r.waitFor("connected")) << r.events.join(" | ").toStdString();
    EXPECT_TRUE(r.waitForData(kAnswer));
    EXPECT_TRUE(r.waitFor("closed"));
}

TEST_F(SocketWrapperTest, QtTlsFailures) {
    for (const char* bad : {"localhost", "a:b:c", "[::1]:443"}) {
        SslSocketWrapper wrapper;
        Recorder r(&wrapper);
        wrapper.connectToTarget(QString::fromLatin1(bad), {});
        EXPECT_EQ(r.events, QStringList{"failed plain bad target host"}) << bad;
    }
    {
        SslSocketWrapper wrapper;
        Recorder r(&wrapper);
        wrapper.connectToTarget(target(untrustedServer), {});
        ASSERT_TRUE(r.waitFor("failed"));
        EXPECT_TRUE(r.events.first().startsWith("failed ssl ssl errors (")) << r.events.join(" | ").toStdString();
    }
    {
        // A port that is not a number is port 0, which cannot be reached.
        SslSocketWrapper wrapper;
        Recorder r(&wrapper);
        wrapper.connectToTarget(QStringLiteral("127.0.0.1:https"), {});
        ASSERT_TRUE(r.waitFor("failed"));
        EXPECT_TRUE(r.events.first().startsWith("failed plain ")) << r.events.join(" | ").toStdString();
    }
}

TEST_F(SocketWrapperTest, SilentTargetTimesOutAfterFiveSeconds) {
    std::atomic<bool> done{false};
    tunnix::testing::TcpServer silent([&](ConnPtr) {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    SslSocketWrapper wrapper;
    Recorder r(&wrapper);
    QElapsedTimer t;
    t.start();
    wrapper.connectToTarget(QStringLiteral("127.0.0.1:%1").arg(silent.port()), {});
    ASSERT_TRUE(r.waitFor("failed", 9000));
    EXPECT_GE(t.elapsed(), 4700);  // a coarse timer may fire up to 5 % early
    EXPECT_EQ(r.events, QStringList{"failed plain connection attempt timed out (5000 ms)"});
    done = true;
}

TEST_F(SocketWrapperTest, QtTlsGoesThroughTheUsersProxy) {
    ConnectProxy proxy;
    SharedProxyConfig config;
    config.upstreamProxy = UserProxySettings::fromVariantMap(
        {{"type", "http"}, {"host", "127.0.0.1"}, {"port", proxy.port()}});
    SharedProxyConfig::publish(config);
    SslSocketWrapper wrapper;
    Recorder r(&wrapper);
    wrapper.connectToTarget(target(server), {});
    wrapper.write(kRequest);
    ASSERT_TRUE(r.waitFor("connected")) << r.events.join(" | ").toStdString();
    EXPECT_TRUE(r.waitForData(kAnswer));
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_EQ(proxy.heads()[0].rfind("CONNECT localhost:" + std::to_string(server->port()) + " HTTP/1.1\r\n", 0), 0u);
}

TEST_F(SocketWrapperTest, CurlWrappersSeeOnlyTheirOwnConnection) {
    if (!CpCurl::isLoaded()) GTEST_SKIP() << "the GOST-capable libcurl cannot be loaded here";
    CurlWorker worker(QStringLiteral("0"));
    QSignalSpy workerErrors(&worker, &CurlWorker::error);
    auto first = std::make_unique<CurlSocketWrapper>(&worker);
    auto second = std::make_unique<CurlSocketWrapper>(&worker);
    Recorder a(first.get()), b(second.get());
    first->connectToTarget(target(server), QStringLiteral("a"));
    second->connectToTarget(target(server), QStringLiteral("b"));
    ASSERT_TRUE(a.waitFor("connected"));
    ASSERT_TRUE(b.waitFor("connected"));
    first->write(kRequest);
    EXPECT_TRUE(a.waitForData(kAnswer));
    EXPECT_TRUE(a.waitFor("closed"));
    EXPECT_EQ(b.events, QStringList{"connected"});
    EXPECT_TRUE(b.data.isEmpty());

    // A wrapper that never connected sends nothing to the worker when it goes.
    { CurlSocketWrapper unused(&worker); }
    second.reset();  // closes its connection quietly
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(workerErrors.size(), 0);
}

TEST_F(SocketWrapperTest, CurlWrapperWithoutWorkerDoesNothing) {
    std::unique_ptr<CurlSocketWrapper> wrapper;
    {
        auto worker = std::make_unique<CurlWorker>(QStringLiteral("9"));
        wrapper = std::make_unique<CurlSocketWrapper>(worker.get());
    }
    Recorder r(wrapper.get());
    wrapper->connectToTarget(target(server), {});
    wrapper->write("x");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(r.events.isEmpty());
    CurlSocketWrapper none(nullptr);
    none.connectToTarget(target(server), {});
    none.write("x");
}

}  // namespace
