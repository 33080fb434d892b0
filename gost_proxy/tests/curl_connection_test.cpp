#include <gtest/gtest.h>

#include <poll.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "gost_proxy/cp_curl.h"
#include "gost_proxy/cpcurl/gost_environment.h"
#include "gost_proxy/curl_connection.h"
#include "gost_proxy/tests/gost_server.h"
#include "gost_proxy/tests/message_capture.h"
#include "tls_proxy/tests/support/tcp_server.h"

namespace {

using namespace std::chrono_literals;
using tunnix::netutil::ConnPtr;

// Presence checks need an engine file; where Debian's is missing any file stands in.
class EngineFileGuard {
public:
    EngineFileGuard() {
        if (!QFile::exists(QString::fromStdString(cpcurl::GostEnginePath())))
            setenv("TESSARY_GOST_ENGINE", QCoreApplication::applicationFilePath().toLocal8Bit().constData(), 1);
    }
    ~EngineFileGuard() { unsetenv("TESSARY_GOST_ENGINE"); }
};

TEST(CpCurlLoader, AbsentPartsLeaveGostSupportOff) {
    MessageCapture messages;
    setenv("TESSARY_GOST_ENGINE", "/nonexistent/gost.so", 1);
    CpCurl::load();
    unsetenv("TESSARY_GOST_ENGINE");
    EXPECT_FALSE(CpCurl::isLoaded());

    EngineFileGuard engine;
    QTemporaryDir empty;
    CpCurl::loadFrom(empty.path());
    EXPECT_FALSE(CpCurl::isLoaded());
    EXPECT_EQ(messages.messages(), QStringList({"W gost support is disabled: CryptoPro CSP not found",
                                                "W gost support is disabled: CryptoPro CSP not found"}));

    // A library without curl_easy_recv is not kept.
    messages.clear();
    QTemporaryDir partial;
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/libcpcurl_without_recv.so",
                            partial.filePath("libcpcurl.so")));
    CpCurl::loadFrom(partial.path());
    EXPECT_EQ(messages.messages(), QStringList{"C gost support is disabled: not all symbols found in cpcurl"});
    EXPECT_FALSE(CpCurl::isLoaded());
    EXPECT_EQ(CpCurl::curl_easy_init, nullptr);
    EXPECT_EQ(CpCurl::curl_global_init, nullptr);
}

TEST(CpCurlLoader, LoadsOnceAndUnloadsOnce) {
    EngineFileGuard engine;
    MessageCapture messages;
    CpCurl::load();
    ASSERT_TRUE(CpCurl::isLoaded());
    CpCurl::load();
    CpCurl::unload();
    EXPECT_FALSE(CpCurl::isLoaded());
    EXPECT_EQ(CpCurl::curl_easy_recv, nullptr);
    CpCurl::unload();
    EXPECT_EQ(messages.messages(), QStringList({"I gost support is enabled", "W cpcurl already loaded",
                                                "W cpcurl already unloaded"}));
}

class CurlConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CpCurl::load();
        if (CpCurl::isLoaded()) CpCurl::curl_global_init(CURL_GLOBAL_ALL);
    }
    void SetUp() override {
        if (!CpCurl::isLoaded()) GTEST_SKIP() << "the GOST-capable libcurl cannot be loaded here";
    }
    static bool WaitReadable(curl_socket_t s) {
        pollfd p{s, POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1;
    }
};

