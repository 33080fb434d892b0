#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "tls_proxy/netutil/stream.h"
#include "tls_proxy/netutil/upstream.h"
#include "tls_proxy/tests/support/log_capture.h"
#include "tls_proxy/tests/support/tcp_server.h"
#include "tls_proxy/tests/support/temp_dir.h"
#include "tls_proxy/tunnix/http_message.h"
#include "tls_proxy/tunnix/interception.h"
#include "testing/net/refusing_port.h"

namespace tunnix {
namespace {

using namespace std::chrono_literals;
using netutil::ConnPtr;

const std::string kConnect = "CONNECT api.example.test:443 HTTP/1.1\r\nHost: api.example.test:443\r\n\r\n";
const std::string k591 = "HTTP/1.1 591 Upstream Not Available\r\nContent-Length: 0\r\n\r\n";

std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Larger than what is read whole before forwarding.
const std::string& LargeBody() {
    static const std::string body = [] {
        std::string b(3 << 20, '\0');
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + i % 23);
        return b;
    }();
    return body;
}

// An upstream proxy that opens every tunnel itself and answers the requests inside it.
class FakeHttpUpstream {
public:
    FakeHttpUpstream() : server_([this](ConnPtr c) { serve(c); }) {}
    int port() const { return server_.port(); }
    int tunnels() const { return server_.accepted(); }
    std::vector<std::string> targets() {
        std::lock_guard lock(mu_);
        return targets_;
    }

private:
    void serve(const ConnPtr& conn) {
        auto [head, err] = netutil::ReadUntilDoubleCRLF(*conn);
        if (err) return;
        conn->Write("HTTP/1.1 200 Connection established\r\n\r\n");
        HttpMessageReader reader(*conn, HttpMessageReader::Kind::Request);
        for (;;) {
            if (reader.ReadHead() || reader.ReadBody()) return;
            reader.TakeRaw();
            std::string target = reader.Head().target;
            {
                std::lock_guard lock(mu_);
                targets_.push_back(reader.Head().method + " " + target);
            }
            if (target == "/slow") {
                std::this_thread::sleep_for(100ms);
                conn->Write(Ok("slow"));
            } else if (target == "/chunked") {
                conn->Write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
            } else if (target == "/eof") {
                conn->Write("HTTP/1.1 200 OK\r\n\r\nuntil the end");
                conn->Close();
                return;
            } else if (target == "/drop") {
                conn->Close();
                return;
            } else if (target == "/closeafter") {
                conn->Write(Ok("ok"));
                conn->Close();
                return;
            } else if (target == "/large") {
                conn->Write(Ok(LargeBody()));
            } else if (target == "/truncated") {
                std::string whole = Ok(LargeBody());
                conn->Write(whole.substr(0, whole.size() / 2));
                conn->Close();
                return;
            } else if (target == "/head") {
                conn->Write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
            } else if (target == "/continue") {
                conn->Write("HTTP/1.1 100 Continue\r\n\r\n" + Ok("ok"));
            } else {
                conn->Write(Ok("upstream:" + target));
            }
        }
    }
    testing::TcpServer server_;
    std::mutex mu_;
    std::vector<std::string> targets_;
};

class InterceptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("local.html", "<html>local</html>");
        dir.write("gone.txt", "soon deleted");
        auto [m, err] = ParseTunnixReplaceMap(
            "- domain_regexp: example\n"
            "  base_path: " + dir.path().string() + "\n"
            "  replacements:\n"
            "    - {path_regexp: '^/local', body_file: local.html, headers: ['Content-Type: text/html']}\n"
            "    - {path_regexp: '^/gone', body_file: gone.txt}\n");
        ASSERT_FALSE(err) << err.text();
        map = m;
    }
    void TearDown() override {
        if (client) client->Close();
        if (runner.valid()) runner.wait();
    }
    // Runs both sides over a socket pair, the upstream reached on demand at `port`.
    void start(int port) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        client = std::make_shared<netutil::SocketConn>(fds[0]);
        // An answer that never comes fails the test instead of hanging it.
        ASSERT_FALSE(client->SetReadDeadline(std::chrono::steady_clock::now() + 20s));
        ConnPtr server = std::make_shared<netutil::SocketConn>(fds[1]);
        auto upstream = netutil::NewOnDemandConn("127.0.0.1", port, kConnect, logger::ContextLogger());
        responses = std::make_unique<HttpMessageReader>(*client, HttpMessageReader::Kind::Response);
        runner = std::async(std::launch::async, [=, this] {
            RunInterception(server, upstream, map[0], logger::ContextLogger());
            upstream->Close();
            server->Close();
        });
    }
    std::string response(bool noBody = false) {
        if (Error e = responses->ReadHead(noBody)) return "ERR:" + e.text();
        if (Error e = responses->ReadBody()) return "ERR:" + e.text();
        return responses->TakeRaw();
    }
    bool logged(const std::string& text) { return log.waitFor(text, 0ms); }
    bool waitLogged(const std::string& text) { return log.waitFor(text, 5s); }

    testing::TempDir dir;
    ReplaceMap map;
    ConnPtr client;
    std::unique_ptr<HttpMessageReader> responses;
    std::future<void> runner;
    testing::LogCapture log;
};

