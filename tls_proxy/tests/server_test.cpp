#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "testing/net/refusing_port.h"
#include "tls_proxy/netutil/stream.h"
#include "tls_proxy/tests/support/https_fixtures.h"
#include "tls_proxy/tests/support/log_capture.h"
#include "tls_proxy/tlsutil/tls_conn.h"
#include "tls_proxy/tunnix/server.h"

namespace tunnix {
namespace {

using namespace std::chrono_literals;
using testing::RunProcess;
using testing::TempDir;

class ProxyServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new Shared;
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    struct Shared {
        TempDir dir;
        std::string rootCert = dir.file("root.pem");
        std::string rootKey = dir.file("root.key");
        testing::TargetPki pki{"example.test"};
        testing::TargetPki otherPki{"other.test"};
        testing::TlsHttpServer target{pki, [](const HttpHead& req, const std::string& body, netutil::Conn& out) {
            out.Write(testing::TlsHttpServer::Ok("remote:" + req.method + " " + req.target + " " + body));
        }};
        testing::TlsHttpServer otherTarget{otherPki, [](const HttpHead& req, const std::string&, netutil::Conn& out) {
            out.Write(testing::TlsHttpServer::Ok("other:" + req.target));
        }};
        Shared() {
            tlsutil::DefaultCertificateFactory f;
            if (Error e = f.GenerateRootTLSCert(2048, rootCert, rootKey, "Tunnix Test Root")) throw std::runtime_error(e.text());
            dir.write("local.html", "<html>local</html>");
            // The bridge trusts both target roots.
            dir.write("targets.pem", testing::ReadFile(pki.caFile) + testing::ReadFile(otherPki.caFile));
        }
    };
    static inline Shared* shared;

    void SetUp() override {
        bridge = std::make_unique<testing::BridgeProxy>(shared->dir.file("targets.pem"));
        std::filesystem::create_directories(cache.path());
    }
    void TearDown() override { stop(); }

