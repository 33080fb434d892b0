#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>
#include <memory>

#include "gost_proxy/cp_curl.h"
#include "gost_proxy/http_proxy_server.h"
#include "gost_proxy/shared_proxy_config.h"
#include "gost_proxy/tests/gost_server.h"
#include "gost_proxy/tests/message_capture.h"
#include "gost_proxy/tests/serve_while.h"
#include "tls_proxy/netutil/stream.h"
#include "tls_proxy/tests/support/https_fixtures.h"

namespace {

using tunnix::netutil::ConnPtr;

const std::string kEstablished = "HTTP/1.1 200 OK Connection Established\r\n\r\n";
const std::string k590 = "HTTP/1.1 590 SSL handshake failed\r\nConnection: close\r\n\r\n";
const std::string k502 = "HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n";

TEST(HttpProxyText, RequestLineAndMasks) {
    using namespace httpproxy;
    EXPECT_EQ(requestLine("CONNECT h:443 HTTP/1.1\r\nHost: h\r\n\r\n"), QByteArray("CONNECT h:443 HTTP/1.1"));
    EXPECT_EQ(requestLine("GET  /a \t HTTP/1.1\r\n"), QByteArray("GET /a HTTP/1.1"));
    EXPECT_EQ(requestLine("GETTER /a HTTP/1.1\r\n"), QByteArray("GETTER /a HTTP/1.1"));  // a prefix is enough
    EXPECT_EQ(requestLine("connect h:443 HTTP/1.1\r\n"), QByteArray());
    EXPECT_EQ(requestLine("CONNECT h:443 HTTP/1.1"), QByteArray());  // no line feed yet
    EXPECT_EQ(requestLine("\x16\x03\x01"), QByteArray());

    EXPECT_EQ(maskRequestLine("GET /p?b=1 HTTP/1.1"), QStringLiteral("GET /p?*** HTTP/1.1"));
    EXPECT_EQ(maskRequestLine("GET /p?token=abc"), QStringLiteral("GET /p?***"));
    EXPECT_EQ(maskRequestLine("GET /p? HTTP/1.1"), QStringLiteral("GET /p? HTTP/1.1"));
    EXPECT_EQ(maskRequestLine("GET /x?k=v/k=v HTTP/1.1"), QStringLiteral("GET /x?*** HTTP/1.1"));

    EXPECT_EQ(payloadForm("GET / HTTP/1.1\r\nCookie: sid=1\r\nauthorization: Bearer t\r\nX: y\r\n\r\n", true),
              QStringLiteral("GET / HTTP/1.1 Cookie: *** authorization: *** X: y"));
    EXPECT_EQ(payloadForm("HTTP/1.1 200 OK\r\nSet-Cookie: a=b\r\n\r\n", false),
              QStringLiteral("HTTP/1.1 200 OK Set-Cookie: a=b"));
}

class HttpProxyServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = new tunnix::testing::TargetPki("localhost");
        target = new tunnix::testing::TlsHttpServer(*pki, [](const tunnix::HttpHead& req, const std::string&,
                                                           tunnix::netutil::Conn& out) {
            out.Write(tunnix::testing::TlsHttpServer::Ok("target saw " + req.target));
        });
    }
    static void TearDownTestSuite() {
        delete target;
        delete pki;
    }
    void TearDown() override {
        server.reset();
        SharedProxyConfig::publish(SharedProxyConfig{});
    }
    // Publishes a configuration trusting the test root and starts the server.
    void start(bool gostSupported, const QStringList& gostHosts = {}, const QStringList& debugHosts = {}) {
        SharedProxyConfig config;
        config.gostSupported = gostSupported;
        config.gostHostsRegex = buildGostHostsRegex(gostHosts, {});
        config.debugHostsRegex = buildDebugHostsRegex(debugHosts);
        config.caCertificates = QSslCertificate::fromPath(QString::fromStdString(pki->caFile));
        SharedProxyConfig::publish(config);
        server = std::make_unique<HttpProxyServer>();
        ASSERT_TRUE(server->isListening());
    }
    ConnPtr dial() {
        auto [conn, err] = tunnix::netutil::Dial("127.0.0.1", server->serverPort());
        EXPECT_FALSE(err);
        return conn;
    }
    static std::string ReadAnswer(tunnix::netutil::Conn& conn) {
        auto [head, err] = tunnix::netutil::ReadUntilDoubleCRLF(conn);
        return err ? "ERR:" + err.text() : head;
    }
    static std::string ReadToEnd(tunnix::netutil::Conn& conn) {
        std::string all;
        char buf[4096];
        for (;;) {
            auto r = conn.Read(buf, sizeof buf);
            all.append(buf, r.n);
            if (r.err) return all;
        }
    }
    std::string connectLine(int port) const { return "CONNECT localhost:" + std::to_string(port) + " HTTP/1.1\r\n\r\n"; }

    static inline tunnix::testing::TargetPki* pki = nullptr;
    static inline tunnix::testing::TlsHttpServer* target = nullptr;
    std::unique_ptr<HttpProxyServer> server;
};