TEST_F(InterceptionTest, LocalAnswerKeepsItsPlaceBetweenForwardedOnes) {
    FakeHttpUpstream upstream;
    start(upstream.port());
    // Pipelined: the first answer is slow, the local one must not overtake it.
    client->Write("GET /slow HTTP/1.1\r\nHost: a\r\n\r\n"
                  "GET /local?v=1 HTTP/1.1\r\nHost: a\r\n\r\n"
                  "POST /third HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ(response(), Ok("slow"));
    EXPECT_EQ(response(), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 18\r\n\r\n<html>local</html>");
    EXPECT_EQ(response(), Ok("upstream:/third"));
    EXPECT_EQ(upstream.targets(), (std::vector<std::string>{"GET /slow", "POST /third"}));
    EXPECT_EQ(upstream.tunnels(), 1);
    EXPECT_TRUE(logged("msg=Request file=\"interception.cpp"));
    EXPECT_TRUE(logged("bytes=36 index=1 isReplaced=true method=GET path=/local"));
}

TEST_F(InterceptionTest, ForwardedResponsesKeepTheirFraming) {
    FakeHttpUpstream upstream;
    start(upstream.port());
    client->Write("GET /chunked HTTP/1.1\r\n\r\nHEAD /head HTTP/1.1\r\n\r\nGET /continue HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response(), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    // The answer to HEAD declares a length but has no body; the next answer follows directly.
    EXPECT_EQ(response(true), "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    EXPECT_EQ(response(), "HTTP/1.1 100 Continue\r\n\r\n");
    EXPECT_EQ(response(), Ok("ok"));
    EXPECT_EQ(response(), Ok("upstream:/after"));
}

TEST_F(InterceptionTest, LargeAnswerIsStreamedWhole) {
    FakeHttpUpstream upstream;
    start(upstream.port());
    client->Write("GET /large HTTP/1.1\r\n\r\nGET /local HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(response() == Ok(LargeBody()));
    EXPECT_EQ(response().substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(logged("streamed=true"));
}

TEST_F(InterceptionTest, AnswerBrokenWhileStreamedEndsTheConnection) {
    FakeHttpUpstream upstream;
    start(upstream.port());
    client->Write("GET /truncated HTTP/1.1\r\n\r\n");
    std::string got;
    char buf[65536];
    for (;;) {
        auto r = client->Read(buf, sizeof buf);
        got.append(buf, r.n);
        if (r.err) break;
    }
    std::string whole = Ok(LargeBody());
    // A prefix of the answer and then the end: no 591 follows a partial answer.
    EXPECT_GT(got.size(), 1u << 20);
    EXPECT_TRUE(whole.compare(0, got.size(), got) == 0);
    EXPECT_TRUE(waitLogged("msg=\"failed to read response body\""));
}

TEST_F(InterceptionTest, MissingBodyFileFallsBackToUpstream) {
    FakeHttpUpstream upstream;
    std::filesystem::remove(dir.file("gone.txt"));
    start(upstream.port());
    client->Write("GET /gone HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response(), Ok("upstream:/gone"));
    EXPECT_TRUE(logged("msg=\"failed to get replacement content for fs_response, falling back to passthrough\""));
}

TEST_F(InterceptionTest, UnreachableUpstreamAnswers591AndKeepsTheConnection) {
    test_support::refusing_port unreachable;
    start(unreachable.port());
    client->Write("GET /a HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response(), k591);
    client->Write("GET /local HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response().substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(response(), k591);
    EXPECT_TRUE(logged("msg=\"failed to write request\""));
}

TEST_F(InterceptionTest, LostUpstreamAnswersOutstandingRequestsAndReconnects) {
    FakeHttpUpstream upstream;
    start(upstream.port());
    client->Write("GET /drop HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response(), k591);
    client->Write("GET /closeafter HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response(), Ok("ok"));
    EXPECT_TRUE(waitLogged("skip writing HTTP 591 response: no active upstream requests"));
    client->Write("GET /again HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response(), Ok("upstream:/again"));
    EXPECT_EQ(upstream.tunnels(), 3);
}

TEST_F(InterceptionTest, ResponseUntilEndOfStreamEndsTheConnection) {
    FakeHttpUpstream upstream;
    start(upstream.port());
    client->Write("GET /eof HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response(), "HTTP/1.1 200 OK\r\n\r\nuntil the end");
    char b;
    EXPECT_TRUE(client->Read(&b, 1).err);
    EXPECT_EQ(runner.wait_for(5s), std::future_status::ready);
}

TEST_F(InterceptionTest, ClosingRequestGetsItsAnswerBeforeTheEnd) {
    FakeHttpUpstream upstream;
    start(upstream.port());
    client->Write("GET /slow HTTP/1.0\r\n\r\n");
    EXPECT_EQ(response(), Ok("slow"));
    EXPECT_EQ(runner.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(logged("msg=\"Connection: close\""));
}

TEST_F(InterceptionTest, ClientLeavingEndsBothSides) {
    FakeHttpUpstream upstream;
    start(upstream.port());
    client->Write("GET /x HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response(), Ok("upstream:/x"));
    client->Close();
    EXPECT_EQ(runner.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(logged("msg=\"Request stream ended\""));  // a normal end, not an error
    // The response task ends as well: it finds the client gone, fails to write to it, or
    // finds the response counter closed (when the client left right after its answer).
    EXPECT_TRUE(waitLogged("skip writing HTTP 591 response: client disconnected") || logged("failed to write") ||
                logged("Failed to deliver next response"));
}

TEST(HttpPath, DecodedWithoutQuery) {
    EXPECT_EQ(DecodedPath("/a%20b/c?x=%20"), "/a b/c");
    EXPECT_EQ(DecodedPath("http://h:1/p/q?z"), "/p/q");
    EXPECT_EQ(DecodedPath("/bad%zz"), "/bad%zz");
}

}  // namespace
}  // namespace tunnix