    std::string mapText() const {
        return "- domain_regexp: '^api\\.example\\.test$'\n"
               "  base_path: " + shared->dir.path().string() + "\n"
               "  replacements:\n"
               "    - {path_regexp: '^/local', body_file: local.html, headers: ['Content-Type: text/html']}\n";
    }
    // Starts on a system-chosen port and reads the port back from the start line.
    int start(int upstreamPort = -1, const std::string& yaml = "") {
        auto [map, err] = ParseTunnixReplaceMap(yaml.empty() ? mapText() : yaml);
        EXPECT_FALSE(err) << err.text();
        size_t seen = log.size();
        EXPECT_TRUE(StartTunnixServerWithCertFile(shared->rootCert, shared->rootKey, 0, "localhost",
                                                  upstreamPort < 0 ? bridge->port() : upstreamPort,
                                                  cache.path().string(), map));
        running = true;
        int port = log.startedPort(seen);
        EXPECT_GT(port, 0) << "no start line";
        return port;
    }
    void stop() {
        if (!running) return;
        StopTunnixServerSync();
        for (int i = 0; i < 200 && serverStopped().Get().first; ++i) std::this_thread::sleep_for(5ms);
        running = false;
    }
    bool logged(const std::string& text) { return log.waitFor(text); }
    testing::ProcessResult curl(int proxyPort, const std::string& url, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {"curl", "-sS", "--max-time", "20", "--noproxy", "",
                                         "--proxy", "http://127.0.0.1:" + std::to_string(proxyPort),
                                         "--cacert", shared->rootCert, "-w", "\n%{http_code}"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(url);
        return RunProcess(argv);
    }
    std::string targetUrl(const std::string& host, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(shared->target.port()) + path;
    }
    // Sends raw bytes and returns everything the proxy answers before it closes.
    std::string rawExchange(int port, const std::string& bytes) {
        auto [conn, err] = netutil::Dial("127.0.0.1", port);
        EXPECT_FALSE(err);
        conn->Write(bytes);
        std::static_pointer_cast<netutil::SocketConn>(conn)->CloseWrite();
        std::string got;
        char buf[1024];
        for (;;) {
            auto r = conn->Read(buf, sizeof buf);
            got.append(buf, r.n);
            if (r.err) break;
        }
        return got;
    }

    TempDir cache;
    std::unique_ptr<testing::BridgeProxy> bridge;
    testing::LogCapture log;
    bool running = false;
};

TEST_F(ProxyServerTest, InterceptionModeServesLocalFileAndForwardsTheRest) {
    int port = start();
    auto local = curl(port, targetUrl("api.example.test", "/local?x=1"));
    EXPECT_EQ(local.exitCode, 0) << local.err;
    EXPECT_EQ(local.out, "<html>local</html>\n200");
    auto remote = curl(port, targetUrl("api.example.test", "/remote"), {"-d", "payload"});
    EXPECT_EQ(remote.exitCode, 0) << remote.err;
    EXPECT_EQ(remote.out, "remote:POST /remote payload\n200");
    EXPECT_EQ(shared->target.requests() >= 1, true);
    EXPECT_TRUE(logged("msg=\"Requests interception mode\""));
    // One leaf for the parent domain, cached under the digest of its name.
    EXPECT_TRUE(std::filesystem::exists(cache.file(tlsutil::Md5Hex("example.test") + ".pem")));
}

TEST_F(ProxyServerTest, PassthroughModeLinksTheTunnelWithLeafForServerName) {
    int port = start();
    const std::string head = "CONNECT www.other.test:" + std::to_string(shared->otherTarget.port()) +
                             " HTTP/1.1\r\nX-Custom: kept\r\n\r\n";
    auto [conn, err] = netutil::Dial("127.0.0.1", port);
    ASSERT_FALSE(err);
    conn->Write(head);
    auto [answer, answerErr] = netutil::ReadUntilDoubleCRLF(*conn);
    ASSERT_FALSE(answerErr);
    EXPECT_EQ(answer, "HTTP/1.1 200 OK Connection Established\r\n\r\n");
    auto ctx = testing::ClientContext(shared->rootCert);
    auto tls = tlsutil::TlsConn::Client(conn, ctx.get(), "www.other.test");
    ASSERT_FALSE(tls->Handshake());
    tls->Write("GET /p HTTP/1.1\r\nHost: www.other.test\r\n\r\n");
    HttpMessageReader reader(*tls, HttpMessageReader::Kind::Response);
    ASSERT_FALSE(reader.ReadHead());
    ASSERT_FALSE(reader.ReadBody());
    EXPECT_EQ(reader.TakeRaw(), testing::TlsHttpServer::Ok("other:/p"));
    tls->Close();
    ASSERT_EQ(bridge->heads().size(), 1u);
    EXPECT_EQ(bridge->heads()[0], head);  // the head travels upstream unchanged
    EXPECT_TRUE(logged("msg=\"Direct passthrough mode\""));
    EXPECT_TRUE(logged("msg=\"Passthrough mode stopped\""));
}

TEST_F(ProxyServerTest, TlsFirstClientsGetTheirOwnLeafThenTheTunnel) {
    int port = start();
    auto result = RunProcess({"curl", "-sS", "--max-time", "20", "--noproxy", "", "--proxy",
                              "https://localhost:" + std::to_string(port), "--proxy-cacert", shared->rootCert,
                              "--cacert", shared->rootCert, targetUrl("www.example.test", "/tls-first")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "remote:GET /tls-first ");
    EXPECT_TRUE(logged("msg=\"Handshake finished\""));
}

TEST_F(ProxyServerTest, BadInputIsRefusedAndTheProxyKeepsServing) {
    int port = start();
    struct Case { std::string bytes, logLine; } cases[] = {
        {"GET http://api.example.test/ HTTP/1.1\r\nHost: api.example.test\r\n\r\n",
         "msg=\"Failed to perform Handshake()\""},
        {"connect api.example.test:443 HTTP/1.1\r\n\r\n", "not Handshake TLS Record Type, bytes '63 6F 6E 6E 65'"},
        {"CONNECT [::1]:443 HTTP/1.1\r\n\r\n", "msg=\"Invalid request. Cannot extract domain and port\""},
        {"CONNECTED\r\n\r\n", "msg=\"Invalid request. Cannot extract domain and port\""},
        {"CONNECT", "msg=\"Failed to read proxy request\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawExchange(port, c.bytes), "") << c.bytes;
        EXPECT_TRUE(logged(c.logLine)) << c.logLine;
    }
    EXPECT_TRUE(logged("connectionId=0"));
    EXPECT_TRUE(logged("connectionId=4"));
    auto ok = curl(port, targetUrl("api.example.test", "/local"));
    EXPECT_EQ(ok.out, "<html>local</html>\n200") << ok.err;

    // A restart counts connections from 0 again.
    stop();
    log.clear();
    port = start();
    rawExchange(port, "CONNECT [::1]:443 HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(logged("connectionId=0"));
}

// Normal traffic and a clean stop log no error, and proxy credentials never reach the log.
TEST_F(ProxyServerTest, NormalConnectionsLogNoErrorAndNoCredentials) {
    int port = start();
    const std::vector<std::string> auth = {"--proxy-basic", "--proxy-user", "tunnix-user:pr0xy-s3cret"};
    auto local = curl(port, targetUrl("api.example.test", "/local"), auth);
    EXPECT_EQ(local.out, "<html>local</html>\n200") << local.err;
    auto remote = curl(port, targetUrl("api.example.test", "/remote"), auth);
    EXPECT_EQ(remote.out, "remote:GET /remote \n200") << remote.err;
    auto passthrough = curl(port, targetUrl("www.example.test", "/p"), auth);
    EXPECT_EQ(passthrough.out, "remote:GET /p \n200") << passthrough.err;
    ASSERT_TRUE(logged("msg=\"Interception mode stopped\""));
    ASSERT_TRUE(logged("msg=\"Passthrough mode stopped\""));
    stop();
    ASSERT_TRUE(logged("msg=\"Stopping TCP server\""));
    // The base64 form of the credentials, as the header carries them.
    const std::string encoded = "dHVubml4LXVzZXI6cHIweHktczNjcmV0";
    bool sawHeader = false;
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("level=error"), std::string::npos) << line;
        EXPECT_EQ(line.find(encoded), std::string::npos) << line;
        EXPECT_EQ(line.find("pr0xy-s3cret"), std::string::npos) << line;
        if (line.find("Proxy-Authorization: ***") != std::string::npos) sawHeader = true;
    }
    EXPECT_TRUE(sawHeader);  // the header itself is still shown, without its value
}

// With every descriptor taken the accept loop waits instead of spinning, says so once per
// interval, and takes the waiting connection once descriptors are free again.
TEST_F(ProxyServerTest, OutOfDescriptorsBacksOffAndRecovers) {
    int port = start();
    // Sockets made while descriptors are still free: connecting them needs no new descriptor.
    std::vector<int> clients;
    for (int i = 0; i < 2; ++i) clients.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, static_cast<rlim_t>(::dup(0)) + 32);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Gives the descriptors and the limit back however the test ends.
    struct Fill {
        rlimit saved;
        std::vector<int> fds;
        void release() {
            for (int fd : fds) ::close(fd);
            fds.clear();
            ::setrlimit(RLIMIT_NOFILE, &saved);
        }
        ~Fill() { release(); }
    } fill{saved, {}};
    for (int fd; (fd = ::dup(0)) >= 0;) fill.fds.push_back(fd);
    ASSERT_EQ(errno, EMFILE);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int fd : clients) ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(logged("Too many open files"));