TEST_F(HttpProxyServerTest, TunnelToOrdinaryHostGoesThroughQtTls) {
    MessageCapture messages;
    start(false);
    const std::string answer = ServeWhile([&] {
        ConnPtr conn = dial();
        conn->Write(connectLine(target->port()));
        std::string established = ReadAnswer(*conn);
        conn->Write("GET /inside HTTP/1.1\r\nHost: localhost\r\nCookie: secret\r\nConnection: close\r\n\r\n");
        return established + ReadToEnd(*conn);
    });
    EXPECT_EQ(answer, kEstablished + tunnix::testing::TlsHttpServer::Ok("target saw /inside"));
    ServeFor(100);
    const QString pipe = QStringLiteral("[127.0.0.1:");
    EXPECT_TRUE(messages.contains(QStringLiteral("I start listen on localhost:%1").arg(server->serverPort())));
    EXPECT_TRUE(messages.anyContains(QStringLiteral("<->localhost:%1] insert pipe, total count=1").arg(target->port())));
    EXPECT_TRUE(messages.anyContains("] pipe connected to target host"));
    EXPECT_TRUE(messages.anyContains("] client disconnected; remove pipe, total count=0"));
    EXPECT_FALSE(messages.anyContains("secret"));  // payloads are logged only for debug hosts
}