TEST_F(CurlConnectionTest, PlainConnectionReadsWhatIsThere) {
    std::atomic<ConnPtr*> peer{nullptr};
    ConnPtr accepted;
    tunnix::testing::TcpServer server([&](ConnPtr c) {
        accepted = c;
        peer = &accepted;
        char b[1];
        c->Read(b, 1);  // until closed
    });
    CurlConnection conn;
    ASSERT_EQ(conn.connect(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("http")),
              CurlConnection::Connected)
        << conn.errorString().toStdString();
    EXPECT_GT(conn.socket(), 0);
    for (int i = 0; i < 500 && !peer; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(peer);

    QByteArray data;
    bool closed = true;
    ASSERT_TRUE(conn.read(data, closed));
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(closed);

    // Exactly one buffer's worth: read again, then nothing more is there.
    accepted->Write(std::string(12288, 'x'));
    ASSERT_TRUE(WaitReadable(conn.socket()));
    std::this_thread::sleep_for(20ms);
    data.clear();
    ASSERT_TRUE(conn.read(data, closed));
    EXPECT_EQ(data.size(), 12288);
    EXPECT_FALSE(closed);

    // Bytes that come with the close arrive first; the close shows at the next read.
    accepted->Write(std::string(100, 'y'));
    accepted->Close();
    ASSERT_TRUE(WaitReadable(conn.socket()));
    std::this_thread::sleep_for(20ms);
    data.clear();
    ASSERT_TRUE(conn.read(data, closed));
    EXPECT_EQ(data, QByteArray(100, 'y'));
    EXPECT_FALSE(closed);
    data.clear();
    ASSERT_TRUE(conn.read(data, closed));
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(closed);
}

TEST_F(CurlConnectionTest, ConnectFailuresAreToldApart) {
    int unused;
    {
        tunnix::testing::TcpServer gone([](ConnPtr) {});
        unused = gone.port();
    }
    CurlConnection refused;
    EXPECT_EQ(refused.connect(QStringLiteral("127.0.0.1:%1").arg(unused), QStringLiteral("https")), CurlConnection::Failed);
    EXPECT_FALSE(refused.errorString().isEmpty());

    CurlConnection unknownHost;
    EXPECT_EQ(unknownHost.connect(QStringLiteral("no-such-host.invalid:443"), QStringLiteral("https")), CurlConnection::Failed);

    tunnix::testing::TcpServer notTls([](ConnPtr c) {
        char b[512];
        c->Read(b, sizeof b);
        c->Write("this is not TLS at all\r\n\r\n");
        c->Close();
    });
    CurlConnection tls;
    EXPECT_EQ(tls.connect(QStringLiteral("127.0.0.1:%1").arg(notTls.port()), QStringLiteral("https")),
              CurlConnection::SslFailed);
    EXPECT_FALSE(tls.errorString().isEmpty());
}

TEST_F(CurlConnectionTest, WriteSendsEverythingOrTimesOut) {
    std::atomic<size_t> received{0};
    std::atomic<bool> reading{true};
    std::atomic<bool> done{false};
    tunnix::testing::TcpServer server([&](ConnPtr c) {
        char b[65536];
        while (reading) {
            auto r = c->Read(b, sizeof b);
            if (r.err) return;
            received += r.n;
        }
        while (!done) std::this_thread::sleep_for(10ms);
    });
    CurlConnection conn;
    ASSERT_EQ(conn.connect(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("http")), CurlConnection::Connected);
    ASSERT_TRUE(conn.write(QByteArray(1 << 20, 'z')));
    for (int i = 0; i < 500 && received < (1u << 20); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(received, 1u << 20);

    // The peer stops reading: the write gives up after 10 s.
    reading = false;
    std::this_thread::sleep_for(50ms);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(conn.write(QByteArray(64 << 20, 'z')));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 9s);
    EXPECT_EQ(conn.errorString(), QStringLiteral("socket write timeout"));
    done = true;
}

TEST_F(CurlConnectionTest, GostServerIsReachedThroughTheGostEngine) {
    GostTestServer server;
    if (!server.unavailableReason().isEmpty()) GTEST_SKIP() << server.unavailableReason().toStdString();
    setenv("TESSARY_GOST_CA_FILE", server.certificateFile().toLocal8Bit().constData(), 1);
    CurlConnection conn;
    unsetenv("TESSARY_GOST_CA_FILE");
    ASSERT_EQ(conn.connect(QStringLiteral("localhost:%1").arg(server.port()), QStringLiteral("https")),
              CurlConnection::Connected)
        << conn.errorString().toStdString();
    ASSERT_TRUE(conn.write("GET / HTTP/1.0\r\n\r\n"));
    QByteArray page;
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        WaitReadable(conn.socket());
        QByteArray chunk;  // callers pass an empty array: an empty result means closed
        if (!conn.read(chunk, closed)) break;
        page += chunk;
    }
    EXPECT_TRUE(page.startsWith("HTTP/1.0 200 ok")) << page.left(200).toStdString();
    EXPECT_TRUE(page.contains("GOST")) << "the negotiated cipher is shown on the status page";
}

TEST_F(CurlConnectionTest, UntrustedGostServerFailsVerification) {
    GostTestServer server;
    if (!server.unavailableReason().isEmpty()) GTEST_SKIP() << server.unavailableReason().toStdString();
    CurlConnection conn;
    EXPECT_EQ(conn.connect(QStringLiteral("localhost:%1").arg(server.port()), QStringLiteral("https")),
              CurlConnection::Failed);
    EXPECT_TRUE(conn.errorString().contains(QStringLiteral("certificate"))) << conn.errorString().toStdString();
}

}  // namespace