    // The measuring window: three seconds of a full descriptor table.
    auto cpuSeconds = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = cpuSeconds();
    const size_t linesBefore = log.size();
    std::this_thread::sleep_for(3s);
    const double cpu = cpuSeconds() - cpuBefore;
    const size_t lines = log.size() - linesBefore;

    fill.release();
    EXPECT_LT(cpu, 0.3) << "the accept loop spins";
    EXPECT_LE(lines, 1u) << "one line per interval at most";

    // Free descriptors: both waiting connections are taken and served.
    EXPECT_TRUE(log.waitFor("connectionId=1", 5s));
    EXPECT_TRUE(logged("msg=\"Accepting connections again\""));
    for (int fd : clients) ::close(fd);
    auto ok = curl(port, targetUrl("api.example.test", "/local"));
    EXPECT_EQ(ok.out, "<html>local</html>\n200") << ok.err;
}

TEST_F(ProxyServerTest, PortOutsideTheTcpRangeFailsTheStart) {
    auto [map, err] = ParseTunnixReplaceMap("");
    ASSERT_FALSE(err);
    for (int port : {70000, 65536, -1, 131072}) {
        size_t seen = log.size();
        const bool started = StartTunnixServerWithCertFile(shared->rootCert, shared->rootKey, port, "localhost",
                                                           bridge->port(), cache.path().string(), map);
        EXPECT_FALSE(started) << port;
        if (started) {
            running = true;
            stop();
            continue;
        }
        EXPECT_EQ(log.startedPort(seen, 100ms), 0) << port;
        EXPECT_TRUE(logged("invalid port " + std::to_string(port))) << port;
    }
}

TEST_F(ProxyServerTest, UpstreamRefusalReachesTheClient) {
    int port = start();
    bridge->refuseWith("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n");
    EXPECT_EQ(rawExchange(port, "CONNECT www.other.test:443 HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n");
    EXPECT_TRUE(logged("msg=\"Invalid proxy response. Dropping connection\""));
    bridge->refuseWith("HTTP/1.0 200 OK\r\n\r\n");
    EXPECT_EQ(rawExchange(port, "CONNECT www.other.test:443 HTTP/1.1\r\n\r\n"), "HTTP/1.0 200 OK\r\n\r\n");
}

TEST_F(ProxyServerTest, UnreachableUpstreamGives591InInterceptionMode) {
    test_support::refusing_port unreachable;
    int port = start(unreachable.port());
    auto intercepted = curl(port, targetUrl("api.example.test", "/remote"));
    EXPECT_EQ(intercepted.exitCode, 0) << intercepted.err;
    EXPECT_EQ(intercepted.out, "\n591");
    // The local rule still answers on the same proxy.
    EXPECT_EQ(curl(port, targetUrl("api.example.test", "/local")).out, "<html>local</html>\n200");
    // In passthrough mode the client gets no answer at all.
    auto passthrough = curl(port, targetUrl("www.example.test", "/remote"));
    EXPECT_NE(passthrough.exitCode, 0);
    EXPECT_TRUE(logged("msg=\"Failed to establish connection with upstream\""));
}

}  // namespace
}  // namespace tunnix