TEST_F(HttpProxyServerTest, WorkersTakeConnectionsInTurn) {
    MessageCapture messages;
    start(false);
    ServeWhile([&] {
        ConnPtr a = dial(), b = dial();
        a->Write("GET / HTTP/1.1\r\n\r\n");  // no pipe yet: dropped without an answer
        b->Write("POST / HTTP/1.1\r\n\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    });
    ServeFor(100);
    EXPECT_TRUE(messages.anyContains("I [http #0] [127.0.0.1:"));
    if (QThread::idealThreadCount() > 1) {
        EXPECT_TRUE(messages.anyContains("I [http #1] [127.0.0.1:"));
    }
    EXPECT_TRUE(messages.anyContains("] failed to process client request, pipe not found"));
    EXPECT_TRUE(messages.anyContains("] pipe not found during client disconnect"));
}

TEST_F(HttpProxyServerTest, FailedTunnelsAreAnsweredAndClosed) {
    MessageCapture messages;
    start(false, {"gost.test"});
    int unused;
    {
        tunnix::testing::TcpServer gone([](ConnPtr) {});
        unused = gone.port();
    }
    struct Case { std::string connect, answer; } cases[] = {
        // A GOST host while GOST support is not available.
        {"CONNECT gost.test:443 HTTP/1.1\r\n\r\n", k590},
        {connectLine(unused), k502},
        // A target without a port is not a usable target.
        {"CONNECT localhost HTTP/1.1\r\n\r\n", k502},
    };
    for (const auto& c : cases) {
        std::string got = ServeWhile([&] {
            ConnPtr conn = dial();
            conn->Write(c.connect);
            return ReadToEnd(*conn);
        });
        EXPECT_EQ(got, c.answer) << c.connect;
    }
    EXPECT_TRUE(messages.anyContains("] pipe connection failed (ssl error): gost support is disabled"));
    EXPECT_TRUE(messages.anyContains("W [http #"));
}

TEST_F(HttpProxyServerTest, MalformedConnectStaysOpenWithoutAnswer) {
    MessageCapture messages;
    start(false);
    std::string got = ServeWhile([&] {
        ConnPtr conn = dial();
        conn->Write("CONNECT localhost:443\r\n\r\n");
        conn->SetReadDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
        char b;
        auto r = conn->Read(&b, 1);
        return r.err.Is(tunnix::ErrorKind::Timeout) ? std::string("open") : std::string("closed");
    });
    EXPECT_EQ(got, "open");
    ServeFor(100);
    EXPECT_TRUE(messages.anyContains("] wrong line parts size"));
    EXPECT_TRUE(messages.anyContains("] failed to parse CONNECT request"));
    EXPECT_TRUE(messages.anyContains("] pipe not found during client disconnect"));
}

TEST_F(HttpProxyServerTest, DebugHostsShowPayloadsWithSecretsMasked) {
    MessageCapture messages;
    start(false, {}, {"localhost"});
    ServeWhile([&] {
        ConnPtr conn = dial();
        conn->Write(connectLine(target->port()));
        ReadAnswer(*conn);
        conn->Write("GET /d?token=1 HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer abc\r\nConnection: close\r\n\r\n");
        return ReadToEnd(*conn);
    });
    ServeFor(100);
    EXPECT_TRUE(messages.anyContains(QStringLiteral("] full request line=\"CONNECT localhost:%1 HTTP/1.1\"").arg(target->port())));
    EXPECT_FALSE(messages.anyContains("Bearer abc"));
    EXPECT_FALSE(messages.anyContains("request data:"));  // the target pattern names the host only, not host:port
}

long ResidentKb() {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// A client that stops reading holds the download back: the proxy reads from the target only
// as fast as the client takes the bytes, so neither the bytes in flight nor the memory grow
// with the size of the download.
TEST_F(HttpProxyServerTest, SlowReaderHoldsTheDownloadBack) {
    constexpr size_t kTotal = 96u << 20;
    constexpr size_t kPiece = 256u << 10;
    std::atomic<size_t> sent{0};
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kTotal) + "\r\n\r\n";
    const size_t expected = head.size() + kTotal;
    tunnix::testing::TlsHttpServer big(*pki, [&sent, &head](const tunnix::HttpHead&, const std::string&, tunnix::netutil::Conn& out) {
        out.Write(head);
        const std::string piece(kPiece, 'b');
        for (size_t done = 0; done < kTotal; done += kPiece) {
            if (out.Write(piece).err) return;
            sent += kPiece;
        }
    });
    // A debug line per piece would dominate the run.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    start(false);
    // One small tunnel first, so that the one-time set-up of TLS is part of the base.
    ServeWhile([&] {
        ConnPtr conn = dial();
        conn->Write(connectLine(target->port()));
        ReadAnswer(*conn);
        conn->Write("GET /warm HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        return ReadToEnd(*conn);
    });
    ServeFor(50);
    const long baseKb = ResidentKb();
    struct Outcome { size_t received = 0, inFlight = 0; long stalledKb = 0; };
    const Outcome outcome = ServeWhile([&] {
        Outcome o;
        ConnPtr conn = dial();
        conn->Write(connectLine(big.port()));
        ReadAnswer(*conn);
        conn->Write("GET /big HTTP/1.1\r\nHost: localhost\r\n\r\n");
        std::vector<char> buf(64 * 1024);
        auto readSome = [&](size_t upTo) {
            while (o.received < upTo) {
                auto r = conn->Read(buf.data(), std::min(buf.size(), upTo - o.received));
                o.received += r.n;
                if (r.err) return;
            }
        };
        readSome(1u << 20);
        // The reader pauses until the target stops getting rid of bytes (or has sent them all).
        size_t last = 0;
        for (int still = 0; still < 10 && sent.load() < kTotal;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            still = sent.load() == last ? still + 1 : 0;
            last = sent.load();
        }
        o.inFlight = sent.load() - o.received;
        o.stalledKb = ResidentKb();
        readSome(expected);
        return o;
    }, 120000);
    ServeFor(200);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(outcome.received, expected);  // the whole answer arrived
    // In flight counts the kernel's socket buffers on both sides as well.
    EXPECT_LT(outcome.inFlight, 32u << 20) << "bytes taken from the target ahead of the reader";
    EXPECT_LT(outcome.stalledKb - baseKb, 8 * 1024) << "memory grew with the download";
    EXPECT_LT(ResidentKb() - baseKb, 8 * 1024) << "memory stayed held after the download";
}

TEST_F(HttpProxyServerTest, GostHostGoesThroughTheGostCapableLibcurl) {
    GostTestServer gost;
    if (!gost.unavailableReason().isEmpty()) GTEST_SKIP() << gost.unavailableReason().toStdString();
    CpCurl::load();
    if (!CpCurl::isLoaded()) GTEST_SKIP() << "the GOST-capable libcurl cannot be loaded here";
    setenv("TESSARY_GOST_CA_FILE", gost.certificateFile().toLocal8Bit().constData(), 1);
    MessageCapture messages;
    start(true, {"localhost"});
    std::string got = ServeWhile([&] {
        ConnPtr conn = dial();
        conn->Write(connectLine(gost.port()));
        std::string established = ReadAnswer(*conn);
        conn->Write("GET / HTTP/1.0\r\n\r\n");
        return established + ReadToEnd(*conn);
    });
    unsetenv("TESSARY_GOST_CA_FILE");
    server.reset();
    CpCurl::unload();
    EXPECT_EQ(got.rfind(kEstablished + "HTTP/1.0 200 ok", 0), 0u) << got.substr(0, 200);
    EXPECT_NE(got.find("GOST"), std::string::npos);
    EXPECT_TRUE(messages.anyContains(QStringLiteral("[GOST 127.0.0.1:")));
}

}  // namespace
