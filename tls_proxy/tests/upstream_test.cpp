#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "tls_proxy/netutil/stream.h"
#include "tls_proxy/netutil/upstream.h"
#include "testing/net/refusing_port.h"
#include "tls_proxy/tests/support/tcp_server.h"

namespace tunnix::netutil {
namespace {

using namespace std::chrono_literals;

const std::string kHead = "CONNECT example.test:443 HTTP/1.1\r\nHost: example.test:443\r\n\r\n";

std::pair<ConnPtr, ConnPtr> SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    return {std::make_shared<SocketConn>(fds[0]), std::make_shared<SocketConn>(fds[1])};
}

std::string ReadSome(Conn& conn) {
    char buf[256];
    IoResult r = conn.Read(buf, sizeof buf);
    return r.err ? "ERR:" + r.err.text() : std::string(buf, r.n);
}

// An upstream proxy that records each CONNECT head, gives its answer, and then echoes,
// stays silent, or closes after the first bytes.
class FakeUpstream {
public:
    enum class Mode { Echo, Silent, CloseAfterFirst };
    explicit FakeUpstream(std::string answer = "HTTP/1.1 200 Connection established\r\n\r\n", Mode mode = Mode::Echo)
        : answer_(std::move(answer)), mode_(mode), server_([this](ConnPtr c) { serve(c); }) {}

