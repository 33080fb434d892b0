#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <cstdlib>
#include <memory>

#include "gost_proxy/cp_curl.h"
#include "gost_proxy/curl_worker.h"
#include "gost_proxy/tests/message_capture.h"
#include "tls_proxy/tests/support/https_fixtures.h"

namespace {

using tunnix::netutil::ConnPtr;

class CurlWorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CpCurl::load();
        if (CpCurl::isLoaded()) CpCurl::curl_global_init(CURL_GLOBAL_ALL);
        pki = new tunnix::testing::TargetPki("localhost");
        // GOST connections trust the roots of the library's store; the test server's root is put there.
        setenv("TESSARY_GOST_CA_FILE", pki->caFile.c_str(), 1);
        server = new tunnix::testing::TlsHttpServer(*pki, [](const tunnix::HttpHead& req, const std::string&,
                                                           tunnix::netutil::Conn& out) {
            out.Write(tunnix::testing::TlsHttpServer::Ok("answer to " + req.target));
        });
    }
    static void TearDownTestSuite() {
        delete server;
        delete pki;
        unsetenv("TESSARY_GOST_CA_FILE");
    }
    void SetUp() override {
        if (!CpCurl::isLoaded()) GTEST_SKIP() << "the GOST-capable libcurl cannot be loaded here";
    }
    static QString target() { return QStringLiteral("localhost:%1").arg(server->port()); }
    static int unusedPort() {
        tunnix::testing::TcpServer gone([](ConnPtr) {});
        return gone.port();
    }

    static inline tunnix::testing::TargetPki* pki = nullptr;
    static inline tunnix::testing::TlsHttpServer* server = nullptr;
};

TEST_F(CurlWorkerTest, ConnectionCarriesBytesBothWays) {
    MessageCapture messages;
    auto worker = std::make_unique<CurlWorker>(QStringLiteral("0"));
    QSignalSpy connected(worker.get(), &CurlWorker::connected);
    QSignalSpy written(worker.get(), &CurlWorker::dataWritten);
    QSignalSpy read(worker.get(), &CurlWorker::dataRead);
    QSignalSpy closed(worker.get(), &CurlWorker::connectionClosed);

    const CurlSocketId id = worker->connectToTarget(target(), QStringLiteral("client<->target"));
    EXPECT_EQ(id, 0);
    ASSERT_TRUE(connected.wait(5000));
    EXPECT_EQ(connected.at(0).at(0).toInt(), 0);
    worker->write(id, "GET /a HTTP/1.1\r\nHost: example.test\r\nConnection: close\r\n\r\n");
    // Records without application data (such as TLS session tickets) give empty reads.
    QByteArray received;
    for (int i = 0; i < 50 && received.isEmpty(); ++i) {
        read.wait(100);
        for (const auto& args : read) received += args.at(1).toByteArray();
    }
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(received, QByteArray::fromStdString(tunnix::testing::TlsHttpServer::Ok("answer to /a")));
    ASSERT_TRUE(closed.size() == 1 || closed.wait(5000));
    EXPECT_EQ(closed.at(0).at(0).toInt(), id);
    worker.reset();
    EXPECT_TRUE(messages.contains("I [curl #0] wakeup sender connected"));
    EXPECT_TRUE(messages.contains("I [curl #0] wakeup receiver connected"));
    EXPECT_TRUE(messages.contains("D [curl #0] [client<->target] connect to host"));
    EXPECT_TRUE(messages.contains("I [curl #0] stopped"));
}

TEST_F(CurlWorkerTest, IdsCountUpAndFailuresTellTheirKind) {
    CurlWorker first(QStringLiteral("1"));
    QSignalSpy failed(&first, &CurlWorker::connectionFailed);
    tunnix::testing::TcpServer notTls([](ConnPtr c) {
        c->Write("not TLS\r\n\r\n");
        c->Close();
    });
    EXPECT_EQ(first.connectToTarget(QStringLiteral("127.0.0.1:%1").arg(unusedPort()), QStringLiteral("a")), 0);
    EXPECT_EQ(first.connectToTarget(QStringLiteral("127.0.0.1:%1").arg(notTls.port()), QStringLiteral("b")), 1);
    for (int i = 0; i < 50 && failed.size() < 2; ++i) failed.wait(200);
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(failed.at(0).at(1).toBool());
    EXPECT_EQ(failed.at(1).at(0).toInt(), 1);
    EXPECT_TRUE(failed.at(1).at(1).toBool());  // the TLS handshake failed
    EXPECT_FALSE(failed.at(1).at(2).toString().isEmpty());
    // Ids are never reused, and each worker counts on its own.
    EXPECT_EQ(first.connectToTarget(target(), QStringLiteral("c")), 2);
    CurlWorker second(QStringLiteral("2"));
    EXPECT_EQ(second.connectToTarget(target(), QStringLiteral("d")), 0);
}

TEST_F(CurlWorkerTest, QueuedWriteRunsBeforeDisconnectAndUnknownIdsAreReported) {
    CurlWorker worker(QStringLiteral("3"));
    QSignalSpy connected(&worker, &CurlWorker::connected);
    QSignalSpy written(&worker, &CurlWorker::dataWritten);
    QSignalSpy errors(&worker, &CurlWorker::error);
    const CurlSocketId id = worker.connectToTarget(target(), QStringLiteral("x"));
    ASSERT_TRUE(connected.wait(5000));
    worker.write(id, "GET / HTTP/1.1\r\n\r\n");
    worker.disconnectFromTarget(id);
    ASSERT_TRUE(written.wait(5000));
    worker.write(id, "late");
    worker.disconnectFromTarget(id);
    worker.write(42, "x");
    for (int i = 0; i < 50 && errors.size() < 3; ++i) errors.wait(200);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("write failed: handle not found"));
    EXPECT_EQ(errors.at(1).at(1).toString(), QStringLiteral("disconnect failed: handle not found"));
    EXPECT_EQ(errors.at(2).at(0).toInt(), 42);
}

TEST_F(CurlWorkerTest, StoppingWithOpenConnectionsEmitsNothingForThem) {
    MessageCapture messages;
    auto worker = std::make_unique<CurlWorker>(QStringLiteral("4"));
    QSignalSpy connected(worker.get(), &CurlWorker::connected);
    QSignalSpy closed(worker.get(), &CurlWorker::connectionClosed);
    QSignalSpy errors(worker.get(), &CurlWorker::error);
    worker->connectToTarget(target(), QStringLiteral("open"));
    ASSERT_TRUE(connected.wait(5000));
    worker.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.size(), 0);
    EXPECT_EQ(errors.size(), 0);
    QStringList all = messages.messages();
    EXPECT_LT(all.indexOf("D [curl #4] want stop"), all.indexOf("D [curl #4] remove all handles"));
    EXPECT_LT(all.indexOf("D [curl #4] remove all handles"), all.indexOf("I [curl #4] stopped"));
}

TEST(CurlPollErrors, ReportedByCodeInAscendingOrder) {
    EXPECT_EQ(pollErrorsText({{10038, 3}, {10022, 1}}), QStringLiteral("10022 (1), 10038 (3)"));
    EXPECT_EQ(pollErrorsText({}), QString());
}

}  // namespace