    int port() const { return server_.port(); }
    int accepted() const { return server_.accepted(); }
    std::vector<std::string> heads() {
        std::lock_guard lock(mu_);
        return heads_;
    }

private:
    void serve(const ConnPtr& conn) {
        auto [head, err] = ReadUntilDoubleCRLF(*conn);
        if (err) return;
        {
            std::lock_guard lock(mu_);
            heads_.push_back(head);
        }
        conn->Write(answer_);
        char buf[4096];
        for (;;) {
            IoResult r = conn->Read(buf, sizeof buf);
            if (r.err) return;
            if (mode_ == Mode::Echo) conn->Write(buf, r.n);
            if (mode_ == Mode::CloseAfterFirst) {
                conn->Write(buf, r.n);
                conn->Close();
                return;
            }
        }
    }
    std::string answer_;
    Mode mode_;
    std::mutex mu_;
    std::vector<std::string> heads_;
    testing::TcpServer server_;
};

TEST(MaskCredentials, CredentialValuesBecomeStars) {
    struct Case { std::string head, masked; } cases[] = {
        {"CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\nProxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n",
         "CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\nProxy-Authorization: ***\r\n\r\n"},
        {"GET / HTTP/1.1\r\nauthorization:Bearer t0k\r\nCOOKIE : a=b\r\n\r\n",
         "GET / HTTP/1.1\r\nauthorization: ***\r\nCOOKIE : ***\r\n\r\n"},
        {"HTTP/1.1 200 OK\nSet-Cookie: sid=1\n\n", "HTTP/1.1 200 OK\nSet-Cookie: ***\n\n"},
        {"X: 1\r\nProxy-Authorization: Basic cut-short", "X: 1\r\nProxy-Authorization: ***"},
        {"X-Authorization-Hint: kept\r\nHost: a:b\r\n", "X-Authorization-Hint: kept\r\nHost: a:b\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskCredentials(c.head), c.masked) << c.head;
}

TEST(ConnectUpstreamProxy, PassesHeadAndReturnsAnswer) {
    FakeUpstream upstream;
    auto [conn, answer, err] = ConnectUpstreamProxy("127.0.0.1", upstream.port(), kHead);
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(answer, "HTTP/1.1 200 Connection established\r\n\r\n");
    ASSERT_EQ(upstream.heads().size(), 1u);
    EXPECT_EQ(upstream.heads()[0], kHead);
    conn->Write("hi");
    EXPECT_EQ(ReadSome(*conn), "hi");
}

TEST(ConnectUpstreamProxy, UnreachableProxyJoinsCauseAndMessage) {
    test_support::refusing_port unreachable;
    const int port = unreachable.port();
    auto [conn, answer, err] = ConnectUpstreamProxy("127.0.0.1", port, kHead);
    ASSERT_TRUE(err);
    EXPECT_EQ(conn, nullptr);
    std::string suffix = "\nfailed to connect to proxy. host: 127.0.0.1:" + std::to_string(port);
    ASSERT_GT(err.text().size(), suffix.size());
    EXPECT_EQ(err.text().substr(err.text().size() - suffix.size()), suffix) << err.text();
}

TEST(OnDemandConn, ReadWaitsForFirstWriteThenReadsUpstream) {
    FakeUpstream upstream;
    auto conn = NewOnDemandConn("127.0.0.1", upstream.port(), kHead, logger::ContextLogger());
    auto reader = std::async(std::launch::async, [&] { return ReadSome(*conn); });
    EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(upstream.accepted(), 0);  // nothing opened before the write
    ASSERT_FALSE(conn->Write("GET / HTTP/1.1\r\n\r\n").err);
    EXPECT_EQ(reader.get(), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(upstream.heads(), std::vector<std::string>{kHead});
    conn->Close();
}

TEST(OnDemandConn, CloseReleasesWaitingRead) {
    FakeUpstream upstream;
    auto conn = NewOnDemandConn("127.0.0.1", upstream.port(), kHead, logger::ContextLogger());
    auto reader = std::async(std::launch::async, [&] { return ReadSome(*conn); });
    std::this_thread::sleep_for(20ms);
    conn->Close();
    EXPECT_EQ(reader.get(), "ERR:upstream connection is not available");
    EXPECT_EQ(ReadSome(*conn), "ERR:failed to read from closed connection");
    IoResult w = conn->Write("x");
    ASSERT_TRUE(w.err);
    EXPECT_EQ(w.err.text(), "cannot reconnect a closed connection. host: 127.0.0.1");
}

TEST(OnDemandConn, LostUpstreamReconnectsOnNextWriteWithSameHead) {
    FakeUpstream upstream("HTTP/1.1 200 OK\r\n\r\n", FakeUpstream::Mode::CloseAfterFirst);
    auto conn = NewOnDemandConn("127.0.0.1", upstream.port(), kHead, logger::ContextLogger());
    ASSERT_FALSE(conn->Write("one").err);
    EXPECT_EQ(ReadSome(*conn), "one");
    IoResult end;
    char buf[16];
    end = conn->Read(buf, sizeof buf);
    ASSERT_TRUE(end.err);
    EXPECT_TRUE(end.err.Is(ErrorKind::EndOfStream)) << end.err.text();
    // Back to waiting: a read would block until the next write opens a new tunnel.
    ASSERT_FALSE(conn->Write("two").err);
    EXPECT_EQ(ReadSome(*conn), "two");
    EXPECT_EQ(upstream.heads(), (std::vector<std::string>{kHead, kHead}));
    conn->Close();
}

TEST(OnDemandConn, RefusedTunnelFailsWriteAndStaysWaiting) {
    FakeUpstream upstream("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
    auto conn = NewOnDemandConn("127.0.0.1", upstream.port(), kHead, logger::ContextLogger());
    IoResult w = conn->Write("x");
    ASSERT_TRUE(w.err);
    EXPECT_EQ(w.err.text(),
              "invalid proxy response. host: 127.0.0.1. response: HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
    EXPECT_EQ(w.n, 0u);
    // The next write tries again with the same head.
    EXPECT_TRUE(conn->Write("x").err);
    EXPECT_EQ(upstream.heads().size(), 2u);
    conn->Close();
}

TEST(OnDemandConn, DeadlineSetBeforeFirstWriteAppliesToTunnel) {
    FakeUpstream upstream("HTTP/1.1 200 OK\r\n\r\n", FakeUpstream::Mode::Silent);
    auto conn = NewOnDemandConn("127.0.0.1", upstream.port(), kHead, logger::ContextLogger());
    ASSERT_FALSE(conn->SetReadDeadline(std::chrono::steady_clock::now() + 100ms));
    ASSERT_FALSE(conn->Write("x").err);
    char buf[8];
    IoResult r = conn->Read(buf, sizeof buf);
    ASSERT_TRUE(r.err);
    EXPECT_TRUE(r.err.Is(ErrorKind::Timeout)) << r.err.text();
    conn->Close();
}

TEST(ReadUntilDoubleCRLF, CollectsHeadAcrossPieces) {
    auto [a, b] = SocketPair();
    auto result = std::async(std::launch::async, [&] { return ReadUntilDoubleCRLF(*b); });
    for (const char* piece : {"CONNECT h:1 HT", "TP/1.1\r", "\nHost: h\r\n", "\r", "\n"}) {
        a->Write(piece);
        std::this_thread::sleep_for(5ms);
    }
    auto [head, err] = result.get();
    ASSERT_FALSE(err);
    EXPECT_EQ(head, "CONNECT h:1 HTTP/1.1\r\nHost: h\r\n\r\n");
}

TEST(ReadUntilDoubleCRLF, BareLineFeedsDoNotEndHead) {
    auto [a, b] = SocketPair();
    a->Write("CONNECT h:1 HTTP/1.1\n\n");
    a->Close();
    auto [head, err] = ReadUntilDoubleCRLF(*b);
    ASSERT_TRUE(err);
    EXPECT_TRUE(head.empty());
}

TEST(PrefixedConn, ReplaysPrefixBeforeConnectionData) {
    auto [a, b] = SocketPair();
    a->Write("fresh");
    PrefixedConn conn(b, "CONNECT");
    char buf[4];
    IoResult r1 = conn.Read(buf, 4);
    EXPECT_EQ(std::string(buf, r1.n), "CONN");
    IoResult r2 = conn.Read(buf, 4);
    EXPECT_EQ(std::string(buf, r2.n), "ECT");  // prefix and fresh bytes never share a read
    IoResult r3 = conn.Read(buf, 4);
    EXPECT_EQ(std::string(buf, r3.n), "fres");
}

}  // namespace
}  // namespace tunnix::netutil
